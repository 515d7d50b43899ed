/*
 * Turns variable values into the text shown in method prompts and into the int16 numbers builtins
 * return. number_of reads numeric variants, through one by-reference level, as doubles.
 * shown_value returns a string value as it is; otherwise it computes a registered variable, then
 * shows an enumerated type's description for the value, or else a printf rendering through the
 * type's display format.
 */
#include "shown_values.h"

#include <qvr/refhost/model.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace qvr::refhost {

namespace {

// VT_EMPTY counts as 0 and a true VT_BOOL as -1; strings and other types give no number.
std::optional<double> number_of(const VARIANT& v) {
    const VARIANT& x = (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal) ? *v.pvarVal : v;
    switch (x.vt) {
        case VT_EMPTY:
            return 0.0;
        case VT_I2:
            return x.iVal;
        case VT_I4:
            return x.lVal;
        case VT_UI1:
            return x.bVal;
        case VT_R4:
            return x.fltVal;
        case VT_R8:
            return x.dblVal;
        case VT_BOOL:
            return x.boolVal ? -1.0 : 0.0;
        default:
            return std::nullopt;
    }
}

// Copies each byte into a char16_t, which is enough for the ASCII that printf produces here.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Parses [%][flags][width][.precision]conversion; false when the text is anything else.
bool plain_conversion(std::u16string_view f, std::string* printf_format, char* conversion) {
    size_t i = 0;
    if (i < f.size() && f[i] == u'%') ++i;
    std::string out = "%";
    // A 0 is taken as a flag only in this loop, so in "%08d" the zero is a flag and 8 is the
    // width.
    while (i < f.size() && (f[i] == u'-' || f[i] == u'+' || f[i] == u' ' || f[i] == u'0'))
        out += static_cast<char>(f[i++]);
    auto digits = [&](int max_digits) {
        int n = 0;
        while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
            if (++n > max_digits) return false;
            out += static_cast<char>(f[i++]);
        }
        return true;
    };
    // Width and precision take at most two digits each; a third digit rejects the whole text.
    if (!digits(2)) return false;
    if (i < f.size() && f[i] == u'.') {
        out += '.';
        ++i;
        if (!digits(2)) return false;
    }
    // Exactly one conversion character must end the text; anything after it, or nothing at all,
    // rejects it.
    if (i + 1 != f.size()) return false;
    const char16_t c = f[i];
    if (c != u'f' && c != u'F' && c != u'e' && c != u'E' && c != u'g' && c != u'G' && c != u'd' && c != u'i' &&
        c != u'u')
        return false;
    *conversion = static_cast<char>(c);
    // Integer conversions get "ll" to match the long long passed in, and u prints as d, so
    // negative values keep their sign. Example: "5u" yields "%5lld".
    if (*conversion == 'd' || *conversion == 'i' || *conversion == 'u') out += "ll";
    out += *conversion;
    if (*conversion == 'u') out.back() = 'd';
    *printf_format = out;
    return true;
}

}  // namespace

// A value that is not a number shows as empty text, and a rejected display format falls back to
// "%G".
std::u16string format_with_display_format(const VARIANT& value, std::u16string_view display_format) {
    const std::optional<double> number = number_of(value);
    if (!number) return u"";
    std::string format;
    char conversion = 'G';
    if (!plain_conversion(display_format, &format, &conversion)) {
        format = "%G";
        conversion = 'G';
    }
    char buf[128];
    if (conversion == 'd' || conversion == 'i' || conversion == 'u') {
        // Integer conversions truncate toward zero, map NaN and infinities to 0, and clamp to plus
        // or minus 9e18 to stay within long long. Example: 12.9 under "%d" prints 12.
        const double n = std::isfinite(*number) ? std::trunc(*number) : 0.0;
        const long long whole = n > 9.0e18    ? 9000000000000000000LL
                                : n < -9.0e18 ? -9000000000000000000LL
                                              : static_cast<long long>(n);
        std::snprintf(buf, sizeof buf, format.c_str(), whole);
    } else {
        std::snprintf(buf, sizeof buf, format.c_str(), *number);
    }
    return widen(buf);
}

// Non-numbers and non-finite values give 0; others truncate toward zero and clamp to -32768
// through 32767. Example: 40000.7 gives 32767 and -3.9 gives -3.
int16_t integer_of(const VARIANT& value) {
    const std::optional<double> n = number_of(value);
    if (!n || !std::isfinite(*n)) return 0;
    const double t = std::trunc(*n);
    if (t > 32767.0) return 32767;
    if (t < -32768.0) return -32768;
    return static_cast<int16_t>(t);
}

HRESULT shown_value(HostModel& model, std::u16string_view variable, std::u16string* shown) {
    const Variant value = model.value(variable);
    // A string value is shown as it is, before any computation is tried; a null string shows as
    // empty.
    if (value->vt == VT_BSTR) {
        *shown = value->bstrVal ? value->bstrVal : u"";
        return S_OK;
    }
    // An unregistered name has no description to compute; it shows as a plain number. A registered one whose
    // computation fails fails the call, whatever code the computation gave.
    if (model.find_entry(variable, HOST_KIND_VARIABLE))
        if (HRESULT hr = model.ensure_computed(HOST_KIND_VARIABLE, variable); FAILED(hr)) return hr;
    ComPtr<HostVariable> var = model.find<HostVariable>(variable);
    // Without a type, or with a type lacking a display format, the value formats with "%G".
    const HostVarType* type = var ? var->type_descriptor() : nullptr;
    // For an enumerated type, the first listed value equal to the number that has a description is
    // shown; with no match the value falls through to numeric formatting.
    if (type && type->code == HOST_TYPE_ENUMERATED) {
        if (const std::optional<double> n = number_of(*value)) {
            for (const auto& e : type->enum_values)
                if (e.value && e.value->value && *e.value->value == *n && e.value->description) {
                    *shown = *e.value->description;
                    return S_OK;
                }
        }
    }
    *shown = format_with_display_format(*value, type && type->display_format ? *type->display_format : u"%G");
    return S_OK;
}

}  // namespace qvr::refhost
