// ddhost list [KIND] [--json]: the registered items of one kind, or all, in registration order with their labels
// (commands with their numbers).
#include "cli/names.h"
#include "format/text_lang.h"
#include "model/loaded_model.h"

#include <qvr/refhost/dump.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace ddhost {

namespace {

using namespace qvr::refhost;

struct Listed {
    int32_t kind;
    std::string name;
    std::string label;              // empty for kinds without a label, or when the item did not compute
    std::optional<int32_t> number;  // a command's number, once computed
};

// Variables, menus, methods and collections carry a label; it exists once the item is computed.
std::string label_of(HostModel& model, HostItemEntry& entry, const std::string& lang) {
    HostItem& item = entry.item();
    const int32_t kind = item.bound_kind();
    if (kind != HOST_KIND_VARIABLE && kind != HOST_KIND_MENU && kind != HOST_KIND_METHOD &&
        kind != HOST_KIND_COLLECTION)
        return {};
    if (FAILED(model.ensure_computed(kind, item.bound_name()))) return {};
    const std::optional<std::u16string>* label = nullptr;
    if (auto* v = entry.as<HostVariable>())
        label = &v->label;
    else if (auto* m = entry.as<HostMenu>())
        label = &m->label;
    else if (auto* me = entry.as<HostMethod>())
        label = &me->label;
    else if (auto* c = entry.as<HostCollection>())
        label = &c->label;
    return label && *label ? qvr::to_utf8(pick_language(**label, lang)) : std::string();
}

std::optional<int32_t> number_of(HostModel& model, HostItemEntry& entry) {
    if (entry.item().bound_kind() != HOST_KIND_COMMAND) return std::nullopt;
    if (FAILED(model.ensure_computed(HOST_KIND_COMMAND, entry.item().bound_name()))) return std::nullopt;
    const auto* command = entry.as<HostCommand>();
    return command ? command->number : std::nullopt;
}

}  // namespace

int cmd_list(const Options& opt) {
    if (opt.positional.size() > 1) throw UsageError{"list takes at most one KIND"};
    const int32_t only = opt.positional.empty() ? -1 : kind_of_word(opt.positional[0]);
    const std::string& lang = opt.lang;

    const LoadedModule module = load_module(opt);
    std::vector<Listed> items;
    {
        const auto model = build_model(module, opt);
        for (const auto& entry : model->entries()) {
            const int32_t kind = entry->item().bound_kind();
            if (only >= 0 && kind != only) continue;
            items.push_back({kind, qvr::to_utf8(entry->item().bound_name()), label_of(*model, *entry, lang),
                             number_of(*model, *entry)});
        }
    }

    if (opt.json) {
        std::printf("[");
        for (size_t i = 0; i < items.size(); ++i) {
            std::printf("%s\n  {\"kind\": \"%s\", \"name\": %s, \"label\": %s", i ? "," : "",
                        word_of_kind(items[i].kind).c_str(), json_quote(std::string_view(items[i].name)).c_str(),
                        json_quote(std::string_view(items[i].label)).c_str());
            if (items[i].number) std::printf(", \"number\": %d", *items[i].number);
            std::printf("}");
        }
        std::printf("%s]\n", items.empty() ? "" : "\n");
        return 0;
    }
    size_t width = 0;
    for (const Listed& l : items) width = std::max(width, l.name.size());
    for (const Listed& l : items) {
        if (only < 0) std::printf("%-11s", word_of_kind(l.kind).c_str());
        // A command shows its number where other items show their label.
        if (l.number)
            std::printf("%-*s  %3d\n", static_cast<int>(width), l.name.c_str(), *l.number);
        else if (l.label.empty())
            std::printf("%s\n", l.name.c_str());
        else
            std::printf("%-*s  %s\n", static_cast<int>(width), l.name.c_str(), l.label.c_str());
    }
    return 0;
}

}  // namespace ddhost
