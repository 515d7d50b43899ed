// ddhost identify: who the device is — commands 0, 12, 13 and 16, every item their replies carry.
#include "ddhost.h"
#include "device_values.h"
#include "text_lang.h"
#include "value_texts.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

using namespace qvr::refhost;

int cmd_identify(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"identify takes no arguments"};
    const std::string lang = opt.last("--lang", "en");
    if (!known_language(lang)) throw UsageError{"identify: unknown language \"" + lang + "\""};
    DeviceSession session(opt, false);
    auto& engine = session.engine();

    // Each identity command is sent once, in the order kIdentityCommands lists them, before any
    // value is read. A reply with any nonzero response code stops the subcommand with an
    // OperationError that names the command, the code and its text in `lang`.
    for (int32_t number : kIdentityCommands) {
        const auto reply = session.send({number, std::nullopt, std::nullopt});
        if (reply.response_code != 0)
            throw OperationError{"identify: command " + std::to_string(number) + " answered " +
                                 std::to_string(reply.response_code) + " (" +
                                 response_text(engine, number, reply.response_code, lang) + ")"};
    }
    const std::vector<std::u16string> names = identity_variables(engine);

    HostModel& model = session.model();
    ValueTexts texts(model, lang);
    std::string out;
    const bool json = opt.has("--json");
    for (const std::u16string& name : names) {
        // A name the model cannot compute as a variable is skipped silently, in both the text and
        // the JSON output.
        auto var = model.computed<HostVariable>(name);
        if (!var) continue;
        // JSON entries are joined as they come: the first opens the object with "{\n" and each
        // later one starts with ",\n". The closing brace is added after the loop, and no entries
        // give "{}".
        if (json) {
            out += std::string(out.empty() ? "{\n" : ",\n") + "  " + json_quote(std::u16string_view(name)) + ": " +
                   json_value(*var->value);
            continue;
        }
        std::string value = texts.plain_text(*var);
        const HostVarType* type = var->type_descriptor();
        std::optional<std::string> meaning;
        // The value of manufacturer_id is looked up in the enumeration of
        // company_identification_code, so the name shown comes from that other variable's type.
        // Without that type, no meaning is added.
        if (name == u"manufacturer_id") {
            // The manufacturer's name comes from the module's company table.
            auto company = model.computed<HostVariable>(u"company_identification_code");
            if (company && company->type_descriptor()) meaning = texts.enum_text(*company->type_descriptor(), *var->value);
        } else if (type && type->code == HOST_TYPE_ENUMERATED) {
            meaning = texts.enum_text(*type, *var->value);
        } else if (type && type->code == HOST_TYPE_BIT_ENUMERATED) {
            // A bit-enumerated value is replaced by its bit texts rather than given a meaning in
            // parentheses.
            value = texts.bit_texts(*type, *var->value);
        }
        // An empty meaning adds nothing, so an unlisted enumeration value is shown bare.
        if (meaning && !meaning->empty()) value += " (" + *meaning + ")";
        out += texts.label(name, *var) + ": " + value + "\n";
    }
    if (json) out += out.empty() ? "{}\n" : "\n}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
