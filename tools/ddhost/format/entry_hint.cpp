/*
 * Builds the hints shown beside a value entry: the variable's unit in one language and a line of
 * what its type allows. unit_of asks each registered unit relation, computed anew, whether it
 * lists the variable. allowed_values reads the type's enumeration, text length, date code or
 * ranges, in that order of preference.
 */
#include "format/entry_hint.h"

#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_types.h"

#include <cmath>

namespace ddhost {

using namespace qvr::refhost;
using qvr::ComPtr;

namespace {

std::string enum_description(const HostVarType& type, long long value, const std::string& lang) {
    // The first entry whose value (its key when it has no value of its own) matches and that has a
    // description wins; none gives an empty string.
    for (const auto& e : type.enum_values)
        if (e.value && e.value->value.value_or(e.key) == value && e.value->description)
            return qvr::to_utf8(pick_language(*e.value->description, lang));
    return {};
}

}  // namespace

std::string unit_of(HostModel& model, std::u16string_view variable, const std::string& lang) {
    for (const auto& relation : model.registered<HostUnitRelation>()) {
        const ComPtr<HostUnitRelation> computed = model.compute_unit_relation(relation->bound_name());
        if (!computed || !computed->unit_variable || !*computed->unit_variable || !computed->items ||
            !*computed->items || !(*computed->unit_variable)->name)
            continue;
        bool listed = false;
        for (const auto& item : (*computed->items)->items) listed = listed || (item && item->name == variable);
        if (!listed) continue;
        const ComPtr<HostVariable> unit = model.computed<HostVariable>(*(*computed->unit_variable)->name);
        // The first relation that lists the variable decides: a missing unit variable or a value
        // that is not an integer gives no unit, with no fall back to the constant unit.
        if (!unit || !unit->type_descriptor()) return {};
        if (const auto n = integer_of(*unit->value)) return enum_description(*unit->type_descriptor(), *n, lang);
        return {};
    }
    const ComPtr<HostVariable> var = model.computed<HostVariable>(variable);
    return var && var->constant_unit ? qvr::to_utf8(pick_language(*var->constant_unit, lang)) : std::string();
}

std::string allowed_values(const HostVarType* type, const std::string& lang) {
    if (!type) return {};
    if (!type->enum_values.empty()) {
        std::string out(tool_text(Tx::one_of, lang));
        for (const auto& e : type->enum_values) {
            const long long value = e.value ? e.value->value.value_or(e.key) : e.key;
            const std::string text = enum_description(*type, value, lang);
            // The first number follows the one_of text with a space and the rest follow a comma:
            // values 0 OFF and 1 ON give "one of: 0 OFF, 1 ON".
            out += (out.back() == ':' ? " " : ", ") + std::to_string(value) + (text.empty() ? "" : " " + text);
        }
        return out;
    }
    const int32_t code = type->code.value_or(-1);
    if (code == HOST_TYPE_PACKED_ASCII) {
        const auto length = text_length(*type);
        return length ? tool_text(Tx::up_to_chars, lang, {std::to_string(*length)}) : std::string();
    }
    if (code == HOST_TYPE_DATE) return tool_text(Tx::a_date, lang);
    std::string ranges;
    for (const ValueRange& r : type_ranges(*type)) {
        // Open-ended ranges are left out, so a type with only such ranges gives an empty hint; min
        // 0 and max 100 give "from 0 to 100".
        if (!std::isfinite(r.min) || !std::isfinite(r.max)) continue;
        if (!ranges.empty()) ranges += tool_text(Tx::or_word, lang);
        ranges +=
            tool_text(Tx::from_to, lang,
                      {format_number(*qvr::Variant::r8(r.min), u"%G"), format_number(*qvr::Variant::r8(r.max), u"%G")});
    }
    return ranges;
}

}  // namespace ddhost
