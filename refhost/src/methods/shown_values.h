// What a method run shows of a variable's value: its text as a person reads it, or the integer it holds.
#pragma once

#include <qvr/ptr.h>

#include <string>
#include <string_view>

namespace qvr::refhost {

class HostModel;

// A number through a display format ("6.3f", "%6.3f", "%G", "4d"). A format that is not one plain number
// conversion of sane width goes out as %G: formats come from the module and are never trusted.
std::u16string format_with_display_format(const VARIANT& value, std::u16string_view display_format);

// The current value of a variable as shown in a prompt: the enumeration description for an enumerated
// variable (multi-language), numbers through the display format, texts as they are. Fails with the error of
// the variable's computation when that fails: a prompt never shows a value whose description is unknown.
HRESULT shown_value(HostModel& model, std::u16string_view variable, std::u16string* shown);

// A 16-bit integer from a current value (integers, floats truncated, empty as 0).
int16_t integer_of(const VARIANT& value);

}  // namespace qvr::refhost
