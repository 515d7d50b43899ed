/*
 * Checks and converts what a user types for a variable against the variable's host type.
 * typed_number reads a number in the user's language and makes it an integer or a double, by the
 * type code or, without a type, by the value currently held. It then asks type_refusal, which
 * returns the table's reason for refusing or an empty string. value_in_words routes typed text by
 * type: text types go through text_in_words, number types through parse_set_value with clearer
 * refusals, and enumerations are tried as a number first and then matched against the entry texts
 * in any known language. Refusals return as strings or are thrown as UsageError.
 */
#include "format/value_types.h"

#include "ddhost.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

#include <qvr/hart/data_types.h>

namespace ddhost {

namespace {

using qvr::refhost::HostVarType;

bool integer_type(int32_t code) {
    return code == HOST_TYPE_UNSIGNED || code == HOST_TYPE_ENUMERATED || code == HOST_TYPE_BIT_ENUMERATED ||
           code == HOST_TYPE_INDEX;
}

// The largest value of an integer type; a host value is a 32-bit signed integer, so 4 bytes stop there.
double integer_max(const HostVarType& type) {
    // A size of 1 to 3 bytes gives 2^(8n)-1 (1 gives 255, 2 gives 65535); a missing, non-positive
    // or larger size gives INT32_MAX.
    const int bytes = type.size && *type.size >= 1 && *type.size < 4 ? *type.size : 4;
    return bytes < 4 ? std::ldexp(1.0, 8 * bytes) - 1 : static_cast<double>(INT32_MAX);
}

// Only VT_I4 and VT_R8, the two kinds typed_number builds, count as numbers here.
bool number(const VARIANT& v, double* out) {
    if (v.vt == VT_I4)
        *out = v.lVal;
    else if (v.vt == VT_R8)
        *out = v.dblVal;
    else
        return false;
    return true;
}

std::string date_refusal(std::u16string_view text, const std::string& lang) {
    // The wire's own rule: day, month and the year less 1900 in one byte each, a day of the calendar.
    if (qvr::hart::parse_date(qvr::to_utf8(text))) return {};
    // A text parse_date does not accept is refused with the table's date rule.
    return tool_text(Tx::date_rule, lang);
}

}  // namespace

std::string type_refusal(const HostVarType* type, const VARIANT& value, bool minus, const std::string& lang) {
    // No type, no type code or an empty value gives no refusal.
    if (!type || !type->code || value.vt == VT_EMPTY) return {};
    const int32_t code = *type->code;
    double n = 0;
    if (integer_type(code)) {
        // Integer types need VT_I4: a double such as 3.0 is refused.
        if (!number(value, &n) || value.vt != VT_I4) return tool_text(Tx::holds_whole, lang);
        // `minus` refuses a typed "-0", which parses to 0. A 300 for a 1-byte type is refused with
        // "255".
        if (minus || n < 0 || n > integer_max(*type))
            return tool_text(Tx::holds_zero_to, lang, {std::to_string(static_cast<long long>(integer_max(*type)))});
        return {};
    }
    if (code == HOST_TYPE_FLOAT) {
        if (!number(value, &n)) return tool_text(Tx::holds_number, lang);
        // A finite double above FLT_MAX, such as 1e39, does not fit a single float.
        if (!std::isfinite(n) || std::fabs(n) > FLT_MAX) return tool_text(Tx::holds_single, lang);
        return {};
    }
    if (code == HOST_TYPE_PACKED_ASCII || code == HOST_TYPE_DATE) {
        if (value.vt != VT_BSTR) return tool_text(Tx::holds_text, lang);
        const std::u16string_view text = qvr::view_of(value.bstrVal);
        if (code == HOST_TYPE_DATE) return date_refusal(text, lang);
        // Without a positive size the length is unlimited; the length counts UTF-16 code units.
        const size_t most = text_length(*type).value_or(SIZE_MAX);
        if (text.size() > most) return tool_text(Tx::holds_at_most, lang, {std::to_string(most)});
        for (char16_t c : text)
            if (!packed_ascii_char(c)) return tool_text(Tx::holds_chars, lang);
        return {};
    }
    return {};
}

std::optional<size_t> text_length(const HostVarType& type) {
    if (type.code != HOST_TYPE_PACKED_ASCII || !type.size || *type.size <= 0) return std::nullopt;
    return static_cast<size_t>(*type.size);
}

bool packed_ascii_char(char32_t c) { return c >= 0x20 && c <= 0x5F; }

std::vector<ValueRange> type_ranges(const HostVarType& type) {
    // Minimum and maximum are joined by their index, so ranges come in index order. A side that is
    // missing, or is not a number, keeps ValueRange's default.
    std::map<int32_t, ValueRange> bounds;
    for (const auto& [i, b] : type.min_values)
        if (const auto n = number_of(*b)) bounds[i].min = *n;
    for (const auto& [i, b] : type.max_values)
        if (const auto n = number_of(*b)) bounds[i].max = *n;
    std::vector<ValueRange> out;
    for (const auto& [i, r] : bounds) out.push_back(r);
    return out;
}

bool holds_text(const HostVarType* type, const VARIANT& current) {
    // With a type code, the type decides; without one, the value currently held decides.
    if (type && type->code) return *type->code == HOST_TYPE_PACKED_ASCII || *type->code == HOST_TYPE_DATE;
    return current.vt == VT_BSTR;
}

std::optional<qvr::Variant> typed_number(const HostVarType* type, const std::string& typed, const VARIANT& current,
                                         const std::string& lang, std::string* why) {
    std::string text;
    try {
        // with_decimal_point reports a bad form by throwing UsageError, whose message goes out
        // through `why`.
        text = with_decimal_point(typed, lang);
    } catch (const UsageError& e) {
        *why = e.message;
        return std::nullopt;
    }
    // errno is reset so that only this strtod's ERANGE is seen.
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // The whole text must be the number: "" and "12x" are refused.
    if (text.empty() || end == text.c_str() || *end != '\0') {
        *why = tool_text(Tx::refuse_not_number, lang);
        return std::nullopt;
    }
    // strtod accepts "nan" and "inf". NaN is refused as not a number, while infinities, overflow
    // and ERANGE underflow (1e-400) are refused as out of range.
    if (!std::isfinite(d) || errno == ERANGE) {
        *why = tool_text(std::isnan(d) ? Tx::refuse_not_number : Tx::refuse_out_of_range, lang);
        return std::nullopt;
    }
    // A value is whole when it is integral and within INT32_MAX in magnitude.
    const bool whole = d == std::trunc(d) && std::fabs(d) <= INT32_MAX;
    // Without a type, a whole number becomes an integer unless the variable holds a float or
    // nothing. "7" over an I4 gives i4(7), while "7.5" gives r8.
    const bool to_integer = type && type->code
                                ? integer_type(*type->code)
                                : whole && current.vt != VT_R8 && current.vt != VT_R4 && current.vt != VT_EMPTY;
    if (to_integer && !whole) {
        *why = tool_text(Tx::holds_whole, lang);
        return std::nullopt;
    }
    // Only a whole number within 32 bits is converted: no cast of an out-of-range double.
    qvr::Variant value = to_integer ? qvr::Variant::i4(static_cast<int32_t>(d)) : qvr::Variant::r8(d);
    // The sign is read from the text, so a "-0" that became 0 still counts as negative for integer
    // types.
    const size_t sign = text.find_first_not_of(" \t");
    if (std::string refused = type_refusal(type, *value, sign != std::string::npos && text[sign] == '-', lang);
        !refused.empty()) {
        *why = refused;
        return std::nullopt;
    }
    return value;
}

}  // namespace ddhost

namespace ddhost {

namespace {

// Only blanks and tabs are trimmed.
std::string trimmed_text(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// An enumeration text as a technician types it: lower case, without the blanks around it.
std::string folded_text(std::string_view text) {
    std::string out = trimmed_text(text);
    // Lowering is byte by byte, so only ASCII letters fold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

qvr::Variant text_in_words(const std::string& text, const std::string& lang) {
    // Only quoted text or the word "empty" goes through parse_set_value; anything else is taken as
    // it stands.
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    if (!quoted && text != "empty") return qvr::Variant::str(qvr::from_utf8(text));
    return parse_set_value(text, lang);
}

qvr::Variant value_in_words(const HostVarType* type, const std::string& text, const std::string& lang) {
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    const int32_t code = type && type->code ? *type->code : 0;
    if (code == HOST_TYPE_PACKED_ASCII || code == HOST_TYPE_DATE) return text_in_words(text, lang);
    if (code == HOST_TYPE_FLOAT || code == HOST_TYPE_UNSIGNED) {
        // A number variable's refusal says what it takes, not every form the command line reads.
        qvr::Variant v;
        try {
            v = parse_set_value(text, lang);
        } catch (const UsageError&) {
            // Only input with no digit, quoted text or "empty" is reworded; other parse failures
            // are rethrown unchanged.
            if (quoted || text == "empty" || text.find_first_of("0123456789") == std::string::npos)
                throw UsageError{tool_text(code == HOST_TYPE_FLOAT ? Tx::wants_number_given : Tx::wants_whole_given,
                                           lang, {"\"" + text + "\""})};
            throw;
        }
        return v;
    }
    // Non-enumerations, quoted text and enumerations without entries go to parse_set_value, whose
    // errors propagate.
    if (code != HOST_TYPE_ENUMERATED || quoted || type->enum_values.empty()) return parse_set_value(text, lang);
    try {
        // A number is taken as is; it is not checked against the entries here.
        return parse_set_value(text, lang);
    } catch (const UsageError&) {
        // Not a number: one of the enumeration's texts.
    }
    const std::string key = folded_text(text);
    std::vector<int32_t> values;
    std::string allowed;
    for (const auto& e : type->enum_values) {
        const int32_t value = e.value ? e.value->value.value_or(e.key) : e.key;
        if (!e.value || !e.value->description) continue;
        // `allowed` lists each entry as "value text" in the user's language, for the refusal.
        allowed += (allowed.empty() ? "" : ", ") + std::to_string(value) + " " +
                   trimmed_text(qvr::to_utf8(pick_language(*e.value->description, lang)));
        // The text matches in any known language, so a German entry text also works in an English
        // session; a value found in several languages counts once.
        for (const std::string& l : known_languages())
            if (folded_text(qvr::to_utf8(pick_language(*e.value->description, l))) == key &&
                std::find(values.begin(), values.end(), value) == values.end())
                values.push_back(value);
    }
    // Exactly one value is set. None is refused with the allowed list, and several distinct values
    // are refused with those values listed.
    if (values.size() == 1) return qvr::Variant::i4(values.front());
    if (values.empty()) throw UsageError{tool_text(Tx::not_one_of, lang, {text, allowed})};
    std::string several;
    for (int32_t v : values) several += (several.empty() ? "" : ", ") + std::to_string(v);
    throw UsageError{tool_text(Tx::several_texts, lang, {text, several})};
}

}  // namespace ddhost
