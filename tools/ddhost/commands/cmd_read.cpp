// ddhost read NAME...: variables read from the device, each through a read command whose reply carries it.
#include "cli/names.h"
#include "commands/cmd_universal.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "session/device_session.h"
#include "session/device_values.h"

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

    const bool json = opt.json;
    std::string out = json ? "{\n  \"values\": {" : "";
    bool first = true;
    for (const auto& name : names) {
        auto var = model.computed<HostVariable>(name);
        const HostVarType* type = var->type_descriptor();
        std::string text;
        if (type && type->code == HOST_TYPE_ENUMERATED) text = texts.enum_text(*type, *var->value).value_or("");
        if (type && type->code == HOST_TYPE_BIT_ENUMERATED) {
            for (const std::string& bit : texts.set_bits(*type, *var->value)) text += (text.empty() ? "" : ", ") + bit;
            if (integer_of(*var->value) == 0) text = tool_text(Tx::no_bit_set, lang);
        }
        if (text.empty()) text = texts.diagnostic_words(*var);
        const std::string unit = texts.unit_text(name, *var);
        if (json) {
            out += std::string(first ? "\n" : ",\n") + "    " + json_quote(std::u16string_view(name)) +
                   ": {\"value\": " + json_value(*var->value) +
                   ", \"unit\": " + (unit.empty() ? "null" : json_quote(std::string_view(unit))) +
                   ", \"text\": " + (text.empty() ? "null" : json_quote(std::string_view(text))) + "}";
        } else {
            // A number as the display shows it, as tree and the page do, and the value held beside it where the
            // display rounds it ("8 s (= 7.5)"); an enumeration or bit value as its number and its words.
            const VARIANT& v = *var->value;
            std::string shown = v.vt == VT_BSTR ? qvr::to_utf8(qvr::view_of(v.bstrVal)) : json_value(v);
            if (text.empty() && v.vt != VT_BSTR && v.vt != VT_EMPTY) {
                shown = texts.plain_text(*var);
                shown.erase(0, shown.find_first_not_of(' '));
            }
            out += qvr::to_utf8(name) + ": " + shown;
            if (!unit.empty()) out += " " + unit;
            if (!text.empty()) out += " (" + text + ")";
            if (const std::string exact = texts.exact_text(*var); text.empty() && !exact.empty())
                out += " (= " + exact + ")";
            out += "\n";
        }
        first = false;
    }
    if (json)
        out +=
            "\n  },\n  \"device_status\": " + (status == kNoDeviceStatus ? "null" : std::to_string(status)) + "\n}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
