#include "session/config_transfer.h"

#include "config/config_values.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "model/std_menus.h"
#include "session/device_values.h"
#include "session/write_check.h"

#include <algorithm>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// Class-set members of a variable that mark values a device produces or actions it takes, not settings.
constexpr int kDiagnosticClass = 10;
constexpr int kDeviceResetClass = 11;

bool status_item(std::u16string_view name) { return name == u"response_code" || name == u"device_status"; }

int64_t whole(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : v.vt == VT_R8 ? static_cast<int64_t>(v.dblVal) : 0; }

// Puts the changes in the order the write transaction can take them, each judged with those before it in place
// (as the transaction's check judges it): one not valid yet (or read-only by the module's handling) waits for the
// others, and one still so once every other is in place is not applicable in the state the download builds. The
// model is left as it was.
void settle(HostModel& model, ValueTexts& texts, DownloadPlan& plan) {
    struct Held {
        std::u16string name;
        qvr::Variant value;
    };
    std::vector<Held> held;
    std::vector<DownloadChange> pending = std::move(plan.changes), placed;
    // Not valid, or read-only by the module's handling (not by the lock, which the user opens): not now.
    const std::string not_valid = tool_text(Tx::not_valid_now, texts.lang());
    const std::string read_only = tool_text(Tx::read_only_handling, texts.lang());
    for (bool progress = true; progress && !pending.empty();) {
        progress = false;
        std::vector<DownloadChange> rest;
        for (DownloadChange& c : pending) {
            const qvr::Variant given = variant_of(c.entry->value);
            // As the variable will hold it (a float, upper case); a value the module refuses for another reason
            // (its range, the lock) is left as given for the transaction to refuse with that reason.
            const WriteCheck checked = check_write(model, c.name, *given, texts.lang());
            if (checked.refusal == not_valid || checked.refusal == read_only) {
                rest.push_back(std::move(c));
                continue;
            }
            held.push_back({c.name, model.value(c.name)});
            model.set_value(c.name, checked.refusal.empty() ? *checked.value : *given);
            model.forget_computed();
            c.file_words = texts.value_words(c.name, *model.value(c.name));
            placed.push_back(std::move(c));
            progress = true;
        }
        pending = std::move(rest);
    }
    for (DownloadChange& c : pending) c.file_words = texts.value_words(c.name, *variant_of(c.entry->value));
    for (auto it = held.rbegin(); it != held.rend(); ++it) model.set_value(it->name, *it->value);
    model.forget_computed();
    plan.changes = std::move(placed);
    // One that only follows another and holds the file's value already is unchanged, not worth a line.
    for (DownloadChange& c : pending)
        if (c.follows && same_value(*model.value(c.name), c.entry->value))
            ++plan.unchanged;
        else
            plan.not_applicable.push_back(std::move(c));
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

Configuration uploaded_configuration(DeviceSession& session, const std::string& lang) {
    const std::vector<UploadItem> items = upload_items(session);
    std::vector<std::u16string> names;
    for (const auto& item : items) names.push_back(item.name);
    // The commands go out in the items' order: the upload menu's first.
    read_from_device(session, names, lang);
    return held_configuration(session, lang, items);
}

Configuration held_configuration(DeviceSession& session, const std::string& lang) {
    return held_configuration(session, lang, upload_items(session));
}

Configuration held_configuration(DeviceSession& session, const std::string& lang,
                                 const std::vector<UploadItem>& items) {
    HostModel& model = session.model();
    Configuration config;
    module_identity(session.module(), config);
    config.manufacturer_id = whole(*model.value(u"manufacturer_id"));
    config.device_type = whole(*model.value(u"device_type"));
    config.device_id = whole(*model.value(u"device_id"));
    if (const qvr::Variant tag = model.value(u"tag"); tag->vt == VT_BSTR)
        config.tag = qvr::to_utf8(qvr::view_of(tag->bstrVal));
    ValueTexts texts(model, lang);
    for (const auto& item : items) {
        auto var = model.computed<HostVariable>(item.name);
        if (!var) continue;
        ConfigEntry e;
        e.name = qvr::to_utf8(item.name);
        e.value = value_json(*var->value);
        if (std::string unit = texts.unit_text(item.name, *var); !unit.empty()) e.unit = std::move(unit);
        e.setting = is_setting(session, item.name);
        e.upload = item.upload;
        config.variables.push_back(std::move(e));
    }
    return config;
}

DownloadPlan download_plan(HostModel& model, ValueTexts& texts, const Configuration& config) {
    // Writing a lock code is the user's own decision, made before the download.
    const std::optional<std::u16string> lock = lock_variable(model);
    DownloadPlan plan;
    auto& changes = plan.changes;
    for (const ConfigEntry& e : config.variables) {
        const std::u16string name = qvr::from_utf8(e.name);
        if (!e.setting || e.value.is_null() || name == lock) continue;
        // A device value the read did not give is unknown, never taken for a difference.
        if (model.value(name)->vt == VT_EMPTY) {
            plan.unknown.push_back(&e);
            continue;
        }
        if (same_value(*model.value(name), e.value)) {
            ++plan.unchanged;
            continue;
        }
        changes.push_back({name, &e, false, {}, {}, {}});
    }
    auto is_unit = [&](const DownloadChange& c) {
        return std::any_of(changes.begin(), changes.end(),
                           [&](const DownloadChange& o) { return texts.unit_variable(o.name) == c.name; });
    };
    std::stable_partition(changes.begin(), changes.end(), is_unit);
    auto in_file = [&](std::u16string_view name) -> const ConfigEntry* {
        for (const ConfigEntry& e : config.variables)
            if (e.setting && !e.value.is_null() && qvr::from_utf8(e.name) == name && name != lock) return &e;
        return nullptr;
    };
    auto listed = [&](std::u16string_view name) {
        return std::any_of(changes.begin(), changes.end(), [&](const DownloadChange& c) { return c.name == name; }) ||
               std::any_of(plan.unknown.begin(), plan.unknown.end(),
                           [&](const ConfigEntry* e) { return qvr::from_utf8(e->name) == name; });
    };
    const size_t differing = changes.size();
    for (size_t i = 0; i < differing; ++i)
        for (const std::u16string& name : follows_from(model, changes[i].name, in_file)) {
            if (listed(name)) continue;
            changes.push_back({name, in_file(name), true, changes[i].name, {}, {}});
            --plan.unchanged;
        }
    std::stable_partition(changes.begin() + static_cast<std::ptrdiff_t>(differing), changes.end(), is_unit);
    for (DownloadChange& c : changes) c.device_words = texts.value_words(c.name, *model.value(c.name));
    settle(model, texts, plan);
    return plan;
}

std::string change_in_words(const DownloadChange& change) {
    return qvr::to_utf8(change.name) + ": " + change.device_words + " -> " + change.file_words;
}

}  // namespace ddhost
