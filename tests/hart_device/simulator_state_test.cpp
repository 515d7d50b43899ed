// `ddhost simulate --state`: a restarted simulator is the same device, and one killed with SIGKILL while it
// saves leaves a state file that loads, holding the old or the new value.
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
#include <random>
#include <thread>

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

TEST_F(SimulatorStateTest, ARestartedSimulatorIsTheSameDevice) {
    {
        auto sim = start();
        auto client = qvr::hart::HartIpClient::connect(
            qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, sim->port(), 2000ms));
        ASSERT_TRUE(client) << client.error();
        qvr::hart::Master master(**client);
        ASSERT_EQ(write_message(master, "KEPT OVER A RESTART"), 0);
        EXPECT_EQ(sim->terminate(), 0);
    }
    EXPECT_EQ(saved_message(state), "KEPT OVER A RESTART");
    auto sim = start();
    auto client =
        qvr::hart::HartIpClient::connect(qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, sim->port(), 2000ms));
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

TEST_F(SimulatorStateTest, KilledWhileSavingLeavesAStateThatLoads) {
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delay_ms(20, 150);
    constexpr int kRounds = 12;
    int changed = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto sim = start();  // the state the last kill left loads
        const std::string before = saved_message(state);
        std::atomic<bool> stop{false};
        std::thread writer([&, port = sim->port()] {
            auto client =
                qvr::hart::HartIpClient::connect(qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, port, 1000ms));
            if (!client) return;
            qvr::hart::Master master(**client, 500ms);
            // Bounded: the kill ends it long before the last write. Each write taken is a save.
            for (int n = 0; n < 5000 && !stop; ++n)
                if (write_message(master, "ROUND " + std::to_string(round) + " " + std::to_string(n)) < 0) return;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        sim->kill_now();
        stop = true;
        writer.join();
        // The old state or a new one, never a torn file.
        const std::string kept = saved_message(state);
        const bool fresh = kept.rfind("ROUND " + std::to_string(round) + " ", 0) == 0;
        EXPECT_TRUE(kept == before || fresh) << kept;
        changed += fresh;
    }
    EXPECT_GE(changed, kRounds / 2) << "too few rounds saved anything to test";
    auto last = start();
    EXPECT_EQ(last->terminate(), 0);
}

}  // namespace
}  // namespace hartdev
