// ddhost run: one method body against the simulated device, answered by a script or by a person.
#include "cli/fault.h"
#include "cli/names.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "model/loaded_model.h"
#include "session/audit_trail.h"
#include "session/device_session.h"
#include "session/method_list.h"
#include "session/run_users.h"

#include <qvr/refhost/device.h>
#include <qvr/refhost/method_context.h>
#include <qvr/refhost/model.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace ddhost {

namespace {

// How a run that returned success ended: the method completed, or Aborted read true, and why.
std::string run_ending(const std::string& method, qvr::refhost::AbortCause cause,
                       const qvr::refhost::MethodLimits& limits) {
    switch (cause) {
        case qvr::refhost::AbortCause::user:
            return "run " + method + ": aborted by the user";
        case qvr::refhost::AbortCause::abort_after:
            return "run " + method + ": aborted (--abort-after " + std::to_string(limits.abort_after.value_or(0)) + ")";
        default:
            return "run " + method + ": completed";
    }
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
        if (json) std::fputs(session.json().c_str(), stdout);
        terminal.reset();  // ends a live display's line
        if (!json && SUCCEEDED(hr) && session.abort_cause() != qvr::refhost::AbortCause::builtin_limit)
            std::printf("%s\n", run_ending(method, session.abort_cause(), limits).c_str());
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
