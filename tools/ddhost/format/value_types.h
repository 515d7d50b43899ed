// Whether a value fits a variable's type as the module computed it (type code and size).
#pragma once

#include <qvr/ptr.h>
#include <qvr/refhost/objects.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ddhost {

// Why `value` cannot be held by a variable of this type; empty when it can, or when no type is known.
// Integer types (unsigned, enumerations, index) hold a whole number from 0 to 2^(8 * size) - 1 written without
// a minus sign (`minus` tells, so that "-0" is refused as well); FLOAT a finite single-precision number;
// PACKED_ASCII at most `size` characters of 0x20-0x5F; DATE a text "dd/mm/yyyy", a day of the calendar from
// 1900 to 2155 (the wire's date rule).
// empty fits every type. The reason is in `lang`.
std::string type_refusal(const qvr::refhost::HostVarType* type, const VARIANT& value, bool minus,
                         const std::string& lang);

// The most characters a packed-ASCII text of this type holds (its size counts characters, not wire bytes);
// nullopt for other types or when the module gives no size.
std::optional<size_t> text_length(const qvr::refhost::HostVarType& type);

// Whether packed ASCII carries the character: 0x20-0x5F, upper case, digits, blank and punctuation.
bool packed_ascii_char(char32_t c);

// One of a type's ranges as the module computed it; a side the module leaves open is infinite.
struct ValueRange {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
};
std::vector<ValueRange> type_ranges(const qvr::refhost::HostVarType& type);

// Whether the variable holds a text: its type says so, or, with no type known, its current value is one.
bool holds_text(const qvr::refhost::HostVarType* type, const VARIANT& current);

// A number typed at the terminal for a variable whose current value is `current`: the value to hold, or
// nullopt with `why` set (not a number, NaN, infinity, a decimal comma the language does not read, or outside
// the type). Integer types get VT_I4.
std::optional<qvr::Variant> typed_number(const qvr::refhost::HostVarType* type, const std::string& text,
                                         const VARIANT& current, const std::string& lang, std::string* why);

// A value as written on the command line for a variable of this type: the text of one of an enumeration's values
// (any language the module gives, case and surrounding blanks ignored) for an enumeration, the text as it stands
// (quotes only for blanks) for a text type, else what parse_set_value reads. An enumeration text that matches no
// value, or values of several, is a UsageError naming them.
qvr::Variant value_in_words(const qvr::refhost::HostVarType* type, const std::string& text, const std::string& lang);
// A value for a text (packed ASCII, a date): the text as typed, or as parse_set_value reads it when it is
// double-quoted (for blanks) or the word `empty`.
qvr::Variant text_in_words(const std::string& text, const std::string& lang);

}  // namespace ddhost
