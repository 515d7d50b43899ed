/*
 * Opens the module file and builds a host model over it: load_module creates the file's kernel
 * information and data model, and build_model wraps that data model, registers it, and fills in
 * values. Every failure becomes a UsageError except a failed device read, which becomes a Failure.
 */
#include "loaded_model.h"

namespace ddhost {

using qvr::refhost::hresult_text;

LoadedModule load_module(const Options& opt) {
    LoadedModule m;
    std::string error;
    m.file = qvr::refhost::ModuleFile::load(opt.module_path, &error);
    if (!m.file) throw UsageError{error};
    if (HRESULT hr = m.file->create_kernel_information(&m.info); FAILED(hr))
        throw UsageError{"cannot create KernelInformation of " + opt.module_path + ": " + hresult_text(hr)};
    if (HRESULT hr = m.file->create_data_model(&m.data_model); FAILED(hr))
        throw UsageError{"cannot create DDDataModel of " + opt.module_path + ": " + hresult_text(hr)};
    return m;
}

std::unique_ptr<qvr::refhost::HostModel> build_model(const LoadedModule& module, const Options& opt,
                                                     qvr::refhost::Device* device) {
    auto model = std::make_unique<qvr::refhost::HostModel>(module.data_model);
    if (HRESULT hr = model->init(); FAILED(hr)) throw UsageError{"registration failed: " + hresult_text(hr)};
    // The device is read before the --set values are applied, so those values override what the
    // device reported.
    if (device && FAILED(device->read_values(*model))) throw Failure{device->error()};
    // Any failed set_value is reported as an unknown variable.
    for (const SetValue& s : opt.sets)
        if (FAILED(model->set_value(qvr::from_utf8(s.name), *s.value)))
            throw UsageError{"unknown variable \"" + s.name + "\" in --set"};
    return model;
}

}  // namespace ddhost
