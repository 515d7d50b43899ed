// One command through the engine, as a host and a device pay for it: the host's request, the device's
// decoding of it, the device's reply and the host storing that reply.
#include <qvr/hart/command_engine.h>
#include <qvr/refhost/device.h>

#include <benchmark/benchmark.h>

#include "bench_module.h"

namespace {

using qvr::hart::CommandEngine;

// One end of an exchange with its own registered model. The simulated device's values are loaded
// into the model before the engine is built over it.
struct Side {
    std::unique_ptr<qvr::refhost::HostModel> model = qvrbench::new_model();
    std::unique_ptr<CommandEngine> engine;
    Side() {
        qvr::refhost::SimulatedDevice().load_into(*model);
        engine = std::make_unique<CommandEngine>(*model);
    }
};

// The benchmark argument is the command number. Host and device are separate Sides, so each engine
// works on its own model. Each iteration runs the full round trip: the host builds the request,
// the device decodes it and replies with the decoded response code, and the host stores that
// reply. Any failing step skips the benchmark with its error.
void BM_EngineCommand(benchmark::State& state) {
    const auto command = static_cast<int32_t>(state.range(0));
    Side host, device;
    for (auto _ : state) {
        auto request = host.engine->request(command);
        if (!request) {
            state.SkipWithError(request.error().c_str());
            return;
        }
        const auto decoded = device.engine->decode_request(command, *request);
        auto reply = device.engine->reply(command, static_cast<uint8_t>(decoded.response_code), 0, true);
        if (!reply) {
            state.SkipWithError(reply.error().c_str());
            return;
        }
        if (auto stored = host.engine->store_reply(command, *reply); !stored) {
            state.SkipWithError(stored.error().c_str());
            return;
        }
        // Keeps the reply bytes observable so the compiler cannot discard the work.
        benchmark::DoNotOptimize(reply->data());
    }
}
// Each Arg registers one command number as a separate benchmark run.
BENCHMARK(BM_EngineCommand)
    ->ArgName("command")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(6)
    ->Arg(11)
    ->Arg(12)
    ->Arg(13)
    ->Arg(14)
    ->Arg(15)
    ->Arg(16)
    ->Arg(17)
    ->Arg(18)
    ->Arg(19)
    ->Arg(34)
    ->Arg(38)
    ->Arg(40)
    ->Arg(42)
    ->Arg(44)
    ->Arg(48)
    ->Arg(59)
    ->Arg(108)
    ->Arg(109)
    ->Arg(142)
    ->Arg(144)
    ->Arg(145)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
