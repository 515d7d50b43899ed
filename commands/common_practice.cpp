// The common-practice commands: damping, units, fixed current, configuration flag, reset, status, burst.
#include "commands/commands.h"
#include "shell/item_names.h"

namespace qvr::module {

namespace {

using enum Rc;

// Request and reply name the same dynamic-variable member at different source locations, so these
// come as pairs of arrays rather than one array serving both, as in the writes below.
constexpr DataItem kDampingRequest[] = {pv(u"DAMPING_VALUE", common_practice_loc(130, 48))};
constexpr DataItem kDampingReply[] = {pv(u"DAMPING_VALUE", common_practice_loc(135, 78))};
constexpr DataItem kFixedCurrentRequest[] = {pv(u"ANALOG_VALUE", common_practice_loc(331, 48))};
constexpr DataItem kFixedCurrentReply[] = {pv(u"ANALOG_VALUE", common_practice_loc(335, 78))};
constexpr DataItem kUnitsRequest[] = {pv(u"DIGITAL_UNITS", common_practice_loc(440, 48))};
constexpr DataItem kUnitsReply[] = {pv(u"DIGITAL_UNITS", common_practice_loc(445, 78))};
// All six status variables form the whole reply of the additional-status read, in wire order.
constexpr DataItem kTransmitterStatus[] = {
    var(name::xmtr_specific_status_0), var(name::xmtr_specific_status_1), var(name::xmtr_specific_status_2),
    var(name::xmtr_specific_status_3), var(name::xmtr_specific_status_4), var(name::xmtr_specific_status_5),
};
// Each single-variable array here is both request and reply of its write, so the reply names the
// same variable that was sent.
constexpr DataItem kResponsePreambles[] = {var(name::response_preambles)};
constexpr DataItem kBurstCommandNumber[] = {var(name::burst_command_number)};
constexpr DataItem kBurstModeSelect[] = {var(name::burst_mode_select)};

// Each code list stays ascending by catalogue value, which is the order fill_command adds them in.
// Damping uses NearestValueWarning, the RC_MISC_WARNING form of value 8.
constexpr Rc kWriteDamping[] = {
    NoError, TooHigh, TooLow, TooFewBytes, DeviceSpecific, WriteProtected, NearestValueWarning, AccessRestricted};
constexpr Rc kResetFlag[] = {NoError, DeviceSpecific, WriteProtected, AccessRestricted};
// Multidrop, value 11, appears only in this list within this file.
constexpr Rc kFixedCurrent[] = {NoError,        TooHigh,        TooLow,    TooFewBytes,
                                DeviceSpecific, WriteProtected, Multidrop, AccessRestricted};
constexpr Rc kMasterReset[] = {NoError, DeviceSpecific, AccessRestricted};
// Shared by the units write, the burst command number write and burst mode control.
constexpr Rc kWriteSelection[] = {NoError,        InvalidSelection, TooFewBytes,
                                  DeviceSpecific, WriteProtected,   AccessRestricted};
constexpr Rc kTransmitterStatusCodes[] = {NoError, DeviceSpecific, UpdateInProgress, AccessRestricted};
constexpr Rc kWritePreambles[] = {NoError,        TooHigh,        TooLow,          TooFewBytes,
                                  DeviceSpecific, WriteProtected, AccessRestricted};

}  // namespace

// Leaving transaction out gives transaction number 0. constinit makes these specs
// constant-initialized, so the command table that refers to them does not depend on dynamic
// initialization order.
constinit const CommandSpec write_pv_damping_value_spec{
    .operation = HOST_OP_WRITE,
    .request = kDampingRequest,
    .reply = kDampingReply,
    .codes = kWriteDamping,
};
// With no request or reply spans, fill_command builds an empty request and a reply holding only
// response_code and device_status.
constinit const CommandSpec reset_configuration_change_flag_spec{
    .operation = HOST_OP_COMMAND,
    .codes = kResetFlag,
};
constinit const CommandSpec enter_exit_fixed_pv_current_mode_spec{
    .operation = HOST_OP_COMMAND,
    .request = kFixedCurrentRequest,
    .reply = kFixedCurrentReply,
    .codes = kFixedCurrent,
};
constinit const CommandSpec perform_master_reset_spec{
    .operation = HOST_OP_COMMAND,
    .codes = kMasterReset,
};
constinit const CommandSpec write_pv_units_spec{
    .operation = HOST_OP_WRITE,
    .request = kUnitsRequest,
    .reply = kUnitsReply,
    .codes = kWriteSelection,
};
constinit const CommandSpec read_additional_transmitter_status_spec{
    .operation = HOST_OP_READ,
    .reply = kTransmitterStatus,
    .codes = kTransmitterStatusCodes,
};
// The same array serves as request and reply, as in the two burst writes below.
constinit const CommandSpec write_number_of_response_preambles_spec{
    .operation = HOST_OP_WRITE,
    .request = kResponsePreambles,
    .reply = kResponsePreambles,
    .codes = kWritePreambles,
};
constinit const CommandSpec write_burst_command_number_spec{
    .operation = HOST_OP_WRITE,
    .request = kBurstCommandNumber,
    .reply = kBurstCommandNumber,
    .codes = kWriteSelection,
};
constinit const CommandSpec burst_mode_control_spec{
    .operation = HOST_OP_WRITE,
    .request = kBurstModeSelect,
    .reply = kBurstModeSelect,
    .codes = kWriteSelection,
};

}  // namespace qvr::module
