// The built module, loaded once for every benchmark, and fresh registered models over it.
#pragma once

#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qvrbench {

// Loads the module on the first call only, through a function-local static, so every benchmark in
// the process shares one ModuleFile. If loading fails, it prints the error and exits with status 2
// before any benchmark runs.
inline qvr::refhost::ModuleFile& module_file() {
    static std::unique_ptr<qvr::refhost::ModuleFile> file = [] {
        std::string error;
        auto f = qvr::refhost::ModuleFile::load(QVR_MODULE_PATH, &error);
        if (!f) {
            std::fprintf(stderr, "cannot load the module: %s\n", error.c_str());
            std::exit(2);
        }
        return f;
    }();
    return *file;
}

// Each call asks the shared module file for a new data model and aborts if that fails.
inline qvr::ComPtr<IDDDataModel> new_data_model() {
    qvr::ComPtr<IDDDataModel> module;
    if (FAILED(module_file().create_data_model(&module))) std::abort();
    return module;
}

// Wraps a fresh data model in a host model and returns it only after init succeeds; otherwise it
// aborts.
inline std::unique_ptr<qvr::refhost::HostModel> new_model() {
    auto model = std::make_unique<qvr::refhost::HostModel>(new_data_model());
    if (FAILED(model->init())) std::abort();
    return model;
}

}  // namespace qvrbench
