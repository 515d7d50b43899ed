// A module file loaded, its two classes created, and a host model registered with --set values applied.
#pragma once

#include "ddhost.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <memory>

namespace ddhost {

struct LoadedModule {
    std::unique_ptr<qvr::refhost::ModuleFile> file;
    qvr::ComPtr<IKernelInformation> info;
    qvr::ComPtr<IDDDataModel> data_model;
};

// Throws OperationError when the file does not load or a class cannot be created.
LoadedModule load_module(const Options& opt);

// The variable a --set NAME gives (a name, or a label as item_by_word takes it); UsageError "--set: ...".
std::u16string set_variable(qvr::refhost::HostModel& model, const std::string& word, const std::string& lang);

enum class ModelStart { simulated_values, empty };

// A fresh model of the module: the eight Init operations, the device's values (when none is given, a default
// simulated device's, or none for a model a real device will fill), then the --set values, which override them
// (unknown variable or a value its type cannot hold: UsageError; a failed registration: OperationError).
std::unique_ptr<qvr::refhost::HostModel> build_model(const LoadedModule& module, const Options& opt,
                                                     qvr::refhost::Device* device = nullptr,
                                                     ModelStart start = ModelStart::simulated_values);

}  // namespace ddhost
