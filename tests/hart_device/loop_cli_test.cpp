// `ddhost simulate` with several devices on one loop: transmitters at a list of polling addresses, each its own
// device, a HART 7 device of another make beside them, served alike over HART-IP and the serial line, found by
// `scan`, and kept together in one state file across a restart.
#include <qvr/hart/data_types.h>
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/master.h>
#include <qvr/hart/serial_transport.h>

#include "hart_device/support.h"
#include "support/ddhost_cli.h"
#include "support/hart_server.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace hartdev {
namespace {

using namespace std::chrono_literals;
using qvr::hart::Address;
using qvrtest::SimulatorProcess;
namespace fs = std::filesystem;

// The foreign device's unique address; its device id 0x0B1E57 is the one the simulator's startup
// line prints in decimal as 728663, and the 0x3E, 0x07 pair is what scan reports as device type
// 0x3E07.
const Address kForeign = Address::unique(0x3E, 0x07, 0x0B1E57);

// Builds the leading --device option for ddhost, aimed at the port the simulator reports after
// binding to port 0.
std::string hartip(const SimulatorProcess& sim) { return "--device hartip://127.0.0.1:" + std::to_string(sim.port()); }

std::unique_ptr<qvr::hart::HartIpClient> connect(const SimulatorProcess& sim) {
    // The 10 s bound only keeps a stuck connect from hanging the test; a loaded machine still
    // connects well within it.
    auto client =
        qvr::hart::HartIpClient::connect(qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, sim.port(), 10000ms));
    EXPECT_TRUE(client) << client.error();
    // On failure the EXPECT has already recorded why, so callers only need ASSERT_TRUE on the null
    // pointer to stop.
    return client ? std::move(*client) : nullptr;
}

TEST(SimulateLoop, ScanListsEveryTransmitterAndThePollingAddressChoosesOne) {
    // Three transmitters on one loop, at polling addresses 0, 3 and 7; a port of 0 from sim.port()
    // means the simulator never started listening.
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--poll-address", "0,3,7"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    const auto scan = qvrtest::run_ddhost(hartip(sim) + " scan 0-15 --json");
    ASSERT_EQ(scan.exit_code, 0) << scan.err;
    const auto found = nlohmann::json::parse(scan.out);
    // Only the three occupied addresses among 0-15 answer; the empty ones add no entry to the JSON
    // array.
    ASSERT_EQ(found.size(), 3u) << scan.out;
    std::vector<int> addresses;
    std::set<int64_t> ids;
    std::set<std::string> tags;
    for (const auto& device : found) {
        addresses.push_back(device["polling_address"].get<int>());
        ids.insert(device["device_id"].get<int64_t>());
        tags.insert(device["tag"].get<std::string>());
        EXPECT_TRUE(device["described"].get<bool>()) << device.dump();
    }
    EXPECT_EQ(addresses, (std::vector<int>{0, 3, 7}));
    // Distinct ids and tags show each polling address is a separate device, not one device
    // answering at three addresses.
    EXPECT_EQ(ids.size(), 3u) << scan.out;
    EXPECT_EQ(tags.size(), 3u) << scan.out;

    // --poll-address picks the device: 305189 is the device id of the transmitter at address 3,
    // the one later tests call second.
    const auto second = qvrtest::run_ddhost(hartip(sim) + " --poll-address 3 read tag device_id");
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out, "tag: NIVO-02\ndevice_id: 305189\n");
    // An address no device is at is no device.
    EXPECT_EQ(qvrtest::run_ddhost(hartip(sim) + " --poll-address 4 read tag").exit_code, 1);
    EXPECT_EQ(sim.terminate(), 0);
}

// HART 6 and 7 devices sit at polling addresses up to 63: scan asks all of them unless given fewer, and such a
// device is reached at its address.
TEST(SimulateLoop, ScanReachesPollingAddressesUpTo63) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--poll-address", "0,3", "--foreign", "40"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    // Collects the polling addresses in the order scan lists them, so the comparisons below also
    // check ascending order.
    const auto addresses = [](const std::string& out) {
        std::vector<int> found;
        for (const auto& device : nlohmann::json::parse(out)) found.push_back(device["polling_address"].get<int>());
        return found;
    };
    // With no range given, scan covers addresses up to 63, so the foreign device at 40 appears.
    const auto all = qvrtest::run_ddhost(hartip(sim) + " scan --json");
    ASSERT_EQ(all.exit_code, 0) << all.err;
    EXPECT_EQ(addresses(all.out), (std::vector<int>{0, 3, 40})) << all.out;
    // A range of 0-15 leaves out address 40, so only the two transmitters are found.
    const auto hart5 = qvrtest::run_ddhost(hartip(sim) + " scan 0-15 --json");
    EXPECT_EQ(addresses(hart5.out), (std::vector<int>{0, 3})) << hart5.out;
    const auto one = qvrtest::run_ddhost(hartip(sim) + " scan 40");
    EXPECT_THAT(one.out, ::testing::StartsWith("polling address 40: manufacturer 62 (Smar), device type 0x3E07,"));
    const auto none = qvrtest::run_ddhost(hartip(sim) + " scan 41-42");
    // Finding nothing is not an error: the exit code stays 0 and the output says which range was
    // empty.
    EXPECT_EQ(none.exit_code, 0) << none.err;
    EXPECT_THAT(none.out, ::testing::StartsWith("no device answered at polling addresses 41-42 on "));
    // In the chosen language, why the module does not describe the device included.
    const auto german = qvrtest::run_ddhost(hartip(sim) + " scan 40 --lang de");
    EXPECT_THAT(german.out, ::testing::StartsWith("Abfrageadresse 40: Hersteller 62 "));
    EXPECT_THAT(german.out, ::testing::HasSubstr(", Universal-Revision 7, Geräterevision 1, "));
    EXPECT_THAT(german.out, ::testing::HasSubstr("; kein installiertes Modul beschreibt es: Hersteller 62 "));
    EXPECT_THAT(german.out, ::testing::EndsWith(", Gerätetyp 0x3E07 (das Modul beschreibt Hersteller 17 "
                                                "(Korvendalmatic), Gerätetyp 0x5E (QK 5..))\n"));
    const auto none_fr = qvrtest::run_ddhost(hartip(sim) + " scan 41-42 --lang fr");
    EXPECT_THAT(none_fr.out,
                ::testing::StartsWith("aucun appareil n'a répondu aux adresses d'interrogation 41-42 sur "));
    // Each of these is refused with usage exit code 2: a reversed range, an address above 63, two
    // ranges, and a range that is not a number.
    for (const char* bad : {"scan 16-15", "scan 64", "scan 0-15 20", "scan x"}) {
        SCOPED_TRACE(bad);
        const auto refused = qvrtest::run_ddhost(hartip(sim) + " " + bad);
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_THAT(refused.err, ::testing::HasSubstr("scan takes one range of polling addresses"));
    }

    const auto read = qvrtest::run_ddhost(hartip(sim) + " --poll-address 40 read tag");
    EXPECT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read.out, "tag: PT-4711\n");
    EXPECT_EQ(sim.terminate(), 0);
}

// Over a serial line scan also listens: a device in burst mode is marked so, with the command it bursts.
TEST(SimulateLoop, ScanOverTheSerialLineMarksTheDevicesInBurstMode) {
    // --pty also serves the loop on a pseudo-terminal, whose path the simulator reports; an empty
    // path means it was not made.
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--poll-address", "0,3", "--pty"});
    const std::string path = sim.pty_path();
    ASSERT_FALSE(path.empty()) << sim.line();
    {
        auto client = connect(sim);
        ASSERT_TRUE(client);
        qvr::hart::Master master(*client);
        const Address second = Address::unique(17, 0x5E, 305189);
        // Command 109 is only asserted after command 145 has answered 0 on the same device, so
        // this order is kept.
        const auto unlocked = master.send(second, 145, std::vector<uint8_t>{153, 250, 0x02, 0xE2});  // 738
        ASSERT_TRUE(unlocked && unlocked->response_code() == 0);
        // Data byte 1 asks the device at polling address 3 to burst command 1, which scan must
        // report as burst_command 1.
        const auto burst = master.send(second, 109, std::vector<uint8_t>{1});
        ASSERT_TRUE(burst && burst->response_code() == 0);
    }
    const auto scan = qvrtest::run_ddhost("--device serial:" + path + " scan 0-15 --json");
    ASSERT_EQ(scan.exit_code, 0) << scan.err;
    const auto found = nlohmann::json::parse(scan.out);
    ASSERT_EQ(found.size(), 2u) << scan.out;
    // value() with a null default yields null for a missing key, so an absent field fails the
    // comparison instead of throwing.
    const auto key = [&](size_t device, const char* name) { return found[device].value(name, nlohmann::json()); };
    EXPECT_EQ(key(0, "burst_mode"), false) << scan.out;
    EXPECT_EQ(key(1, "polling_address"), 3) << scan.out;
    EXPECT_EQ(key(1, "burst_mode"), true) << scan.out;
    EXPECT_EQ(key(1, "burst_command"), 1) << scan.out;
    EXPECT_EQ(key(1, "software_revision"), 3) << scan.out;
    EXPECT_EQ(sim.terminate(), 0);
}

// Worked by hand from the HART 7 layouts: 2.5 bar on a 0-10 bar range, 25 %; at polling address 5 the loop
// current is parked at 4 mA (0x40800000) and the status says so (0x08).
void expect_foreign_answers(qvr::hart::Transport& transport) {
    qvr::hart::Master master(transport, 10000ms);
    // A HART 7 device answers command 0 only through its polling address, here the 5 given by
    // --foreign; every other command below goes to the long address.
    const auto identity = master.send(Address::polling(5), 0);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(identity->device_status(), 0x08);
    EXPECT_EQ(hex(identity->data), "FE 3E 07 05 07 01 03 10 00 0B 1E 57 05 03 00 00 00 00 3E 00 3E 01");
    struct Case {
        uint8_t command;
        const char* data;
    } cases[] = {
        {1, "07 40 20 00 00"},
        {2, "40 80 00 00 41 C8 00 00"},
        {3, "40 80 00 00 07 40 20 00 00 20 41 AC 00 00 20 41 B8 00 00 39 41 C8 00 00"},
        {13, "41 4B 74 DF 1C 60 24 E3 05 52 04 12 15 34 D5 48 58 20 0E 06 7C"},
        {15, "00 00 07 41 20 00 00 00 00 00 00 3F 00 00 00 00 FA 00"},
    };
    for (const Case& c : cases) {
        const auto reply = master.send(kForeign, c.command);
        ASSERT_TRUE(reply) << "command " << int(c.command) << ": " << reply.error();
        EXPECT_EQ(reply->response_code(), 0) << int(c.command);
        EXPECT_EQ(hex(reply->data), c.data) << "command " << int(c.command);
    }
    const auto tag = master.send(kForeign, 13);
    ASSERT_TRUE(tag);
    // The first 6 packed bytes decode to 8 characters; the 7-character tag is padded with one
    // trailing space.
    EXPECT_EQ(*qvr::hart::decode_packed_ascii(std::span(tag->data).first(6)), "PT-4711 ");
    const auto range = master.send(kForeign, 15);
    ASSERT_TRUE(range);
    // Bytes 3-6 of the command 15 data are 41 20 00 00, the upper range value 10.0 as an IEEE
    // float.
    EXPECT_EQ(*qvr::hart::decode_float(std::span(range->data).subspan(3, 4)), 10.0f);
}

TEST(SimulateLoop, TheForeignDeviceAnswersAlikeOverHartIpAndTheSerialLine) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--foreign", "5", "--pty"});
    const std::string path = sim.pty_path();
    ASSERT_FALSE(path.empty()) << sim.line();
    // The startup line names the foreign device's id and its polling address, so a wrong --foreign
    // value shows here first.
    EXPECT_NE(sim.line().find("foreign HART 7 device id 728663 at polling address 5"), std::string::npos) << sim.line();
    {
        SCOPED_TRACE("HART-IP");
        auto client = connect(sim);
        ASSERT_TRUE(client);
        expect_foreign_answers(*client);
    }
    {
        SCOPED_TRACE("serial line");
        auto port = qvr::hart::SerialTransport::open({.path = path});
        ASSERT_TRUE(port) << port.error();
        expect_foreign_answers(**port);
    }
    // The transmitter at polling address 0 is on the same loop.
    const auto tag = qvrtest::run_ddhost(hartip(sim) + " read tag");
    EXPECT_EQ(tag.out, "tag: NIVO-01\n") << tag.err;
    EXPECT_EQ(sim.terminate(), 0);
}

TEST(SimulateLoop, RefusesAPollingAddressTwice) {
    // Every one must fail at argument checking with exit code 2: a repeated address, a clash with
    // --foreign, a transmitter above 15, and a foreign address above 63.
    for (const char* args : {"simulate --listen 127.0.0.1:0 --poll-address 0,3,3",
                             "simulate --listen 127.0.0.1:0 --poll-address 0,3 --foreign 3",
                             "simulate --listen 127.0.0.1:0 --poll-address 0,16", "simulate --foreign 64"}) {
        const auto run = qvrtest::run_ddhost(args);
        EXPECT_EQ(run.exit_code, 2) << args;
        // Exactly one newline on stderr: each refusal is a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Reads the message with command 12; any failed or nonzero-coded reply becomes the placeholder
// text so the comparisons show it.
std::string message_of(qvr::hart::Master& master, const Address& device) {
    const auto reply = master.send(device, 12);
    if (!reply || reply->response_code() != 0) return "<no message>";
    std::string text = *qvr::hart::decode_packed_ascii(reply->data);
    // Trailing pad spaces are cut: "FIRST" written into 24 bytes decodes to 32 characters, the
    // last non-space is at index 4, so everything from 5 goes; an all-space message gives npos + 1
    // = 0 and becomes empty.
    return text.erase(text.find_last_not_of(' ') + 1);
}

TEST(SimulateLoop, AStateFileOfSeveralDevicesSurvivesARestart) {
    // The process id keeps concurrent runs apart; remove_all first clears anything left by an
    // earlier run with the same id.
    const fs::path dir = fs::path(::testing::TempDir()) / ("ddhost-loop-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string state = (dir / "loop.json").string();
    const std::vector<std::string> loop{"--listen",  "127.0.0.1:0", "--poll-address", "0,3",
                                        "--foreign", "9",           "--state",        state};
    const Address first = Address::unique(17, 0x5E, 305188), second = Address::unique(17, 0x5E, 305189);

    // A state of one transmitter, as a simulator of one device keeps it: it loads into the first of a loop.
    {
        // A single-device simulator writes the state file in its own form; the loop started next
        // must accept it for its first transmitter.
        SimulatorProcess one({"--listen", "127.0.0.1:0", "--state", state});
        ASSERT_NE(one.port(), 0) << one.line();
        auto client = connect(one);
        ASSERT_TRUE(client);
        qvr::hart::Master master(*client);
        const auto written = master.send(first, 17, *qvr::hart::encode_packed_ascii("FIRST", 24));
        ASSERT_TRUE(written && written->response_code() == 0);
        EXPECT_EQ(one.terminate(), 0);
    }
    {
        SimulatorProcess sim(loop);
        ASSERT_NE(sim.port(), 0) << sim.line();
        auto client = connect(sim);
        ASSERT_TRUE(client);
        qvr::hart::Master master(*client);
        EXPECT_EQ(message_of(master, first), "FIRST");
        // Writes go to the second transmitter and to the foreign device, so all three devices hold
        // their own message when the file is saved.
        for (const auto& [device, text] : {std::pair{second, "SECOND"}, std::pair{kForeign, "THIRD"}}) {
            const auto written = master.send(device, 17, *qvr::hart::encode_packed_ascii(text, 24));
            ASSERT_TRUE(written) << written.error();
            EXPECT_EQ(written->response_code(), 0) << text;
        }
        EXPECT_EQ(sim.terminate(), 0);
    }
    std::ifstream in(state);
    // Parsing without exceptions turns a missing or broken file into a discarded value, which
    // fails is_object rather than aborting the test.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["format"], "qvr-simulated-loop");
    // The two transmitters and the foreign device each hold one entry.
    EXPECT_EQ(doc["devices"].size(), 3u);

    // The same command line as before, so the file's loop matches it and every message written
    // earlier must come back.
    SimulatorProcess again(loop);
    ASSERT_NE(again.port(), 0) << again.line();
    auto client = connect(again);
    ASSERT_TRUE(client);
    qvr::hart::Master master(*client);
    EXPECT_EQ(message_of(master, first), "FIRST");
    EXPECT_EQ(message_of(master, second), "SECOND");
    EXPECT_EQ(message_of(master, kForeign), "THIRD");
    EXPECT_EQ(again.terminate(), 0);

    // Another loop than the file holds is refused at start, with what to do.
    SimulatorProcess other({"--listen", "127.0.0.1:0", "--poll-address", "0,3", "--state", state}, {"simulate"},
                           (dir / "err.txt").string());
    // Port 0 shows the simulator never started listening, and its exit status is 1, not a usage
    // error.
    EXPECT_EQ(other.port(), 0);
    EXPECT_EQ(other.terminate(), 1);
    std::ifstream err(dir / "err.txt");
    const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // The message compares the file's foreign device count with the command line's transmitter and
    // foreign counts.
    EXPECT_NE(said.find("1 foreign device(s), the command line gives 2 and 0"), std::string::npos) << said;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hartdev
