// ddhost run: one method body against the simulated device, answered by a script or by a person.
#include "cli/fault.h"
#include "cli/names.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "model/loaded_model.h"
#include "session/audit_trail.h"
#include "session/device_session.h"
#include "session/method_list.h"
#include "session/run_users.h"
#include "session/write_transaction.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/method_context.h>
#include <qvr/refhost/model.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace ddhost {

namespace {

// How a run that returned success ended: the method completed, or Aborted read true, and why.
std::string run_ending(const std::string& method, qvr::refhost::AbortCause cause,
                       const qvr::refhost::MethodLimits& limits, const std::string& lang) {
    switch (cause) {
        case qvr::refhost::AbortCause::user:
            return tool_text(Tx::run_aborted_user, lang, {method});
        case qvr::refhost::AbortCause::abort_after:
            return tool_text(Tx::run_aborted_after, lang, {method, std::to_string(limits.abort_after.value_or(0))});
        default:
            return tool_text(Tx::run_completed, lang, {method});
    }
}

// What the method's write commands did, said after its ending: the values written (the last of each, as the
// device shows it), each refusal with its code in words, each command that got no reply; else nothing written.
std::string writes_words(const std::vector<AuditedDevice::Sent>& writes, qvr::hart::CommandEngine& engine,
                         ValueTexts& texts) {
    const std::string& lang = texts.lang();
    std::vector<std::pair<std::u16string, std::string>> written;
    std::string out;
    for (const AuditedDevice::Sent& w : writes) {
        const std::string command = tool_text(
            Tx::command_what, lang, {std::to_string(w.command), qvr::to_utf8(engine.name(w.command).value_or(u""))});
        if (!w.response_code) {
            out += tool_text(Tx::run_no_reply, lang, {command});
        } else if (w.refused) {
            out += "; " +
                   tool_text(Tx::device_refused_command, lang, {command, std::to_string(*w.response_code), w.response});
        } else {
            for (const auto& carried : w.carried) {
                // Not a structured binding: a lambda may not capture one before C++20 as clang 14 reads it.
                const auto& name = carried.first;
                const std::string words = qvr::to_utf8(name) + " = " + texts.value_words(name, *carried.second);
                auto it = std::find_if(written.begin(), written.end(), [&](const auto& n) { return n.first == name; });
                if (it == written.end())
                    written.push_back({name, words});
                else
                    it->second = words;
            }
        }
    }
    std::string list;
    for (const auto& [name, words] : written) list += (list.empty() ? "" : ", ") + words;
    return (list.empty() ? tool_text(Tx::run_nothing_written, lang) : tool_text(Tx::run_written, lang, {list})) + out;
}

// The same typed, for --json: each write command with its outcome and the values it carried.
nlohmann::ordered_json writes_json(const std::vector<AuditedDevice::Sent>& writes) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const AuditedDevice::Sent& w : writes) {
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (const auto& [name, value] : w.carried) values[qvr::to_utf8(name)] = value_json(*value);
        out.push_back({{"command", w.command},
                       {"outcome", outcome_word(!w.response_code ? WriteItem::Outcome::unknown
                                                : w.refused      ? WriteItem::Outcome::refused
                                                                 : WriteItem::Outcome::written)},
                       {"response_code", w.response_code ? nlohmann::ordered_json(*w.response_code) : nullptr},
                       {"response", w.response},
                       {"values", std::move(values)}});
    }
    return out;
}

}  // namespace

int cmd_run(const Options& opt) {
    if (opt.positional.size() != 1) throw UsageError{"run: " + tool_text(Tx::give_one_method, opt.lang)};
    const std::string method = opt.positional[0];
    const std::string& lang = opt.lang;
    const DeviceUrl url = device_url(opt);
    if (!opt.run.respond.empty() && !url.simulation())
        throw UsageError{"run: " + tool_text(Tx::respond_sim_only, lang, {url.text})};
    const std::vector<int32_t>& selections = opt.run.select;
    const std::vector<int32_t>& edits = opt.run.edit;
    const std::optional<Fault> fault = fault_option(opt);
    qvr::refhost::MethodLimits limits;
    limits.abort_after = opt.run.abort_after;
    limits.max_builtins = opt.run.max_builtins;

    // The name is checked against the module alone first: a usage error is its one line, before the device
    // (or the in-process simulation, which announces itself) is asked anything.
    {
        const LoadedModule module = load_module(opt);
        qvr::refhost::HostModel scratch(module.data_model);
        if (HRESULT hr = scratch.init(); FAILED(hr))
            throw OperationError{"registration failed: " + qvr::refhost::hresult_text(hr)};
        if (!scratch.find_entry(item_by_word(scratch, HOST_KIND_METHOD, method, opt.lang), HOST_KIND_METHOD))
            throw UsageError{
                unknown_name(Tx::unknown_method, method, registered_names(scratch, HOST_KIND_METHOD), opt.lang)};
    }
    int exit_code = 0;
    {
        DeviceSession device_session(opt, true);
        for (const Options::Response& r : opt.run.respond)
            device_session.simulation()->script_responses(r.command, r.codes);
        qvr::refhost::HostModel& model = device_session.model();

        qvr::refhost::ScriptedUser script(selections, edits);
        PrintedScriptedUser printed(script, lang, stdout);
        std::unique_ptr<TerminalUser> terminal;
        const bool json = opt.json;
        // Against a real device a person answers at a terminal, unless answers or --json were given.
        const bool scripted = !selections.empty() || !edits.empty() || opt.run.abort_after || json;
        if (opt.run.interactive || (device_session.on_wire() && !scripted && ::isatty(STDIN_FILENO)))
            terminal = std::make_unique<TerminalUser>(model, lang, opt.run.verbose, stdin, stdout);
        qvr::refhost::MethodUser* user = terminal ? terminal.get()
                                         : json   ? static_cast<qvr::refhost::MethodUser*>(&script)
                                                  : &printed;

        AuditedDevice audited(device_session);  // the method's writes go on the audit trail
        qvr::refhost::MethodSession session(model, audited, *user, limits);
        const std::u16string method_name = item_by_word(model, HOST_KIND_METHOD, method, opt.lang);
        if (!session.has_method(method_name))
            throw UsageError{
                unknown_name(Tx::unknown_method, method, registered_names(model, HOST_KIND_METHOD), opt.lang)};
        // A method works on the device through its commands, and the module tells which ones it sends only by
        // sending them: on a saved configuration none runs, rather than one that stops half way.
        refuse_offline(device_session.url(), "run " + method, Tx::device_for_methods, lang);
        // The page does not offer a method that is not valid now; its body decides what it does in such a state,
        // which --force lets one try.
        if (!opt.run.force)
            if (const MethodValidity v = method_validity(model, method_name, lang); !v.valid)
                throw UsageError{"run: " + tool_text(Tx::method_not_valid_now, lang, {method, v.condition})};
        arm(model, fault);
        const HRESULT hr = session.run(method_name);
        const std::string outcome = fault_outcome(model, fault);
        std::fflush(stdout);
        if (!script.refused().empty()) throw UsageError{"run: --select: " + script.refused()};
        if (json) {
            // The run's record, laid out as the method session writes it, with what its write commands did.
            std::string doc = session.json();
            if (const size_t end = doc.rfind("\n}"); end != std::string::npos)
                doc.insert(end, ",\n  \"writes\": " + json_text(writes_json(audited.writes())));
            std::fputs(doc.c_str(), stdout);
        }
        terminal.reset();  // ends a live display's line
        if (!json && SUCCEEDED(hr) && session.abort_cause() != qvr::refhost::AbortCause::builtin_limit) {
            ValueTexts texts(model, lang);
            std::printf("%s%s\n", run_ending(method, session.abort_cause(), limits, lang).c_str(),
                        writes_words(audited.writes(), device_session.engine(), texts).c_str());
        }
        std::fflush(stdout);
        if (FAILED(hr) && SUCCEEDED(model.module_result())) {
            // The method went on past a host call that failed: what it did after is not to be trusted.
            std::fprintf(stderr,
                         "ddhost: run: %s failed: a host call answered %s during it, though the method returned %s%s\n",
                         method.c_str(), qvr::refhost::hresult_text(hr).c_str(),
                         qvr::refhost::hresult_text(model.module_result()).c_str(), outcome.c_str());
            exit_code = 1;
        } else if (FAILED(hr)) {
            const std::string why = audited.error();
            std::fprintf(stderr, "ddhost: run: %s ended with the error %s (0x%08X)%s%s\n", method.c_str(),
                         qvr::refhost::hresult_text(hr).c_str(), static_cast<unsigned>(hr),
                         why.empty() ? "" : (": " + why).c_str(), outcome.c_str());
            exit_code = 1;
        } else if (session.abort_cause() == qvr::refhost::AbortCause::builtin_limit) {
            std::fprintf(stderr, "ddhost: run: %s stopped at the limit of %lld builtin calls (--max-builtins)%s\n",
                         method.c_str(), static_cast<long long>(limits.max_builtins), outcome.c_str());
            exit_code = 1;
        } else if (fault) {
            std::fprintf(stderr, "ddhost: run: %s returned %s%s\n", method.c_str(),
                         qvr::refhost::hresult_text(hr).c_str(), outcome.c_str());
        }
    }
    return exit_code;
}

}  // namespace ddhost
