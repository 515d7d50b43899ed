#include "session/method_list.h"

#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "session/device_values.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/method_context.h>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ddhost {

namespace {

using namespace qvr::refhost;

// The methods variables name as their pre- or post-edit actions: the module runs them around an edit, and run on
// their own they send what belongs to that edit (a post-edit action writes with command 145).
void add_edit_actions(HostModel& model, std::vector<std::u16string>& out) {
    for (const auto& registered : model.registered<HostVariable>()) {
        auto var = model.computed<HostVariable>(registered->bound_name());
        if (!var) continue;
        for (const auto* actions : {&var->pre_edit_actions, &var->post_edit_actions}) {
            if (!*actions || !(*actions)->list) continue;
            for (const auto& ref : (*actions)->list->items)
                if (ref && ref->name) out.push_back(*ref->name);
        }
    }
}

// A device that answers nothing: a dry run sends nowhere.
class NoDevice : public Device {
public:
    HRESULT read_values(HostModel&) override { return S_OK; }
    HRESULT send(HostModel&, const HostCommand&, DeviceReply*) override { return E_FAIL; }
    std::string error() const override { return "no device (a dry run)"; }
};

// A method adds its abort methods as its run starts (AddAbortMethod), which no attribute shows: each method runs
// against no device, nobody answering, until its first check of Aborted, and its transcript names them.
void add_abort_methods(HostModel& scratch, std::vector<std::u16string>& out) {
    NoDevice none;
    MethodLimits limits;
    limits.abort_after = 1;
    limits.max_builtins = 200;
    for (const auto& registered : scratch.registered<HostMethod>()) {
        ScriptedUser nobody({}, {});
        MethodSession session(scratch, none, nobody, limits);
        session.run(registered->bound_name());
        for (const BuiltinCall& call : session.transcript()) {
            if (call.builtin != "AddAbortMethod") continue;
            const nlohmann::json args = nlohmann::json::parse(call.args, nullptr, false);
            if (args.is_array() && !args.empty() && args[0].is_string())
                out.push_back(qvr::from_utf8(args[0].get<std::string>()));
        }
    }
}

}  // namespace

std::vector<std::u16string> methods_run_by_module(HostModel& model, HostModel& scratch) {
    std::vector<std::u16string> out;
    add_edit_actions(model, out);
    add_abort_methods(scratch, out);
    return out;
}

std::vector<std::u16string> methods_to_run(HostModel& model, const std::vector<std::u16string>& run_by_module) {
    std::vector<std::u16string> out;
    for (const auto& registered : model.registered<HostMethod>()) {
        std::u16string name(registered->bound_name());
        if (std::find(run_by_module.begin(), run_by_module.end(), name) == run_by_module.end())
            out.push_back(std::move(name));
    }
    return out;
}

bool method_valid(HostModel& model, std::u16string_view method) {
    return model.compute_method_validity(method).value_or(true);
}

MethodValidity method_validity(HostModel& model, std::u16string_view method, const std::string& lang) {
    if (method_valid(model, method)) return {};
    MethodValidity out{false, {}};
    ValueTexts texts(model, lang);
    std::vector<std::string> looked_at;
    for (const std::u16string& name : condition_variables(model, method, HOST_KIND_METHOD)) {
        auto var = model.computed<HostVariable>(name);
        if (!var) continue;
        const std::string unit = texts.unit_text(name, *var);
        looked_at.push_back(texts.label(name, *var) + " (" + qvr::to_utf8(name) + ") = " + texts.value_text(*var) +
                            (unit.empty() ? "" : " " + unit));
    }
    out.condition = word_list(looked_at, Tx::and_word, lang);
    return out;
}

}  // namespace ddhost
