// The simulated transmitter served in-process over HART-IP on loopback (and, for SerialDeviceCliTest, on a
// pseudo-terminal too), with ddhost pointed at it and every request frame it received kept for the test to
// look at.
#pragma once

#include <qvr/hart/burst_publisher.h>
#include <qvr/hart/frame.h>
#include <qvr/hart/pty_server.h>
#include <qvr/hart/simulated_transmitter.h>

#include "support/ddhost_cli.h"
#include "support/hart_server.h"
#include "support/module_test.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvrtest {

// The simulated transmitter served in-process, so that a test sees every request frame it received.
class DeviceCliTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        sim = std::make_unique<qvr::hart::SimulatedTransmitter>(module);
        server =
            std::make_unique<RunningHartIpServer>([this](std::span<const uint8_t> frame) { return answer(frame); });
    }
    void TearDown() override { server.reset(); }

    // Every link of the device answers through here, so that the test sees each request.
    virtual std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> frame) {
        std::lock_guard lock(mutex);
        requests.emplace_back(frame.begin(), frame.end());
        const auto request = qvr::hart::decode_frame(frame);
        if (auto it = refused.find(request ? request->command : -1); it != refused.end()) {
            const qvr::hart::Frame error{
                qvr::hart::FrameType::ack, request->address, request->command, {it->second, sim->device_status()}};
            return qvr::hart::encode_frame(error).value();
        }
        std::vector<qvr::Variant> kept_values;
        for (const auto& name : kept) kept_values.push_back(sim->value(name));
        auto reply = sim->answer(frame);
        for (size_t i = 0; i < kept.size(); ++i) sim->set_value(kept[i], kept_values[i]);
        if (!reply || !command0) return reply;
        auto decoded = qvr::hart::decode_frame(*reply);
        if (!decoded || decoded->command != 0 || decoded->data.size() < 2) return reply;
        decoded->data.resize(2);
        decoded->data.insert(decoded->data.end(), command0->begin(), command0->end());
        auto bytes = qvr::hart::encode_frame(*decoded);
        return bytes ? std::optional(*bytes) : std::nullopt;
    }

    // The --device option ddhost() gives.
    virtual std::string device_option() { return "--device hartip://127.0.0.1:" + std::to_string(server->port()); }

    // `prefix` goes before the command (e.g. a `timeout` that interrupts it).
    CliRun ddhost(const std::string& args, const std::string& prefix = "") {
        return run_ddhost(device_option() + " " + args, Stderr::separate, prefix);
    }
    std::vector<int> commands() {
        std::lock_guard lock(mutex);
        std::vector<int> out;
        for (const auto& r : requests)
            if (auto f = qvr::hart::decode_frame(r)) out.push_back(f->command);
        return out;
    }
    std::vector<std::vector<uint8_t>> frames() {
        std::lock_guard lock(mutex);
        return requests;
    }
    void forget_requests() {
        std::lock_guard lock(mutex);
        requests.clear();
    }
    // From now on command 0 is answered with these data bytes (after the status bytes), every other command as
    // the simulated transmitter answers it: another device revision or universal revision, or another make.
    void answer_command0_with(std::vector<uint8_t> data) {
        std::lock_guard lock(mutex);
        command0 = std::move(data);
    }
    void unlock() { sim->set_value(u"security_locking", qvr::Variant::i4(738)); }
    // From now on the device refuses `command` with response code `code`, taking nothing of it.
    void refuse_command(int command, uint8_t code) {
        std::lock_guard lock(mutex);
        refused[command] = code;
    }
    // From now on the device answers every command as it would, but keeps its value of `variable`: a write of
    // it is answered as taken and never held.
    void keep_value(std::u16string variable) {
        std::lock_guard lock(mutex);
        kept.push_back(std::move(variable));
    }

    // With burst mode switched on through ddhost, `watch --count 3` shows three bursts that `link` carries and
    // sends nothing beyond what connecting and its set-up read send; with it off, the same watch polls.
    void watch_listens_to_bursts(qvr::hart::BurstSink& link) {
        const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
        qvr::hart::BurstPublisher burst(*sim, {&link}, std::chrono::milliseconds(200));
        unlock();
        ASSERT_EQ(ddhost("write burst_mode_select=1").exit_code, 0);
        ASSERT_TRUE(sim->bursting());
        forget_requests();
        ASSERT_EQ(ddhost("watch --count 1 --json").exit_code, 0);
        const auto setup = commands();
        ASSERT_FALSE(setup.empty());

        forget_requests();
        const auto run = ddhost("watch --count 3 --period 5 --json");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(lines(run.out), 3) << run.out;
        EXPECT_EQ(commands(), setup);

        ASSERT_EQ(ddhost("write burst_mode_select=0").exit_code, 0);
        forget_requests();
        const auto polled = ddhost("watch --count 3 --period 0.3 --json");
        ASSERT_EQ(polled.exit_code, 0) << polled.err;
        EXPECT_EQ(lines(polled.out), 3);
        EXPECT_GT(commands().size(), setup.size() + 2);
    }
    double device_value(std::u16string_view name) { return sim->value(name)->dblVal; }

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> requests;
    std::optional<std::vector<uint8_t>> command0;  // answer_command0_with
    std::map<int, uint8_t> refused;                // refuse_command
    std::vector<std::u16string> kept;              // keep_value
    std::unique_ptr<qvr::hart::SimulatedTransmitter> sim;
    std::unique_ptr<RunningHartIpServer> server;
};

// The same device on a serial line as well (as `ddhost simulate --pty` serves it), ddhost() going over the line.
class SerialDeviceCliTest : public DeviceCliTest {
protected:
    void SetUp() override {
        DeviceCliTest::SetUp();
        auto opened = qvr::hart::PtyServer::open([this](std::span<const uint8_t> frame) { return answer(frame); },
                                                 [] { return size_t{5}; });
        ASSERT_TRUE(opened) << opened.error();
        pty = std::move(opened.value());
        serving = std::thread([p = pty.get()] { p->run(); });
    }
    void TearDown() override {
        if (pty) {
            pty->stop();
            serving.join();
        }
        DeviceCliTest::TearDown();
    }
    std::string device_option() override { return "--device serial:" + pty->path(); }

    std::unique_ptr<qvr::hart::PtyServer> pty;
    std::thread serving;
};

}  // namespace qvrtest
