// ddhost dump: the whole model as JSON.
#include "fault.h"
#include "loaded_model.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

int cmd_dump(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"dump takes no arguments"};
    const std::optional<Fault> fault = fault_option(opt);
    LoadedModule module = load_module(opt);
    std::string text, outcome;
    std::vector<std::string> failures;
    {
        auto model = build_model(module, opt);
        arm(*model, fault);
        text = qvr::refhost::dump_json(*model, {module.info.get(), module.file->version()}, &failures);
        outcome = fault_outcome(*model, fault);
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
