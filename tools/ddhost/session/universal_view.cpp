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

UniversalView::UniversalView(DeviceSession& session, std::string lang)
    : session_(session), lang_(std::move(lang)), texts_(session.model(), lang_) {
    if (!session.wire()) throw OperationError{"the universal view needs a device on a wire"};
}

const qvr::hart::DeviceIdentity& UniversalView::identity() const { return session_.wire()->identity(); }

UniversalView::Answer UniversalView::ask(uint8_t command, std::span<const uint8_t> data) {
    const qvr::hart::UniversalCommand* known = qvr::hart::universal_command(command);
    const std::string what =
        "command " + std::to_string(command) + (known ? " (" + std::string(known->name) + ")" : std::string());
    auto reply = session_.wire()->transact(command, data);
    if (!reply) throw OperationError{failure_text(reply.take_error(), lang_)};
    if (reply->status.communication_error())
        throw OperationError{what + ": the device reports a " + qvr::hart::response_code_text(reply->response_code())};
    Answer answer{reply->response_code(), reply->device_status(), {}};
    if (answer.usable()) {
        auto fields = qvr::hart::decode_universal_reply(command, revision(), reply->data);
        if (!fields) throw OperationError{what + ": " + fields.error()};
        answer.fields = std::move(*fields);
    }
    return answer;
}

std::vector<UniversalField> UniversalView::identity_fields() {
    std::vector<UniversalField> out;
    for (uint8_t command : {12, 13, 16, 20}) {
        if (revision() < qvr::hart::universal_command(command)->since_revision) continue;
        Answer answer = ask(command);
        if (answer.usable()) std::move(answer.fields.begin(), answer.fields.end(), std::back_inserter(out));
    }
    return out;
}

UniversalView::Reading UniversalView::read(const std::vector<std::string>& names, const std::string& command) {
    const auto known = qvr::hart::universal_names();
    std::vector<std::vector<uint8_t>> carriers;
    for (const std::string& name : names) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::string list;
            for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            throw UsageError{command + ": " + tool_text(Tx::unknown_universal_name, lang_, {name, list})};
        }
        carriers.push_back(qvr::hart::universal_carriers(name, revision()));
        if (carriers.back().empty())
            throw OperationError{command + ": " + name + " is not in HART " + std::to_string(revision()) +
                                 "; the device's universal revision has no command that carries it"};
    }
    // Each name by the command that carries the most names still to read, the smaller reply on a tie.
    std::vector<uint8_t> plan;
    std::set<std::string> covered;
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
            if (count > best_count) best = c, best_count = count;
        }
        plan.push_back(best);
        for (size_t j = 0; j < names.size(); ++j)
            if (std::find(carriers[j].begin(), carriers[j].end(), best) != carriers[j].end()) covered.insert(names[j]);
    }
    Reading out;
    for (uint8_t c : plan) {
        const Answer answer = ask(c);
        if (!answer.usable())
            throw OperationError{command + ": command " + std::to_string(c) + " (" +
                                 qvr::hart::universal_command(c)->name + ") answered " +
                                 std::to_string(answer.response_code) + " (" + response_text(answer.response_code) +
                                 ")"};
        for (const UniversalField& f : answer.fields)
            if (std::find(names.begin(), names.end(), f.name) != names.end()) out.values.emplace(f.name, f);
        out.device_status = answer.device_status;
    }
    return out;
}

std::optional<std::string> UniversalView::table_text(std::u16string_view table, uint32_t code) const {
    auto var = session_.model().computed<qvr::refhost::HostVariable>(table);
    const qvr::refhost::HostVarType* type = var ? var->type_descriptor() : nullptr;
    if (!type) return std::nullopt;
    return texts_.enum_text(*type, *qvr::Variant::i4(static_cast<int32_t>(code)));
}

std::string UniversalView::value_text(const UniversalField& field) const {
    const auto& v = field.value;
    if (const auto* n = std::get_if<uint32_t>(&v)) return std::to_string(*n);
    if (const auto* f = std::get_if<float>(&v))
        return std::isfinite(*f) ? ddhost::json_value(*qvr::Variant::r8(*f)) : "NaN";
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* d = std::get_if<qvr::hart::Date>(&v)) return qvr::hart::format_date(*d);
    const auto& bytes = std::get<std::vector<uint8_t>>(v);
    return bytes.empty() ? "(none)" : qvr::hart::hex_text(bytes);
}

std::string UniversalView::unit_text(const UniversalField& field) const {
    if (!field.unit || *field.unit == qvr::hart::unit_code::not_used) return {};
    return table_text(u"units_code", *field.unit).value_or("unit code " + std::to_string(*field.unit));
}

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

std::string UniversalView::json_value(const UniversalField& field) {
    const auto& v = field.value;
    if (const auto* n = std::get_if<uint32_t>(&v)) return std::to_string(*n);
    if (const auto* f = std::get_if<float>(&v)) return ddhost::json_value(*qvr::Variant::r8(*f));
    if (const auto* s = std::get_if<std::string>(&v)) return qvr::refhost::json_quote(std::string_view(*s));
    if (const auto* d = std::get_if<qvr::hart::Date>(&v))
        return qvr::refhost::json_quote(std::string_view(qvr::hart::format_date(*d)));
    return qvr::refhost::json_quote(std::string_view(qvr::hart::hex_text(std::get<std::vector<uint8_t>>(v))));
}

std::string UniversalView::shown_text(const UniversalField& field) const {
    std::string out = value_text(field);
    if (std::string unit = unit_text(field); !unit.empty()) out += " " + unit;
    if (std::string text = code_text(field); !text.empty()) out += " (" + text + ")";
    return out;
}

std::string UniversalView::json_fields(const UniversalField& field) const {
    const std::string unit = unit_text(field), text = code_text(field);
    const auto json_text = [](const std::string& s) {
        return s.empty() ? std::string("null") : qvr::refhost::json_quote(std::string_view(s));
    };
    return "\"value\": " + json_value(field) + ", \"unit\": " + json_text(unit) + ", \"text\": " + json_text(text);
}

std::string UniversalView::label(std::string_view name) {
    if (name.size() == 2 && name[1] == 'v') return {char(std::toupper(name[0])), 'V'};  // pv, sv, tv, qv
    std::string out(name);
    std::replace(out.begin(), out.end(), '_', ' ');
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string UniversalView::response_text(int response_code) {
    return qvr::hart::response_code_text(static_cast<uint8_t>(response_code));
}

std::vector<std::string> UniversalView::status_words(int device_status) {
    std::vector<std::string> out;
    const std::string all = qvr::hart::device_status_text(static_cast<uint8_t>(device_status));
    for (size_t at = 0; at < all.size();) {
        const size_t comma = all.find(", ", at);
        out.push_back(all.substr(at, comma - at));
        at = comma == std::string::npos ? all.size() : comma + 2;
    }
    return out;
}

}  // namespace ddhost
