// ddhost read NAME...: variables read from the device, each through a read command whose reply carries it.
#include "cli/names.h"
#include "commands/cmd_universal.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "session/device_session.h"
#include "session/device_values.h"
#include "session/item_view.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

int cmd_read(const Options& opt) {
    if (opt.positional.empty()) throw UsageError{"read: " + tool_text(Tx::give_names, opt.lang)};
    const std::string& lang = opt.lang;
    DeviceSession session(opt, false, qvr::hart::WireDevice::Accept::any);
    if (session.universal()) return read_universal(session, opt);
    HostModel& model = session.model();

    std::vector<std::u16string> names;
    for (const std::string& n : opt.positional) {
        try {
            names.push_back(item_by_word(model, HOST_KIND_VARIABLE, n, lang));
        } catch (const UsageError& e) {
            throw UsageError{"read: " + e.message};
        }
    }
    ValueTexts texts(model, lang);
    for (const auto& name : names)
        if (!session.plan().carries(name))
            throw OperationError{"read: " + tool_text(Tx::no_read_command, lang, {qvr::to_utf8(name)})};
    // The units shown beside the values are device values too.
    const int status = read_from_device(session, texts.with_unit_variables(names), lang);

    std::vector<ItemView> items;
    for (const auto& name : names) items.push_back(item_view(session, name, texts));
    std::string out;
    if (opt.json) {
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (const ItemView& item : items) values[item.name] = item_json(item);
        const nlohmann::ordered_json doc = {
            {"values", values},
            {"device_status",
             status == kNoDeviceStatus ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(status)}};
        out = json_layout(doc, 2) + "\n";
    }
    for (const ItemView& item : items) {
        if (opt.json) break;
        // A number as the display shows it, as tree and the page do, and the value held beside it where the
        // display rounds it ("8 s (= 7.5)"); an enumeration or bit value as its number and its words.
        std::string shown = item.value.is_string() ? item.value.get<std::string>() : json_text(item.value);
        if (item.text.empty() && !item.value.is_string() && !item.empty) {
            shown = item.plain;
            shown.erase(0, shown.find_first_not_of(' '));
        }
        out += item.name + ": " + shown;
        if (!item.unit.empty()) out += " " + item.unit;
        if (!item.text.empty()) out += " (" + item.text + ")";
        if (item.text.empty() && !item.exact.empty()) out += " (= " + item.exact + ")";
        out += "\n";
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
