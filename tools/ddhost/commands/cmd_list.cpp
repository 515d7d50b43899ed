// ddhost list [KIND] [--json]: the registered items of one kind, or all, in registration order with their labels
// (commands with their numbers).
#include "cli/names.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "model/loaded_model.h"
#include "session/method_list.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/dump.h>

#include <nlohmann/json.hpp>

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
    bool used = false;              // a method the module runs itself: an edit action or an abort method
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
    if (opt.positional.size() > 1) throw UsageError{tool_text(Tx::at_most_one_kind, opt.lang, {"list"})};
    const int32_t only = opt.positional.empty() ? -1 : kind_of_word(opt.positional[0], opt.lang);
    const std::string& lang = opt.lang;

    const LoadedModule module = load_module(opt);
    std::vector<Listed> items;
    {
        const auto model = build_model(module, opt);
        std::vector<std::u16string> by_module;
        if (only < 0 || only == HOST_KIND_METHOD) {
            // The dry runs change values: they run in a model of their own.
            const auto scratch = build_model(module, opt);
            by_module = methods_run_by_module(*model, *scratch);
        }
        for (const auto& entry : model->entries()) {
            const int32_t kind = entry->item().bound_kind();
            if (only >= 0 && kind != only) continue;
            const std::u16string bound(entry->item().bound_name());
            const bool used =
                kind == HOST_KIND_METHOD && std::find(by_module.begin(), by_module.end(), bound) != by_module.end();
            std::string name = qvr::to_utf8(bound);
            items.push_back({kind, std::move(name), label_of(*model, *entry, lang), number_of(*model, *entry), used});
        }
    }

    if (opt.json) {
        nlohmann::ordered_json listed = nlohmann::ordered_json::array();
        for (const Listed& l : items) {
            nlohmann::ordered_json item = {{"kind", word_of_kind(l.kind)}, {"name", l.name}, {"label", l.label}};
            if (l.number) item["number"] = *l.number;
            if (l.kind == HOST_KIND_METHOD) item["runnable"] = !l.used;
            listed.push_back(std::move(item));
        }
        std::printf("%s\n", json_layout(listed, 1).c_str());
        return 0;
    }
    size_t width = 0;
    for (const Listed& l : items) width = std::max(width, l.name.size());
    // The methods the module runs itself come last, under their own heading, and only with --all.
    std::stable_partition(items.begin(), items.end(), [](const Listed& l) { return !l.used; });
    bool heading = false;
    for (const Listed& l : items) {
        if (l.used && !opt.list_all) break;
        if (l.used && !heading) {
            std::printf("%s\n", tool_text(Tx::used_by_module, lang).data());
            heading = true;
        }
        if (only < 0) std::printf("%-11s", word_of_kind(l.kind).c_str());
        if (l.used) std::printf("* ");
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
