// ddhost list [KIND] [--json]: the registered items of one kind, or all, in registration order with their labels
// (commands with their numbers).
#include "cli/names.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "model/loaded_model.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/dump.h>
#include <qvr/refhost/method_context.h>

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

// The methods variables name as their pre- or post-edit actions: the module runs them around an edit, and run on
// their own they send what belongs to that edit (a post-edit action writes with command 145).
std::vector<std::string> edit_actions(HostModel& model) {
    std::vector<std::string> out;
    for (const auto& registered : model.registered<HostVariable>()) {
        auto var = model.computed<HostVariable>(registered->bound_name());
        if (!var) continue;
        for (const auto* actions : {&var->pre_edit_actions, &var->post_edit_actions}) {
            if (!*actions || !(*actions)->list) continue;
            for (const auto& ref : (*actions)->list->items)
                if (ref && ref->name) out.push_back(qvr::to_utf8(*ref->name));
        }
    }
    return out;
}

// A device that answers nothing: a dry run sends nowhere.
class NoDevice : public Device {
public:
    HRESULT read_values(HostModel&) override { return S_OK; }
    HRESULT send(HostModel&, const HostCommand&, DeviceReply*) override { return E_FAIL; }
    std::string error() const override { return "no device (a dry run)"; }
};

// The methods the module's methods add as their abort methods. A method adds them as its run starts
// (AddAbortMethod), which no attribute shows: each method runs in `model` against no device, nobody answering,
// until its first check of Aborted, and its transcript names them.
std::vector<std::string> abort_methods(HostModel& model) {
    std::vector<std::string> out;
    NoDevice none;
    MethodLimits limits;
    limits.abort_after = 1;
    limits.max_builtins = 200;
    for (const auto& registered : model.registered<HostMethod>()) {
        ScriptedUser nobody({}, {});
        MethodSession session(model, none, nobody, limits);
        session.run(registered->bound_name());
        for (const BuiltinCall& call : session.transcript()) {
            if (call.builtin != "AddAbortMethod") continue;
            const nlohmann::json args = nlohmann::json::parse(call.args, nullptr, false);
            if (args.is_array() && !args.empty() && args[0].is_string()) out.push_back(args[0].get<std::string>());
        }
    }
    return out;
}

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
        std::vector<std::string> actions = edit_actions(*model);
        if (only < 0 || only == HOST_KIND_METHOD) {
            // The dry runs change values: they run in a model of their own.
            const auto scratch = build_model(module, opt);
            for (std::string& name : abort_methods(*scratch)) actions.push_back(std::move(name));
        }
        for (const auto& entry : model->entries()) {
            const int32_t kind = entry->item().bound_kind();
            if (only >= 0 && kind != only) continue;
            std::string name = qvr::to_utf8(entry->item().bound_name());
            const bool used =
                kind == HOST_KIND_METHOD && std::find(actions.begin(), actions.end(), name) != actions.end();
            items.push_back({kind, std::move(name), label_of(*model, *entry, lang), number_of(*model, *entry), used});
        }
    }

    if (opt.json) {
        std::printf("[");
        for (size_t i = 0; i < items.size(); ++i) {
            std::printf("%s\n  {\"kind\": \"%s\", \"name\": %s, \"label\": %s", i ? "," : "",
                        word_of_kind(items[i].kind).c_str(), json_quote(std::string_view(items[i].name)).c_str(),
                        json_quote(std::string_view(items[i].label)).c_str());
            if (items[i].number) std::printf(", \"number\": %d", *items[i].number);
            if (items[i].kind == HOST_KIND_METHOD) std::printf(", \"runnable\": %s", items[i].used ? "false" : "true");
            std::printf("}");
        }
        std::printf("%s]\n", items.empty() ? "" : "\n");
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
