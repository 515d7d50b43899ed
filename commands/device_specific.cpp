// The device's own parameter access: display format, and any matrix parameter with its unit, selected by an
// index that travels in the request and picks the array elements when the command is computed.
#include "commands/commands.h"

namespace qvr::module {

namespace {

using enum Rc;

constexpr DataItem kFormatRequest[] = {var(u"format_table_index").with_info().with_index()};
constexpr DataItem kFormatReply[] = {
    var(u"format_table_index"),
    indexed(u"format_table", u"format_table_index", QVR_NIVORAP u"2801, 22"),
};
constexpr DataItem kParameterRequest[] = {var(u"variable_array_index").with_info().with_index()};
constexpr DataItem kReadParameterReply[] = {
    var(u"variable_array_index"),
    indexed(u"variable_array_unit", u"variable_array_index", QVR_NIVORAP u"2828, 29"),
    indexed(u"variable_array_val", u"variable_array_index", QVR_NIVORAP u"2829, 28"),
};
constexpr DataItem kWriteParameterRequest[] = {
    var(u"variable_array_index").with_info().with_index(),
    indexed(u"variable_array_unit", u"variable_array_index", QVR_NIVORAP u"2850, 29").with_info(),
    indexed(u"variable_array_val", u"variable_array_index", QVR_NIVORAP u"2851, 28"),
};
constexpr DataItem kWriteParameterReply[] = {
    var(u"variable_array_index"),
    indexed(u"variable_array_unit", u"variable_array_index", QVR_NIVORAP u"2858, 29"),
    indexed(u"variable_array_val", u"variable_array_index", QVR_NIVORAP u"2859, 28"),
};

constexpr Rc kRead[] = {NoError, InvalidSelection, TooFewBytes};
constexpr Rc kWrite[] = {NoError, InvalidSelection, TooHigh, TooLow, TooFewBytes, WriteProtected,
                         NearestValueEntry, InvalidValueSelection, AccessRestricted};

}  // namespace

constinit const CommandSpec read_display_format_spec{142, HOST_OP_READ, 0, kFormatRequest, kFormatReply, kRead};
constinit const CommandSpec read_unit_parameter_spec{command_number::read_unit_parameter, HOST_OP_READ, 1,
                                                     kParameterRequest, kReadParameterReply, kRead};
constinit const CommandSpec write_unit_parameter_spec{command_number::write_unit_parameter, HOST_OP_WRITE, 1,
                                                      kWriteParameterRequest, kWriteParameterReply, kWrite};

}  // namespace qvr::module
