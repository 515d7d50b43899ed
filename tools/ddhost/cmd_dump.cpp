// ddhost dump: the whole model as JSON.
#include "device_session.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

int cmd_dump(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"dump takes no arguments"};
    std::string text;
    if (device_url(opt).simulation()) {
        // The model as the module gives it, with no device values.
        LoadedModule module = load_module(opt);
        auto model = build_model(module, opt);
        text = qvr::refhost::dump_json(*model, {module.info.get(), module.file->version()});
    } else {
        DeviceSession session(opt, true);
        text = qvr::refhost::dump_json(session.model(), {session.module().info.get(), session.module().file->version()});
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
