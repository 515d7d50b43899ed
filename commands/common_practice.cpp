// The common-practice commands: damping, units, fixed current, configuration flag, reset, status, burst.
#include "commands/commands.h"

namespace qvr::module {

namespace {

using enum Rc;

constexpr DataItem kDampingRequest[] = {pv(u"DAMPING_VALUE", QVR_COMMON7 u" 130, 48")};
constexpr DataItem kDampingReply[] = {pv(u"DAMPING_VALUE", QVR_COMMON7 u" 135, 78")};
constexpr DataItem kFixedCurrentRequest[] = {pv(u"ANALOG_VALUE", QVR_COMMON7 u" 331, 48")};
constexpr DataItem kFixedCurrentReply[] = {pv(u"ANALOG_VALUE", QVR_COMMON7 u" 335, 78")};
constexpr DataItem kUnitsRequest[] = {pv(u"DIGITAL_UNITS", QVR_COMMON7 u" 440, 48")};
constexpr DataItem kUnitsReply[] = {pv(u"DIGITAL_UNITS", QVR_COMMON7 u" 445, 78")};
constexpr DataItem kTransmitterStatus[] = {
    var(u"xmtr_specific_status_0"), var(u"xmtr_specific_status_1"), var(u"xmtr_specific_status_2"),
    var(u"xmtr_specific_status_3"), var(u"xmtr_specific_status_4"), var(u"xmtr_specific_status_5"),
};
constexpr DataItem kResponsePreambles[] = {var(u"response_preambles")};
constexpr DataItem kBurstCommandNumber[] = {var(u"burst_command_number")};
constexpr DataItem kBurstModeSelect[] = {var(u"burst_mode_select")};

constexpr Rc kWriteDamping[] = {NoError, TooHigh, TooLow, TooFewBytes, DeviceSpecific, WriteProtected,
                                NearestValueWarning, AccessRestricted};
constexpr Rc kResetFlag[] = {NoError, DeviceSpecific, WriteProtected, AccessRestricted};
constexpr Rc kFixedCurrent[] = {NoError, TooHigh, TooLow, TooFewBytes, DeviceSpecific, WriteProtected, Multidrop,
                                AccessRestricted};
constexpr Rc kMasterReset[] = {NoError, DeviceSpecific, AccessRestricted};
constexpr Rc kWriteSelection[] = {NoError, InvalidSelection, TooFewBytes, DeviceSpecific, WriteProtected,
                                  AccessRestricted};
constexpr Rc kTransmitterStatusCodes[] = {NoError, DeviceSpecific, UpdateInProgress, AccessRestricted};
constexpr Rc kWritePreambles[] = {NoError, TooHigh, TooLow, TooFewBytes, DeviceSpecific, WriteProtected,
                                  AccessRestricted};

}  // namespace

constinit const CommandSpec write_pv_damping_value_spec{34, HOST_OP_WRITE, 0, kDampingRequest, kDampingReply,
                                                        kWriteDamping};
constinit const CommandSpec reset_configuration_change_flag_spec{command_number::reset_configuration_change_flag,
                                                                 HOST_OP_COMMAND, 0, {}, {}, kResetFlag};
constinit const CommandSpec enter_exit_fixed_pv_current_mode_spec{40, HOST_OP_COMMAND, 0, kFixedCurrentRequest,
                                                                  kFixedCurrentReply, kFixedCurrent};
constinit const CommandSpec perform_master_reset_spec{42, HOST_OP_COMMAND, 0, {}, {}, kMasterReset};
constinit const CommandSpec write_pv_units_spec{44, HOST_OP_WRITE, 0, kUnitsRequest, kUnitsReply, kWriteSelection};
constinit const CommandSpec read_additional_transmitter_status_spec{48, HOST_OP_READ, 0, {}, kTransmitterStatus,
                                                                    kTransmitterStatusCodes};
constinit const CommandSpec write_number_of_response_preambles_spec{
    command_number::write_number_of_response_preambles, HOST_OP_WRITE, 0, kResponsePreambles, kResponsePreambles,
    kWritePreambles};
constinit const CommandSpec write_burst_command_number_spec{command_number::write_burst_command_number, HOST_OP_WRITE,
                                                            0, kBurstCommandNumber, kBurstCommandNumber,
                                                            kWriteSelection};
constinit const CommandSpec burst_mode_control_spec{command_number::burst_mode_control, HOST_OP_WRITE, 0,
                                                    kBurstModeSelect, kBurstModeSelect, kWriteSelection};

}  // namespace qvr::module
