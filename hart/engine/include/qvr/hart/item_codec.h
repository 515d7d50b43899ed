// One laid-out data item to and from its bytes, through the wire layer's data types. The engine's value
// conventions (command_engine.h) live here.
#pragma once

#include <qvr/hart/result.h>
#include <qvr/ptr.h>
#include <qvr/refhost/layout.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qvr::hart::detail {

// A value as a whole number (VT_I4, VT_I2, VT_UI1, or an integral VT_R4/VT_R8); absent otherwise.
std::optional<int64_t> whole_number(const VARIANT& value);
// A value as a number (integers and floats); absent otherwise.
std::optional<double> number(const VARIANT& value);

// "tag" or "item 3" for error lines.
std::string item_text(const refhost::LayoutEntry& entry);

// Writes the entry's value into data[first..last]; a masked item is merged into the byte it shares. The
// entry must have a place (first/last) inside data.
Result<void> put_item(const refhost::LayoutEntry& entry, const VARIANT& value, std::span<uint8_t> data);
// Reads the entry's value from data[first..last]; an error when data is too short.
Result<Variant> get_item(const refhost::LayoutEntry& entry, std::span<const uint8_t> data);

}  // namespace qvr::hart::detail
