// ddhost upload --out FILE.json: every value the read commands carry, saved as a configuration file (see
// config_file.h): the upload menu's items first and marked, each variable a setting or a measurement.
#include "config/config_file.h"
#include "config/config_values.h"
#include "ddhost.h"
#include "format/value_texts.h"
#include "session/device_session.h"
#include "session/device_values.h"

#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

namespace {

int64_t whole(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : v.vt == VT_R8 ? static_cast<int64_t>(v.dblVal) : 0; }

}  // namespace

int cmd_upload(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"upload takes no arguments (the file goes after --out)"};
    const std::string& out = opt.out;
    if (out.empty()) throw UsageError{"upload: give the file to write with --out FILE.json"};
    const std::string& lang = opt.lang;

    DeviceSession session(opt, false);
    HostModel& model = session.model();
    const std::vector<UploadItem> items = upload_items(session);
    std::vector<std::u16string> names;
    for (const auto& item : items) names.push_back(item.name);
    // The commands go out in the items' order: the upload menu's first.
    read_from_device(session, names, lang);

    Configuration config;
    module_identity(session.module(), config);
    config.manufacturer_id = whole(*model.value(u"manufacturer_id"));
    config.device_type = whole(*model.value(u"device_type"));
    config.device_id = whole(*model.value(u"device_id"));
    if (const qvr::Variant tag = model.value(u"tag"); tag->vt == VT_BSTR)
        config.tag = qvr::to_utf8(qvr::view_of(tag->bstrVal));
    ValueTexts texts(model, lang);
    size_t settings = 0;
    for (const auto& item : items) {
        auto var = model.computed<HostVariable>(item.name);
        if (!var) continue;
        ConfigEntry e;
        e.name = qvr::to_utf8(item.name);
        e.value = nlohmann::json::parse(json_value(*var->value));
        if (std::string unit = texts.unit_text(item.name, *var); !unit.empty()) e.unit = std::move(unit);
        e.setting = is_setting(session, item.name);
        e.upload = item.upload;
        settings += e.setting;
        config.variables.push_back(std::move(e));
    }
    write_whole(out, configuration_json(config));
    std::printf("uploaded %zu variables (%zu settings) of device %lld (%s) to %s\n", config.variables.size(), settings,
                static_cast<long long>(config.device_id), config.tag.c_str(), out.c_str());
    return 0;
}

}  // namespace ddhost
