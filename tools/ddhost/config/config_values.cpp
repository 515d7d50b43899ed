/*
 * Compares a configuration with a loaded module. It fills the module's identity from
 * IKernelInformation, finds the first reason a configuration does not fit the model and its
 * command engine, and says whether a file's value equals a held one at float precision.
 */
#include "config/config_values.h"

#include "format/tool_texts.h"

#include <qvr/hart/wire_device.h>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// Takes a pointer to one of IKernelInformation's text getters, so one helper serves all three; a
// failed call yields an empty text rather than an error.
std::string text(const LoadedModule& module, HRESULT (IKernelInformation::*get)(BSTR*)) {
    qvr::Bstr s;
    if (FAILED((module.info.get()->*get)(s.put()))) return {};
    return qvr::to_utf8(s.view());
}

}  // namespace

void module_identity(const LoadedModule& module, Configuration& config) {
    config.module_manufacturer = text(module, &IKernelInformation::get_ManufacturerName);
    config.module_device = text(module, &IKernelInformation::get_DeviceName);
    config.module_version = text(module, &IKernelInformation::get_GetLocalVersion);
}

std::string configuration_refusal(HostModel& model, qvr::hart::CommandEngine& engine, const Configuration& config,
                                  const std::string& path, std::string_view lang) {
    // The checks run in order and the first failure is returned: the device type first, then each
    // variable in file order, so only one reason is ever reported.
    if (!qvr::hart::module_describes(model, config.manufacturer_id, config.device_type))
        return tool_text(Tx::file_other_device, lang,
                         {path, std::to_string(config.manufacturer_id), std::to_string(config.device_type)});
    for (const ConfigEntry& e : config.variables) {
        const std::u16string name = qvr::from_utf8(e.name);
        if (!model.find<HostVariable>(name)) return tool_text(Tx::file_unknown_variable, lang, {path, e.name});
        if (e.setting && !engine.write_carrier(name))
            return tool_text(Tx::file_setting_not_written, lang, {path, e.name});
    }
    return {};
}

bool same_value(const VARIANT& held, const nlohmann::json& value) {
    const qvr::Variant file = variant_of(value);
    // Null equals only null, and a text equals only the same text; anything else is compared as a
    // number, an integer widened to double.
    if (held.vt == VT_EMPTY || file->vt == VT_EMPTY) return held.vt == file->vt;
    if (held.vt == VT_BSTR || file->vt == VT_BSTR)
        return held.vt == file->vt && qvr::view_of(held.bstrVal) == qvr::view_of(file->bstrVal);
    auto number = [](const VARIANT& v) { return v.vt == VT_I4 ? static_cast<double>(v.lVal) : v.dblVal; };
    const double a = number(held), b = number(*file);
    // The float comparison lets a value the device holds as a widened float match the decimal the
    // file prints. For example, 0.3 stored as a float reads back as 0.30000001192092896, which is
    // not 0.3 as a double but is the same float.
    return a == b || static_cast<float>(a) == static_cast<float>(b);
}

}  // namespace ddhost
