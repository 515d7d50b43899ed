/*
 * Checks whether a value fits a variable's type code and size, and turns a number typed at the
 * terminal into the variant the variable should hold. typed_number parses the text and picks VT_I4
 * or VT_R8, then passes the result to type_refusal with a minus flag taken from the text.
 * type_refusal sends integer codes, FLOAT, PACKED_ASCII and DATE to their own checks and accepts
 * any other code. A refusal is an English sentence; an empty string means accepted.
 */
#include "value_types.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ddhost {

namespace {

using qvr::refhost::HostVarType;

bool integer_type(int32_t code) {
    return code == HOST_TYPE_UNSIGNED || code == HOST_TYPE_ENUMERATED || code == HOST_TYPE_BIT_ENUMERATED ||
           code == HOST_TYPE_INDEX;
}

// The largest value of an integer type; a host value is a 32-bit signed integer, so 4 bytes stop there.
double integer_max(const HostVarType& type) {
    // A size of 2 gives 2^16 - 1 = 65535; a size that is absent, 0, or 4 and above gives
    // INT32_MAX.
    const int bytes = type.size && *type.size >= 1 && *type.size < 4 ? *type.size : 4;
    return bytes < 4 ? std::ldexp(1.0, 8 * bytes) - 1 : static_cast<double>(INT32_MAX);
}

// Only VT_I4 and VT_R8 count as numbers; *out is written only when the result is true.
bool number(const VARIANT& v, double* out) {
    if (v.vt == VT_I4) *out = v.lVal;
    else if (v.vt == VT_R8) *out = v.dblVal;
    else return false;
    return true;
}

std::string date_refusal(std::u16string_view text) {
    // "dd/mm/yyyy": the wire holds day, month and the year less 1900 in one byte each.
    const char* bad = "a date is written dd/mm/yyyy with a year of 1900 to 2155";
    // The layout is fixed: "05/11/2023" has length 10 with slashes at 2 and 5, so "5/11/2023" is
    // refused.
    if (text.size() != 10 || text[2] != u'/' || text[5] != u'/') return bad;
    int parts[3] = {0, 0, 0};
    const size_t starts[3] = {0, 3, 6}, lengths[3] = {2, 2, 4};
    for (int p = 0; p < 3; ++p)
        for (size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (text[i] < u'0' || text[i] > u'9') return bad;
            parts[p] = parts[p] * 10 + (text[i] - u'0');
        }
    // The year limits are 1900 and 1900 + 255, the span one byte can hold.
    if (parts[0] < 1 || parts[0] > 31 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1900 || parts[2] > 2155)
        return bad;
    return {};
}

}  // namespace

std::string type_refusal(const HostVarType* type, const VARIANT& value, bool minus) {
    // With no type, no type code, or an empty value, there is nothing to check against.
    if (!type || !type->code || value.vt == VT_EMPTY) return {};
    const int32_t code = *type->code;
    double n = 0;
    if (integer_type(code)) {
        // Only VT_I4 passes, so a VT_R8 holding 3.0 is refused even though it is whole.
        if (!number(value, &n) || value.vt != VT_I4) return "the variable holds a whole number";
        if (minus || n < 0 || n > integer_max(*type))
            return "the variable holds 0 to " + std::to_string(static_cast<long long>(integer_max(*type)));
        return {};
    }
    if (code == HOST_TYPE_FLOAT) {
        if (!number(value, &n)) return "the variable holds a number";
        // 1e39 is finite as a double but above FLT_MAX, so it is refused.
        if (!std::isfinite(n) || std::fabs(n) > FLT_MAX) return "the variable holds a single-precision number";
        return {};
    }
    if (code == HOST_TYPE_PACKED_ASCII || code == HOST_TYPE_DATE) {
        if (value.vt != VT_BSTR) return "the variable holds a text";
        const std::u16string_view text = qvr::view_of(value.bstrVal);
        if (code == HOST_TYPE_DATE) return date_refusal(text);
        // A size that is absent or not positive sets no length limit.
        const size_t most = type->size && *type->size > 0 ? static_cast<size_t>(*type->size) : SIZE_MAX;
        if (text.size() > most) return "the variable holds at most " + std::to_string(most) + " characters";
        for (char16_t c : text)
            if (c < 0x20 || c > 0x5F) return "the variable holds upper-case letters, digits, blanks and 0x20-0x5F";
        return {};
    }
    return {};
}

bool holds_text(const HostVarType* type, const VARIANT& current) {
    // A known type code decides; the current value's type is used only when there is none.
    if (type && type->code) return *type->code == HOST_TYPE_PACKED_ASCII || *type->code == HOST_TYPE_DATE;
    return current.vt == VT_BSTR;
}

std::optional<qvr::Variant> typed_number(const HostVarType* type, const std::string& text, const VARIANT& current,
                                         std::string* why) {
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // strtod skips leading blanks but must consume the rest: "12abc" stops at 'a' and "" consumes
    // nothing, and both are refused.
    if (text.empty() || end == text.c_str() || *end != '\0') {
        *why = "not a number";
        return std::nullopt;
    }
    // strtod accepts "inf" and "nan" and sets ERANGE for "1e400"; NaN is reported as not a number,
    // and the others as out of range.
    if (!std::isfinite(d) || errno == ERANGE) {
        *why = std::isnan(d) ? "not a number" : "out of range";
        return std::nullopt;
    }
    // 7.0 is whole; 7.5 is not, and neither is 3e10, which is above INT32_MAX, so no cast below
    // can overflow.
    const bool whole = d == std::trunc(d) && std::fabs(d) <= INT32_MAX;
    // With no type code, the current value decides: when it is VT_I4, "7" gives i4(7) but "7.5"
    // gives r8(7.5); a floating or empty current value always gives r8.
    const bool to_integer = type && type->code ? integer_type(*type->code)
                                               : whole && current.vt != VT_R8 && current.vt != VT_R4 &&
                                                     current.vt != VT_EMPTY;
    if (to_integer && !whole) {
        *why = "the variable holds a whole number";
        return std::nullopt;
    }
    // Only a whole number within 32 bits is converted: no cast of an out-of-range double.
    qvr::Variant value = to_integer ? qvr::Variant::i4(static_cast<int32_t>(d)) : qvr::Variant::r8(d);
    // "-0" parses as 0, so the sign is taken from the first non-blank character of the text for
    // type_refusal to refuse.
    const size_t sign = text.find_first_not_of(" \t");
    if (std::string refused = type_refusal(type, *value, sign != std::string::npos && text[sign] == '-');
        !refused.empty()) {
        *why = refused;
        return std::nullopt;
    }
    return value;
}

}  // namespace ddhost
