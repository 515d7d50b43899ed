/*
 * Finds the module's standard menus by number and turns their contents into view text and JSON.
 * `open_std_menu` resolves a standard menu's name, collects its variables through the recursive
 * walk below, and picks a title. `item_line` and `item_fields` render one variable. `status_lines`
 * and `status_fields` render the device status byte using the texts of the `device_status`
 * variable's type.
 */
#include "format/value_texts.h"
#include "model/std_menus.h"

#include "format/tool_texts.h"

#include <qvr/refhost/dump.h>

#include <algorithm>
#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

std::u16string std_menu_name(const LoadedModule& module, int32_t number) {
    qvr::Bstr name;
    // A failed lookup yields an empty name, which callers take as "no such standard menu".
    if (FAILED(module.info->get_StdMenuEntry(number, name.put()))) return {};
    return std::u16string(name.view());
}

namespace {

void collect(HostModel& model, std::u16string_view menu_name, std::vector<std::u16string>& out,
             std::vector<std::u16string>& open, std::vector<ShownItem>* others) {
    // Each menu is walked at most once, which also ends cycles between menus.
    if (std::find(open.begin(), open.end(), menu_name) != open.end()) return;
    open.emplace_back(menu_name);
    // The menu is recorded before its items, so the first entry in `others` is the menu that was
    // asked for.
    if (others) others->push_back({HOST_KIND_MENU, std::u16string(menu_name)});
    auto menu = model.compute_menu(menu_name);
    if (!menu || !menu->items || !*menu->items) return;
    // The list may be replaced while submenus are computed; hold on to the one being walked.
    qvr::ComPtr<HostMenuItemList> items = *menu->items;
    for (const auto& item : items->items) {
        if (!item || !item->ref || !*item->ref || !(*item->ref)->name) continue;
        const HostItemRef& ref = **item->ref;
        if (ref.kind == HOST_KIND_VARIABLE)
            out.push_back(*ref.name);
        else if (ref.kind == HOST_KIND_MENU)
            collect(model, *ref.name, out, open, others);
        else if (ref.kind == HOST_KIND_METHOD && others)
            others->push_back({HOST_KIND_METHOD, *ref.name});
    }
}

}  // namespace

std::vector<std::u16string> menu_variables(HostModel& model, std::u16string_view menu_name,
                                           std::vector<ShownItem>* others) {
    std::vector<std::u16string> out, open;
    collect(model, menu_name, out, open, others);
    return out;
}

MenuView open_std_menu(const LoadedModule& module, HostModel& model, const ValueTexts& texts, int32_t number,
                       const std::string& command, const std::string& what) {
    MenuView view;
    view.name = std_menu_name(module, number);
    // An empty name means the module names no standard menu for this number.
    if (view.name.empty()) throw OperationError{command + ": the module names no " + what};
    view.items = menu_variables(model, view.name);
    auto menu = model.compute_menu(view.name);
    // When the menu does not compute, its raw name becomes the title.
    view.title = menu ? texts.pick(menu->label) : qvr::to_utf8(view.name);
    // For a number that is one of the standard views, the title is replaced by that view's label,
    // built from the menu's label or an empty one.
    for (const StdView& v : kStdViews)  // named as the page names the view
        if (menu && v.number == number) view.title = std_view_label(menu->label.value_or(u""), v.view, texts.lang());
    return view;
}

std::string item_line(ValueTexts& texts, HostModel& model, std::u16string_view name) {
    auto var = model.computed<HostVariable>(name);
    // A variable that does not compute yields an empty string, so the view prints no line for it.
    if (!var) return {};
    std::string line = "  " + texts.label(name, *var) + ": " + texts.value_text(*var);
    if (std::string unit = texts.unit_text(name, *var); !unit.empty()) line += " " + unit;
    return line + "\n";
}

nlohmann::ordered_json item_fields(ValueTexts& texts, HostModel& model, std::u16string_view name) {
    auto var = model.computed<HostVariable>(name);
    const std::string unit = var ? texts.unit_text(name, *var) : std::string();
    // Missing parts become JSON null, except the label, which is an empty string.
    return {{"name", qvr::to_utf8(name)},
            {"label", var ? texts.label(name, *var) : ""},
            {"value", var ? value_json(*var->value) : nlohmann::ordered_json(nullptr)},
            {"unit", unit.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(unit)}};
}

namespace {

std::vector<std::string> status_bits(ValueTexts& texts, HostModel& model, int status) {
    const auto var = model.computed<HostVariable>(u"device_status");
    if (!var || !var->type_descriptor()) return {};
    // The bits' texts come from the type of `device_status`, so an absent or untyped variable
    // gives no bits.
    return texts.set_bits(*var->type_descriptor(), *qvr::Variant::i4(status));
}

}  // namespace

std::string status_lines(ValueTexts& texts, HostModel& model, int status) {
    // A saved configuration has no status, so a fixed "no status saved" line is printed instead of
    // a byte.
    if (status == kNoDeviceStatus)
        return "  " + tool_text(Tx::device_status, texts.lang()) + ": " + tool_text(Tx::no_status_saved, texts.lang()) +
               "\n";
    const std::vector<std::string> bits = status_bits(texts, model, status);
    char hex[8];
    // Only the low byte is printed, e.g. a status of 0x1A4 shows "0xA4".
    std::snprintf(hex, sizeof hex, "0x%02X", status & 0xFF);
    std::string out = "  " + tool_text(Tx::device_status, texts.lang()) + ": " + std::string(hex) +
                      (bits.empty() ? " (" + tool_text(Tx::none_set, texts.lang()) + ")" : "") + "\n";
    for (const std::string& bit : bits) out += "    " + bit + "\n";
    return out;
}

nlohmann::ordered_json status_fields(ValueTexts& texts, HostModel& model, int status) {
    // Without a device status, the fields are null and an empty array.
    if (status == kNoDeviceStatus) return {{"device_status", nullptr}, {"status", nlohmann::ordered_json::array()}};
    return {{"device_status", status}, {"status", status_bits(texts, model, status)}};
}

}  // namespace ddhost
