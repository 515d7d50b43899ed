// The simulated transmitter served in-process over HART-IP on loopback, with ddhost pointed at it and every
// request frame it received kept for the test to look at.
#pragma once

#include <qvr/hart/frame.h>
#include <qvr/hart/simulated_transmitter.h>

#include "support/ddhost_cli.h"
#include "support/hart_server.h"
#include "support/module_test.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qvrtest {

// The simulated transmitter served in-process, so that a test sees every request frame it received.
class DeviceCliTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        sim = std::make_unique<qvr::hart::SimulatedTransmitter>(module);
        server = std::make_unique<RunningHartIpServer>([this](std::span<const uint8_t> frame) {
            std::lock_guard lock(mutex);
            requests.emplace_back(frame.begin(), frame.end());
            return sim->answer(frame);
        });
    }
    void TearDown() override { server.reset(); }

    // `prefix` goes before the command (e.g. a `timeout` that interrupts it).
    CliRun ddhost(const std::string& args, const std::string& prefix = "") {
        return run_ddhost("--device hartip://127.0.0.1:" + std::to_string(server->port()) + " " + args,
                          Stderr::separate, prefix);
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
    void unlock() { sim->set_value(u"security_locking", qvr::Variant::i4(738)); }
    double device_value(std::u16string_view name) { return sim->value(name)->dblVal; }

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> requests;
    std::unique_ptr<qvr::hart::SimulatedTransmitter> sim;
    std::unique_ptr<RunningHartIpServer> server;
};

}  // namespace qvrtest
