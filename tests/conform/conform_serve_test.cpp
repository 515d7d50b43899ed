// The page's conform run (`serve`: POST /api/conform/start, GET /api/conform) against the simulated transmitter
// on loopback: one run at a time, none beside a method run, nothing changed on the device while a run goes, and
// the run, read-only, ends with the simulator conforming.
#include "hart_host/device_fixture.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Far beyond what a run on loopback takes: tests run under sanitizers beside others on two cores.
constexpr auto kLiveness = std::chrono::seconds(30);

class ServeConformTest : public qvrtest::DeviceCliTest {
protected:
    void SetUp() override {
        DeviceCliTest::SetUp();
        serve = std::make_unique<qvrtest::SimulatorProcess>(
            std::vector<std::string>{"serve", "--http", "127.0.0.1:0"},
            std::vector<std::string>{"--device", "hartip://127.0.0.1:" + std::to_string(server->port())});
        ASSERT_NE(serve->port(), 0) << serve->line();
    }
    void TearDown() override {
        release();
        serve.reset();
        DeviceCliTest::TearDown();
    }

    // While held, command 0 waits at the device: serve sent it once at connecting, a conform run sends it first.
    std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> frame) override {
        const auto request = qvr::hart::decode_frame(frame);
        if (request && request->command == 0) {
            std::unique_lock lock(gate_mutex);
            if (held) {
                arrived = true;
                gate.notify_all();
                gate.wait_for(lock, kLiveness, [&] { return !held; });
            }
        }
        return DeviceCliTest::answer(frame);
    }
    void hold() {
        std::lock_guard lock(gate_mutex);
        held = true;
        arrived = false;
    }
    bool held_command_arrived() {
        std::unique_lock lock(gate_mutex);
        return gate.wait_for(lock, kLiveness, [&] { return arrived; });
    }
    void release() {
        {
            std::lock_guard lock(gate_mutex);
            held = false;
        }
        gate.notify_all();
    }

    struct Answer {
        int status = 0;
        json body;
    };
    Answer call(const std::string& path, const std::optional<std::string>& form = std::nullopt) {
        httplib::Client client("127.0.0.1", serve->port());
        client.set_read_timeout(10, 0);
        const auto res = form ? client.Post(path, *form, "application/x-www-form-urlencoded") : client.Get(path);
        if (!res) return {};
        return {res->status, json::parse(res->body, nullptr, false)};
    }
    // The run's state once it has ended (or the last seen when it has not within the bound).
    json ended_state() {
        Answer state = call("/api/conform");
        for (const auto until = std::chrono::steady_clock::now() + kLiveness;
             state.body.value("phase", "") == "running" && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state = call("/api/conform");
        }
        return state.body;
    }
    bool any_write_sent() {
        for (int c : commands())
            if (sim->engine().operation(c) == HOST_OP_WRITE) return true;
        return false;
    }

    std::unique_ptr<qvrtest::SimulatorProcess> serve;
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool held = false, arrived = false;
};

TEST_F(ServeConformTest, OneRunAtATimeAndNoChangeWhileItGoes) {
    // A method waiting at its dialog holds values of its own in the model: no run beside it.
    ASSERT_EQ(call("/api/method/start", "name=press_meth").status, 200);
    const Answer beside_method = call("/api/conform/start?lang=en", "");
    EXPECT_EQ(beside_method.status, 409);
    EXPECT_EQ(beside_method.body.value("error", ""), "a method is running; check conformance when it has ended");
    // Aborted, its abort processing asks whether to reset the value: No.
    ASSERT_EQ(call("/api/method/abort", "").status, 200);
    for (const auto until = std::chrono::steady_clock::now() + kLiveness; std::chrono::steady_clock::now() < until;) {
        const std::string phase = call("/api/method").body.value("phase", "");
        if (phase == "ended") break;
        if (phase == "waiting") call("/api/method/answer", "answer=1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    forget_requests();
    hold();
    const Answer started = call("/api/conform/start?lang=en", "");
    ASSERT_EQ(started.status, 200) << started.body.dump();
    EXPECT_EQ(started.body["phase"], "running");
    ASSERT_TRUE(held_command_arrived());

    // The run waits at command 0: what would start a second run or change the device is refused meanwhile.
    struct Case {
        const char* path;
        const char* form;
        const char* error;
    };
    const Case refused[] = {
        {"/api/conform/start?lang=en", "",
         "a conformance check is already running on this device; wait until it has ended"},
        {"/api/conform/start?lang=de", "",
         "eine Konformitätsprüfung läuft bereits auf diesem Gerät; bis zu ihrem Ende warten"},
        {"/api/method/start?lang=en", "name=press_meth",
         "a conformance check is reading the device; run the method when the check has ended"},
        {"/api/write?lang=en", "name=message&value=A",
         "a conformance check is reading the device; change it when the check has ended"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path);
        const Answer answer = call(c.path, c.form);
        EXPECT_EQ(answer.status, 409);
        EXPECT_EQ(answer.body.value("error", ""), c.error);
    }
    const Answer going = call("/api/conform");
    EXPECT_EQ(going.body["phase"], "running");
    EXPECT_EQ(going.body["progress"]["command"], 0) << going.body.dump();
    release();

    const json end = ended_state();
    ASSERT_EQ(end.value("phase", ""), "ended") << end.dump();
    EXPECT_TRUE(end["error"].is_null()) << end["error"];
    const json& report = end["report"];
    EXPECT_EQ(report["view"], "module");
    EXPECT_EQ(report["summary"]["failed"], 0) << report.dump(1);
    EXPECT_GT(report["summary"]["passed"], 0);
    EXPECT_EQ(report["commands"][0]["command"], 0);
    // Read-only from the page: the module's write commands are reported as not sent, and none reached the device.
    EXPECT_FALSE(any_write_sent());
    EXPECT_THAT(report.dump(), HasSubstr("a write command: sent only with --writes"));
    // Ended, a new run is taken.
    EXPECT_EQ(call("/api/conform/start?lang=en", "").status, 200);
    EXPECT_EQ(ended_state().value("phase", ""), "ended");
}

}  // namespace
