// How ddhost tree writes a current value: numbers through the variable's display format.
#pragma once

#include <qvr/com.h>

#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace ddhost {

// The number a Variant holds, if it holds one (integers, floats, booleans).
std::optional<double> number_of(const VARIANT& value);

// The integer a Variant holds: integer kinds, booleans, and floats with an integral value.
std::optional<long long> integer_of(const VARIANT& value);

// Runs of spaces and line breaks (texts laid out for a fixed-width display) as one space, without ends.
std::string one_line(const std::string& text);
// A text as lines of at most `width` characters, broken between words (a longer word stands alone); each of its
// own lines starts a new one. Blank lines are dropped.
std::vector<std::string> wrapped(const std::string& text, size_t width);

// A number through a display format: "6.3f" or "%6.3f" as printf's %6.3f, "%G" as %G, "4d" as %4d. A format
// that is not one number conversion (or asks for absurd widths) is not trusted: the value goes out as %G.
std::string format_number(const VARIANT& value, std::u16string_view display_format);

}  // namespace ddhost
