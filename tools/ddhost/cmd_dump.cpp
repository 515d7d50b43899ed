// ddhost dump: the whole model as JSON.
#include "loaded_model.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

int cmd_dump(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"dump takes no arguments"};
    LoadedModule module = load_module(opt);
    std::string text;
    {
        auto model = build_model(module, opt);
        text = qvr::refhost::dump_json(*model, {module.info.get(), module.file->version()});
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
