#include "model/loaded_model.h"

#include "cli/names.h"
#include "format/value_types.h"

namespace ddhost {

using qvr::refhost::HostModel;
using qvr::refhost::hresult_text;

namespace {

// Each --set value must fit its variable's type as the module computes it. The types are computed in a model
// of their own, so that the model shown computes nothing before its values are in place.
std::vector<std::u16string> check_set_types(const LoadedModule& module, const std::vector<SetValue>& sets,
                                            const std::string& lang) {
    std::vector<std::u16string> names;
    if (sets.empty()) return names;
    HostModel scratch(module.data_model);
    if (HRESULT hr = scratch.init(); FAILED(hr)) throw OperationError{"registration failed: " + hresult_text(hr)};
    for (const SetValue& s : sets) {
        const std::u16string name = set_variable(scratch, s.name, lang);
        const auto typed = scratch.compute_var_type(name, HostModel::Target::fresh);
        if (!typed)
            throw OperationError{"computing the type of " + s.name + " failed: " + hresult_text(scratch.last_error())};
        const bool minus = !s.text.empty() && s.text[0] == '-';
        if (std::string why = type_refusal(typed->type_descriptor(), *s.value, minus, "en"); !why.empty())
            throw UsageError{"--set " + s.name + "=" + s.text + ": " + why};
        names.push_back(name);
    }
    return names;
}

}  // namespace

std::u16string set_variable(HostModel& model, const std::string& word, const std::string& lang) {
    // An exact name is found without computing anything in a model whose values are not in place yet.
    try {
        return item_by_word(model, HOST_KIND_VARIABLE, word, lang);
    } catch (const UsageError& e) {
        throw UsageError{"--set: " + e.message};
    }
}

LoadedModule load_module(const Options& opt) {
    LoadedModule m;
    std::string error;
    m.file = qvr::refhost::ModuleFile::load(opt.module_path, &error);
    if (!m.file) throw OperationError{error};
    if (HRESULT hr = m.file->create_kernel_information(&m.info); FAILED(hr))
        throw OperationError{"cannot create KernelInformation of " + opt.module_path + ": " + hresult_text(hr)};
    if (HRESULT hr = m.file->create_data_model(&m.data_model); FAILED(hr))
        throw OperationError{"cannot create DDDataModel of " + opt.module_path + ": " + hresult_text(hr)};
    return m;
}

std::unique_ptr<HostModel> build_model(const LoadedModule& module, const Options& opt, qvr::refhost::Device* device,
                                       ModelStart start) {
    const std::vector<std::u16string> set_names = check_set_types(module, opt.sets, opt.lang);
    auto model = std::make_unique<HostModel>(module.data_model);
    if (HRESULT hr = model->init(); FAILED(hr)) throw OperationError{"registration failed: " + hresult_text(hr)};
    // Without a device of its own the model starts from the simulated transmitter's values, so that every
    // command and menu computes (variable_array_index selects an element) before any --set. A model that a real
    // device is about to fill starts empty: it must never show a simulated value as the device's.
    if (device) {
        if (FAILED(device->read_values(*model))) throw OperationError{device->error()};
    } else if (start == ModelStart::simulated_values) {
        qvr::refhost::SimulatedDevice().load_into(*model);
    }
    for (size_t i = 0; i < opt.sets.size(); ++i)
        if (FAILED(model->set_value(set_names[i], *opt.sets[i].value)))
            throw UsageError{tool_text(Tx::unknown_set_variable, opt.lang, {opt.sets[i].name, "--set"})};
    return model;
}

}  // namespace ddhost
