// Whether a value fits a variable's type as the module computed it (type code and size).
#pragma once

#include <qvr/ptr.h>
#include <qvr/refhost/objects.h>

#include <optional>
#include <string>

namespace ddhost {

// Why `value` cannot be held by a variable of this type; empty when it can, or when no type is known.
// Integer types (unsigned, enumerations, index) hold a whole number from 0 to 2^(8 * size) - 1 written without
// a minus sign (`minus` tells, so that "-0" is refused as well); FLOAT a finite single-precision number;
// PACKED_ASCII at most `size` characters of 0x20-0x5F; DATE a text "dd/mm/yyyy" with a year of 1900-2155.
// empty fits every type.
std::string type_refusal(const qvr::refhost::HostVarType* type, const VARIANT& value, bool minus);

// Whether the variable holds a text: its type says so, or, with no type known, its current value is one.
bool holds_text(const qvr::refhost::HostVarType* type, const VARIANT& current);

// A number typed at the terminal for a variable whose current value is `current`: the value to hold, or
// nullopt with `why` set (not a number, NaN, infinity, or outside the type). Integer types get VT_I4.
std::optional<qvr::Variant> typed_number(const qvr::refhost::HostVarType* type, const std::string& text,
                                         const VARIANT& current, std::string* why);

}  // namespace ddhost
