// ddhost dump: the whole model as JSON.
#include "format/tool_texts.h"
#include "cli/fault.h"
#include "session/device_session.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

int cmd_dump(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::takes_no_arguments, opt.lang, {"dump"})};
    const std::optional<Fault> fault = fault_option(opt);
    std::string text, outcome;
    std::vector<std::string> failures;
    {
        // The simulation's model as the module gives it, with no device values; a device's read first.
        DeviceSession session(opt, !device_url(opt).simulation());
        session.warn_unread();
        qvr::refhost::HostModel& model = session.model();
        arm(model, fault);
        text =
            qvr::refhost::dump_json(model, {session.module().info.get(), session.module().file->version()}, &failures);
        outcome = fault_outcome(model, fault);
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!failures.empty()) {
        std::fprintf(stderr, "ddhost: dump: %zu operation%s failed, the first %s%s\n", failures.size(),
                     failures.size() == 1 ? "" : "s", failures[0].c_str(), outcome.c_str());
        return 1;
    }
    if (fault) std::fprintf(stderr, "ddhost: dump: every operation succeeded%s\n", outcome.c_str());
    return 0;
}

}  // namespace ddhost
