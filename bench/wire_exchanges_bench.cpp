// Exchanges on the wire per ddhost operation, and what they would cost on a 1,200 bit/s HART modem, beside
// the least the read plan allows. ddhost runs as a user runs it, against the simulated transmitter served on a
// loopback HART-IP port; every request frame and its reply are counted there. The least is an exact minimum
// cover (not the plan's greedy one) of what the operation shows, worked out from the module on the device's
// values, plus command 0 once.
#include <qvr/hart/hart_ip_server.h>
#include <qvr/hart/line_timing.h>
#include <qvr/hart/read_plan.h>
#include <qvr/hart/simulated_transmitter.h>

#include <benchmark/benchmark.h>

#include "bench_module.h"
#include "format/value_texts.h"
#include "model/std_menus.h"
#include "session/device_values.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr size_t kPreambles = 5;  // what command 0 of this device asks for, and its replies' default

using qvr::hart::Carrier;
using qvr::hart::ReadPlan;

// The simulated transmitter on a loopback port, counting what crosses the wire.
struct CountedDevice {
    qvr::hart::SimulatedTransmitter transmitter{qvrbench::new_data_model()};
    std::unique_ptr<qvr::hart::HartIpServer> server;
    std::thread serving;
    std::mutex mutex;
    size_t exchanges = 0;
    double line_seconds_fast = 0, line_seconds_slow = 0;
    std::string error;

    CountedDevice() {
        auto opened = qvr::hart::HartIpServer::open({}, [this](std::span<const uint8_t> frame) {
            auto reply = transmitter.answer(frame);
            std::lock_guard lock(mutex);
            ++exchanges;
            const size_t answer = reply ? reply->size() : 0;
            // HART-IP carries no preambles; on the modem line each frame goes behind the device's 5.
            using namespace qvr::hart;
            const auto characters = std::chrono::duration<double>(line_time(kPreambles + frame.size(), modem_baud) +
                                                                  line_time(kPreambles + answer, modem_baud));
            line_seconds_fast += characters.count() + 0.020;
            line_seconds_slow += characters.count() + 0.050;
            return reply;
        });
        if (!opened) {
            error = opened.error();
            return;
        }
        server = std::move(*opened);
        serving = std::thread([s = server.get()] { s->run(); });
    }
    ~CountedDevice() {
        if (!server) return;
        server->stop();
        serving.join();
    }
    void reset() {
        std::lock_guard lock(mutex);
        exchanges = 0;
        line_seconds_fast = line_seconds_slow = 0;
    }
};

CountedDevice& device() {
    static CountedDevice d;
    return d;
}

// The fewest carriers whose replies carry every one of `wanted` (those some read command carries), by
// branching on the variable with the fewest carriers.
size_t exact_cover(const ReadPlan& plan, std::vector<std::u16string> wanted, std::span<const Carrier> held) {
    std::set<std::u16string> missing;
    for (auto& w : wanted)
        if (plan.carries(w)) missing.insert(w);
    for (const auto& read : plan.carriers())
        if (std::find(held.begin(), held.end(), read.carrier) != held.end())
            for (const auto& v : read.variables) missing.erase(v);
    size_t best = missing.size() + 1;
    std::function<void(std::set<std::u16string>, size_t)> search = [&](std::set<std::u16string> left, size_t used) {
        if (used >= best) return;
        if (left.empty()) {
            best = used;
            return;
        }
        const std::u16string* pick = nullptr;
        size_t fewest = SIZE_MAX;
        for (const auto& v : left)
            if (size_t n = plan.carriers_of(v).size(); n < fewest) fewest = n, pick = &v;
        for (const Carrier& c : plan.carriers_of(*pick)) {
            std::set<std::u16string> rest = left;
            for (const auto& read : plan.carriers())
                if (read.carrier == c)
                    for (const auto& v : read.variables) rest.erase(v);
            search(std::move(rest), used + 1);
        }
    };
    search(missing, 0);
    return best;
}

// A host model holding the device's values, the module's read plan over it, and the module's menus.
struct Minimum {
    std::unique_ptr<qvr::refhost::HostModel> model = qvrbench::new_model();
    std::unique_ptr<qvr::hart::CommandEngine> engine;
    std::unique_ptr<ReadPlan> plan;
    ddhost::LoadedModule module;
    const Carrier identity{0, std::nullopt, std::nullopt};

    Minimum() {
        for (const auto& v : model->registered<qvr::refhost::HostVariable>())
            model->set_value(v->bound_name(), *device().transmitter.value(v->bound_name()));
        engine = std::make_unique<qvr::hart::CommandEngine>(*model);
        plan = std::make_unique<ReadPlan>(*engine);
        qvrbench::module_file().create_kernel_information(&module.info);
    }
    size_t cover(const std::vector<std::u16string>& wanted) {
        return exact_cover(*plan, wanted, std::span<const Carrier>(&identity, 1));
    }
    // The items of a standard menu, their units and what the module's conditions on them test.
    std::vector<std::u16string> shown(int32_t menu) { return shown(menu_items(menu)); }
    std::vector<std::u16string> menu_items(int32_t menu) {
        return ddhost::menu_variables(*model, ddhost::std_menu_name(module, menu));
    }
    std::vector<std::u16string> shown(const std::vector<std::u16string>& items) {
        ddhost::ValueTexts texts(*model, "en");
        auto out = texts.with_unit_variables(items);
        for (size_t i = 0, n = out.size(); i < n; ++i)
            for (auto& c : ddhost::condition_variables(*model, out[i])) out.push_back(std::move(c));
        return out;
    }
    std::vector<std::u16string> everything() {
        std::vector<std::u16string> out;
        for (const auto& read : plan->carriers())
            for (const auto& v : read.variables) out.push_back(v);
        return out;
    }
};

// Runs ddhost with `args` against the counted device; `least` is the minimum for the operation.
void run_operation(benchmark::State& state, const std::string& args, const std::function<size_t(Minimum&)>& least) {
    CountedDevice& d = device();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    Minimum minimum;
    const std::string command = std::string(QVR_DDHOST_PATH) +
                                " --device hartip://127.0.0.1:" + std::to_string(d.server->port()) + " " + args +
                                " >/dev/null 2>&1";
    size_t exchanges = 0;
    double fast = 0, slow = 0;
    for (auto _ : state) {
        d.reset();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
        std::lock_guard lock(d.mutex);
        exchanges = d.exchanges;
        fast = d.line_seconds_fast;
        slow = d.line_seconds_slow;
    }
    state.counters["exchanges"] = static_cast<double>(exchanges);
    state.counters["least"] = static_cast<double>(least(minimum));
    state.counters["line_s_20ms"] = fast;
    state.counters["line_s_50ms"] = slow;
}

std::string upload_file() { return (std::filesystem::temp_directory_path() / "qvr_bench_upload.json").string(); }

void BM_Identify(benchmark::State& state) {
    run_operation(state, "identify", [](Minimum& m) {
        qvr::hart::CommandEngine& engine = *m.engine;
        return 1 + m.cover(ddhost::identity_variables(engine));
    });
}
void BM_ReadTag(benchmark::State& state) {
    run_operation(state, "read tag", [](Minimum& m) { return 1 + m.cover({u"tag"}); });
}
void BM_Diagnose(benchmark::State& state) {
    run_operation(state, "diagnose", [](Minimum& m) { return 1 + m.cover(m.shown(ddhost::kDiagnosisMenu)); });
}
void BM_Watch3(benchmark::State& state) {
    run_operation(state, "watch --count 3 --period 0.05", [](Minimum& m) {
        // What watch shows: the observe menu, and the percent of range after its first item where it lacks it.
        auto items = m.menu_items(ddhost::kObserveMenu);
        if (m.model->computed<qvr::refhost::HostVariable>(u"percent_range") &&
            std::find(items.begin(), items.end(), u"percent_range") == items.end())
            items.insert(items.begin() + (items.empty() ? 0 : 1), u"percent_range");
        return 1 + m.cover(m.shown(items)) + 2 * m.cover(ddhost::changing_variables(*m.model, items));
    });
}
void BM_Upload(benchmark::State& state) {
    // The exchanges are the same with or without the archive; the user's archive is no place for a benchmark.
    run_operation(state, "upload --no-archive --out " + upload_file(),
                  [](Minimum& m) { return 1 + m.cover(m.everything()); });
    std::filesystem::remove(upload_file());
}

// Each run is a ddhost process of a few tenths of a second; a handful of runs says enough.
BENCHMARK(BM_Identify)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTag)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diagnose)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Watch3)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
