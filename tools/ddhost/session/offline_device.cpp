/*
 * Stands in for a device with a saved configuration file. The constructor reads and checks the
 * file, then keeps one Variant per file entry in held_, in the same order as config_.variables.
 * read_values and send copy those held values into the model, and send answers only read commands.
 * check and store form the write path. check refuses anything that is not a setting the file
 * holds, and any change that would strand the settings following it. store applies the changes to
 * the model and rewrites the file. Only after the write succeeds does it replace config_ and
 * held_; if the write throws, it restores the model's values.
 */
#include "session/offline_device.h"

#include "config/config_values.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "format/value_types.h"

#include <qvr/hart/command_engine.h>
#include <qvr/refhost/layout.h>

#include <algorithm>
#include <cmath>

namespace ddhost {

using namespace qvr::refhost;

// config_ is read from path_ inside the initializer list, because the parameter has already been
// moved into path_; this depends on path_ being declared before config_.
OfflineDevice::OfflineDevice(std::string path, HostModel& model, std::string_view lang)
    : path_(std::move(path)), config_(read_configuration(path_, lang)) {
    qvr::hart::CommandEngine engine(model);
    // An empty string means accepted; anything else ends construction, so an OfflineDevice only
    // exists for a configuration the model took.
    if (std::string why = configuration_refusal(model, engine, config_, path_, lang); !why.empty())
        throw OperationError{why};
    for (const ConfigEntry& e : config_.variables) {
        const std::u16string name = qvr::from_utf8(e.name);
        qvr::Variant value = variant_of(e.value);
        // The file's value must be one the variable can hold; a float written as a whole number stays a float.
        const auto typed = model.compute_var_type(name, HostModel::Target::fresh);
        // A type that fails to compute leaves type null, and type_refusal is still asked about the
        // value.
        const HostVarType* type = typed ? typed->type_descriptor() : nullptr;
        // The sign comes from the JSON number itself. For example, -0.0 has its sign bit set, so
        // minus is true even though the value equals zero.
        const bool minus = e.value.is_number() && std::signbit(e.value.get<double>());
        if (std::string why = type_refusal(type, *value, minus, "en"); !why.empty())
            throw OperationError{path_ + ": variable " + e.name + ": " + why};
        // Example: a file value of 5 for a float variable arrives as VT_I4 5 and is held as VT_R8
        // 5.0.
        if (type && type->code == HOST_TYPE_FLOAT && value->vt == VT_I4) value = qvr::Variant::r8(value->lVal);
        held_.push_back(std::move(value));
    }
}

HRESULT OfflineDevice::read_values(HostModel& model) {
    // Values go in file order, and the first failure stops the loop; the values set before it stay
    // set in the model.
    for (size_t i = 0; i < held_.size(); ++i)
        if (FAILED(model.set_value(qvr::from_utf8(config_.variables[i].name), *held_[i]))) {
            error_ = path_ + ": cannot set " + config_.variables[i].name;
            return E_FAIL;
        }
    return S_OK;
}

HRESULT OfflineDevice::send(HostModel& model, const HostCommand& command, DeviceReply* reply) {
    if (!reply) return E_POINTER;
    if (command.operation != HOST_OP_READ) {
        // A command without a number shows as -1 in the message.
        error_ = path_ + " is a saved configuration, not a device: command " +
                 std::to_string(command.number.value_or(-1)) + " (" + qvr::to_utf8(command.bound_name()) +
                 ") needs the device";
        return E_FAIL;
    }
    // Only named, non-constant reply items that the file holds are set; all other items keep the
    // model's current values.
    for (const LayoutEntry& item : layout(model, command, true))
        if (item.name && !item.constant)
            if (const auto i = index_of(*item.name)) model.set_value(*item.name, *held_[*i]);
    reply->response_code = 0;
    reply->device_status = kNoDeviceStatus;
    return S_OK;
}

// A linear search by UTF-8 name; if a name appears twice, its first entry wins.
std::optional<size_t> OfflineDevice::index_of(std::u16string_view name) const {
    const std::string utf8 = qvr::to_utf8(name);
    for (size_t i = 0; i < config_.variables.size(); ++i)
        if (config_.variables[i].name == utf8) return i;
    return std::nullopt;
}

const ConfigEntry* OfflineDevice::entry(std::u16string_view name) const {
    const auto i = index_of(name);
    return i ? &config_.variables[*i] : nullptr;
}

bool OfflineDevice::holds_setting(std::u16string_view name) const {
    const ConfigEntry* e = entry(name);
    return e && e->setting;
}

WriteCheck OfflineDevice::check(HostModel& model, std::u16string_view name, const VARIANT& given,
                                const std::string& lang) const {
    const ConfigEntry* e = entry(name);
    if (!e) return {tool_text(Tx::not_in_file, lang, {path_}), {}};
    if (!e->setting) return {tool_text(Tx::measurement_in_file, lang, {path_}), {}};
    WriteCheck checked = check_write(model, name, given, lang);
    // A refused write, or a value equal to the held one when compared as JSON, cannot move any
    // followers, so it is returned as is.
    if (!checked.refusal.empty() || json_value(*checked.value) == json_value(*held_[*index_of(name)])) return checked;
    // The file's values of these were read under this one's value (an xy point under its index): under another
    // they would be written where they were never read.
    const auto follows = follows_from(model, name, [&](std::u16string_view n) { return holds_setting(n); });
    if (follows.empty()) return checked;
    std::string names;
    for (const auto& n : follows) names += (names.empty() ? "" : ", ") + qvr::to_utf8(n);
    // The followers are listed comma-separated, for example "a, b", and no value is returned.
    return {tool_text(Tx::file_keeps_followers, lang, {names, path_}), {}};
}

void OfflineDevice::store(HostModel& model, const std::vector<Change>& changes, const std::string& lang) {
    // Work on copies so that config_ and held_ change only after the file has been written.
    Configuration next = config_;
    std::vector<qvr::Variant> held = held_;
    std::vector<Change> before;
    auto changed = [&](std::u16string_view name) {
        return std::any_of(changes.begin(), changes.end(), [&](const Change& c) { return c.name == name; });
    };
    for (const Change& c : changes) {
        before.push_back({c.name, model.value(c.name)});
        model.set_value(c.name, *c.value);
    }
    // Computed results are dropped so that unit texts and types are worked out under the new
    // values.
    model.forget_computed();
    ValueTexts texts(model, lang);
    for (size_t i = 0; i < next.variables.size(); ++i) {
        ConfigEntry& e = next.variables[i];
        const std::u16string name = qvr::from_utf8(e.name);
        if (changed(name)) {
            held[i] = model.value(name);
            e.value = value_json(*held[i]);
            // A string change to "tag" also updates the configuration's own tag.
            if (name == u"tag" && held[i]->vt == VT_BSTR) next.tag = qvr::to_utf8(qvr::view_of(held[i]->bstrVal));
        }
        // The values stay numbers in the unit the file names: a new unit is named beside them.
        const auto unit_variable = texts.unit_variable(name);
        if (unit_variable && changed(*unit_variable))
            if (auto var = model.computed<HostVariable>(name)) {
                std::string unit = texts.unit_text(name, *var);
                // An empty unit text removes the unit from the entry.
                e.unit = unit.empty() ? std::nullopt : std::optional<std::string>(std::move(unit));
            }
    }
    try {
        write_whole(path_, configuration_json(next), lang);
    } catch (const OperationError&) {
        // Restore the recorded values and drop computed results, then rethrow; config_ and held_
        // are still the old ones.
        for (const Change& c : before) model.set_value(c.name, *c.value);
        model.forget_computed();
        throw;
    }
    config_ = std::move(next);
    held_ = std::move(held);
}

}  // namespace ddhost
