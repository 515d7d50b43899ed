// What a configuration host pays for the module: registration, a full model computation, and the
// recomputations a host repeats on every refresh of a shown value.
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <benchmark/benchmark.h>

#include "bench_module.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using qvr::refhost::HostModel;
using qvrbench::new_model;

void BM_Registration(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(new_model());
}
BENCHMARK(BM_Registration)->Unit(benchmark::kMicrosecond);

// Every registered item computed once, as a host does when it opens the device.
void BM_FullModelComputation(benchmark::State& state) {
    for (auto _ : state) {
        auto model = new_model();
        for (const auto& entry : model->entries()) {
            const auto& item = entry->item();
            if (FAILED(model->ensure_computed(item.item_kind, item.bound_name())))
                state.SkipWithError("computation failed");
        }
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(BM_FullModelComputation)->Unit(benchmark::kMicrosecond);

// A shown value recomputed on a fresh object, with the kernel's items already in place.
template <class Compute>
void recompute(benchmark::State& state, Compute compute) {
    auto model = new_model();
    model->set_value(u"variable_array_index", *qvr::Variant::i4(1));
    compute(*model);  // brings the arrays, collections and copied-from variables in
    for (auto _ : state) benchmark::DoNotOptimize(compute(*model));
}

void BM_LockDependentFloat(benchmark::State& state) {
    recompute(state, [](HostModel& m) { return m.compute_variable(u"empty_value", HostModel::Target::fresh); });
}
BENCHMARK(BM_LockDependentFloat)->Unit(benchmark::kMicrosecond);

void BM_UnitsTable(benchmark::State& state) {
    recompute(state, [](HostModel& m) { return m.compute_variable(u"units_code", HostModel::Target::fresh); });
}
BENCHMARK(BM_UnitsTable)->Unit(benchmark::kMicrosecond);

void BM_IndexedCommand(benchmark::State& state) {
    recompute(state, [](HostModel& m) { return m.compute_command(u"write_unit_parameter", HostModel::Target::fresh); });
}
BENCHMARK(BM_IndexedCommand)->Unit(benchmark::kMicrosecond);

void BM_Menu(benchmark::State& state) {
    recompute(state, [](HostModel& m) { return m.compute_menu(u"device_data", HostModel::Target::fresh); });
}
BENCHMARK(BM_Menu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
