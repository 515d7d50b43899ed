// ddhost diagnose: the module's diagnosis menu (standard menu 6) read from the device once — each item with its
// value and, for the bit-enumerated status variables, the text of each set bit — and the device status in words.
#include "commands/cmd_universal.h"
#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "model/std_menus.h"
#include "session/device_session.h"
#include "session/device_values.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// The set bits' texts when the variable is bit-enumerated; nullopt for any other variable.
std::optional<std::vector<std::string>> set_bits_of(ValueTexts& texts, HostModel& model, std::u16string_view name) {
    auto var = model.computed<HostVariable>(name);
    const HostVarType* type = var ? var->type_descriptor() : nullptr;
    if (!type || type->code.value_or(-1) != HOST_TYPE_BIT_ENUMERATED) return std::nullopt;
    return texts.set_bits(*type, *var->value);
}

}  // namespace

int cmd_diagnose(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::takes_no_arguments, opt.lang, {"diagnose"})};
    const std::string& lang = opt.lang;

    DeviceSession session(opt, false, qvr::hart::WireDevice::Accept::any);
    if (session.universal()) return diagnose_universal(session, opt);
    HostModel& model = session.model();
    ValueTexts texts(model, lang);
    const auto [menu_name, items, title] =
        open_std_menu(session.module(), model, texts, kDiagnosisMenu, "diagnose", "diagnosis menu");
    // The menu's items with their units and the settings their display formats and validity follow.
    const int status = read_shown(session, texts, items, lang);

    std::string out;
    if (opt.json) {
        nlohmann::ordered_json shown = {
            {"menu", qvr::to_utf8(menu_name)}, {"label", title}, {"items", nlohmann::ordered_json::array()}};
        for (const auto& name : items) {
            nlohmann::ordered_json item = item_fields(texts, model, name);
            const auto bits = set_bits_of(texts, model, name);
            item["bits"] = bits ? nlohmann::ordered_json(*bits) : nlohmann::ordered_json(nullptr);
            shown["items"].push_back(std::move(item));
        }
        shown.update(status_fields(texts, model, status));
        out = json_layout(shown, 0) + "\n";
    } else {
        out = title + "\n";
        for (const auto& name : items) {
            out += item_line(texts, model, name);
            if (auto bits = set_bits_of(texts, model, name))
                for (const std::string& bit : *bits) out += "    " + bit + "\n";
        }
        out += status_lines(texts, model, status);
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
