/*
 * Walks a menu depth-first and gathers the names of the variables it lists, in menu order, with
 * submenus expanded in place by recursion. A list of menus already opened is shared across the
 * recursion, so each menu is walked at most once.
 */
#include "menu_variables.h"

#include <algorithm>

namespace ddhost {

using namespace qvr::refhost;

namespace {

void collect(HostModel& model, std::u16string_view menu_name, std::vector<std::u16string>& out,
             std::vector<std::u16string>& open) {
    // A menu reached a second time adds nothing, which also ends cycles of menus that list each
    // other.
    if (std::find(open.begin(), open.end(), menu_name) != open.end()) return;
    open.emplace_back(menu_name);
    auto menu = model.compute_menu(menu_name);
    if (!menu || !menu->items || !*menu->items) return;
    qvr::ComPtr<HostMenuItemList> items = *menu->items;
    for (const auto& item : items->items) {
        if (!item || !item->ref || !*item->ref || !(*item->ref)->name) continue;
        const HostItemRef& ref = **item->ref;
        if (ref.kind == HOST_KIND_VARIABLE) out.push_back(*ref.name);
        else if (ref.kind == HOST_KIND_MENU) collect(model, *ref.name, out, open);
    }
}

}  // namespace

std::vector<std::u16string> menu_variables(HostModel& model, std::u16string_view menu_name) {
    std::vector<std::u16string> out, open;
    collect(model, menu_name, out, open);
    return out;
}

}  // namespace ddhost
