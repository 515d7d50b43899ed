// The device's own parameter access: display format, and any matrix parameter with its unit, selected by an
// index that travels in the request and picks the array elements when the command is computed.
#include "commands/commands.h"
#include "shell/item_names.h"

namespace qvr::module {

namespace {

using enum Rc;

// The index goes out with the info and index qualifiers. The reply echoes it and then gives
// format_table[format_table_index], the element it picks.
constexpr DataItem kFormatRequest[] = {var(name::format_table_index).with_info().with_index()};
constexpr DataItem kFormatReply[] = {
    var(name::format_table_index),
    indexed(name::format_table, name::format_table_index, loc(2801, 22)),
};
constexpr DataItem kParameterRequest[] = {var(name::variable_array_index).with_info().with_index()};
// The read reply gives the index, then the unit and value elements at that index.
constexpr DataItem kReadParameterReply[] = {
    var(name::variable_array_index),
    indexed(name::variable_array_unit, name::variable_array_index, loc(2828, 29)),
    indexed(name::variable_array_val, name::variable_array_index, loc(2829, 28)),
};
// The write sends the index, the unit element with the info qualifier, and the value element, all
// picked by the same index. Only the index itself carries the index qualifier.
constexpr DataItem kWriteParameterRequest[] = {
    var(name::variable_array_index).with_info().with_index(),
    indexed(name::variable_array_unit, name::variable_array_index, loc(2850, 29)).with_info(),
    indexed(name::variable_array_val, name::variable_array_index, loc(2851, 28)),
};
constexpr DataItem kWriteParameterReply[] = {
    var(name::variable_array_index),
    indexed(name::variable_array_unit, name::variable_array_index, loc(2858, 29)),
    indexed(name::variable_array_val, name::variable_array_index, loc(2859, 28)),
};

constexpr Rc kRead[] = {NoError, InvalidSelection, TooFewBytes};
// NearestValueEntry is the RC_DATA_ENTRY_WARNING, English-only form of value 8, not the
// RC_MISC_WARNING form used for damping.
constexpr Rc kWrite[] = {NoError,           InvalidSelection,      TooHigh,         TooLow, TooFewBytes, WriteProtected,
                         NearestValueEntry, InvalidValueSelection, AccessRestricted};

}  // namespace

constinit const CommandSpec read_display_format_spec{
    .operation = HOST_OP_READ,
    .request = kFormatRequest,
    .reply = kFormatReply,
    .codes = kRead,
};
// Both unit-parameter commands use transaction 1, while the display-format read keeps the default
// of 0.
constinit const CommandSpec read_unit_parameter_spec{
    .operation = HOST_OP_READ,
    .transaction = 1,
    .request = kParameterRequest,
    .reply = kReadParameterReply,
    .codes = kRead,
};
constinit const CommandSpec write_unit_parameter_spec{
    .operation = HOST_OP_WRITE,
    .transaction = 1,
    .request = kWriteParameterRequest,
    .reply = kWriteParameterReply,
    .codes = kWrite,
};

}  // namespace qvr::module
