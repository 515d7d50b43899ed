// The universal view and `ddhost send` against devices no installed module describes: a device of another make
// answering the universal commands only (tests/support/generic_device.h), at each universal revision, over
// HART-IP and over a serial line; and ours when --universal asks for it.
#include "hart_host/device_fixture.h"
#include "support/generic_device.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The device fixture with the generic device answering in place of the simulated transmitter.
template <class Link>
class OtherMake : public Link {
protected:
    std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> frame) override {
        std::lock_guard lock(this->mutex);
        this->requests.emplace_back(frame.begin(), frame.end());
        return device.answer(frame);
    }
    qvrtest::GenericDevice device{7};
};
using UniversalCliTest = OtherMake<qvrtest::DeviceCliTest>;
using UniversalSerialCliTest = OtherMake<qvrtest::SerialDeviceCliTest>;

TEST_F(UniversalCliTest, AHart7DeviceOfAnotherMakeIsIdentifiedReadAndSentTo) {
    const auto identify = ddhost("identify --json");
    ASSERT_EQ(identify.exit_code, 0) << identify.err;
    for (const char* field :
         {"\"manufacturer_id\": 24594,", "\"device_type\": 58529,", "\"universal_revision\": 7,",
          "\"device_revision\": 9,", "\"device_id\": 1193046,", "\"long_address\": \"24 A1 12 34 56\",",
          "\"message\": \"A DEVICE NO MODULE DESCRIBES\",", "\"tag\": \"FT-4711\",", "\"descriptor\": \"OTHER MAKE\",",
          "\"date\": \"24/12/2023\",", "\"final_assembly_number\": 4242,",
          "\"long_tag\": \"Durchfluss Zulauf \xC3\xA4\",", "\"described\": false,"})
        EXPECT_THAT(identify.out, HasSubstr(field));

    forget_requests();
    const auto read = ddhost("read pv loop_current percent_of_range --json");
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read.out,
              "{\n  \"values\": {\n"
              "    \"pv\": {\"value\": 2.5, \"unit\": \"bar\", \"text\": null},\n"
              "    \"loop_current\": {\"value\": 12, \"unit\": \"mA\", \"text\": null},\n"
              "    \"percent_of_range\": {\"value\": 50, \"unit\": \"%\", \"text\": null}\n"
              "  },\n  \"device_status\": 0\n}\n");
    // Command 0, then two commands carry the three values.
    EXPECT_EQ(commands().size(), 3u) << ::testing::PrintToString(commands());

    const auto send = ddhost("send 1 --json");
    ASSERT_EQ(send.exit_code, 0) << send.err;
    EXPECT_EQ(send.out,
              "{\"command\": 1, \"extended_command\": null, \"name\": \"read primary variable\", \"response_code\": 0, "
              "\"response_text\": \"success\", \"device_status\": 0, \"status\": [], \"data\": \"07 40 20 00 00\", "
              "\"fields\": {\"pv\": {\"value\": 2.5, \"unit\": \"bar\", \"text\": null}}}\n");
    // Sent to the long address command 0 gave.
    const auto sent = qvr::hart::decode_frame(frames().back());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->address.text(), "long A4 A1 12 34 56");
}

TEST_F(UniversalCliTest, SendAsksForYesBeforeAnythingThatMayChangeTheDevice) {
    struct Case {
        const char* args;
        const char* says;
        std::vector<int> sent;  // what went out before the refusal
    };
    const Case cases[] = {
        {"send 18 --data 000000000000000000000000000000000000010101",
         "(write tag, descriptor, date) changes the device",
         {}},
        {"send 6 --data 01", "(write polling address) changes the device", {}},
        {"send 42", "(perform device reset) changes the device", {}},
        {"send 100", "is not one the host knows", {}},
        {"send 1024", "is an extended command", {}},
        // A device-specific number means what the device's own description says; none is installed for it.
        {"send 130", "is device-specific and no installed module describes this device", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        forget_requests();
        const auto run = ddhost(c.args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_THAT(run.err, HasSubstr("nothing sent (give --yes to send it)"));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(commands(), c.sent);
    }
    EXPECT_EQ(device.tag, "FT-4711");

    // Confirmed, it goes as given; the device's refusal is shown in words, and exits 1.
    device.write_protected = true;
    const auto refused = ddhost("send 19 --data 000007 --yes");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_THAT(refused.out,
                HasSubstr("command 19 (write final assembly number): response code 7 (in write-protect mode)"));
    device.write_protected = false;
    const auto written = ddhost("send 19 --data 000007 --yes");
    EXPECT_EQ(written.exit_code, 0) << written.out;
    EXPECT_THAT(written.out, HasSubstr("device status: 0x40 (configuration changed)\n"));
    EXPECT_THAT(written.out, HasSubstr("data (3 bytes): 00 00 07\n  final_assembly_number: 7\n"));
    EXPECT_EQ(device.final_assembly_number, 7u);

    // An extended command goes as command 31 with its number first.
    forget_requests();
    const auto extended = ddhost("send 1024 --data AB --yes --json");
    EXPECT_EQ(extended.exit_code, 1);
    EXPECT_THAT(extended.out, HasSubstr("\"command\": 31, \"extended_command\": 1024,"));
    EXPECT_THAT(extended.out, HasSubstr("\"response_code\": 64, \"response_text\": \"command not implemented\""));
    const auto frame = qvr::hart::decode_frame(frames().back());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command, 31);
    EXPECT_EQ(frame->data, (std::vector<uint8_t>{0x04, 0x00, 0xAB}));

    for (const char* bad : {"send", "send 1 2", "send 65536", "send x", "send 1 --data 0", "send 1 --data 0G"}) {
        SCOPED_TRACE(bad);
        const auto run = ddhost(bad);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(lines(run.err), 1u) << run.err;
    }
}

// What each universal revision lays out differently: command 15's length, long tag, command 48's bytes, the
// loop current mode beside the polling address.
TEST_F(UniversalCliTest, EachUniversalRevisionIsReadByItsOwnLayout) {
    for (int revision : {5, 6, 7}) {
        SCOPED_TRACE(revision);
        device = qvrtest::GenericDevice(revision);
        const auto run = ddhost(
            "read upper_range_value lower_range_value damping transfer_function alarm_selection write_protect "
            "sv qv sensor_serial_number minimum_span");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out,
                  "upper_range_value: 5 bar\nlower_range_value: 0 bar\ndamping: 0.5 s\n"
                  "transfer_function: 0 (Linear)\nalarm_selection: 1 (Lo)\nwrite_protect: 0 (No)\n"
                  "sv: 21.5 degC\nqv: (no value)\nsensor_serial_number: 12345\nminimum_span: 0.5 bar\n");

        const auto long_tag = ddhost("read long_tag");
        if (revision == 5) {
            EXPECT_EQ(long_tag.exit_code, 1);
            EXPECT_THAT(long_tag.err, HasSubstr("long_tag is not in HART 5"));
        } else {
            EXPECT_EQ(long_tag.out, "long_tag: Durchfluss Zulauf \xC3\xA4\n");
        }

        const auto diagnose = ddhost("diagnose --json");
        ASSERT_EQ(diagnose.exit_code, 0) << diagnose.err;
        EXPECT_THAT(diagnose.out,
                    HasSubstr(revision == 5 ? "\"bytes\": \"01 00 00 00 00 80\", \"fields\": {}"
                                            : "\"bytes\": \"01 00 00 00 00 80 01 00 02 00 00 00 00 00\""));
        if (revision > 5) {
            EXPECT_THAT(diagnose.out, HasSubstr("\"extended_device_status\": 1, \"operating_mode\": 0"));
        }

        forget_requests();
        ASSERT_EQ(ddhost("write polling_address=3").exit_code, 0);
        const auto frame = qvr::hart::decode_frame(frames().back());
        ASSERT_TRUE(frame);
        const std::vector<uint8_t> request = revision == 5 ? std::vector<uint8_t>{3} : std::vector<uint8_t>{3, 0};
        EXPECT_EQ(frame->data, request);
        EXPECT_EQ(device.polling_address, 3);
        const auto too_high = ddhost("--poll-address 3 write polling_address=16");
        if (revision == 5) {
            EXPECT_EQ(too_high.exit_code, 1);
            EXPECT_THAT(too_high.err, HasSubstr("polling address 16 is above 15"));
        } else {
            EXPECT_EQ(too_high.exit_code, 0) << too_high.err;
        }
    }
}

TEST_F(UniversalCliTest, WritesAreCheckedSentAndReadBack) {
    const auto run =
        ddhost("write 'tag=\"new-tag\"' 'message=\"LEVEL IN TANK 4\"' final_assembly_number=99 'date=\"29/02/2024\"'");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "command 18 (write tag, descriptor, date): response code 0 (success)\n"
              "command 17 (write message): response code 0 (success)\n"
              "command 19 (write final assembly number): response code 0 (success)\n"
              "tag: NEW-TAG\nmessage: LEVEL IN TANK 4\nfinal_assembly_number: 99\ndate: 29/02/2024\n");
    EXPECT_EQ(device.tag, "NEW-TAG");
    EXPECT_EQ(device.descriptor, "OTHER MAKE");  // what was not given stays as the device held it
    EXPECT_EQ(device.message, "LEVEL IN TANK 4");
    EXPECT_EQ(device.final_assembly_number, 99u);
    EXPECT_EQ(device.date, (qvr::hart::Date{29, 2, 2024}));

    struct Refusal {
        const char* args;
        int exit_code;
        const char* says;
    };
    const Refusal refusals[] = {
        {"write 'tag=\"TOO-LONG-TAG\"'", 1, "tag: text of 12 characters, at most 8 fit; nothing written"},
        {"write 'descriptor=\"CURLY {\"'", 1, "has no packed ASCII form; nothing written"},
        {"write 'date=\"29/02/2023\"'", 1, "is not a day of the calendar; nothing written"},
        {"write final_assembly_number=16777216", 1, "above 16777215"},
        {"write 'final_assembly_number=\"7\"'", 1, "final_assembly_number wants a whole number"},
        {"write tag=7", 1, "tag wants a double-quoted text"},
        {"write range=7", 2, "the universal view writes tag, descriptor"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.args);
        forget_requests();
        const auto refused = ddhost(r.args);
        EXPECT_EQ(refused.exit_code, r.exit_code);
        EXPECT_EQ(lines(refused.err), 1u) << refused.err;
        EXPECT_THAT(refused.err, HasSubstr(r.says));
        for (int c : commands()) EXPECT_TRUE(c == 0 || c == 13) << c;  // reads only
    }
    EXPECT_EQ(device.tag, "NEW-TAG");

    device.write_protected = true;
    const auto protected_ = ddhost("write 'message=\"X\"'");
    EXPECT_EQ(protected_.exit_code, 1);
    EXPECT_THAT(protected_.err,
                HasSubstr("the device refused command 17 (write message): response code 7 (in write-protect mode); "
                          "message not written"));
}

TEST_F(UniversalCliTest, WatchAndDiagnoseShowLiveValuesAndStatus) {
    device.device_status = 0x10;
    const auto watch = ddhost("watch --count 2 --period 0.1 --json");
    ASSERT_EQ(watch.exit_code, 0) << watch.err;
    EXPECT_EQ(lines(watch.out), 2u);
    EXPECT_THAT(watch.out, HasSubstr("{\"name\": \"pv\", \"label\": \"PV\", \"value\": 2.5, \"unit\": \"bar\"}, "
                                     "{\"name\": \"loop_current\", \"label\": \"Loop current\", \"value\": 12, "
                                     "\"unit\": \"mA\"}, {\"name\": \"percent_of_range\", \"label\": \"Percent of "
                                     "range\", \"value\": 50, \"unit\": \"%\"}], \"device_status\": 16, \"status\": "
                                     "[\"more status available\"]}\n"));
    const auto diagnose = ddhost("diagnose");
    ASSERT_EQ(diagnose.exit_code, 0) << diagnose.err;
    EXPECT_THAT(diagnose.out, HasSubstr("  device status: 0x10\n    more status available\n"
                                        "  additional status (command 48): 01 00 00 00 00 80 01 00 02 00 00 00 00 00\n"
                                        "    Device specific status: 01 00 00 00 00 80\n"
                                        "    Extended device status: 0x01\n"));
}

TEST_F(UniversalSerialCliTest, TheUniversalViewWorksOverASerialLine) {
    const auto identify = ddhost("identify");
    ASSERT_EQ(identify.exit_code, 0) << identify.err;
    EXPECT_THAT(identify.out, HasSubstr("Tag: FT-4711\n"));
    EXPECT_THAT(identify.out, HasSubstr("no installed module describes this device: manufacturer 24594"));
    const auto read = ddhost("read pv --json");
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_THAT(read.out, HasSubstr("\"pv\": {\"value\": 2.5, \"unit\": \"bar\", \"text\": null}"));
    const auto send = ddhost("send 2");
    ASSERT_EQ(send.exit_code, 0) << send.err;
    EXPECT_THAT(send.out, HasSubstr("data (8 bytes): 41 40 00 00 42 48 00 00\n  loop_current: 12 mA\n"
                                    "  percent_of_range: 50 %\n"));
}

// Ours through the universal view: the same device, its values by the universal commands alone.
using OurDevice = qvrtest::DeviceCliTest;
TEST_F(OurDevice, GetsTheUniversalViewOnRequest) {
    const auto module_view = ddhost("identify --json");
    const auto universal = ddhost("--universal identify --json");
    ASSERT_EQ(universal.exit_code, 0) << universal.err;
    for (const char* field : {"\"tag\": \"NIVO-01\",", "\"device_id\": 305188,", "\"described\": true,"}) {
        EXPECT_THAT(module_view.out, HasSubstr(field));
        EXPECT_THAT(universal.out, HasSubstr(field));
    }
    forget_requests();
    const auto read = ddhost("--universal read write_protect tag");
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read.out, "write_protect: 0 (No)\ntag: NIVO-01\n");
    const auto sent = commands();
    EXPECT_EQ(sent, (std::vector<int>{0, 15, 13}));

    // The in-process simulation too, said so.
    const auto sim = qvrtest::run_ddhost("--device sim read pv --universal");
    ASSERT_EQ(sim.exit_code, 0) << sim.err;
    EXPECT_EQ(sim.simulation_notices, 1);
    EXPECT_THAT(sim.out, HasSubstr("pv: "));
    EXPECT_THAT(sim.out, Not(HasSubstr("(no value)")));

    for (const char* refused : {"--universal tree", "dump --universal", "--universal upload --out x.json"}) {
        SCOPED_TRACE(refused);
        const auto run = ddhost(refused);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_THAT(run.err, HasSubstr("does not take --universal"));
    }
}

}  // namespace
