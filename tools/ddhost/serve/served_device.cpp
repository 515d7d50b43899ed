/*
 * Serves one device to the page: a DeviceSession whose model is shared by all request handlers
 * under `session_mutex_`. Alongside it runs a poller thread that reads the changing variables each
 * period and publishes a JSON snapshot with a sequence number under `live_mutex_`, for `wait_live`
 * to hand out. Handlers lock the session, build ValueTexts in the request's language and return
 * JSON text, or throw Refusal with an HTTP status. Writes and downloads first check the method and
 * conform states, then check conform again once they hold the session. The universal view skips
 * the module's menus, methods and writes, and the history archive is used only alongside a words
 * model.
 */
#include "serve/served_device.h"

#include "archive/history_view.h"
#include "archive/keep_snapshot.h"
#include "config/config_file.h"
#include "config/config_values.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "format/value_types.h"
#include "model/std_menus.h"
#include "serve/icon_png.h"
#include "session/config_transfer.h"
#include "session/device_url.h"
#include "session/device_values.h"
#include "session/item_view.h"
#include "session/method_list.h"
#include "session/run_users.h"
#include "session/write_check.h"
#include "session/write_transaction.h"

#include <qvr/refhost/dump.h>
#include <qvr/refhost/method_context.h>

#include <qvr/hart/frame.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <span>

namespace ddhost {

using namespace qvr::refhost;
using qvr::ComPtr;
using Json = nlohmann::ordered_json;

namespace {

// The poller's wait between live reads; `stop` cuts the wait short through the condition variable.
constexpr auto kLivePeriod = std::chrono::milliseconds(1000);

// Empty text becomes JSON null, so the page tells "none" apart from a shown value.
Json or_null(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

// The smallest span a trend's axis shows a value over: a hundredth of its type's range, and a hundred steps of
// the last digit its display format shows, so that a value that barely moves is not stretched over the axis.
std::optional<double> min_span(const HostVariable& var) {
    // Worked example: a range of 0 to 1000 gives 10. A format that shows 1 as "1.00" has two
    // digits after the point, so 100 × 0.01 = 1, and the larger value, 10, wins. A comma counts as
    // the decimal point too. A formatted text with an exponent is ignored, and a type with no
    // finite range and no format gives nullopt.
    const HostVarType* type = var.type_descriptor();
    if (!type) return std::nullopt;
    double span = 0;
    for (const ValueRange& r : type_ranges(*type))
        if (std::isfinite(r.max - r.min)) span = std::max(span, (r.max - r.min) / 100);
    if (type->display_format) {
        const std::string one = format_number(*qvr::Variant::r8(1.0), *type->display_format);
        const size_t dot = one.find_first_of(".,");
        if (!one.empty() && one.find_first_of("eE") == std::string::npos)
            span = std::max(
                span, 100 * std::pow(10.0, -static_cast<double>(dot == std::string::npos ? 0 : one.size() - dot - 1)));
    }
    return span > 0 ? std::optional<double>(span) : std::nullopt;
}

// The module's collection that describes the primary value: its members name the value, the percent of range
// and the loop current (DIGITAL_VALUE, PERCENT_RANGE, ANALOG_VALUE).
struct HomeItems {
    std::u16string pv, percent, current;
};
// Looks through each registered collection, computed fresh, and returns the first whose
// DIGITAL_VALUE member refers to `pv` and which also names a PERCENT_RANGE. When no collection
// matches, all three names stay empty and the home view is left out.
HomeItems home_items(HostModel& model, const std::u16string& pv) {
    for (const auto& registered : model.registered<HostCollection>()) {
        ComPtr<HostCollection> c = model.computed<HostCollection>(std::u16string(registered->bound_name()));
        if (!c || !c->members || !*c->members) continue;
        HomeItems found;
        for (const auto& m : (*c->members)->items) {
            if (!m || !m->name || !m->ref || !*m->ref || !(*m->ref)->name) continue;
            if (*m->name == u"DIGITAL_VALUE") found.pv = *(*m->ref)->name;
            if (*m->name == u"PERCENT_RANGE") found.percent = *(*m->ref)->name;
            if (*m->name == u"ANALOG_VALUE") found.current = *(*m->ref)->name;
        }
        if (found.pv == pv && !found.percent.empty()) return found;
    }
    return {};
}

// The module's lock: the variable whose value decides whether the settings take writes, and the menus of the
// online tree down to the one that lists it. Whether it holds settings shut is each item's access ("why").
struct LockState {
    // Name of the variable found by lock_variable.
    std::u16string name;
    // Menu names from the root down to the one listing the lock; empty when the root is empty or
    // never reaches it.
    std::vector<std::u16string> menus;
};

// Depth-first search in which `path` serves both as the recursion stack and as the cycle guard, so
// a menu already on it is not entered again. A menu's own variable items are checked before its
// submenus. On success `path` runs from `menu_name` to the listing menu; on failure it is restored
// to what it was on entry.
bool menu_path(HostModel& model, const std::u16string& menu_name, const std::u16string& target,
               std::vector<std::u16string>& path) {
    if (std::find(path.begin(), path.end(), menu_name) != path.end()) return false;
    ComPtr<HostMenu> menu = model.compute_menu(menu_name);
    if (!menu || !menu->items || !*menu->items) return false;
    path.push_back(menu_name);
    ComPtr<HostMenuItemList> items = *menu->items;
    for (const auto& item : items->items) {
        if (!item || !item->ref || !*item->ref || !(*item->ref)->name) continue;
        const HostItemRef& ref = **item->ref;
        if (ref.kind == HOST_KIND_VARIABLE && *ref.name == target) return true;
    }
    for (const auto& item : items->items) {
        if (!item || !item->ref || !*item->ref || !(*item->ref)->name) continue;
        if ((*item->ref)->kind == HOST_KIND_MENU && menu_path(model, *(*item->ref)->name, target, path)) return true;
    }
    path.pop_back();
    return false;
}

// nullopt when the module names no lock variable; the menus are looked up only from a non-empty
// root.
std::optional<LockState> lock_state(HostModel& model, const std::u16string& root) {
    const std::optional<std::u16string> lock = lock_variable(model);
    if (!lock) return std::nullopt;
    LockState out{*lock, {}};
    if (!root.empty()) menu_path(model, root, *lock, out.menus);
    return out;
}

}  // namespace

// Formats `value` as this variable would show it by placing the value in the variable for the call
// and restoring the one it held afterwards.
std::string shown_as(ValueTexts& texts, HostVariable& var, const VARIANT& value) {
    const qvr::Variant held = var.value;
    VariantCopy(var.value.put(), &value);
    std::string text = texts.value_text(var);
    var.value = held;
    return text;
}

// The order matters. The archive is opened first so that a refused archive stops start-up before
// any traffic. The home items need the observe menu, `changing_` needs the home percent, and the
// first live reading is made before the poller starts, so a waiter never sees an empty snapshot.
ServedDevice::ServedDevice(const Options& opt, std::string lang, std::chrono::seconds orphan_after)
    : lang_(std::move(lang)), opt_(opt), orphan_after_(orphan_after) {
    // The archive is refused (damaged, newer) before the device is asked; a saved file keeps no history.
    if (!device_url(opt).file && !opt.universal) archive_ = open_archive(opt);
    session_ = std::make_unique<DeviceSession>(opt, true, qvr::hart::WireDevice::Accept::any);
    const std::u16string observe = universal() ? std::u16string() : std_menu_name(session_->module(), kObserveMenu);
    if (universal()) {
        read_universal_identity();
        // The universal view's headline: its primary value, percent of range and loop current.
        home_pv_ = u"pv", home_percent_ = u"percent_of_range", home_current_ = u"loop_current";
    }
    if (!observe.empty()) {
        observe_ = menu_variables(session_->model(), observe);
        // The home view: the primary value (the observe menu's first), its percent of range and loop current.
        if (!observe_.empty()) {
            const HomeItems home = home_items(session_->model(), observe_.front());
            home_pv_ = home.pv, home_percent_ = home.percent, home_current_ = home.current;
            // The percent of range is polled even when the observe menu does not list it, so the
            // home view always has a live value for it.
            if (!home_percent_.empty() && std::find(observe_.begin(), observe_.end(), home_percent_) == observe_.end())
                observe_.push_back(home_percent_);
        }
        // The full read brought the units and settings; a poll reads what the device changes by itself.
        changing_ = changing_variables(session_->model(), observe_);
    }
    // The words model exists only when there is an archive, and `archive_on` refuses without it.
    if (archive_ && !universal()) words_model_ = build_model(session_->module(), opt);
    if (!universal()) {
        lock_ = lock_variable(session_->model());
        // The dry runs that find the abort methods change values: they run in a model of their own.
        const auto scratch = build_model(session_->module(), opt);
        methods_ = methods_to_run(session_->model(), methods_run_by_module(session_->model(), *scratch));
    }
    {
        std::lock_guard lock(session_mutex_);
        std::string first = read_live(lang_);
        std::lock_guard live(live_mutex_);
        live_json_ = std::move(first);
        // Sequence 1 lets a `wait_live` caller that has seen 0 get this first reading at once.
        live_seq_ = 1;
    }
    // A saved configuration does not change by itself: nothing to poll.
    if (!session_->offline()) poller_ = std::thread([this] { poll_loop(); });
}

ServedDevice::~ServedDevice() { stop(); }

// Runs only once, because `stopping_` is tested and set under `live_mutex_`. It wakes the live
// waiters, asks a running method to abort and releases one waiting for an answer with an empty
// answer, then joins each thread. The flags are set before the joins so that each thread sees them
// and returns.
void ServedDevice::stop() {
    {
        std::lock_guard lock(live_mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    live_changed_.notify_all();
    abort_requested_ = true;
    {
        std::lock_guard lock(method_mutex_);
        answer_ready_ = true;
        answer_.clear();
    }
    method_changed_.notify_all();
    if (poller_.joinable()) poller_.join();
    if (method_thread_.joinable()) method_thread_.join();
    if (conform_thread_.joinable()) conform_thread_.join();  // it ends at its next command
}

bool ServedDevice::stopping() {
    std::lock_guard lock(live_mutex_);
    return stopping_;
}

// ---- identity and menus ------------------------------------------------------------------

std::string ServedDevice::identity_json(const std::string& lang, bool token_required) {
    std::lock_guard lock(session_mutex_);
    if (universal()) return universal_identity_json(lang, token_required);
    HostModel& model = session_->model();
    auto& engine = session_->engine();
    ValueTexts texts(model, lang);
    qvr::Bstr device, maker;
    session_->module().info->get_DeviceName(device.put());
    session_->module().info->get_ManufacturerName(maker.put());
    Json out = {{"device_name", qvr::to_utf8(pick_language(device.view(), lang))},
                {"manufacturer", qvr::to_utf8(pick_language(maker.view(), lang))},
                {"url", session_->url().text},
                {"offline", session_->offline() != nullptr},
                {"items", Json::array()}};
    for (const auto& name : identity_variables(engine)) {
        auto var = model.computed<HostVariable>(name);
        if (!var) continue;
        out["items"].push_back({{"name", qvr::to_utf8(name)},
                                {"label", texts.label(name, *var)},
                                {"text", texts.value_text(*var)},
                                {"value", value_json(*var->value)}});
    }
    out["where"] = where_json();
    // The module's lock, with the menus down to where it is opened and the module's help for it; the page knows
    // it shut from the items its menus show read only because of it.
    const std::u16string root = std_menu_name(session_->module(), kRootMenu);
    // The lock is reported only for a live device; an offline file has no lock state worth
    // showing.
    if (const std::optional<LockState> lock = lock_state(model, root); lock && !session_->offline()) {
        auto var = model.computed<HostVariable>(lock->name);
        Json menus = Json::array();
        for (const std::u16string& m : lock->menus) {
            ComPtr<HostMenu> menu = model.compute_menu(m);
            std::string label = menu ? texts.pick(menu->label) : std::string();
            // The root menu is labelled as the online view's pane is, so the path reads as the
            // page's own panes.
            if (m == root && menu) label = std_view_label(menu->label.value_or(u""), "online", lang);
            menus.push_back({{"name", qvr::to_utf8(m)}, {"label", label.empty() ? qvr::to_utf8(m) : label}});
        }
        // The settings it keeps read only now: the page's item stays as `read --json` has it, the lock said here.
        Json gated = Json::array();
        for (const std::u16string& name : lock_gated()) gated.push_back(qvr::to_utf8(name));
        // Locked means at least one setting is read only now because of the lock's current value.
        const bool locked = !gated.empty();
        out["lock"] = {{"name", qvr::to_utf8(lock->name)},
                       {"label", var ? texts.label(lock->name, *var) : qvr::to_utf8(lock->name)},
                       {"locked", locked},
                       {"gated", std::move(gated)},
                       {"std", kRootMenu},
                       {"menus", std::move(menus)},
                       {"help", or_null(var ? texts.pick(var->help) : std::string())}};
    }
    out["token_required"] = token_required;
    return json_text(out);
}

// Expects `lock_` to hold a name. The result is cached against the lock's current value as JSON
// text, so it is worked out again only after the lock changes.
const std::set<std::u16string>& ServedDevice::lock_gated() {
    HostModel& model = session_->model();
    const std::string now = value_json(*model.value(*lock_)).dump();
    if (lock_seen_ != now) {
        // Worked out once for each value the lock holds. The module's check tries the lock's values one by one
        // for a variable; the value that opens the first variable the lock shuts is taken for the others, which
        // then cost one computation each instead of a search through the lock's range.
        lock_gated_.clear();
        auto lock_var = model.computed<HostVariable>(*lock_);
        const qvr::Variant held = lock_var ? lock_var->value : qvr::Variant();
        const std::vector<std::u16string> names = menu_variables(model, std_menu_name(session_->module(), kRootMenu));
        // An open lock shuts nothing, and its settings are writable now: another value would shut one of them.
        // Told so in two passes, before any search through the lock's range.
        const auto writable = [&](const std::u16string& name) {
            // A fresh computation, so the answer reflects whatever value the lock holds at that
            // moment.
            auto var = model.compute_variable(name, HostModel::Target::fresh);
            return var && var->handling[HOST_HANDLING_WRITE].value_or(false);
        };
        const std::optional<double> at = number_of(*held);
        bool open_now = false;
        if (at && lock_var && lock_var->type_descriptor()) {
            const std::vector<ValueRange> ranges = type_ranges(*lock_var->type_descriptor());
            // The quick test needs one range with room for a second value.
            if (ranges.size() == 1 && ranges[0].max > ranges[0].min) {
                std::vector<std::u16string> now_writable;
                for (const std::u16string& name : names)
                    if (name != *lock_ && writable(name)) now_writable.push_back(name);
                // Picks a neighbouring value: a lock at 0 in 0..1 tries 1, and one already at the
                // maximum tries the minimum. The lock's held value is put back right after the
                // test.
                const double other = *at < ranges[0].max ? *at + 1 : ranges[0].min;
                model.set_value(*lock_, *qvr::Variant::i4(static_cast<int32_t>(other)));
                // If a setting that is writable now turns read only under the other value, the
                // lock is open, and the loop below runs over an empty list, leaving nothing gated.
                open_now = std::any_of(now_writable.begin(), now_writable.end(),
                                       [&](const std::u16string& name) { return !writable(name); });
                model.set_value(*lock_, *held);
            }
        }
        std::optional<qvr::Variant> opening;
        for (const std::u16string& name : open_now ? std::vector<std::u16string>() : names) {
            if (name == *lock_) continue;
            auto var = model.compute_variable(name, HostModel::Target::fresh);
            // Only settings whose write handling is given and is false now are candidates for
            // being held shut by the lock.
            if (!var || !var->handling_written() || var->handling[HOST_HANDLING_WRITE].value_or(false)) continue;
            if (opening) {
                model.set_value(*lock_, **opening);
                const bool opens = writable(name);
                model.set_value(*lock_, *held);
                if (opens) lock_gated_.insert(name);
            } else if (at && (opening = opening_lock_value(model, name, *lock_))) {
                lock_gated_.insert(name);
            }
        }
        lock_seen_ = now;
    }
    return lock_gated_;
}

nlohmann::ordered_json ServedDevice::where_json() const {
    const DeviceUrl& url = session_->url();
    return {{"simulation", url.simulation()},
            {"file", url.file.has_value()},
            {"address", url.text},
            {"poll_address", url.poll_address}};
}

// Offline views are skipped when a device is present, and online views are listed as unavailable
// when working on a file; for example, with a file open the online pane shows but cannot be
// chosen.
std::string ServedDevice::panes_json(const std::string& lang) {
    std::lock_guard lock(session_mutex_);
    ValueTexts texts(session_->model(), lang);
    const bool offline = session_->offline() != nullptr;
    Json views = Json::array();
    // The module's menus are not this device's in the universal view.
    for (const StdView& v : universal() ? std::span<const StdView>() : std::span<const StdView>(kStdViews)) {
        // With a device there, the offline tree is not the view to work in.
        if (v.offline && !offline) continue;
        const std::u16string name = std_menu_name(session_->module(), v.number);
        if (name.empty()) continue;
        ComPtr<HostMenu> menu = session_->model().compute_menu(name);
        const std::string label = menu ? std_view_label(menu->label.value_or(u""), v.view, lang) : qvr::to_utf8(name);
        views.push_back({{"std", v.number},
                         {"view", v.view},
                         {"name", qvr::to_utf8(name)},
                         {"label", label},
                         {"available", v.offline == offline}});
    }
    return json_text(Json{{"offline", offline}, {"views", std::move(views)}});
}

// Builds the menu tree recursively. `open` holds the menus on the current path, so a menu that
// contains itself is emitted once more with "repeated" and no items instead of recursing. A menu
// that cannot be computed is flagged "missing", and items of other kinds are dropped.
Json ServedDevice::menu_items_json(const std::u16string& menu_name, const std::string& lang,
                                   std::vector<std::u16string>& open, ValueTexts& texts) {
    HostModel& model = session_->model();
    ComPtr<HostMenu> menu = model.compute_menu(menu_name);
    if (!menu) return {{"kind", "menu"}, {"name", qvr::to_utf8(menu_name)}, {"missing", true}};
    std::string label = texts.pick(menu->label);
    for (const StdView& v : kStdViews)  // a standard view's menu is named as its pane is
        if (std_menu_name(session_->module(), v.number) == menu_name)
            label = std_view_label(menu->label.value_or(u""), v.view, lang);
    Json out = {{"kind", "menu"}, {"name", qvr::to_utf8(menu_name)}, {"label", label}, {"items", Json::array()}};
    if (std::find(open.begin(), open.end(), menu_name) != open.end()) {
        out["repeated"] = true;
        return out;
    }
    open.push_back(menu_name);
    if (menu->items && *menu->items) {
        ComPtr<HostMenuItemList> items = *menu->items;  // may be replaced while submenus are computed
        for (const auto& item : items->items) {
            if (!item || !item->ref || !*item->ref || !(*item->ref)->name) continue;
            const HostItemRef& ref = **item->ref;
            switch (ref.kind.value_or(-1)) {
                case HOST_KIND_VARIABLE: {
                    auto qual = item->qualifiers.find(HOST_QUAL_READ_ONLY);
                    // A read-only qualifier on the menu item makes the variable read only in this
                    // menu, whatever its own handling says.
                    const bool read_only = qual != item->qualifiers.end() && qual->second;
                    out["items"].push_back(item_json(item_view(*session_, *ref.name, texts, read_only)));
                    break;
                }
                case HOST_KIND_MENU:
                    out["items"].push_back(menu_items_json(*ref.name, lang, open, texts));
                    break;
                case HOST_KIND_METHOD:
                    out["items"].push_back(method_json(*ref.name, texts));
                    break;
                default:
                    continue;
            }
        }
    }
    open.pop_back();
    return out;
}

// The label falls back to the method's name when it has none in this language; `valid` says
// whether it may run now.
Json ServedDevice::method_json(const std::u16string& name, ValueTexts& texts) {
    HostModel& model = session_->model();
    ComPtr<HostMethod> method = model.computed<HostMethod>(name);
    const std::string label = method ? texts.pick(method->label) : std::string();
    return {{"kind", "method"},
            {"name", qvr::to_utf8(name)},
            {"label", label.empty() ? qvr::to_utf8(name) : label},
            {"valid", method_valid(model, name)}};
}

std::string ServedDevice::menu_json(int32_t std_menu, const std::string& lang) {
    std::lock_guard lock(session_mutex_);
    if (universal()) throw Refusal{404, "the universal view has no menus"};
    const std::u16string name = std_menu_name(session_->module(), std_menu);
    if (name.empty()) throw Refusal{404, "the module names no menu for standard entry " + std::to_string(std_menu)};
    ValueTexts texts(session_->model(), lang);
    std::vector<std::u16string> open;
    return json_text(menu_items_json(name, lang, open, texts));
}

std::string ServedDevice::methods_json(const std::string& lang) {
    std::lock_guard lock(session_mutex_);
    if (universal()) return "[]";
    ValueTexts texts(session_->model(), lang);
    Json out = Json::array();
    for (const std::u16string& name : methods_) out.push_back(method_json(name, texts));
    return json_text(out);
}

// "device" picks the device icon and any other text the manufacturer's; empty when there is none
// or the picture cannot be encoded.
std::string ServedDevice::icon_png(const std::string& which) {
    std::lock_guard lock(session_mutex_);
    if (universal()) return {};  // the module's icons show its own device
    ComPtr<IQvrPicture> picture;
    auto& info = *session_->module().info;
    const HRESULT hr =
        which == "device" ? info.get_DeviceIcon(picture.put()) : info.get_ManufacturerIcon(picture.put());
    if (FAILED(hr) || !picture) return {};
    return picture_png(*picture);
}

// ---- writes -------------------------------------------------------------------------------

std::pair<ComPtr<HostVariable>, qvr::Variant> ServedDevice::asked_value(const std::u16string& name,
                                                                        const std::string& text,
                                                                        const std::string& lang) {
    ComPtr<HostVariable> var = session_->model().computed<HostVariable>(name);
    if (!var) throw Refusal{404, tool_text(Tx::unknown_variable, lang, {qvr::to_utf8(name)})};
    const HostVarType* type = var->type_descriptor();
    // Packed-ASCII text is taken verbatim, so that a value such as "12" stays text rather than
    // becoming a number.
    if (type && type->code == HOST_TYPE_PACKED_ASCII) return {var, qvr::Variant::str(qvr::from_utf8(text))};
    try {
        return {var, parse_set_value(text, lang)};
    } catch (const UsageError& e) {
        // The parser's message is prefixed with the variable's name and sent back as 422.
        throw Refusal{422, qvr::to_utf8(name) + ": " + e.message};
    }
}

// Runs the transaction's own check against the values the model holds now and sends nothing; any
// refusal comes back as 422 before a preview is shown.
std::string ServedDevice::check(const std::string& name_utf8, const std::string& text, const std::string& lang) {
    // The write it reviews would be refused now: said before the review.
    refuse_while_conform(lang);
    std::lock_guard lock(session_mutex_);
    if (universal()) throw Refusal{409, tool_text(Tx::universal_writes_nothing, lang)};
    HostModel& model = session_->model();
    const std::u16string name = qvr::from_utf8(name_utf8);
    const auto [var, given] = asked_value(name, text, lang);
    ValueTexts texts(model, lang);
    const std::string label = texts.label(name, *var);
    // The transaction's own check, with the values the model holds now; nothing is sent.
    const WriteCheck checked = session_->check_write(name, *given, lang);
    if (!checked.refusal.empty())
        throw Refusal{422, tool_text(Tx::then_nothing_written, lang, {label + " " + checked.refusal})};
    if (!session_->engine().write_carrier(name)) throw Refusal{422, tool_text(Tx::no_write_command, lang, {label})};
    const std::string unit = texts.unit_text(name, *var);
    const std::string old_text = texts.value_text(*var), old_exact = texts.exact_text(*var);
    // The value asked for, shown as the variable shows its own: the variable holds it for the moment.
    const qvr::Variant held = var->value;
    // The checked value, which the check may have adjusted, is formatted exactly and then the held
    // value is restored at once.
    var->value = checked.value;
    const std::string new_exact = texts.exact_text(*var);
    var->value = held;
    const std::string new_text = shown_as(texts, *var, *checked.value);
    return json_text({{"name", name_utf8},
                      {"label", label},
                      {"unit", or_null(unit)},
                      {"old", {{"text", old_text}, {"exact", or_null(old_exact)}}},
                      {"new", {{"text", new_text}, {"exact", or_null(new_exact)}}},
                      {"same", value_json(*held) == value_json(*checked.value)}});
}

// Refuses while a method runs, then checks conform before and again after taking the session lock.
// The first check answers without waiting for the lock; the second catches a conform run that
// started while this request waited for it.
std::string ServedDevice::write(const std::string& name_utf8, const std::string& text, const std::string& lang) {
    {
        std::lock_guard m(method_mutex_);
        if (method_busy_locked()) throw Refusal{409, tool_text(Tx::method_running_write, lang)};
    }
    refuse_while_conform(lang);
    std::lock_guard lock(session_mutex_);
    if (universal()) throw Refusal{409, tool_text(Tx::universal_writes_nothing, lang)};
    refuse_while_conform(lang);
    HostModel& model = session_->model();
    const std::u16string name = qvr::from_utf8(name_utf8);
    const auto [var, given] = asked_value(name, text, lang);
    ValueTexts texts(model, lang);
    const std::string label = texts.label(name, *var);
    // A read with gaps left values the module's checks would judge by: read again first.
    if (!session_->unread().empty() && !session_->offline()) try {
            session_->read_all();
        } catch (const OperationError&) {
            // The transaction says what is missing.
        }
    // Everything is read again after the command, not the written value alone: another host may have changed
    // the rest. A refused or lost write reads it as well: the page shows what the device holds.
    WriteOptions options;
    options.read_back = WriteOptions::ReadBack::everything;
    const WriteResult result = write_transaction(*session_, {{name, given}}, lang, options);
    // Counted and archived whenever something went out, before the stop is judged, so a write that
    // was sent and then failed its read-back still leaves a snapshot.
    if (result.sent) {
        ++changes_;
        keep_snapshot(archive_.get(), *session_, why::page);
    }
    const WriteItem& item = result.items.front();
    // Stops before anything is sent give 422, refusals by the device or by other values give 409,
    // a lost line or a failed read-back gives 502, and file or audit failures give 500.
    switch (result.stop) {
        case WriteResult::Stop::none:
            break;
        case WriteResult::Stop::check:
            throw Refusal{422, tool_text(Tx::then_nothing_written, lang, {label + " " + item.check})};
        case WriteResult::Stop::no_command:
            throw Refusal{422, tool_text(Tx::no_write_command, lang, {label})};
        case WriteResult::Stop::device:
            throw Refusal{
                409, tool_text(Tx::then_not_written, lang,
                               {tool_text(Tx::device_refused, lang,
                                          {label, item.response, std::to_string(item.response_code.value_or(0))})})};
        case WriteResult::Stop::other_value:
            throw Refusal{409, tool_text(Tx::then_not_written, lang, {label + " " + item.why})};
        case WriteResult::Stop::unread:
            throw Refusal{409, result.why};
        case WriteResult::Stop::lost:
            throw Refusal{502, result.error};
        case WriteResult::Stop::read_back:
            throw Refusal{502, result.why};
        case WriteResult::Stop::file:
            throw Refusal{500, result.error};
        case WriteResult::Stop::audit:
            throw Refusal{500, result.why};
    }
    // Formatted with fresh texts from the model as read back after the write, not with the value
    // that was asked for.
    ComPtr<HostVariable> now = model.computed<HostVariable>(name);
    ValueTexts after(model, lang);
    Json out = {{"name", name_utf8}};
    if (OfflineDevice* file = session_->offline()) {
        out["file"] = file->path();
    } else {
        const WriteAnswer& answer = result.answers.front();
        out["command"] = answer.carrier.command;
        out["response_code"] = answer.response_code;
        out["response"] = answer.response;
    }
    out["text"] = now ? after.value_text(*now) : "";
    out["unit"] = or_null(now ? after.unit_text(name, *now) : "");
    out["exact"] = or_null(now ? after.exact_text(*now) : "");
    out["refreshed"] = Json::array();
    if (!session_->offline())
        for (const std::u16string& refreshed : result.refreshed) out["refreshed"].push_back(qvr::to_utf8(refreshed));
    return json_text(out);
}

// ---- configurations -----------------------------------------------------------------------

namespace {

Configuration configuration_text(const std::string& text, const std::string& lang) {
    // Parsed without exceptions; malformed JSON comes back as discarded and is turned into a 422
    // refusal.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    const std::string where = tool_text(Tx::the_file, lang);
    if (doc.is_discarded())
        throw Refusal{422, tool_text(Tx::file_not_config, lang, {where, tool_text(Tx::file_malformed, lang)})};
    try {
        return configuration_of(doc, where, lang);
    } catch (const OperationError& e) {
        throw Refusal{422, e.message};
    }
}

}  // namespace

std::string ServedDevice::configuration() {
    std::lock_guard lock(session_mutex_);
    if (universal()) throw Refusal{409, tool_text(Tx::universal_no_configuration, lang_)};
    if (method_busy()) throw Refusal{409, tool_text(Tx::method_running_upload, lang_)};
    return configuration_json(uploaded_configuration(*session_, lang_));
}

// The file is parsed before the session lock is taken, so a bad upload does not hold up other
// requests. Each item is marked follows, differs, not_applicable or unknown; unknown entries have
// no device value to show.
std::string ServedDevice::compare(const std::string& file_json, const std::string& lang) {
    const Configuration config = configuration_text(file_json, lang);
    std::lock_guard lock(session_mutex_);
    if (universal()) throw Refusal{409, tool_text(Tx::universal_no_configuration, lang)};
    if (method_busy()) throw Refusal{409, tool_text(Tx::method_running_compare, lang)};
    HostModel& model = session_->model();
    if (std::string why = configuration_refusal(model, session_->engine(), config, tool_text(Tx::the_file, lang), lang);
        !why.empty())
        throw Refusal{422, why};
    // What the device holds now: another host may have changed it since the page read it.
    if (!session_->offline()) try {
            session_->read_all();
        } catch (const OperationError& e) {
            throw Refusal{502, e.message};
        }
    ValueTexts texts(model, lang);
    const DownloadPlan plan = download_plan(model, texts, config);
    auto shown = [&](const std::u16string& name, const nlohmann::json* value) {
        ComPtr<HostVariable> var = model.computed<HostVariable>(name);
        if (!var) return std::string();
        // With no file value, the text is the device's current one; otherwise the file's value is
        // shown as the device's variable would display it.
        return value ? shown_as(texts, *var, *variant_of(*value)) : texts.value_text(*var);
    };
    auto one = [&](const std::u16string& name, const ConfigEntry& e, const std::string& kind) {
        ComPtr<HostVariable> var = model.computed<HostVariable>(name);
        const std::string unit = var ? texts.unit_text(name, *var) : std::string();
        return Json{{"name", qvr::to_utf8(name)},
                    {"label", var ? texts.label(name, *var) : e.name},
                    {"kind", kind},
                    {"device", kind == "unknown" ? "" : shown(name, nullptr)},
                    {"device_unit", or_null(unit)},
                    {"file", shown(name, &e.value)},
                    {"file_unit", or_null(e.unit.value_or(""))}};
    };
    Json items = Json::array();
    for (const DownloadChange& c : plan.changes)
        items.push_back(one(c.name, *c.entry, c.follows ? "follows" : "differs"));
    for (const DownloadChange& c : plan.not_applicable) items.push_back(one(c.name, *c.entry, "not_applicable"));
    for (const ConfigEntry* e : plan.unknown) items.push_back(one(qvr::from_utf8(e->name), *e, "unknown"));
    return json_text({{"items", std::move(items)}, {"unchanged", plan.unchanged}});
}

// Refuses unless every value was read afresh. Only the plan's changes are written, in one
// transaction whose `on_item` records each outcome as it happens; not-applicable entries are added
// after. An empty plan sends nothing and reports a default result.
std::string ServedDevice::download(const std::string& file_json, const std::string& lang) {
    const Configuration config = configuration_text(file_json, lang);
    {
        std::lock_guard m(method_mutex_);
        if (method_busy_locked()) throw Refusal{409, tool_text(Tx::method_running_download, lang)};
    }
    refuse_while_conform(lang);
    std::lock_guard lock(session_mutex_);
    if (universal()) throw Refusal{409, tool_text(Tx::universal_writes_nothing, lang)};
    refuse_while_conform(lang);
    HostModel& model = session_->model();
    if (session_->offline()) throw Refusal{409, tool_text(Tx::download_needs_device, lang)};
    if (std::string why = configuration_refusal(model, session_->engine(), config, tool_text(Tx::the_file, lang), lang);
        !why.empty())
        throw Refusal{422, why + tool_text(Tx::nothing_sent, lang)};
    try {
        session_->read_all();
    } catch (const OperationError& e) {
        throw Refusal{502, tool_text(Tx::then_nothing_written, lang, {e.message})};
    }
    if (std::string gaps = unread_summary(*session_, lang); !gaps.empty())
        throw Refusal{409, tool_text(Tx::at_read, lang, {gaps})};
    ValueTexts texts(model, lang);
    const DownloadPlan plan = download_plan(model, texts, config);
    std::vector<WriteRequest> requests;
    for (const DownloadChange& c : plan.changes) requests.push_back({c.name, variant_of(c.entry->value)});
    Json items = Json::array();
    WriteOptions options;
    options.on_item = [&](const WriteItem& item) {
        items.push_back({{"name", qvr::to_utf8(item.name)},
                         {"outcome", outcome_word(item.outcome)},
                         {"line", item_line(item, model, texts)}});
    };
    const WriteResult result = requests.empty() ? WriteResult{} : write_transaction(*session_, requests, lang, options);
    if (result.sent) {
        ++changes_;
        keep_snapshot(archive_.get(), *session_, why::page);
    }
    for (const DownloadChange& c : plan.not_applicable)
        items.push_back({{"name", qvr::to_utf8(c.name)},
                         {"outcome", "not_applicable"},
                         {"line", tool_text(Tx::download_not_applicable, lang, {change_in_words(c)})}});
    return json_text({{"items", std::move(items)},
                      {"unchanged", plan.unchanged},
                      {"unknown", plan.unknown.size()},
                      {"complete", result.complete()},
                      {"why", or_null(result.why)}});
}

// ---- live values --------------------------------------------------------------------------

std::string ServedDevice::read_live(const std::string& lang) {
    // The caller holds `session_mutex_`. A read error is kept and published in the JSON rather
    // than thrown, so the page keeps its last values and shows the error.
    if (universal()) return universal_live(lang);
    HostModel& model = session_->model();
    ValueTexts texts(model, lang);
    std::string error;
    try {
        device_status_ = read_from_device(*session_, changing_, lang);
    } catch (const OperationError& e) {
        error = e.message;
    }
    const auto status_var = model.computed<HostVariable>(u"device_status");
    std::vector<std::string> bits;
    if (status_var && status_var->type_descriptor() && device_status_ != kNoDeviceStatus)
        for (std::string& bit : texts.set_bits(*status_var->type_descriptor(), *qvr::Variant::i4(device_status_)))
            if (std::find(bits.begin(), bits.end(), bit) == bits.end()) bits.push_back(std::move(bit));  // said once
    Json items = Json::array();
    for (const std::u16string& name : observe_) {
        auto var = model.computed<HostVariable>(name);
        Json item = {{"name", qvr::to_utf8(name)}};
        if (var) {
            item["label"] = texts.label(name, *var);
            item["text"] = texts.plain_text(*var);
            item["value"] = value_json(*var->value);
            item["unit"] = or_null(texts.unit_text(name, *var));
        }
        if (auto span = var ? min_span(*var) : std::nullopt) item["min_span"] = value_json(*qvr::Variant::r8(*span));
        items.push_back(std::move(item));
    }
    return live_json(error, bits, std::move(items));
}

// `lost_since_` is set at the first failed reading and kept while failures go on, then cleared by
// a good one. For example, failures at 1000 ms and 2000 ms report 1000 until the connection comes
// back. A file is never reported as connected.
std::string ServedDevice::live_json(const std::string& error, const std::vector<std::string>& bits, Json items) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const bool connected = error.empty() && !session_->offline();
    if (!error.empty() && !lost_since_) lost_since_ = now;
    if (error.empty()) lost_since_ = 0;
    Json out = {{"time", now},
                {"connected", connected},
                {"error", or_null(error)},
                {"lost_since", lost_since_ ? Json(lost_since_) : Json(nullptr)},
                {"device_status", device_status_ == kNoDeviceStatus ? Json(nullptr) : Json(device_status_)},
                {"changes", changes_},
                {"method", method_phase_word()},
                {"status", bits},
                // The page reads its open menu again while another host's change could hide behind this bit.
                {"config_changed", device_status_ != kNoDeviceStatus &&
                                       (device_status_ & qvr::hart::device_status::configuration_changed) != 0}};
    if (!home_percent_.empty())
        out["home"] = {{"pv", qvr::to_utf8(home_pv_)},
                       {"percent", qvr::to_utf8(home_percent_)},
                       {"current", home_current_.empty() ? Json(nullptr) : Json(qvr::to_utf8(home_current_))}};
    out["items"] = std::move(items);
    return json_text(out);
}

void ServedDevice::poll_loop() {
    while (true) {
        {
            std::unique_lock live(live_mutex_);
            // The predicate is true only on stop, so a timeout goes on to the next reading and a
            // stop returns.
            if (live_changed_.wait_for(live, kLivePeriod, [this] { return stopping_; })) return;
        }
        std::string reading;
        {
            std::lock_guard lock(session_mutex_);
            const int before = device_status_;
            const bool was_lost = lost_since_ != 0;
            reading = read_live(lang_);
            // Another host's change shows as the configuration-changed bit coming on; after a lost connection
            // anything may have changed. Both read everything again.
            const auto changed = qvr::hart::device_status::configuration_changed;
            const bool now_changed = device_status_ != kNoDeviceStatus && (device_status_ & changed);
            // Only the bit's change from off to on counts, so a bit left set does not cause a full
            // re-read every period.
            const bool came_on = now_changed && (before == kNoDeviceStatus || !(before & changed));
            // After a full re-read the live values are read again, so the published snapshot
            // matches the refreshed model.
            if ((came_on || (was_lost && !lost_since_)) && reread_all()) reading = read_live(lang_);
        }
        {
            std::lock_guard live(live_mutex_);
            live_json_ = std::move(reading);
            ++live_seq_;
        }
        live_changed_.notify_all();
    }
}

// Takes the model's current value for each registered variable that counts as a setting; nothing
// is read from the device.
std::vector<std::pair<std::u16string, qvr::Variant>> ServedDevice::settings_now() {
    std::vector<std::pair<std::u16string, qvr::Variant>> out;
    for (const auto& registered : session_->model().registered<HostVariable>()) {
        std::u16string name(registered->bound_name());
        if (!is_setting(*session_, name)) continue;
        qvr::Variant value = session_->model().value(name);
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

std::string ServedDevice::method_phase_word() {
    std::lock_guard m(method_mutex_);
    return phase_word(method_phase_);
}

bool ServedDevice::method_busy() {
    std::lock_guard m(method_mutex_);
    return method_busy_locked();
}

// Skipped on a file or while a method runs. On failure it returns false and `changes_` stays as it
// was, so the page does not re-read its menus for nothing.
bool ServedDevice::reread_all() {
    if (session_->offline() || method_busy()) return false;
    try {
        read_everything();
    } catch (const OperationError&) {
        return false;
    }
    ++changes_;
    return true;
}

std::string ServedDevice::refresh() {
    std::lock_guard lock(session_mutex_);
    if (method_busy()) throw Refusal{409, tool_text(Tx::method_running_refresh, lang_)};
    if (!session_->offline()) {
        try {
            read_everything();
        } catch (const OperationError& e) {
            throw Refusal{502, e.message};
        }
    }
    // Counted even for a file, so the page reloads its open menu in either case.
    ++changes_;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return json_text({{"changes", changes_}, {"time", now}});
}

std::string ServedDevice::read_values(const std::vector<std::string>& names, const std::string& lang) {
    // The count is checked before the lock is taken, and each name is checked before any read, so
    // one unknown name reads nothing.
    if (names.size() > kMaxReadNames)
        throw Refusal{400, tool_text(Tx::page_read_too_many, lang, {std::to_string(kMaxReadNames)})};
    std::lock_guard lock(session_mutex_);
    if (universal()) throw Refusal{404, "the universal view has no menus"};
    if (method_busy()) throw Refusal{409, tool_text(Tx::method_running_refresh, lang)};
    std::vector<std::u16string> variables;
    for (const std::string& n : names) {
        const std::u16string name = qvr::from_utf8(n);
        if (!session_->model().computed<HostVariable>(name))
            throw Refusal{404, tool_text(Tx::unknown_variable, lang, {n})};
        variables.push_back(name);
    }
    if (!session_->offline()) try {
            read_from_device(*session_, variables, lang);
        } catch (const OperationError& e) {
            throw Refusal{502, e.message};
        }
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return json_text({{"time", now}, {"read", names.size()}});
}

void ServedDevice::read_everything() {
    if (universal())
        read_universal_identity();
    else
        session_->read_all();
}

// Returns at once when a newer reading exists, otherwise after the timeout with the current one,
// whose sequence may equal `seen`. While stopping it returns sequence 0 and empty text.
std::pair<uint64_t, std::string> ServedDevice::wait_live(uint64_t seen, int timeout_ms) {
    std::unique_lock live(live_mutex_);
    live_changed_.wait_for(live, std::chrono::milliseconds(timeout_ms), [&] { return stopping_ || live_seq_ > seen; });
    if (stopping_) return {0, {}};
    return {live_seq_, live_json_};
}

Archive& ServedDevice::archive_on(const std::string& lang) {
    // Both are needed, because snapshots are described through the words model, which exists only
    // with an archive.
    if (!archive_ || !words_model_) throw Refusal{409, tool_text(Tx::archive_off, lang)};
    return *archive_;
}

std::string ServedDevice::history(const std::string& lang) {
    std::lock_guard lock(session_mutex_);
    Archive& archive = archive_on(lang);
    const Configuration held = held_configuration(*session_, lang);
    ValueTexts texts(*words_model_, lang);
    const auto devices = history_view(archive, *words_model_, texts, device_facts(*session_, held).long_address);
    return json_text(history_json(archive.path(), devices));
}

std::string ServedDevice::history_compare(const std::string& a, const std::string& b, const std::string& lang) {
    std::lock_guard lock(session_mutex_);
    Archive& archive = archive_on(lang);
    // A side is either the device's held configuration or a snapshot. A malformed name gives 400,
    // a missing snapshot 404, and a usage error 400.
    const auto side = [&](const std::string& which) {
        if (which == "device") return held_configuration(*session_, lang);
        if (!names_snapshot(which)) throw Refusal{400, tool_text(Tx::compare_sides, lang)};
        try {
            return archived_side(archive, which, lang).config;
        } catch (const OperationError& e) {
            throw Refusal{404, e.message};
        } catch (const UsageError& e) {
            throw Refusal{400, e.message};
        }
    };
    const Configuration first = side(a), second = side(b);
    ValueTexts texts(*words_model_, lang);
    return json_text(comparison_json(compare_configurations(*words_model_, texts, first, second)));
}

std::string ServedDevice::snapshot_configuration(const std::string& which, const std::string& lang) {
    std::lock_guard lock(session_mutex_);
    Archive& archive = archive_on(lang);
    try {
        return configuration_json(archived_side(archive, which, lang).config);
    } catch (const OperationError& e) {
        throw Refusal{404, e.message};
    } catch (const UsageError& e) {
        throw Refusal{400, e.message};
    }
}

}  // namespace ddhost
