// A full read of the device over loopback HART-IP — every value the module's read commands carry, through the
// wire device (engine, master, client) — beside a bare replay of the same request frames over the same socket
// to the same server. The ratio shows what the host's own work adds to the wire's; the target is 1.5 or less.
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/hart_ip_server.h>
#include <qvr/hart/simulated_transmitter.h>
#include <qvr/hart/wire_device.h>

#include <benchmark/benchmark.h>

#include "bench_module.h"

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Passes frames to the client and keeps a copy of each while recording.
class RecordingTransport : public qvr::hart::Transport {
public:
    explicit RecordingTransport(qvr::hart::Transport& inner) : inner_(inner) {}
    qvr::hart::Result<std::vector<uint8_t>> transact(std::span<const uint8_t> frame,
                                                     std::chrono::milliseconds timeout) override {
        if (recording) frames.emplace_back(frame.begin(), frame.end());
        return inner_.transact(frame, timeout);
    }
    std::string describe() const override { return inner_.describe(); }

    bool recording = false;
    std::vector<std::vector<uint8_t>> frames;

private:
    qvr::hart::Transport& inner_;
};

// The simulated transmitter served on a loopback port, a host model connected to it over TCP, and the
// frames one full read sends.
struct Loopback {
    std::unique_ptr<qvr::hart::SimulatedTransmitter> transmitter =
        std::make_unique<qvr::hart::SimulatedTransmitter>(qvrbench::new_data_model());
    std::unique_ptr<qvr::hart::HartIpServer> server;
    std::thread serving;
    std::unique_ptr<qvr::hart::HartIpClient> client;
    std::unique_ptr<qvr::refhost::HostModel> model = qvrbench::new_model();
    RecordingTransport* recorder = nullptr;
    std::unique_ptr<qvr::hart::WireDevice> device;
    std::string error;

    Loopback() {
        auto opened =
            qvr::hart::HartIpServer::open({}, [this](std::span<const uint8_t> f) { return transmitter->answer(f); });
        if (!opened) {
            error = opened.error();
            return;
        }
        server = std::move(*opened);
        serving = std::thread([s = server.get()] { s->run(); });
        qvr::hart::HartIpOptions options;
        options.port = server->port();
        auto connected = qvr::hart::HartIpClient::connect(options);
        if (!connected) {
            error = connected.error();
            return;
        }
        client = std::move(*connected);
        auto transport = std::make_unique<RecordingTransport>(*client);
        recorder = transport.get();
        auto wire = qvr::hart::WireDevice::connect(std::move(transport), *model, 0);
        if (!wire) {
            error = wire.error();
            return;
        }
        device = std::move(*wire);
        // One read to lay out every command and plan the read; the next one is recorded.
        if (FAILED(device->read_values(*model))) error = device->error();
        recorder->recording = true;
        if (error.empty() && FAILED(device->read_values(*model))) error = device->error();
        recorder->recording = false;
    }
    ~Loopback() {
        device.reset();
        client.reset();
        if (server) {
            server->stop();
            serving.join();
        }
    }

    bool replay() {
        for (const auto& frame : recorder->frames)
            if (!client->transact(frame, 3000ms)) return false;
        return true;
    }
};

void BM_DeviceFullRead(benchmark::State& state) {
    Loopback loop;
    if (!loop.error.empty()) {
        state.SkipWithError(loop.error.c_str());
        return;
    }
    double engine_seconds = 0, replay_seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (FAILED(loop.device->read_values(*loop.model))) {
            state.SkipWithError(loop.device->error().c_str());
            return;
        }
        const auto t1 = Clock::now();
        if (!loop.replay()) {
            state.SkipWithError("the replay got no answer");
            return;
        }
        const auto t2 = Clock::now();
        engine_seconds += std::chrono::duration<double>(t1 - t0).count();
        replay_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["commands"] = static_cast<double>(loop.recorder->frames.size());
    state.counters["full_read_us"] = engine_seconds / n * 1e6;
    state.counters["replay_us"] = replay_seconds / n * 1e6;
    state.counters["ratio"] = replay_seconds > 0 ? engine_seconds / replay_seconds : 0;
}
// The time reported is the full read's; the replay of its frames runs right after it in each iteration.
BENCHMARK(BM_DeviceFullRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
