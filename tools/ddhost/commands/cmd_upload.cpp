// ddhost upload [--out FILE.json]: every value the read commands carry, kept as a snapshot in the configuration
// archive and, with --out, saved as a configuration file (see config_file.h): the upload menu's items first and
// marked, each variable a setting or a measurement.
#include "archive/keep_snapshot.h"
#include "config/config_file.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "session/config_transfer.h"
#include "session/device_session.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace ddhost {

using namespace qvr::refhost;

int cmd_upload(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::upload_no_arguments, opt.lang, {"upload"})};
    const std::string& out = opt.out;
    // Without the archive the file is where the upload goes.
    if (out.empty() && opt.no_archive) throw UsageError{"upload: " + tool_text(Tx::give_out_file, opt.lang)};
    const std::string& lang = opt.lang;
    const std::unique_ptr<Archive> archive = open_archive(opt);

    std::optional<DeviceSession> session(std::in_place, opt, false);
    const Configuration config = uploaded_configuration(*session, lang);
    const DeviceFacts facts = device_facts(*session, config);
    // Nothing more is sent: the device is let go before the files are written.
    session.reset();
    const size_t settings = static_cast<size_t>(std::count_if(config.variables.begin(), config.variables.end(),
                                                              [](const ConfigEntry& e) { return e.setting; }));
    if (!out.empty()) write_whole(out, configuration_json(config), lang);
    const int64_t kept = keep_snapshot(archive.get(), config, facts, why::upload);
    const std::string where = out.empty() ? "@" + std::to_string(kept) : out;
    std::printf("%s\n", tool_text(Tx::uploaded, lang,
                                  {std::to_string(config.variables.size()), std::to_string(settings),
                                   std::to_string(config.device_id), config.tag, where})
                            .c_str());
    return kept || !out.empty() ? 0 : 1;
}

}  // namespace ddhost
