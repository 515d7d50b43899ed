#include "session/device_values.h"

#include "format/value_texts.h"

#include <algorithm>

namespace ddhost {

using namespace qvr::refhost;

int read_from_device(DeviceSession& session, const std::vector<std::u16string>& variables, const std::string& lang) {
    auto& engine = session.engine();
    int status = session.last_status();
    const auto carriers = session.plan().cover(variables, session.held());
    // A batch goes whole; one by one, the first refusal stops the rest.
    const auto batched = session.batches() ? session.send_all(carriers) : std::vector<DeviceReply>{};
    for (size_t i = 0; i < carriers.size(); ++i) {
        const auto& carrier = carriers[i];
        const auto reply = batched.empty() ? session.send(carrier) : batched[i];
        const auto meaning = engine.meaning(carrier.command, reply.response_code);
        if (reply.response_code != 0 && (!meaning || meaning->error()))
            throw OperationError{tool_text(Tx::command_answered, lang,
                                           {std::to_string(carrier.command), std::to_string(reply.response_code),
                                            response_text(engine, carrier.command, reply.response_code, lang)})};
        status = reply.device_status;
    }
    // Formats, units and handling follow the values just read.
    session.model().forget_computed();
    return status;
}

std::vector<std::u16string> condition_variables(HostModel& model, std::u16string_view name, int32_t kind) {
    // The module names what it looks up only in its calls on the host, which the model notes as they are made.
    const auto traced = [&] {
        model.record_lookups(true);
        model.recompute(kind, name);
        if (kind == HOST_KIND_VARIABLE) model.compute_var_validity(name);
        if (kind == HOST_KIND_METHOD) model.compute_method_validity(name);
        model.record_lookups(false);
        auto out = model.recorded_lookups("Variable", HOST_KIND_VARIABLE);
        std::erase_if(out, [&](const std::u16string& n) { return n == name; });
        return out;
    };
    // What the module says while the host looks is not the user's business.
    const size_t messages = model.message_list().texts.size();
    // A lookup of an item not yet computed computes it on the way, and its own lookups would show as well:
    // compute those first, then look again.
    for (const auto& n : traced()) model.ensure_computed(HOST_KIND_VARIABLE, n);
    auto out = traced();
    model.message_list().texts.resize(messages);
    return out;
}

int read_shown(DeviceSession& session, const ValueTexts& texts, const std::vector<std::u16string>& variables,
               const std::string& lang, const std::vector<ShownItem>& others) {
    HostModel& model = session.model();
    const std::vector<std::u16string> shown = texts.with_unit_variables(variables);
    std::vector<std::u16string> asked;
    const auto add_conditions = [&](std::vector<std::u16string>& to) {
        const auto add = [&](std::vector<std::u16string> found) {
            for (auto& c : found)
                if (std::find(asked.begin(), asked.end(), c) == asked.end() &&
                    std::find(to.begin(), to.end(), c) == to.end())
                    to.push_back(std::move(c));
        };
        for (const auto& name : shown) add(condition_variables(model, name));
        for (const auto& item : others) add(condition_variables(model, item.name, item.kind));
    };
    std::vector<std::u16string> wanted = shown;
    add_conditions(wanted);
    int status = read_from_device(session, wanted, lang);
    asked = std::move(wanted);
    // The values just read may lead the conditions to test other settings; a few rounds settle any module.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::u16string> more;
        add_conditions(more);
        if (more.empty()) break;
        status = read_from_device(session, more, lang);
        asked.insert(asked.end(), more.begin(), more.end());
    }
    return status;
}

std::vector<std::u16string> changing_variables(HostModel& model, const std::vector<std::u16string>& variables) {
    std::vector<std::u16string> out;
    for (const auto& name : variables) {
        const auto var = model.computed<HostVariable>(name);
        if (var && var->classes && var->classes->flags[kDynamicClass].value_or(false)) out.push_back(name);
    }
    return out.empty() ? variables : out;
}

std::vector<std::u16string> identity_variables(qvr::hart::CommandEngine& engine, std::span<const int32_t> commands) {
    std::vector<std::u16string> names;
    for (int32_t number : commands)
        for (const qvr::refhost::LayoutEntry& e : engine.reply_layout(number))
            if (e.name && !e.constant && *e.name != u"response_code" && *e.name != u"device_status" &&
                std::find(names.begin(), names.end(), *e.name) == names.end())
                names.push_back(*e.name);
    return names;
}

}  // namespace ddhost
