// Four threads compute the whole model at once, each on a host model of its own over the one loaded module
// (what a host may do); each result equals the computation on one thread. Built with ThreadSanitizer (preset
// tsan), this also shows that the module, the platform and the reference host share nothing unguarded.
#include <qvr/refhost/dump.h>
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/test_paths.h"

namespace {

using qvr::ComPtr;

// A new data model from the module's class factory, a host model over it, and its dump.
std::string whole_model(const qvr::refhost::ModuleFile& file) {
    ComPtr<IDDDataModel> module;
    if (HRESULT hr = file.create_data_model(&module); FAILED(hr)) return "no data model: " + std::to_string(hr);
    ComPtr<IKernelInformation> info;
    if (HRESULT hr = file.create_kernel_information(&info); FAILED(hr))
        return "no kernel information: " + std::to_string(hr);
    qvr::refhost::HostModel model(module);
    if (HRESULT hr = model.init(); FAILED(hr)) return "init failed: " + std::to_string(hr);
    return qvr::refhost::dump_json(model, {info.get(), file.version()});
}

TEST(ConcurrentModels, FourThreadsComputeWhatOneThreadComputes) {
    std::string error;
    auto file = qvr::refhost::ModuleFile::load(QVR_MODULE_PATH, &error);
    ASSERT_TRUE(file) << error;
    const std::string expected = whole_model(*file);
    ASSERT_EQ(expected.find("\"errors\""), std::string::npos) << expected;

    constexpr int kThreads = 4;
    constexpr int kRounds = 2;  // a second round overlaps threads at other points of the computation
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) results[t].push_back(whole_model(*file));
        });
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r)
            EXPECT_TRUE(results[t][r] == expected) << "thread " << t << ", round " << r << ":\n"
                                                   << results[t][r].substr(0, 400);
}

}  // namespace
