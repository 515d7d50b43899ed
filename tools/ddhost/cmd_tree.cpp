// ddhost tree: the device as a person sees it in a configuration host — the standard menus, their submenus
// and the variables they list, with current values, units and markers, in one language.
#include "ddhost.h"
#include "device_session.h"
#include "text_lang.h"
#include "value_texts.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/model.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ddhost {

namespace {

using qvr::ComPtr;
using namespace qvr::refhost;

// Standard menu slots in the order a host opens them: the online root first.
constexpr int32_t std_menu_order[] = {3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// TreePrinter walks the menus the host model computes, depth first, and prints each as indented
// lines: submenus marked "+", variables "-" with value, unit and markers, methods "*".
// print_standard_menu is the entry point. It and print_submenu push a menu's name onto open_
// before printing its items and pop it afterwards, so open_ always holds the chain of menus
// currently being printed and a menu that leads back to itself is cut off. cmd_tree collects the
// module's standard menu names, prints each with one shared printer, and then lists the messages
// the model gathered while computing.
class TreePrinter {
public:
    // The printer keeps a reference to the model, and texts_ is built from the same model and
    // language, so the model must outlive the printer.
    TreePrinter(HostModel& model, std::string lang, std::FILE* out) : model_(model), texts_(model, lang), out_(out) {}

    void print_standard_menu(std::u16string_view name) {
        ComPtr<HostMenu> menu = model_.compute_menu(name);
        if (!menu) {
            std::fprintf(out_, "[%s] (not a menu of this module)\n", qvr::to_utf8(name).c_str());
            return;
        }
        std::fprintf(out_, "[%s]\n", pick(menu->label).c_str());
        // The standard menu's own name is pushed too, so a submenu that refers back to it is
        // reported instead of being printed again without end.
        open_.push_back(std::u16string(name));
        print_items(*menu, 1);
        open_.pop_back();
    }

private:
    std::string pick(const std::optional<std::u16string>& text) const { return texts_.pick(text); }

    void line(int depth, const std::string& text) {
        // A width of depth * 2 applied to an empty string gives two spaces per level; for example,
        // depth 3 indents by six spaces.
        std::fprintf(out_, "%*s%s\n", depth * 2, "", text.c_str());
    }

    void print_variable(std::u16string_view name, const HostMenuItem& item, int depth) {
        ComPtr<HostVariable> var = model_.computed<HostVariable>(name);
        if (!var) {
            line(depth, "- " + qvr::to_utf8(name) + " (unknown variable)");
            return;
        }
        std::string text = "- " + texts_.label(name, *var) + ": " + texts_.value_text(*var);
        if (std::string unit = texts_.unit_text(name, *var); !unit.empty()) text += " " + unit;

        // A handling flag the variable leaves unset falls back to the negation of
        // handling_written(). When no handling was written, both read and write count as true and
        // no access marker is added.
        const bool read = var->handling[HOST_HANDLING_READ].value_or(!var->handling_written());
        const bool write = var->handling[HOST_HANDLING_WRITE].value_or(!var->handling_written());
        auto q = item.qualifiers.find(HOST_QUAL_READ_ONLY);
        const bool read_only_item = q != item.qualifiers.end() && q->second;
        // A read-only qualifier on the menu item marks the line [RO] even when the variable itself
        // is writable; a variable with neither read nor write gets no access marker.
        if (read_only_item || (read && !write)) text += " [RO]";
        if (write && !read) text += " [WO]";
        if (model_.compute_var_validity(name) == false) text += " [invalid]";
        line(depth, text);
    }

    void print_submenu(std::u16string_view name, int depth) {
        // The name is checked against every menu open above it, not only the parent, so a loop
        // through A, B and back to A stops at the second A.
        if (std::find(open_.begin(), open_.end(), name) != open_.end()) {
            line(depth, "+ " + qvr::to_utf8(name) + " (already open above)");
            return;
        }
        ComPtr<HostMenu> menu = model_.compute_menu(name);
        if (!menu) {
            line(depth, "+ " + qvr::to_utf8(name) + " (unknown menu)");
            return;
        }
        line(depth, "+ " + pick(menu->label));
        open_.push_back(std::u16string(name));
        print_items(*menu, depth + 1);
        open_.pop_back();
    }

    void print_items(const HostMenu& menu, int depth) {
        // A missing or null item list prints nothing under the menu's heading.
        if (!menu.items || !*menu.items) return;
        // The list may be replaced while submenus are computed; hold on to the one being shown.
        ComPtr<HostMenuItemList> items = *menu.items;
        for (const auto& item : items->items) {
            // Any missing link from item to reference to name prints a placeholder, and the loop
            // goes on with the next item.
            if (!item || !item->ref || !*item->ref || !(*item->ref)->name) {
                line(depth, "- (unresolved)");
                continue;
            }
            const HostItemRef& ref = **item->ref;
            const std::u16string& name = *ref.name;
            // An absent kind becomes -1 and falls to the default branch, which prints the bare
            // name.
            switch (ref.kind.value_or(-1)) {
                case HOST_KIND_VARIABLE: print_variable(name, *item, depth); break;
                case HOST_KIND_MENU: print_submenu(name, depth); break;
                case HOST_KIND_METHOD: {
                    const ComPtr<HostMethod> method = model_.computed<HostMethod>(name);
                    // A method that cannot be computed, or whose label is empty, is shown by its
                    // name.
                    std::string label = method ? pick(method->label) : std::string();
                    line(depth, "* " + (label.empty() ? qvr::to_utf8(name) : label) + " (method)");
                    break;
                }
                default: line(depth, "- " + qvr::to_utf8(name)); break;
            }
        }
    }

    HostModel& model_;
    ValueTexts texts_;
    std::FILE* out_;
    std::vector<std::u16string> open_;  // menus being shown, outermost first
};

}  // namespace

int cmd_tree(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"tree: takes no item name"};
    const std::string lang = opt.last("--lang", "en");
    if (!known_language(lang)) throw UsageError{"tree: unknown language \"" + lang + "\" (en, de, fr or kt)"};

    DeviceSession session(opt, true);
    std::vector<std::u16string> menus;
    // A slot whose lookup fails or names nothing is skipped; a name already collected keeps its
    // first position and is not added again.
    for (int32_t id : std_menu_order) {
        qvr::Bstr name;
        if (FAILED(session.module().info->get_StdMenuEntry(id, name.put())) || name.view().empty()) continue;
        if (std::find(menus.begin(), menus.end(), name.view()) == menus.end()) menus.emplace_back(name.view());
    }

    HostModel& model = session.model();
    TreePrinter printer(model, lang, stdout);
    for (size_t i = 0; i < menus.size(); ++i) {
        // A blank line goes between menus, not before the first one.
        if (i) std::fputc('\n', stdout);
        printer.print_standard_menu(menus[i]);
    }
    // Messages are read after every menu has been printed, so those raised while computing the
    // menus are included.
    const auto messages = model.messages();
    if (!messages.empty()) {
        std::fputs("\nmessages:\n", stdout);
        for (const auto& m : messages) std::printf("  %s\n", qvr::to_utf8(m).c_str());
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace ddhost
