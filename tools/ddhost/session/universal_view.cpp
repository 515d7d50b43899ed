/*
 * Reads a HART device's universal data over the session's wire and turns it into texts and items
 * for display. ask sends one command, throws on transport or communication failures, and decodes
 * only success or warning replies by the device's revision. read and identity_fields build on ask:
 * read checks names and plans the fewest commands first, while identity_fields walks a fixed
 * command list. value_text, unit_text and code_text feed shown_text and item. Unit and code texts
 * come from the module's tables through table_text and texts_; labels, response codes and status
 * bits use the host's own tables. session_ is a reference, so the session and its wire must
 * outlive the view.
 */
#include "session/universal_view.h"

#include "format/tool_texts.h"

#include <qvr/hart/frame.h>
#include <qvr/refhost/dump.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <set>

namespace ddhost {

using qvr::hart::CodeTable;
using qvr::hart::UniversalField;
namespace rc = qvr::hart::response_code;

// Looks the name up in a fixed table by exact match and returns a pointer into static storage, so
// the pointer stays valid for the life of the program; a name not in the table gives null.
const UniversalWritable* universal_writable(std::string_view name) {
    static constexpr UniversalWritable kWritable[] = {
        {"tag", 18, true},
        {"descriptor", 18, true},
        {"date", 18, true},
        {"message", 17, true},
        {"final_assembly_number", 19, false},
        {"polling_address", 6, false},
    };
    for (const UniversalWritable& w : kWritable)
        if (w.name == name) return &w;
    return nullptr;
}

// texts_ is built from lang_, the member, because the parameter has already been moved from by
// then; this holds only while lang_ is declared before texts_ in the class. The wire check lets
// identity() and ask dereference session_.wire() on every constructed view.
UniversalView::UniversalView(DeviceSession& session, std::string lang)
    : session_(session), lang_(std::move(lang)), texts_(session.model(), lang_) {
    if (!session.wire()) throw OperationError{"the universal view needs a device on a wire"};
}

const qvr::hart::DeviceIdentity& UniversalView::identity() const { return session_.wire()->identity(); }

// Only a transport failure, a communication error or an undecodable usable reply throws. Every
// other response code comes back as an Answer, and a refused one carries no fields, so callers
// decide what a refusal means.
UniversalView::Answer UniversalView::ask(uint8_t command, std::span<const uint8_t> data) {
    const qvr::hart::UniversalCommand* known = qvr::hart::universal_command(command);
    const std::string what = known ? tool_text(Tx::command_what, lang_, {std::to_string(command), known->name})
                                   : "command " + std::to_string(command);
    auto reply = session_.wire()->transact(command, data);
    if (!reply) throw OperationError{failure_text(reply.take_error(), lang_)};
    if (reply->status.communication_error())
        throw OperationError{
            tool_text(Tx::universal_device_reports, lang_, {what, response_text(reply->response_code(), lang_)})};
    Answer answer{reply->response_code(), reply->device_status(), {}};
    if (answer.usable()) {
        auto fields = qvr::hart::decode_universal_reply(command, revision(), reply->data);
        if (!fields) throw OperationError{what + ": " + fields.error()};
        answer.fields = std::move(*fields);
    }
    return answer;
}

// A command above the device's universal revision is skipped before any traffic. A refused command
// adds nothing, but a transport or decode failure still throws from ask. Fields keep reply order,
// command by command.
std::vector<UniversalField> UniversalView::identity_fields() {
    std::vector<UniversalField> out;
    for (uint8_t command : {12, 13, 16, 20}) {
        if (revision() < qvr::hart::universal_command(command)->since_revision) continue;
        Answer answer = ask(command);
        if (answer.usable()) std::move(answer.fields.begin(), answer.fields.end(), std::back_inserter(out));
    }
    return out;
}

// Every name is checked before anything is sent, so one unknown name or one name the revision
// lacks means no traffic at all.
UniversalView::Reading UniversalView::read(const std::vector<std::string>& names, const std::string& command) {
    const auto known = qvr::hart::universal_names();
    std::vector<std::vector<uint8_t>> carriers;
    for (const std::string& name : names) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::string list;
            // The error lists every known name, comma separated, so the user sees what is
            // accepted.
            for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            std::string why = tool_text(Tx::unknown_universal_name, lang_, {name, list});
            if (!session_.universal_reason().empty())
                why += tool_text(Tx::universal_why, lang_, {session_.universal_reason()});
            throw UsageError{command + ": " + why};
        }
        // A name the library knows but that no command of this revision carries gets an empty
        // carrier list, and that stops the read.
        carriers.push_back(qvr::hart::universal_carriers(name, revision()));
        if (carriers.back().empty())
            throw OperationError{command + ": " +
                                 tool_text(Tx::universal_not_in_revision, lang_, {name, std::to_string(revision())})};
    }
    // Each name by the command that carries the most names still to read, the smaller reply on a tie.
    std::vector<uint8_t> plan;
    std::set<std::string> covered;
    // Greedy cover in the order the names were given: for a name not yet covered, each of its
    // carriers is scored by how many uncovered names it also carries. For example, if pv were
    // carried by 1 and 3 and loop_current by 2 and 3, then for pv command 1 scores 1 and command 3
    // scores 2. The plan becomes {3}, and loop_current is skipped as covered.
    for (size_t i = 0; i < names.size(); ++i) {
        if (covered.count(names[i])) continue;
        uint8_t best = carriers[i].front();
        size_t best_count = 0;
        for (uint8_t c : carriers[i]) {
            size_t count = 0;
            for (size_t j = 0; j < names.size(); ++j)
                if (!covered.count(names[j]) &&
                    std::find(carriers[j].begin(), carriers[j].end(), c) != carriers[j].end())
                    ++count;
            // The strict greater-than keeps the earliest carrier in the list when counts tie. The
            // name itself is uncovered, so the first carrier always scores at least one.
            if (count > best_count) best = c, best_count = count;
        }
        plan.push_back(best);
        // Marking every name the chosen command carries, including later ones, is what lets the
        // covered check skip them; a name given twice is skipped the second time.
        for (size_t j = 0; j < names.size(); ++j)
            if (std::find(carriers[j].begin(), carriers[j].end(), best) != carriers[j].end()) covered.insert(names[j]);
    }
    Reading out;
    for (uint8_t c : plan) {
        const Answer answer = ask(c);
        // Any refused command stops the whole read, and values from earlier commands in the plan
        // are dropped with it.
        if (!answer.usable()) {
            const std::string what = std::to_string(c) + " (" + qvr::hart::universal_command(c)->name + ")";
            throw OperationError{
                command + ": " +
                tool_text(Tx::command_answered, lang_,
                          {what, std::to_string(answer.response_code), response_text(answer.response_code, lang_)})};
        }
        // Only requested names are kept. emplace does not replace, so when two replies carry the
        // same name, the field from the earlier command stays.
        for (const UniversalField& f : answer.fields)
            if (std::find(names.begin(), names.end(), f.name) != names.end()) out.values.emplace(f.name, f);
        // This is overwritten per reply, so the reading reports the status of the last command
        // sent. With no names, no command is sent and it stays zero.
        out.device_status = answer.device_status;
    }
    return out;
}

// The module's computed variable named by table supplies the enumeration. The result is nullopt
// when the module lacks that variable or its type, or when the code has no text in it.
std::optional<std::string> UniversalView::table_text(std::u16string_view table, uint32_t code) const {
    auto var = session_.model().computed<qvr::refhost::HostVariable>(table);
    const qvr::refhost::HostVarType* type = var ? var->type_descriptor() : nullptr;
    if (!type) return std::nullopt;
    return texts_.enum_text(*type, *qvr::Variant::i4(static_cast<int32_t>(code)));
}

std::string UniversalView::value_text(const UniversalField& field) const {
    const auto& v = field.value;
    if (const auto* n = std::get_if<uint32_t>(&v)) return std::to_string(*n);
    // Infinities print as "NaN" too, since only finiteness is tested.
    if (const auto* f = std::get_if<float>(&v))
        return std::isfinite(*f) ? ddhost::json_value(*qvr::Variant::r8(*f)) : "NaN";
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* d = std::get_if<qvr::hart::Date>(&v)) return qvr::hart::format_date(*d);
    // Any remaining alternative is read as bytes. An empty byte field shows the translated "none"
    // text rather than an empty string.
    const auto& bytes = std::get<std::vector<uint8_t>>(v);
    return bytes.empty() ? tool_text(Tx::universal_none, lang_) : qvr::hart::hex_text(bytes);
}

std::string UniversalView::unit_text(const UniversalField& field) const {
    // A missing unit and the not_used code both give an empty string, which shown_text and item
    // treat as having no unit.
    if (!field.unit || *field.unit == qvr::hart::unit_code::not_used) return {};
    // When the module has no text for the code, the bare number is shown through the host's
    // unit-code text rather than nothing.
    return table_text(u"units_code", *field.unit)
        .value_or(tool_text(Tx::universal_unit_code, lang_, {std::to_string(*field.unit)}));
}

// Only whole-number fields tied to a code table get a text. Unlike unit_text, an unknown code
// gives an empty string, with no fallback to the number.
std::string UniversalView::code_text(const UniversalField& field) const {
    const auto* code = std::get_if<uint32_t>(&field.value);
    if (!code) return {};
    switch (field.table) {
        case CodeTable::units:
            return table_text(u"units_code", *code).value_or("");
        case CodeTable::transfer_function:
            return table_text(u"transfer_function_code", *code).value_or("");
        case CodeTable::alarm_selection:
            return table_text(u"alarm_selection_code", *code).value_or("");
        case CodeTable::write_protect:
            return table_text(u"write_protect_code", *code).value_or("");
        case CodeTable::none:
            break;
    }
    return {};
}

// This is static and takes no language, so the JSON value is the same whatever lang the view uses.
nlohmann::ordered_json UniversalView::value_json(const UniversalField& field) {
    const auto& v = field.value;
    if (const auto* n = std::get_if<uint32_t>(&v)) return *n;
    if (const auto* f = std::get_if<float>(&v)) return ddhost::value_json(*qvr::Variant::r8(*f));
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* d = std::get_if<qvr::hart::Date>(&v)) return qvr::hart::format_date(*d);
    return qvr::hart::hex_text(std::get<std::vector<uint8_t>>(v));
}

// For example, value 12.5 with unit text "kPa" and no table gives "12.5 kPa"; value 2 with no unit
// and code text "Low" gives "2 (Low)".
std::string UniversalView::shown_text(const UniversalField& field) const {
    std::string out = value_text(field);
    if (std::string unit = unit_text(field); !unit.empty()) out += " " + unit;
    if (std::string text = code_text(field); !text.empty()) out += " (" + text + ")";
    return out;
}

// A null field still yields an item with its name, label and write access, marked empty and with
// no value.
ItemView UniversalView::item(const std::string& name, const UniversalField* field) const {
    ItemView out;
    out.name = name;
    out.label = label(name, lang_);
    out.empty = !field;
    if (field) {
        out.value = value_json(*field);
        out.unit = unit_text(*field);
        out.text = code_text(*field);
        out.plain = value_text(*field);
        // display prefers the code's text over the raw value, so a code shows its meaning while
        // plain keeps the number.
        out.display = out.text.empty() ? out.plain : out.text;
    }
    // What the universal commands write is edited as the module view edits a text or a whole number.
    out.access.write = universal_writable(name) != nullptr;
    // Only names in universal_writable are writable here, whether or not the field was read; every
    // other name carries the no-carrier reason.
    if (!out.access.write) out.access.why = tool_text(Tx::no_universal_carrier, lang_);
    return out;
}

namespace {

// The host's words for the names it decodes; a name not here is spelt out from itself ("some_name": "Some name").
constexpr std::pair<std::string_view, Tx> kLabels[] = {
    {"long_address", Tx::field_long_address},
    {"manufacturer_id", Tx::field_manufacturer_id},
    {"device_type", Tx::field_device_type},
    {"request_preambles", Tx::field_request_preambles},
    {"universal_revision", Tx::field_universal_revision},
    {"device_revision", Tx::field_device_revision},
    {"software_revision", Tx::field_software_revision},
    {"hardware_revision", Tx::field_hardware_revision},
    {"physical_signaling_code", Tx::field_physical_signaling_code},
    {"device_flags", Tx::field_device_flags},
    {"device_id", Tx::field_device_id},
    {"response_preambles", Tx::field_response_preambles},
    {"max_device_variables", Tx::field_max_device_variables},
    {"configuration_change_counter", Tx::field_configuration_change_counter},
    {"extended_device_status", Tx::field_extended_device_status},
    {"private_label_distributor", Tx::field_private_label_distributor},
    {"device_profile", Tx::field_device_profile},
    {"pv", Tx::field_pv},
    {"sv", Tx::field_sv},
    {"tv", Tx::field_tv},
    {"qv", Tx::field_qv},
    {"loop_current", Tx::field_loop_current},
    {"percent_of_range", Tx::field_percent_of_range},
    {"upper_range_value", Tx::field_upper_range_value},
    {"lower_range_value", Tx::field_lower_range_value},
    {"damping", Tx::field_damping},
    {"transfer_function", Tx::field_transfer_function},
    {"alarm_selection", Tx::field_alarm_selection},
    {"write_protect", Tx::field_write_protect},
    {"tag", Tx::field_tag},
    {"long_tag", Tx::field_long_tag},
    {"descriptor", Tx::field_descriptor},
    {"message", Tx::field_message},
    {"date", Tx::field_date},
    {"final_assembly_number", Tx::field_final_assembly_number},
    {"sensor_serial_number", Tx::field_sensor_serial_number},
    {"upper_sensor_limit", Tx::field_upper_sensor_limit},
    {"lower_sensor_limit", Tx::field_lower_sensor_limit},
    {"minimum_span", Tx::field_minimum_span},
    {"polling_address", Tx::field_polling_address},
    {"loop_current_mode", Tx::field_loop_current_mode},
    {"analog_channel_flags", Tx::field_analog_channel_flags},
    {"additional_status", Tx::field_additional_status},
    {"device_specific_status", Tx::field_device_specific_status},
    {"operating_mode", Tx::field_operating_mode},
    {"standardized_status_0", Tx::field_standardized_status_0},
    {"standardized_status_1", Tx::field_standardized_status_1},
    {"standardized_status_2", Tx::field_standardized_status_2},
    {"standardized_status_3", Tx::field_standardized_status_3},
    {"analog_channel_saturated", Tx::field_analog_channel_saturated},
    {"analog_channel_fixed", Tx::field_analog_channel_fixed},
    {"more_device_specific_status", Tx::field_more_device_specific_status},
};

// The device status bits, most significant first.
constexpr Tx kStatusBits[8] = {Tx::status_malfunction,          Tx::status_configuration_changed,
                               Tx::status_cold_start,           Tx::status_more_status,
                               Tx::status_loop_current_fixed,   Tx::status_loop_current_saturated,
                               Tx::status_non_pv_out_of_limits, Tx::status_pv_out_of_limits};

// Codes neither listed here nor flagged by bit 7 are reported by number through rc_other.
constexpr std::pair<uint8_t, Tx> kResponseCodes[] = {
    {rc::success, Tx::rc_success},
    {rc::invalid_selection, Tx::rc_invalid_selection},
    {rc::too_large, Tx::rc_too_large},
    {rc::too_small, Tx::rc_too_small},
    {rc::too_few_bytes, Tx::rc_too_few_bytes},
    {rc::device_specific_error, Tx::rc_device_specific},
    {rc::write_protected, Tx::rc_write_protected},
    {rc::warning, Tx::rc_warning},
    {rc::access_restricted, Tx::rc_access_restricted},
    {rc::busy, Tx::rc_busy},
    {rc::delayed_initiated, Tx::rc_delayed_initiated},
    {rc::delayed_running, Tx::rc_delayed_running},
    {rc::delayed_dead, Tx::rc_delayed_dead},
    {rc::not_implemented, Tx::rc_not_implemented},
};

// The communication error bits of a response code with bit 7 set, most significant first.
constexpr std::pair<int, Tx> kCommunicationErrors[] = {
    {0x40, Tx::rc_parity_error},   {0x20, Tx::rc_overrun_error},   {0x10, Tx::rc_framing_error},
    {0x08, Tx::rc_checksum_error}, {0x02, Tx::rc_buffer_overflow},
};

}  // namespace

// A table hit gives the host's translated word. Otherwise underscores become spaces and only the
// first byte is upper-cased, so the fallback is never translated.
std::string UniversalView::label(std::string_view name, std::string_view lang) {
    for (const auto& [known, key] : kLabels)
        if (name == known) return tool_text(key, lang);
    std::string out(name);
    std::replace(out.begin(), out.end(), '_', ' ');
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string UniversalView::response_text(int response_code, std::string_view lang) {
    // With bit 7 set, the lower bits are error flags rather than a code. For example, 0x88 gives
    // the communication-error text, then ": ", then the checksum text, while 0x80 alone gives the
    // bare text. Bits 0x04 and 0x01 have no entry and add nothing.
    if (response_code & 0x80) {
        std::string out = tool_text(Tx::rc_communication_error, lang);
        const char* separator = ": ";
        for (const auto& [bit, key] : kCommunicationErrors) {
            if (!(response_code & bit)) continue;
            out += separator + tool_text(key, lang);
            separator = ", ";
        }
        return out;
    }
    for (const auto& [code, key] : kResponseCodes)
        if (code == response_code) return tool_text(key, lang);
    return tool_text(Tx::rc_other, lang, {std::to_string(response_code)});
}

// Bit 7 maps to index 0 of kStatusBits. So 0x41 gives the configuration-changed word and then the
// PV-out-of-limits word, and zero gives an empty list.
std::vector<std::string> UniversalView::status_words(int device_status, std::string_view lang) {
    std::vector<std::string> out;
    for (int bit = 7; bit >= 0; --bit)
        if (device_status & (1 << bit)) out.push_back(tool_text(kStatusBits[7 - bit], lang));
    return out;
}

std::string UniversalView::title() const { return tool_text(Tx::universal_title, lang_, {std::to_string(revision())}); }

}  // namespace ddhost
