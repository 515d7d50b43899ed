// ddhost over a serial line: `ddhost simulate --pty` answers on a pseudo-terminal as it does over HART-IP, and
// identify, read, write, run, scan and watch (bursts included) work through it; ports that cannot be used give
// one line and exit 1.
#include <qvr/hart/serial_transport.h>

#include "hart_host/device_fixture.h"
#include "support/ddhost_cli.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

using qvrtest::run_ddhost;
using qvrtest::SerialDeviceCliTest;
using ::testing::HasSubstr;

// process is declared before path, so it is started before path is initialised from its
// pty_path(). The simulator listens on a loopback port picked at start and also on a
// pseudo-terminal.
struct SerialSimulator {
    explicit SerialSimulator(const std::string& poll_address = "0")
        : process({"--listen", "127.0.0.1:0", "--pty", "--poll-address", poll_address}), path(process.pty_path()) {}
    // Both builders end in a space so a command can be appended directly.
    std::string serial() const { return "--device serial:" + path + " "; }
    std::string hartip() const { return "--device hartip://127.0.0.1:" + std::to_string(process.port()) + " "; }
    qvrtest::SimulatorProcess process;
    std::string path;
};

// The exact JSON text the scan is expected to print for the one simulated device, at the polling
// address given.
std::string scan_entry(int polling_address) {
    return "{\"polling_address\": " + std::to_string(polling_address) +
           ", \"manufacturer_id\": 17, \"manufacturer\": \"Korvendalmatic\", \"device_type\": 94, "
           "\"universal_revision\": 5, \"device_revision\": 1, \"device_id\": 305188, "
           "\"long_address\": \"11 5E 04 A8 24\", \"tag\": \"NIVO-01\", \"described\": true, \"mismatch\": null, "
           "\"software_revision\": 3, \"hardware_revision\": 1, \"burst_mode\": false, \"burst_command\": null}";
}

// The number of newline characters, used to count output lines.
size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(SerialCli, IdentifyOverTheSerialLineMatchesHartIp) {
    SerialSimulator sim;
    ASSERT_FALSE(sim.path.empty()) << sim.process.line();
    const auto serial = run_ddhost(sim.serial() + "identify --json");
    const auto ip = run_ddhost(sim.hartip() + "identify --json");
    ASSERT_EQ(serial.exit_code, 0) << serial.err;
    ASSERT_EQ(ip.exit_code, 0) << ip.err;
    // Both transports must give byte-identical output from the same simulator.
    EXPECT_EQ(serial.out, ip.out);
    EXPECT_THAT(serial.out, HasSubstr("\"device_id\": 305188,"));
    EXPECT_EQ(sim.process.terminate(), 0);
}

// At a modem's 1200 bit/s identify's four commands keep the line about two seconds (each character 11 bits,
// preambles, a turnaround before each answer), and the host waits that out rather than take the slow line for a
// dead device. The lower bound shows the line was paced; how fast an unpaced line is belongs to bench/.
TEST(SerialCli, ALineAtModemSpeedTakesItsTimeAndIsWaitedFor) {
    qvrtest::SimulatorProcess process({"--listen", "127.0.0.1:0", "--pty", "--baud", "1200"});
    const std::string path = process.pty_path();
    ASSERT_FALSE(path.empty()) << process.line();
    const auto start = std::chrono::steady_clock::now();
    const auto run = run_ddhost("--device serial:" + path + " identify --json");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\"device_id\": 305188,"));
    // One second is well under the expected time but rules out an unpaced line.
    EXPECT_GE(took, 1.0);
    EXPECT_EQ(process.terminate(), 0);
}

TEST(SerialCli, ReadWriteAndRunOverTheSerialLineReachTheSameDevice) {
    SerialSimulator sim;
    ASSERT_FALSE(sim.path.empty()) << sim.process.line();
    // The lock opened with its code first: the tag is a setting it guards.
    auto run = run_ddhost(sim.serial() + "write security_locking=738");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    run = run_ddhost(sim.serial() + "write 'tag=\"serial-1\"'");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    run = run_ddhost(sim.hartip() + "read tag --json");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The tag was written over serial and is read back over HART-IP. It comes back upper-cased,
    // from the one device behind both links.
    EXPECT_THAT(run.out, HasSubstr("\"SERIAL-1\""));
    run = run_ddhost(sim.serial() + "read tag --json");
    EXPECT_THAT(run.out, HasSubstr("\"SERIAL-1\""));
    run = run_ddhost(sim.serial() + "run __QVR__ResetCCFMethod");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("sent command 38 -> response code 0"));
}

// The simulator starts at polling address 5, so scanning 0-15 must find it there and nowhere else.
TEST(SerialCli, ScanFindsTheDeviceAtItsAddressOverBothLinksAndAgainAfterItMoves) {
    SerialSimulator sim("5");
    ASSERT_FALSE(sim.path.empty()) << sim.process.line();
    for (const std::string& device : {sim.hartip(), sim.serial()}) {
        SCOPED_TRACE(device);
        const auto run = run_ddhost(device + "scan 0-15 --json");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "[\n  " + scan_entry(5) + "\n]\n");
    }
    // --poll-address 5 is needed to reach the device before it moves. Afterwards it answers at 3,
    // as both scans check.
    auto run = run_ddhost(sim.serial() + "--poll-address 5 write polling_address=3");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& device : {sim.hartip(), sim.serial()}) {
        SCOPED_TRACE(device);
        run = run_ddhost(device + "scan 0-15");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out,
                  "polling address 3: manufacturer 17 (Korvendalmatic), device type 0x5E (QK 5..), universal "
                  "revision 5, device revision 1, software revision 3, hardware revision 1, device id 305188, long "
                  "address 11 5E 04 A8 24, tag NIVO-01, "
                  "described by this module\n");
    }
    // Away from address 0 the loop current is parked at 4 mA (multidrop) and the status says it is fixed.
    run = run_ddhost(sim.serial() + "--poll-address 3 read output_current --json");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json read = nlohmann::json::parse(run.out);
    EXPECT_EQ(read.at("values").at("output_current").at("value"), 4) << run.out;
    EXPECT_EQ(read.at("device_status"), 72) << "configuration changed, loop current fixed";
}

// The shared fixture supplies the pseudo-terminal, and the check itself is shared with other
// links.
TEST_F(SerialDeviceCliTest, WatchShowsBurstsFromTheSerialLineWithoutAsking) { watch_listens_to_bursts(*pty); }

TEST(SerialCli, SimulatorInBurstModeSendsTheChosenCommandsReplyOnTheSerialLine) {
    SerialSimulator sim;
    ASSERT_FALSE(sim.path.empty()) << sim.process.line();
    auto run = run_ddhost(sim.serial() + "write security_locking=738");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Burst command 2 is chosen, and burst mode is switched on after the lock is opened.
    run = run_ddhost(sim.serial() + "write burst_command_number=2 burst_mode_select=1");
    ASSERT_EQ(run.exit_code, 0) << run.err;

    qvr::hart::SerialOptions options;
    options.path = sim.path;
    auto port = qvr::hart::SerialTransport::open(options);
    ASSERT_TRUE(port) << port.error();
    // wait_published waits up to 30 seconds for frames the device sends unasked; take_published
    // then collects them.
    ASSERT_TRUE((*port)->wait_published(std::chrono::seconds(30)));  // liveness: bursts come every second or so
    const auto bursts = (*port)->take_published();
    ASSERT_FALSE(bursts.empty());
    const auto frame = qvr::hart::decode_frame(bursts.front());
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(frame->type, qvr::hart::FrameType::back);
    EXPECT_EQ(frame->command, 2);
    EXPECT_TRUE(frame->address.burst_mode());
    // The burst frame carries the device's unique address rather than its polling address.
    EXPECT_TRUE(frame->address.same_device(qvr::hart::Address::unique(17, 0x5E, 0x04A824)));
    EXPECT_EQ(frame->data.size(), 2u + 8u) << "status, current and percent of range";
    // The port is closed before ddhost runs. While it is held it stays busy, as the last test
    // shows ddhost refusing a held port.
    port.value().reset();

    run = run_ddhost(sim.serial() + "watch --count 3 --period 5 --json");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // --count 3 stops after three bursts, and the JSON output puts one per line.
    EXPECT_EQ(lines(run.out), 3u) << run.out;
    EXPECT_EQ(sim.process.terminate(), 0);
}

TEST(SerialCli, PortsThatCannotBeUsedGiveOneLineAndExitOne) {
    SerialSimulator sim;
    ASSERT_FALSE(sim.path.empty()) << sim.process.line();
    const std::string plain = ::testing::TempDir() + "serial_plain_file";
    std::ofstream(plain) << "not a port\n";
    qvr::hart::SerialOptions held;
    held.path = sim.path;
    // holder keeps the simulator's terminal open for the whole test, which is what makes the third
    // case report it as busy.
    auto holder = qvr::hart::SerialTransport::open(held);
    ASSERT_TRUE(holder) << holder.error();

    const struct {
        std::string path, words;
    } cases[] = {
        {"/dev/no-such-serial-port", "no such device"},
        {plain, "not a terminal"},
        {sim.path, "busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // stderr is kept apart so its line count is checked on its own.
        const auto run = run_ddhost("--device serial:" + c.path + " identify", qvrtest::Stderr::separate);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        EXPECT_THAT(run.err, HasSubstr("serial port " + c.path + ": " + c.words));
    }
    // An empty serial path, or --no-rts with no device given, ends with exit code 2 rather than 1.
    EXPECT_EQ(run_ddhost("--device serial: identify").exit_code, 2);
    EXPECT_EQ(run_ddhost("--no-rts identify").exit_code, 2);
}

}  // namespace
