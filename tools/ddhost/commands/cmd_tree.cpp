// ddhost tree: the device as a person sees it in a configuration host — the standard menus, their submenus
// and the variables they list, with current values, units and markers, in one language.
#include "cli/names.h"
#include "cli/usage.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "model/std_menus.h"
#include "session/device_session.h"
#include "session/device_values.h"
#include "session/method_list.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/model.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace ddhost {

namespace {

using qvr::ComPtr;
using namespace qvr::refhost;

// The width help texts are wrapped to.
constexpr int kWidth = 100;

// Standard menu slots in the order a host opens them: the online root first.
constexpr int32_t std_menu_order[] = {3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class TreePrinter {
public:
    TreePrinter(HostModel& model, std::string lang, bool show_invalid, bool help_texts, std::FILE* out)
        : model_(model),
          texts_(model, std::move(lang), [this](std::u16string_view relation) { missing(relation, ""); }),
          show_invalid_(show_invalid),
          help_texts_(help_texts),
          out_(out) {}

    // `view` names the standard view the menu is ("observe", ...): its title is then the page's for that view.
    void print_standard_menu(std::u16string_view name, const char* view) {
        ComPtr<HostMenu> menu = model_.compute_menu(name);
        if (!menu) {
            const std::string why = missing(name, "not a menu of this module");
            std::fprintf(out_, "[%s] %s\n", qvr::to_utf8(name).c_str(), why.c_str());
            return;
        }
        std::string title =
            view ? std_view_label(menu->label.value_or(u""), view, texts_.lang()) : texts_.pick(menu->label);
        // A label of blanks says nothing: the menu's name does.
        if (title.find_first_not_of(' ') == std::string::npos) title = qvr::to_utf8(name);
        std::fprintf(out_, "[%s]\n", title.c_str());
        open_.push_back(std::u16string(name));
        print_items(*menu, 1);
        open_.pop_back();
    }

    void describe_codes_by(std::vector<std::u16string> variables) { texts_.describe_codes_by(std::move(variables)); }

    // The first computation that failed ("menu: E_FAIL"), and how many did; "not registered" is no failure.
    int failures() const { return failures_; }
    const std::string& first_failure() const { return first_failure_; }

private:
    // Why an item could not be shown, in parentheses: not registered, or the failure of its computation.
    std::string missing(std::u16string_view name, const char* unregistered) {
        const HRESULT hr = model_.last_error();
        if (hr == QVR_E_NOT_REGISTERED || SUCCEEDED(hr)) return std::string("(") + unregistered + ")";
        if (failures_++ == 0) first_failure_ = qvr::to_utf8(name) + ": " + hresult_text(hr);
        return "(failed: " + hresult_text(hr) + ")";
    }

    void line(int depth, const std::string& text) { std::fprintf(out_, "%*s%s\n", depth * 2, "", text.c_str()); }

    // An item's help text under it (with --help-texts), indented past its marker and wrapped to the width.
    void help(int depth, const std::optional<std::u16string>& text) {
        if (!help_texts_ || !text) return;
        for (const std::string& l :
             wrapped(texts_.pick(text), static_cast<size_t>(std::max(kWidth - depth * 2 - 4, 40))))
            line(depth, "    " + l);
    }

    // As ValueTexts shows it, but a unit variable that does not compute is said so beside the value.
    std::string unit_text(std::u16string_view name, const HostVariable& var) {
        const auto unit_name = texts_.unit_variable(name);
        if (!unit_name) return texts_.unit_text(name, var);
        ComPtr<HostVariable> unit = model_.computed<HostVariable>(*unit_name);
        return unit ? texts_.unit_value_text(*unit) : missing(*unit_name, "unknown unit variable");
    }

    void print_variable(std::u16string_view name, const HostMenuItem& item, int depth) {
        ComPtr<HostVariable> var = model_.computed<HostVariable>(name);
        if (!var) {
            line(depth, "- " + qvr::to_utf8(name) + " " + missing(name, "unknown variable"));
            return;
        }
        const std::optional<bool> valid = model_.compute_var_validity(name);
        if (valid && !*valid && !show_invalid_) return;
        std::string label = texts_.pick(var->label);
        if (label.empty()) label = qvr::to_utf8(name);
        const bool read = var->handling[HOST_HANDLING_READ].value_or(!var->handling_written());
        const bool write = var->handling[HOST_HANDLING_WRITE].value_or(!var->handling_written());
        // A value that cannot be read back is not shown: what the host holds says nothing about the device.
        std::string text = "- " + label;
        if (write && !read) {
            text += " [WO]";
        } else {
            text += ": " + texts_.value_text(*var);
            if (std::string unit = unit_text(name, *var); !unit.empty()) text += " " + unit;
            auto q = item.qualifiers.find(HOST_QUAL_READ_ONLY);
            const bool read_only_item = q != item.qualifiers.end() && q->second;
            if (read_only_item || (read && !write)) text += " [RO]";
        }
        if (!valid)
            text += " " + missing(name, "validity unknown");
        else if (!*valid)
            text += " [invalid]";
        line(depth, text);
        help(depth, var->help);
    }

    void print_submenu(std::u16string_view name, int depth) {
        if (std::find(open_.begin(), open_.end(), name) != open_.end()) {
            line(depth, "+ " + qvr::to_utf8(name) + " (already open above)");
            return;
        }
        ComPtr<HostMenu> menu = model_.compute_menu(name);
        if (!menu) {
            line(depth, "+ " + qvr::to_utf8(name) + " " + missing(name, "unknown menu"));
            return;
        }
        line(depth, "+ " + texts_.pick(menu->label));
        open_.push_back(std::u16string(name));
        print_items(*menu, depth + 1);
        open_.pop_back();
    }

    void print_items(const HostMenu& menu, int depth) {
        if (!menu.items || !*menu.items) return;
        // The list may be replaced while submenus are computed; hold on to the one being shown.
        ComPtr<HostMenuItemList> items = *menu.items;
        for (const auto& item : items->items) {
            if (!item || !item->ref || !*item->ref || !(*item->ref)->name) {
                line(depth, "- (unresolved)");
                continue;
            }
            const HostItemRef& ref = **item->ref;
            const std::u16string& name = *ref.name;
            switch (ref.kind.value_or(-1)) {
                case HOST_KIND_VARIABLE:
                    print_variable(name, *item, depth);
                    break;
                case HOST_KIND_MENU:
                    print_submenu(name, depth);
                    break;
                case HOST_KIND_METHOD: {
                    const ComPtr<HostMethod> method = model_.computed<HostMethod>(name);
                    if (!method) missing(name, "");
                    const bool valid = !method || method_valid(model_, name);
                    if (!valid && !show_invalid_) break;
                    std::string label = method ? texts_.pick(method->label) : std::string();
                    line(depth, "* " + (label.empty() ? qvr::to_utf8(name) : label) + " (method)" +
                                    (valid ? "" : " [invalid]"));
                    if (method) help(depth, method->help);
                    break;
                }
                default:
                    line(depth, "- " + qvr::to_utf8(name));
                    break;
            }
        }
    }

    HostModel& model_;
    // Before texts_, which reports a unit relation that fails while it is built.
    int failures_ = 0;
    std::string first_failure_;
    ValueTexts texts_;
    bool show_invalid_;
    bool help_texts_;
    std::FILE* out_;
    std::vector<std::u16string> open_;  // menus being shown, outermost first
};

// The menus --menu or --std name, or every standard menu the module names, the online root first (on a saved
// configuration its offline root menu alone). An unknown menu is a usage error.
std::vector<std::u16string> chosen_menus(const Options& opt, DeviceSession& session) {
    std::vector<std::u16string> menus;
    if (opt.tree.menu) {
        try {
            menus.push_back(item_by_word(session.model(), HOST_KIND_MENU, *opt.tree.menu, opt.lang));
        } catch (const UsageError& e) {
            throw UsageError{"tree: " + e.message};
        }
    } else if (opt.tree.std_menu) {
        std::u16string name = std_menu_name(session.module(), *opt.tree.std_menu);
        if (name.empty())
            throw UsageError{"tree: " + tool_text(Tx::no_std_menu, opt.lang, {std::to_string(*opt.tree.std_menu)})};
        menus.push_back(std::move(name));
    } else if (std::u16string offline = std_menu_name(session.module(), kOfflineRootMenu);
               session.offline() && !offline.empty()) {
        // A saved configuration is worked on through the module's own tree for that.
        menus.push_back(std::move(offline));
    } else {
        for (int32_t id : std_menu_order) {
            std::u16string name = std_menu_name(session.module(), id);
            if (!name.empty() && std::find(menus.begin(), menus.end(), name) == menus.end())
                menus.push_back(std::move(name));
        }
    }
    return menus;
}

// Reads from the device what the menus show (their items, units and what their display and validity follow)
// rather than the whole device: on a slow line each exchange costs the better part of a second.
void read_menus(DeviceSession& session, const std::vector<std::u16string>& menus, const Options& opt) {
    HostModel& model = session.model();
    std::vector<std::u16string> variables;
    std::vector<ShownItem> others;
    for (const auto& menu : menus)
        for (auto& name : menu_variables(model, menu, &others))
            if (std::find(variables.begin(), variables.end(), name) == variables.end())
                variables.push_back(std::move(name));
    const ValueTexts texts(model, opt.lang);
    read_shown(session, texts, variables, opt.lang, others);
    // What the device gave does not override what --set asked to see; displays follow the values set.
    session.set_given(opt);
    model.forget_computed();
}

}  // namespace

int cmd_tree(const Options& opt) {
    const std::string& lang = opt.lang;
    if (!opt.positional.empty()) throw UsageError{"tree: " + tool_text(Tx::no_item_name, lang)};
    if (opt.tree.menu && opt.tree.std_menu)
        throw UsageError{"tree: " + tool_text(Tx::not_both, lang, {"--menu", "--std"})};

    // One menu asked of a device on a line is read alone; the whole tree, a saved configuration or the
    // in-process simulation is read whole.
    const DeviceUrl url = device_url(opt);
    const bool one_menu = (opt.tree.menu || opt.tree.std_menu) && !url.file && !url.simulation();
    DeviceSession session(opt, !one_menu);
    session.warn_unread();
    const std::vector<std::u16string> menus = chosen_menus(opt, session);
    if (one_menu) read_menus(session, menus, opt);

    {
        HostModel& model = session.model();

        TreePrinter printer(model, lang, opt.tree.all, opt.tree.help_texts, stdout);
        if (std::u16string diagnosis = std_menu_name(session.module(), kDiagnosisMenu); !diagnosis.empty())
            printer.describe_codes_by(menu_variables(model, diagnosis));
        for (size_t i = 0; i < menus.size(); ++i) {
            if (i) std::fputc('\n', stdout);
            const char* view = nullptr;
            for (const StdView& v : kStdViews)
                if (std_menu_name(session.module(), v.number) == menus[i]) view = v.view;
            printer.print_standard_menu(menus[i], view);
        }
        std::printf("\n%s\n", tool_text(Tx::tree_legend, lang).data());
        const auto messages = model.messages();
        if (!messages.empty()) {
            std::fputs("\nmessages:\n", stdout);
            for (const auto& m : messages) std::printf("  %s\n", qvr::to_utf8(m).c_str());
        }
        std::fflush(stdout);
        if (printer.failures()) {
            std::fprintf(stderr, "ddhost: tree: %d computation%s failed, the first %s\n", printer.failures(),
                         printer.failures() == 1 ? "" : "s", printer.first_failure().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace ddhost
