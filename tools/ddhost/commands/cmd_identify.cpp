// ddhost identify: who the device is — commands 0, 12, 13 and 16, every item their replies carry. A device the
// module does not describe is shown as its command 0 states it (by its own universal revision), with the
// universal identity reads and what differs from the module; nothing else is sent to it.
#include "format/tool_texts.h"
#include "model/hart_identity.h"
#include "ddhost.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "session/device_values.h"
#include "session/universal_view.h"

#include <qvr/refhost/dump.h>

#include <cstdio>
#include <vector>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// One shown item: text "label: text" or JSON "key": value.
class Shown {
public:
    // The json flag chosen at construction decides whether add fills the JSON object or the text
    // lines; finish returns the one that was filled.
    explicit Shown(bool json) : json_(json) {}
    // In text mode the key and value are ignored, in JSON mode the label and text, so each caller
    // gives both forms at once.
    void add(std::string_view key, const std::string& label, const std::string& text, nlohmann::ordered_json value) {
        if (json_)
            doc_[std::string(key)] = std::move(value);
        else
            out_ += label + ": " + text + "\n";
    }
    // JSON-only entries: in text mode nothing is added, for keys that text mode shows another way
    // or not at all.
    void add_json(std::string_view key, nlohmann::ordered_json value) {
        if (json_) add(key, {}, {}, std::move(value));
    }
    // The JSON is laid out at json_layout's level 1 with a closing newline; the text already ends
    // in one per item.
    std::string finish() { return json_ ? json_layout(doc_, 1) + "\n" : out_; }

private:
    bool json_;
    std::string out_;
    nlohmann::ordered_json doc_ = nlohmann::ordered_json::object();
};

// The module's label of the variable that holds the item in its own command 0, else the tool's `fallback`.
std::string label_of(HostModel& model, ValueTexts& texts, std::u16string_view variable, Tx fallback) {
    auto var = model.computed<HostVariable>(variable);
    return var ? texts.label(variable, *var) : tool_text(fallback, texts.lang());
}

// Command 0 as the device's universal revision lays it out; the HART 6 and 7 items only where it has them.
void show_identity(Shown& shown, HostModel& model, ValueTexts& texts, const qvr::hart::DeviceIdentity& d) {
    // Empty when the module's company table has no name for this id, in which case no parenthesis
    // is added.
    const std::string company = qvr::hart::company_name(model, d.manufacturer_id);
    // A numeric item: label from the module's variable or the tool's fallback, text given or else
    // the value in decimal, and the plain integer in JSON.
    const auto number = [&](std::u16string_view variable, const char* key, Tx fallback, int64_t value,
                            std::string text = {}) {
        shown.add(key, label_of(model, texts, variable, fallback), text.empty() ? std::to_string(value) : text, value);
    };
    // With a known company, manufacturer 26 shows as "26 (name)"; with none, as "26".
    number(u"manufacturer_id", "manufacturer_id", Tx::field_manufacturer_id, d.manufacturer_id,
           std::to_string(d.manufacturer_id) + (company.empty() ? "" : " (" + company + ")"));
    number(u"device_type", "device_type", Tx::field_device_type, d.device_type,
           std::to_string(d.device_type) + " (" + d.device_type_text() + ")");
    number(u"request_preambles", "request_preambles", Tx::field_request_preambles, d.request_preambles);
    number(u"universal_revision", "universal_revision", Tx::field_universal_revision, d.universal_revision);
    // The module's transmitter_revision variable supplies the label, while the JSON key is
    // device_revision.
    number(u"transmitter_revision", "device_revision", Tx::field_device_revision, d.device_revision);
    number(u"software_revision", "software_revision", Tx::field_software_revision, d.software_revision);
    number(u"hardware_revision", "hardware_revision", Tx::field_hardware_revision, d.hardware_revision);
    number(u"physical_signaling_code", "physical_signaling_code", Tx::field_physical_signaling_code,
           d.physical_signaling);
    number(u"device_flags", "device_flags", Tx::field_device_flags, d.flags);
    number(u"device_id", "device_id", Tx::field_device_id, d.device_id);
    // The long address is a string in both forms; no module variable holds it, so the tool's label
    // is always used.
    const std::string address = d.long_address_text();
    shown.add("long_address", tool_text(Tx::field_long_address, texts.lang()), address, address);
    // These items are set only when the device's universal revision carries them in command 0;
    // absent ones are left out of both forms.
    if (d.response_preambles) number(u"", "response_preambles", Tx::field_response_preambles, *d.response_preambles);
    if (d.max_device_variables)
        number(u"", "max_device_variables", Tx::field_max_device_variables, *d.max_device_variables);
    if (d.configuration_change_counter)
        number(u"", "configuration_change_counter", Tx::field_configuration_change_counter,
               *d.configuration_change_counter);
    if (d.extended_device_status)
        number(u"", "extended_device_status", Tx::field_extended_status, *d.extended_device_status);
    if (d.private_label_distributor)
        number(u"", "private_label_distributor", Tx::field_private_label_distributor, *d.private_label_distributor);
    if (d.device_profile) number(u"", "device_profile", Tx::field_device_profile, *d.device_profile);
}

// The universal identity reads, decoded by the host.
void show_universal_items(Shown& shown, DeviceSession& session, const std::string& lang) {
    UniversalView view(session, lang);
    for (const qvr::hart::UniversalField& f : view.identity_fields())
        shown.add(f.name, UniversalView::label(f.name, lang), view.shown_text(f), UniversalView::value_json(f));
}

}  // namespace

// Flow: connect accepting any device, send the identity commands (not for a universal-only
// device), then show the module's identity variables, the long address and, in JSON, whether the
// module describes the device.
int cmd_identify(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::takes_no_arguments, opt.lang, {"identify"})};
    const std::string& lang = opt.lang;
    // Accept::any lets a device the module does not describe connect too, so that its identity can
    // still be shown.
    DeviceSession session(opt, false, qvr::hart::WireDevice::Accept::any);
    auto& engine = session.engine();
    const qvr::hart::WireDevice* wire = session.wire();
    // Without a wire device the session counts as described; otherwise described means the wire
    // identity shows no mismatch with the module.
    const bool described = !wire || wire->mismatch().empty();

    // The universal view's device: command 0 was read at connecting, by its own revision.
    std::vector<int32_t> answered;
    // The identity commands in order; the first reply with a nonzero response code ends identify
    // with an error naming the command and the module's text for the code.
    for (int32_t number : kIdentityCommands) {
        // For a universal-only device nothing is sent and answered stays empty: command 0 was
        // already read at connecting.
        if (session.universal()) break;
        const auto reply = session.send({number, std::nullopt, std::nullopt});
        if (reply.response_code == 0) {
            answered.push_back(number);
            continue;
        }
        throw OperationError{"identify: " + tool_text(Tx::command_answered, lang,
                                                      {std::to_string(number), std::to_string(reply.response_code),
                                                       response_text(engine, number, reply.response_code, lang)})};
    }

    HostModel& model = session.model();
    ValueTexts texts(model, lang);
    const bool json = opt.json;
    Shown shown(json);
    // Only a universal-only device gets the command 0 layout and the universal reads decoded by
    // the host.
    if (session.universal()) {
        show_identity(shown, model, texts, wire->identity());
        show_universal_items(shown, session, lang);
    }
    for (const std::u16string& name : identity_variables(engine, answered)) {
        auto var = model.computed<HostVariable>(name);
        // Variables the module cannot compute are left out.
        if (!var) continue;
        // JSON gets the raw value under the variable's name, with no label or enumeration text.
        if (json) {
            shown.add_json(qvr::to_utf8(name), value_json(*var->value));
            continue;
        }
        std::string value = texts.plain_text(*var);
        const HostVarType* type = var->type_descriptor();
        std::optional<std::string> meaning;
        // The manufacturer id's own type does not name the company, so its meaning is looked up in
        // the type of company_identification_code.
        if (name == u"manufacturer_id") {
            // The manufacturer's name comes from the module's company table.
            auto company = model.computed<HostVariable>(u"company_identification_code");
            if (company && company->type_descriptor())
                meaning = texts.enum_text(*company->type_descriptor(), *var->value);
        } else if (type && type->code == HOST_TYPE_ENUMERATED) {
            meaning = texts.enum_text(*type, *var->value);
        } else if (type && type->code == HOST_TYPE_BIT_ENUMERATED) {
            // For bit-enumerated items the set bits' texts replace the plain value instead of
            // being added in parentheses.
            value = texts.bit_texts(*type, *var->value);
        }
        // An empty or missing meaning adds nothing, e.g. an enumeration value the module has no
        // text for.
        if (meaning && !meaning->empty()) value += " (" + *meaning + ")";
        shown.add({}, texts.label(name, *var), value, {});
    }
    if (!session.universal()) {
        // The module's items under the names every identity is shown by, and the long address they make.
        const auto whole = [&](std::u16string_view name) { return integer_of(*model.value(name).get()).value_or(0); };
        shown.add_json("device_revision", whole(u"transmitter_revision"));
        qvr::hart::DeviceIdentity id;
        if (wire) {
            id = wire->identity();
        } else {
            // The casts keep the low 8 bits, so a manufacturer id of 0x1A26 gives 0x26 here.
            id.address_high = static_cast<uint8_t>(whole(u"manufacturer_id"));
            id.address_low = static_cast<uint8_t>(whole(u"device_type"));
            id.device_id = static_cast<uint32_t>(whole(u"device_id"));
        }
        const std::string address = id.long_address_text();
        shown.add("long_address", tool_text(Tx::field_long_address, lang), address, address);
    }
    // The described flag and the mismatch go to JSON only; text mode appends the not_described
    // sentence after finishing instead.
    shown.add_json("described", described);
    shown.add_json("mismatch", described ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(wire->mismatch()));
    std::string out = shown.finish();
    if (!described && !json)
        out += tool_text(Tx::not_described, lang, {mismatch_words(engine, wire->identity(), lang)}) + "\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace ddhost
