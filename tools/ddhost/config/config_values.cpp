#include "config/config_values.h"

#include "format/value_texts.h"
#include "model/std_menus.h"
#include "session/device_values.h"

#include <qvr/hart/wire_device.h>

#include <algorithm>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// Class-set members of a variable that mark values a device produces or actions it takes, not settings.
constexpr int kDiagnosticClass = 10;
constexpr int kDeviceResetClass = 11;

bool status_item(std::u16string_view name) { return name == u"response_code" || name == u"device_status"; }

std::string text(const LoadedModule& module, HRESULT (IKernelInformation::*get)(BSTR*)) {
    qvr::Bstr s;
    if (FAILED((module.info.get()->*get)(s.put()))) return {};
    return qvr::to_utf8(s.view());
}

}  // namespace

std::vector<UploadItem> upload_items(DeviceSession& session) {
    HostModel& model = session.model();
    const auto& plan = session.plan();
    std::vector<UploadItem> out;
    auto listed = [&](std::u16string_view name) {
        return std::any_of(out.begin(), out.end(), [&](const UploadItem& i) { return i.name == name; });
    };
    std::vector<std::u16string> first;
    qvr::Bstr menu;
    if (SUCCEEDED(session.module().info->get_StdMenuEntry(kUploadMenu, menu.put())) && !menu.view().empty())
        first = menu_variables(model, menu.view());
    // upload_variables is reached by name only: no standard menu number leads to it.
    for (auto& name : menu_variables(model, u"upload_variables")) first.push_back(std::move(name));
    for (const auto& name : first)
        if (!status_item(name) && !listed(name) && plan.carries(name)) out.push_back({name, true});
    for (const auto& var : model.registered<HostVariable>()) {
        const std::u16string name = var->bound_name();
        if (!status_item(name) && !listed(name) && plan.carries(name)) out.push_back({name, false});
    }
    return out;
}

bool is_setting(DeviceSession& session, std::u16string_view name) {
    if (!session.engine().write_carrier(name)) return false;
    const auto var = session.model().computed<HostVariable>(name);
    if (!var || !var->classes) return true;
    for (int member : {kDynamicClass, kDiagnosticClass, kDeviceResetClass})
        if (var->classes->flags[member].value_or(false)) return false;
    return true;
}

void module_identity(const LoadedModule& module, Configuration& config) {
    config.module_manufacturer = text(module, &IKernelInformation::get_ManufacturerName);
    config.module_device = text(module, &IKernelInformation::get_DeviceName);
    config.module_version = text(module, &IKernelInformation::get_GetLocalVersion);
}

std::string configuration_refusal(HostModel& model, qvr::hart::CommandEngine& engine, const Configuration& config,
                                  const std::string& path) {
    if (!qvr::hart::module_describes(model, config.manufacturer_id, config.device_type))
        return path + ": a configuration of manufacturer " + std::to_string(config.manufacturer_id) + ", device type " +
               std::to_string(config.device_type) + ", not of the device this module describes";
    for (const ConfigEntry& e : config.variables) {
        const std::u16string name = qvr::from_utf8(e.name);
        if (!model.find<HostVariable>(name)) return path + ": unknown variable \"" + e.name + "\"";
        if (e.setting && !engine.write_carrier(name))
            return path + ": " + e.name + " is marked a setting, but no write command carries it";
    }
    return {};
}

bool same_value(const VARIANT& held, const nlohmann::json& value) {
    const qvr::Variant file = variant_of(value);
    if (held.vt == VT_EMPTY || file->vt == VT_EMPTY) return held.vt == file->vt;
    if (held.vt == VT_BSTR || file->vt == VT_BSTR)
        return held.vt == file->vt && qvr::view_of(held.bstrVal) == qvr::view_of(file->bstrVal);
    auto number = [](const VARIANT& v) { return v.vt == VT_I4 ? static_cast<double>(v.lVal) : v.dblVal; };
    const double a = number(held), b = number(*file);
    return a == b || static_cast<float>(a) == static_cast<float>(b);
}

}  // namespace ddhost
