// ddhost upload --out FILE.json: every value the read commands carry, saved as a configuration file (see
// config_file.h): the upload menu's items first and marked, each variable a setting or a measurement.
#include "config/config_file.h"
#include "config/config_values.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "session/device_session.h"

#include <algorithm>
#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

int cmd_upload(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::upload_no_arguments, opt.lang, {"upload"})};
    const std::string& out = opt.out;
    if (out.empty()) throw UsageError{"upload: " + tool_text(Tx::give_out_file, opt.lang)};
    const std::string& lang = opt.lang;

    DeviceSession session(opt, false);
    const Configuration config = uploaded_configuration(session, lang);
    const size_t settings = static_cast<size_t>(std::count_if(config.variables.begin(), config.variables.end(),
                                                              [](const ConfigEntry& e) { return e.setting; }));
    write_whole(out, configuration_json(config));
    std::printf("uploaded %zu variables (%zu settings) of device %lld (%s) to %s\n", config.variables.size(), settings,
                static_cast<long long>(config.device_id), config.tag.c_str(), out.c_str());
    return 0;
}

}  // namespace ddhost
