// The universal commands: identification, primary variable, polling address, user texts, assembly number.
#include "commands/commands.h"

namespace qvr::module {

namespace {

using enum Rc;

// Commands 0 and 11 answer with the same identity block.
constexpr DataItem kIdentity[] = {
    constant(254),
    var(u"manufacturer_id"),
    var(u"device_type"),
    var(u"request_preambles"),
    var(u"universal_revision"),
    var(u"transmitter_revision"),
    var(u"software_revision"),
    var(u"hardware_revision").with_mask(0xF8),
    var(u"physical_signaling_code").with_mask(0x07),
    var(u"device_flags"),
    var(u"device_id"),
};

constexpr DataItem kReadPvReply[] = {
    pv(u"DIGITAL_UNITS", QVR_UNIV5 u" 668, 94"),
    pv(u"DIGITAL_VALUE", QVR_UNIV5 u" 668,132"),
};
constexpr DataItem kCurrentAndPercentReply[] = {
    pv(u"ANALOG_VALUE", QVR_UNIV5 u" 694, 94"),
    pv(u"PERCENT_RANGE", QVR_UNIV5 u" 694,131"),
};
constexpr DataItem kDynamicVariablesReply[] = {
    pv(u"ANALOG_VALUE", QVR_NIVORAP u" 198, 39"),
    pv(u"DIGITAL_UNITS", QVR_NIVORAP u" 199, 39"),
    pv(u"DIGITAL_VALUE", QVR_NIVORAP u" 200, 39"),
};
constexpr DataItem kPollingAddress[] = {var(u"polling_address")};
constexpr DataItem kTag[] = {var(u"tag")};
constexpr DataItem kMessage[] = {var(u"message")};
constexpr DataItem kTagDescriptorDate[] = {var(u"tag"), var(u"descriptor"), var(u"date")};
constexpr DataItem kSensorInfoReply[] = {
    pv(u"SENSOR_SERIAL_NUMBER", QVR_UNIV5 u" 928, 64"),
    pv(u"SENSOR_UNITS", QVR_UNIV5 u" 928,109"),
    pv(u"UPPER_SENSOR_LIMIT", QVR_UNIV5 u" 929, 64"),
    pv(u"LOWER_SENSOR_LIMIT", QVR_UNIV5 u" 929,107"),
    pv(u"MINIMUM_SPAN", QVR_UNIV5 u" 930, 64"),
};
constexpr DataItem kOutputInfoReply[] = {
    pv(u"ALARM_CODE", QVR_UNIV5 u" 997, 64"),
    pv(u"TRANSFER_FUNCTION", QVR_UNIV5 u" 997, 99"),
    pv(u"RANGE_UNITS", QVR_UNIV5 u" 998, 64"),
    pv(u"UPPER_RANGE_VALUE", QVR_UNIV5 u" 998,100"),
    pv(u"LOWER_RANGE_VALUE", QVR_UNIV5 u" 998,142"),
    pv(u"DAMPING_VALUE", QVR_UNIV5 u" 999, 64"),
    var(u"write_protect"),
    var(u"private_label_distributor"),
};
constexpr DataItem kFinalAssemblyNumber[] = {var(u"final_assembly_number")};

constexpr Rc kRead[] = {NoError, DeviceSpecific, AccessRestricted};
constexpr Rc kReadUpdating[] = {NoError, DeviceSpecific, UpdateFail, AccessRestricted};
constexpr Rc kIdentifyWithTag[] = {NoError, TooFewBytes, DeviceSpecific, AccessRestricted};
constexpr Rc kWritePollingAddress[] = {NoError, InvalidSelection, TooFewBytes, DeviceSpecific, WriteProtected,
                                       AccessRestricted};
constexpr Rc kWrite[] = {NoError, TooFewBytes, DeviceSpecific, WriteProtected, AccessRestricted};

}  // namespace

constinit const CommandSpec read_unique_identifier_spec{0, HOST_OP_READ, 0, {}, kIdentity, kRead};
constinit const CommandSpec read_pv_spec{1, HOST_OP_READ, 0, {}, kReadPvReply, kReadUpdating};
constinit const CommandSpec read_pv_current_and_percent_range_spec{2, HOST_OP_READ, 0, {},
                                                                   kCurrentAndPercentReply, kReadUpdating};
constinit const CommandSpec read_dynamic_variables_and_pv_current_spec{3, HOST_OP_READ, 0, {},
                                                                       kDynamicVariablesReply, kReadUpdating};
constinit const CommandSpec write_polling_address_spec{6, HOST_OP_WRITE, 0, kPollingAddress, kPollingAddress,
                                                       kWritePollingAddress};
constinit const CommandSpec read_unique_identifier_with_tag_spec{11, HOST_OP_COMMAND, 0, kTag, kIdentity,
                                                                 kIdentifyWithTag};
constinit const CommandSpec read_message_spec{12, HOST_OP_READ, 0, {}, kMessage, kRead};
constinit const CommandSpec read_tag_descriptor_date_spec{13, HOST_OP_READ, 0, {}, kTagDescriptorDate, kRead};
constinit const CommandSpec read_pv_sensor_info_spec{14, HOST_OP_READ, 0, {}, kSensorInfoReply, kRead};
constinit const CommandSpec read_pv_output_info_spec{15, HOST_OP_READ, 0, {}, kOutputInfoReply, kRead};
constinit const CommandSpec read_final_assembly_number_spec{16, HOST_OP_READ, 0, {}, kFinalAssemblyNumber,
                                                            kRead};
constinit const CommandSpec write_message_spec{17, HOST_OP_WRITE, 0, kMessage, kMessage, kWrite};
constinit const CommandSpec write_tag_descriptor_date_spec{18, HOST_OP_WRITE, 0, kTagDescriptorDate,
                                                           kTagDescriptorDate, kWrite};
constinit const CommandSpec write_final_assembly_number_spec{19, HOST_OP_WRITE, 0, kFinalAssemblyNumber,
                                                             kFinalAssemblyNumber, kWrite};

}  // namespace qvr::module
