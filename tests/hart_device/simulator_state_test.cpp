// `ddhost simulate --state`: a restarted simulator is the same device, one killed with SIGKILL while it saves
// leaves a state file that loads, holding the old or the new value, and a write is answered only once saved.
#include <qvr/hart/data_types.h>
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/master.h>
#include <qvr/hart/serial_transport.h>

#include "hart_device/support.h"
#include "support/hart_server.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/mount.h>

namespace hartdev {
namespace {

using namespace std::chrono_literals;
using qvrtest::SimulatorProcess;
namespace fs = std::filesystem;

const qvr::hart::Address kDevice = qvr::hart::Address::unique(17, 0x5E, 305188);

// The message (command 17, not guarded by the lock) as the state file holds it.
std::string saved_message(const fs::path& file) {
    std::ifstream in(file);
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) return "<not JSON>";
    for (const auto& v : doc["variables"])
        if (v["name"] == "message") return v["value"].get<std::string>();
    return "<no message>";
}

class SimulatorStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("ddhost-state-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        state = dir / "device.json";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::unique_ptr<SimulatorProcess> start() {
        auto sim = std::make_unique<SimulatorProcess>(
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--state", state.string()});
        EXPECT_NE(sim->port(), 0) << "the state did not load: " << sim->line();
        return sim;
    }
    // Command 17 with `text`; the response code, or -1 when no reply came.
    static int write_message(qvr::hart::Master& master, const std::string& text) {
        auto reply = master.send(kDevice, 17, *qvr::hart::encode_packed_ascii(text, 24));
        return reply ? reply->response_code() : -1;
    }

    fs::path dir, state;
};

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Files beside the state file that a save leaves only when it is cut short.
std::vector<std::string> temporaries(const fs::path& state) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(state.parent_path()))
        if (e.path().filename().string().rfind(state.filename().string() + ".", 0) == 0)
            out.push_back(e.path().filename().string());
    return out;
}

TEST_F(SimulatorStateTest, ARefusedWriteLeavesTheStateFileAsItWas) {
    auto sim = start();
    auto client =
        qvr::hart::HartIpClient::connect(qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, sim->port(), 10000ms));
    ASSERT_TRUE(client) << client.error();
    qvr::hart::Master master(**client);
    const std::vector<uint8_t> unlock{153, 250, 0x02, 0xE2};  // security_locking = 738
    auto unlocked = master.send(kDevice, 145, unlock);
    ASSERT_TRUE(unlocked && unlocked->response_code() == 0);
    const std::string before = contents(state);
    // Tag, descriptor and a date that does not exist.
    auto request = *qvr::hart::encode_packed_ascii("TAG-2", 6);
    const auto descriptor = *qvr::hart::encode_packed_ascii("DESCRIPTOR", 12);
    request.insert(request.end(), descriptor.begin(), descriptor.end());
    request.insert(request.end(), {0, 0, 0});
    auto refused = master.send(kDevice, 18, request);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_NE(refused->response_code(), 0);
    EXPECT_EQ(contents(state), before);
    auto tag = master.send(kDevice, 13);
    ASSERT_TRUE(tag) << tag.error();
    EXPECT_EQ(tag->response_code(), 0);
    EXPECT_EQ(sim->terminate(), 0);
    EXPECT_NE(start()->port(), 0);
}

TEST_F(SimulatorStateTest, AWriteThatCannotBeSavedIsRefusedAndSaidOnce) {
    // A real full disk: a small file system of its own, which needs root.
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "a small file system to fill needs root";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    state = disk / "device.json";
    const fs::path errors = dir / "errors.txt";
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--state", state.string()}, {"simulate"}, errors.string());
    ASSERT_NE(sim.port(), 0) << sim.line();
    const std::string seeded = saved_message(state);
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 1000 && filler.write(block.data(), block.size()).flush(); ++i) {}
    }
    auto client =
        qvr::hart::HartIpClient::connect(qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, sim.port(), 10000ms));
    ASSERT_TRUE(client) << client.error();
    qvr::hart::Master master(**client);
    EXPECT_EQ(write_message(master, "NOT KEPT"), 6);
    EXPECT_EQ(write_message(master, "NOT KEPT EITHER"), 6);
    EXPECT_EQ(saved_message(state), seeded);
    EXPECT_TRUE(temporaries(state).empty());
    // Once there is room again, writes are taken and kept.
    fs::remove(disk / "filler");
    EXPECT_EQ(write_message(master, "KEPT"), 0);
    EXPECT_EQ(saved_message(state), "KEPT");
    EXPECT_EQ(sim.terminate(), 0);
    const std::string said = contents(errors);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
}

TEST_F(SimulatorStateTest, WhatAnInterruptedSaveLeftIsRemovedAtStart) {
    EXPECT_EQ(start()->terminate(), 0);
    const char* ours = "device.json.Ab12Cd";
    const char* others[] = {"device.json.keep", "device.json.Ab12C", "other.json.Ab12Cd"};
    std::ofstream(dir / ours) << "{";
    for (const char* name : others) std::ofstream(dir / name) << "{";
    fs::create_directory(dir / "device.json.Xy34Zw");  // not a file
    auto sim = start();
    EXPECT_FALSE(fs::exists(dir / ours));
    for (const char* name : others) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / "device.json.Xy34Zw"));
    EXPECT_EQ(sim->terminate(), 0);
}

TEST_F(SimulatorStateTest, ARestartedSimulatorIsTheSameDevice) {
    {
        auto sim = start();
        auto client = qvr::hart::HartIpClient::connect(
            qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, sim->port(), 10000ms));
        ASSERT_TRUE(client) << client.error();
        qvr::hart::Master master(**client);
        ASSERT_EQ(write_message(master, "KEPT OVER A RESTART"), 0);
        EXPECT_EQ(sim->terminate(), 0);
    }
    EXPECT_EQ(saved_message(state), "KEPT OVER A RESTART");
    auto sim = start();
    auto client =
        qvr::hart::HartIpClient::connect(qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, sim->port(), 10000ms));
    ASSERT_TRUE(client) << client.error();
    qvr::hart::Master master(**client);
    auto reply = master.send(kDevice, 12);
    ASSERT_TRUE(reply) << reply.error();
    std::string message = *qvr::hart::decode_packed_ascii(reply->data);
    message.erase(message.find_last_not_of(' ') + 1);  // packed ASCII pads with blanks
    EXPECT_EQ(message, "KEPT OVER A RESTART");

    // A file that is not a state is refused at start with one line and exit 1.
    std::ofstream(state) << "{\"format\": \"qvr-configuration\"";
    SimulatorProcess broken({"--listen", "127.0.0.1:0", "--state", state.string()});
    EXPECT_EQ(broken.port(), 0);
    EXPECT_EQ(broken.terminate(), 1) << broken.line();
}

TEST_F(SimulatorStateTest, AChangeOverTheSerialLineIsKept) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--pty", "--state", state.string()});
    const std::string path = sim.pty_path();
    ASSERT_FALSE(path.empty()) << sim.line();
    {
        auto port = qvr::hart::SerialTransport::open({.path = path});
        ASSERT_TRUE(port) << port.error();
        qvr::hart::Master master(**port);
        ASSERT_EQ(write_message(master, "SAVED FROM THE SERIAL LINE"), 0);
    }
    EXPECT_EQ(sim.terminate(), 0);
    EXPECT_EQ(saved_message(state), "SAVED FROM THE SERIAL LINE");
}

// Killed while writes, each one saved before it is answered, follow one another: the kill falls after a number of
// answered writes that differs from round to round, most likely inside the next one's save. The state kept loads
// and holds the last answered write or one after it, never a torn file nor an older one.
TEST_F(SimulatorStateTest, KilledWhileSavingLeavesAStateThatLoads) {
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto sim = start();  // the state the last kill left loads
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};  // writes taken (and so saved) so far
        std::thread writer([&, port = sim->port()] {
            auto client =
                qvr::hart::HartIpClient::connect(qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, port, 10000ms));
            if (!client) return;
            qvr::hart::Master master(**client, 10000ms);
            // Bounded: the kill ends it long before the last write.
            for (int n = 0; n < 5000 && !stop; ++n) {
                const int code = write_message(master, "ROUND " + std::to_string(round) + " " + std::to_string(n));
                if (code < 0) return;
                if (code == 0) answered = n + 1;
            }
        });
        const int wanted = 1 + round % 4;
        for (const auto until = std::chrono::steady_clock::now() + 30s;
             answered < wanted && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(1ms);
        const int taken = answered;
        sim->kill_now();
        stop = true;
        writer.join();
        ASSERT_GE(taken, wanted) << "the writes did not begin";
        const std::string kept = saved_message(state);
        const std::string prefix = "ROUND " + std::to_string(round) + " ";
        ASSERT_EQ(kept.rfind(prefix, 0), 0u) << kept;
        EXPECT_GE(std::stoi(kept.substr(prefix.size())), taken - 1) << kept;
    }
    auto last = start();
    EXPECT_TRUE(temporaries(state).empty());
    EXPECT_EQ(last->terminate(), 0);
}

}  // namespace
}  // namespace hartdev
