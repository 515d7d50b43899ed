// ddhost upload --out FILE.json: every value the read commands carry, saved as a configuration file (see
// config_file.h): the upload menu's items first and marked, each variable a setting or a measurement.
#include "config/config_file.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "session/config_transfer.h"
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
    write_whole(out, configuration_json(config), lang);
    std::printf("%s\n", tool_text(Tx::uploaded, lang,
                                  {std::to_string(config.variables.size()), std::to_string(settings),
                                   std::to_string(config.device_id), config.tag, out})
                            .c_str());
    return 0;
}

}  // namespace ddhost
