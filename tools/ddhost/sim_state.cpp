/*
 * Keeps a simulated transmitter's variables in a JSON configuration file, so that a restart serves
 * the same values. The constructor picks the variables to keep. load_or_create then either writes
 * a new file from the device, or checks an existing file and sets each of its variables on the
 * device. save_if_changed rewrites the whole file when the device's change counter differs from
 * the one recorded at the last load or save.
 */
#include "sim_state.h"

#include "config_values.h"
#include "ddhost.h"
#include "value_texts.h"

#include <sys/stat.h>

#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// VT_I4 gives lVal and VT_R8 is truncated toward zero (17.9 gives 17); any other type, such as an
// empty tag, gives 0.
int64_t whole(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : v.vt == VT_R8 ? static_cast<int64_t>(v.dblVal) : 0; }

// The file's value in the type the device holds the variable in (a float written as 2 stays a float).
qvr::Variant like(const VARIANT& held, const nlohmann::json& value) {
    qvr::Variant v = variant_of(value);
    // A JSON 2 parses as VT_I4; if the device holds a double it becomes r8(2.0), so saving and
    // loading never turns a float variable into an integer.
    if (held.vt == VT_R8 && v->vt == VT_I4) return qvr::Variant::r8(v->lVal);
    return v;
}

}  // namespace

SimulatorState::SimulatorState(std::string path, qvr::hart::SimulatedTransmitter& device, const LoadedModule& module)
    : path_(std::move(path)), device_(device) {
    module_identity(module, identity_);
    auto& engine = device_.engine();
    for (const auto& var : device_.state().registered<HostVariable>()) {
        const std::u16string name = var->bound_name();
        // Only variables that some read command carries are kept; response_code and device_status
        // are left out by name.
        if (name == u"response_code" || name == u"device_status" || engine.read_carriers(name).empty()) continue;
        // setting records whether a write command can change the variable, and it is written into
        // each entry at save.
        kept_.push_back({name, engine.write_carrier(name).has_value()});
    }
}

void SimulatorState::load_or_create() {
    struct stat st {};
    // A failing stat is taken as a missing file, and the seeded device is written out as the first
    // state.
    if (::stat(path_.c_str(), &st) != 0) {
        save();
        return;
    }
    const Configuration config = read_configuration(path_);
    if (std::string why = configuration_refusal(device_.state(), device_.engine(), config, path_); !why.empty())
        throw OperationError{why};
    for (const ConfigEntry& e : config.variables) {
        const std::u16string name = qvr::from_utf8(e.name);
        device_.set_value(name, like(*device_.value(name), e.value));
    }
    // Setting the loaded values may advance the counter, so the count is recorded here; otherwise
    // the first save_if_changed would rewrite an unchanged file.
    saved_changes_ = device_.changes();
}

void SimulatorState::save_if_changed() {
    std::lock_guard lock(saving_);
    if (device_.changes() == saved_changes_) return;
    try {
        save();
    } catch (const OperationError& e) {
        std::fprintf(stderr, "ddhost: simulate: %s\n", e.message.c_str());
    }
}

void SimulatorState::save() {
    // The counter is read before the values, so a change landing during the save leaves
    // device_.changes() above saved_changes_ and the next call saves again.
    const uint64_t changes = device_.changes();
    Configuration config = identity_;
    config.manufacturer_id = whole(*device_.value(u"manufacturer_id"));
    config.device_type = whole(*device_.value(u"device_type"));
    config.device_id = whole(*device_.value(u"device_id"));
    if (const qvr::Variant tag = device_.value(u"tag"); tag->vt == VT_BSTR)
        config.tag = qvr::to_utf8(qvr::view_of(tag->bstrVal));
    for (const Kept& k : kept_) {
        ConfigEntry e;
        e.name = qvr::to_utf8(k.name);
        e.value = nlohmann::json::parse(json_value(*device_.value(k.name)));
        e.setting = k.setting;
        config.variables.push_back(std::move(e));
    }
    write_whole(path_, configuration_json(config));
    saved_changes_ = changes;
}

}  // namespace ddhost
