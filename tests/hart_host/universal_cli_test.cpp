// The universal view and `ddhost send` against devices no installed module describes, and ours when --universal
// asks for it. The device of another make is the simulator's (simulate --foreign: HART 7, universal commands
// only), over HART-IP and over the serial line of --pty. A small fake of such a device
// (tests/support/generic_device.h) stays where a test must see each request sent (nothing sent without --yes),
// or needs what the simulator's device is not: HART 5 and 6 layouts, write protection.
#include "hart_host/device_fixture.h"
#include "support/generic_device.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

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

// `ddhost simulate` with the generic HART 7 device at polling address 0 (its loop current live there) and a
// transmitter of ours at 1, reached over HART-IP or, with the parameter true, over its serial line.
class ForeignDevice : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::vector<std::string> args{"--listen", "127.0.0.1:0", "--poll-address", "1", "--foreign", "0"};
        if (GetParam()) args.push_back("--pty");
        sim = std::make_unique<qvrtest::SimulatorProcess>(args);
        if (GetParam()) {
            const std::string path = sim->pty_path();
            ASSERT_FALSE(path.empty()) << sim->line();
            device = "--device serial:" + path;
        } else {
            ASSERT_NE(sim->port(), 0) << sim->line();
            device = "--device hartip://127.0.0.1:" + std::to_string(sim->port());
        }
    }
    qvrtest::CliRun ddhost(const std::string& args) { return qvrtest::run_ddhost(device + " " + args); }

    std::unique_ptr<qvrtest::SimulatorProcess> sim;
    std::string device;
};
INSTANTIATE_TEST_SUITE_P(Links, ForeignDevice, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SerialLine" : "HartIp"; });

TEST_P(ForeignDevice, IsIdentifiedReadAndSentTo) {
    const auto identify = ddhost("identify --json");
    ASSERT_EQ(identify.exit_code, 0) << identify.err;
    for (const char* field :
         {"\"manufacturer_id\": 62,", "\"device_type\": 15879,", "\"universal_revision\": 7,",
          "\"device_revision\": 1,", "\"device_id\": 728663,", "\"long_address\": \"3E 07 0B 1E 57\",",
          "\"message\": \"GENERIC HART 7 DEVICE\",", "\"tag\": \"PT-4711\",", "\"descriptor\": \"INLET PRESSURE\",",
          "\"date\": \"14/06/2024\",", "\"final_assembly_number\": 74565,",
          "\"long_tag\": \"PRESSURE TRANSMITTER 4711\",", "\"described\": false,"})
        EXPECT_THAT(identify.out, HasSubstr(field));

    const auto read = ddhost("read pv loop_current percent_of_range --json");
    ASSERT_EQ(read.exit_code, 0) << read.err;
    // Each value is the module view's item object, an item a line, as read --json shows ours.
    EXPECT_THAT(read.out, ::testing::StartsWith("{\n  \"values\": {\n    \"pv\": {\"kind\": \"variable\", \"name\": "
                                                "\"pv\", \"label\": \"PV\", \"value\": 2.5, \"unit\": \"bar\", "
                                                "\"text\": null, \"display\": \"2.5\","));
    const auto values = nlohmann::json::parse(read.out)["values"];
    EXPECT_EQ(values["loop_current"]["value"], 8);
    EXPECT_EQ(values["percent_of_range"]["unit"], "%");
    for (const auto& [name, item] : values.items()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(item["access"],
                  nlohmann::json({{"read", true}, {"write", false}, {"why", "is written by no universal command"}}));
    }
    const auto settings = ddhost("read upper_range_value lower_range_value damping transfer_function sv");
    ASSERT_EQ(settings.exit_code, 0) << settings.err;
    EXPECT_EQ(settings.out,
              "upper_range_value: 10 bar\nlower_range_value: 0 bar\ndamping: 0.5 s\n"
              "transfer_function: 0 (Linear)\nsv: 21.5 degC\n");

    const auto send = ddhost("send 1 --json");
    ASSERT_EQ(send.exit_code, 0) << send.err;
    EXPECT_THAT(send.out, ::testing::StartsWith(
                              "{\"command\": 1, \"extended_command\": null, \"name\": \"read primary "
                              "variable\", \"response_code\": 0, \"response_text\": \"success\", \"device_status\": "
                              "0, \"status\": [], \"data\": \"07 40 20 00 00\", \"fields\": {\"pv\": "));
    // A decoded field is the item read --json gives of the same name.
    EXPECT_EQ(nlohmann::json::parse(send.out)["fields"]["pv"], values["pv"]);
    const auto two = ddhost("send 2");
    ASSERT_EQ(two.exit_code, 0) << two.err;
    EXPECT_THAT(two.out, HasSubstr("data (8 bytes): 41 00 00 00 41 C8 00 00\n  loop_current: 8 mA\n"
                                   "  percent_of_range: 25 %\n"));
    // A command the device does not implement is answered so, in words.
    const auto unknown = ddhost("send 33");
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_THAT(unknown.out, HasSubstr("response code 64 (command not implemented)"));
}

TEST_P(ForeignDevice, WritesAreCheckedSentAndReadBack) {
    const auto run =
        ddhost("write 'tag=\"new-tag\"' 'message=\"LEVEL IN TANK 4\"' final_assembly_number=99 'date=\"29/02/2024\"'");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "command 18 (write tag, descriptor, date): response code 0 (success)\n"
              "command 17 (write message): response code 0 (success)\n"
              "command 19 (write final assembly number): response code 0 (success)\n"
              "tag: NEW-TAG\nmessage: LEVEL IN TANK 4\nfinal_assembly_number: 99\ndate: 29/02/2024\n");
    // Another run reads what the device now holds; what was not given stays as it was.
    const auto after = ddhost("read tag descriptor message final_assembly_number date");
    EXPECT_EQ(after.out,
              "tag: NEW-TAG\ndescriptor: INLET PRESSURE\nmessage: LEVEL IN TANK 4\nfinal_assembly_number: 99\n"
              "date: 29/02/2024\n");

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
        {"write tag=A tag=B", 1, "tag is given more than once; nothing written"},
        {"write polling_address=64", 1, "polling address 64"},
        {"write range=7", 2, "the universal view writes tag, descriptor"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.args);
        const auto refused = ddhost(r.args);
        EXPECT_EQ(refused.exit_code, r.exit_code);
        EXPECT_EQ(lines(refused.err), 1u) << refused.err;
        EXPECT_THAT(refused.err, HasSubstr(r.says));
    }
    EXPECT_EQ(ddhost("read tag final_assembly_number").out, "tag: NEW-TAG\nfinal_assembly_number: 99\n");
}

// The universal view writes by the module view's rules, through the same transaction: a text needs no quotes,
// and what the device took is read back. Our transmitter (at 1) then shows it in its module's view as well.
TEST_P(ForeignDevice, UnquotedTextIsWrittenAndReadBackAsInTheModulesView) {
    ASSERT_EQ(ddhost("--poll-address 1 write security_locking=738").exit_code, 0);  // our transmitter's unlock
    const auto run = ddhost("--poll-address 1 --universal write tag=ABC final_assembly_number=7");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "command 18 (write tag, descriptor, date): response code 0 (success)\n"
              "command 19 (write final assembly number): response code 0 (success)\n"
              "tag: ABC\nfinal_assembly_number: 7\n");
    EXPECT_EQ(ddhost("--poll-address 1 read tag final_assembly_number").out, "tag: ABC\nfinal_assembly_number: 7\n");
}

// Moved to another polling address the device fixes its loop current, as a multidrop device does: watch and
// diagnose show it there, in the status and in command 48's bytes.
TEST_P(ForeignDevice, WatchAndDiagnoseShowLiveValuesAndStatus) {
    const auto live = ddhost("watch --count 2 --period 0.1 --json");
    ASSERT_EQ(live.exit_code, 0) << live.err;
    EXPECT_EQ(lines(live.out), 2u);
    EXPECT_THAT(live.out, HasSubstr("], \"device_status\": 0, \"status\": []}\n"));
    // Each item is, key by key, the object read --json gives of the same name.
    const auto read = ddhost("read pv loop_current percent_of_range --json");
    ASSERT_EQ(read.exit_code, 0) << read.err;
    const auto values = nlohmann::json::parse(read.out)["values"];
    const auto items = nlohmann::json::parse(live.out.substr(0, live.out.find('\n')))["items"];
    ASSERT_EQ(items.size(), 3u);
    for (const auto& item : items) {
        SCOPED_TRACE(item.dump());
        const auto& same = values[item["name"].get<std::string>()];
        ASSERT_EQ(item.size(), same.size());
        for (const auto& [key, value] : same.items()) EXPECT_EQ(item[key], value) << key;
    }

    const auto moved = ddhost("write polling_address=20");
    ASSERT_EQ(moved.exit_code, 0) << moved.err;
    EXPECT_THAT(moved.out, HasSubstr("polling_address: 20\n"));
    EXPECT_EQ(ddhost("read tag").exit_code, 1);  // no one at 0 now
    const auto fixed = ddhost("--poll-address 20 watch --count 1 --json");
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_THAT(fixed.out, HasSubstr("\"value\": 4, \"unit\": \"mA\""));
    // The write set the configuration-changed bit as well.
    EXPECT_THAT(fixed.out,
                HasSubstr("\"device_status\": 72, \"status\": [\"configuration changed\", \"loop current fixed\"]"));
    const auto diagnose = ddhost("--poll-address 20 diagnose");
    ASSERT_EQ(diagnose.exit_code, 0) << diagnose.err;
    EXPECT_THAT(diagnose.out,
                HasSubstr("  device status: 0x48\n    configuration changed\n    loop current fixed\n"
                          "  additional status (command 48): 00 00 00 00 00 00 00 00 00 00 00 00 00 01\n"));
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

// What the simulator's device cannot be made to do: refuse a write for write protection.
TEST_F(UniversalCliTest, AWriteProtectedDeviceRefusesInWords) {
    device.write_protected = true;
    const auto refused = ddhost("write 'message=\"X\"'");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(lines(refused.err), 1u) << refused.err;
    EXPECT_THAT(refused.err,
                HasSubstr("the device refused command 17 (write message): response code 7 (in write-protect mode); "
                          "message not written"));
    EXPECT_EQ(device.message, "A DEVICE NO MODULE DESCRIBES");
}

// The view's own words follow --lang: labels, title, status bits, response codes and lines. The JSON keeps its
// keys and values; names, numbers, units and the library's command names stay.
TEST_F(UniversalCliTest, TheViewsWordsFollowTheLanguage) {
    device.device_status = 0x48;  // configuration changed, loop current fixed
    device.write_protected = true;
    struct Case {
        const char* args;
        int exit_code;
        const char* shown;  // on standard output when it succeeds, on standard error when not
    };
    const Case cases[] = {
        {"watch --count 1 --lang de", 0,
         "Universelle Ansicht (HART 7)\n  PV: 2.5 bar\n  Schleifenstrom: 12 mA\n  Prozent des Bereichs: 50 %\n"
         "  Gerätestatus: 0x48\n    Konfiguration geändert\n    Schleifenstrom fest\n"},
        {"watch --count 1 --json --lang de", 0,
         "\"name\": \"loop_current\", \"label\": \"Schleifenstrom\", \"value\": 12, \"unit\": \"mA\", \"text\": null, "
         "\"display\": \"12\""},
        {"watch --count 1 --json --lang de", 0,
         "\"device_status\": 72, \"status\": [\"Konfiguration geändert\", \"Schleifenstrom fest\"]}"},
        {"identify --lang de", 0, "Lange Adresse: 24 A1 12 34 56\nPräambeln der Antwort: 5\n"},
        {"identify --lang de", 0, "Langer Messstellenname: Durchfluss Zulauf \xC3\xA4\n"},
        {"identify --json --lang de", 0, "\"long_address\": \"24 A1 12 34 56\",\n  \"response_preambles\": 5,"},
        {"diagnose --lang fr", 0,
         "Vue universelle (HART 7)\n  état de l'appareil: 0x48\n    configuration modifiée\n"
         "    courant de boucle fixé\n  état supplémentaire (commande 48) : 01 00 00 00 00 80 01 00 02 00 00 00 00 00\n"
         "    État propre à l'appareil: 01 00 00 00 00 80\n    État étendu de l'appareil: 0x01\n"},
        {"read qv --lang kt", 0, "qv: (atai nasi)\n"},
        {"write 'message=\"X\"' --lang de", 1,
         "das Gerät hat Kommando 17 (write message) abgelehnt: Antwortcode 7 (im Schreibschutz); message nicht "
         "geschrieben"},
        {"write range=7 --lang de", 2,
         "write: die universelle Ansicht schreibt tag, descriptor, date, message, "
         "final_assembly_number und polling_address, nicht \"range\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = ddhost(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_THAT(c.exit_code == 0 ? run.out : run.err, HasSubstr(c.shown));
    }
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
