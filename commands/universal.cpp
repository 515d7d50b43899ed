// The universal commands: identification, primary variable, polling address, user texts, assembly number.
#include "commands/commands.h"
#include "shell/item_names.h"

namespace qvr::module {

namespace {

using enum Rc;

// Commands 0 and 11 answer with the same identity block.
constexpr DataItem kIdentity[] = {
    constant(254),
    var(name::manufacturer_id),
    var(name::device_type),
    var(name::request_preambles),
    var(name::universal_revision),
    var(name::transmitter_revision),
    var(name::software_revision),
    var(name::hardware_revision).with_mask(0xF8),
    var(name::physical_signaling_code).with_mask(0x07),
    var(name::device_flags),
    var(name::device_id),
};

// Each pv item names a dynamic-variable member with its universal_loc location. The PV read
// replies with units first, then the value.
constexpr DataItem kReadPvReply[] = {
    pv(u"DIGITAL_UNITS", universal_loc(668, 94)),
    pv(u"DIGITAL_VALUE", universal_loc(668, 132)),
};
constexpr DataItem kCurrentAndPercentReply[] = {
    pv(u"ANALOG_VALUE", universal_loc(694, 94)),
    pv(u"PERCENT_RANGE", universal_loc(694, 131)),
};
// These three use loc rather than universal_loc, unlike the other pv items in this file.
constexpr DataItem kDynamicVariablesReply[] = {
    pv(u"ANALOG_VALUE", loc(198, 39)),
    pv(u"DIGITAL_UNITS", loc(199, 39)),
    pv(u"DIGITAL_VALUE", loc(200, 39)),
};
constexpr DataItem kPollingAddress[] = {var(name::polling_address)};
constexpr DataItem kTag[] = {var(name::tag)};
// kMessage, kTagDescriptorDate and kFinalAssemblyNumber are each the reply of a read and also both
// request and reply of the matching write.
constexpr DataItem kMessage[] = {var(name::message)};
constexpr DataItem kTagDescriptorDate[] = {var(name::tag), var(name::descriptor), var(name::date)};
// Five sensor items in wire order, from serial number through minimum span.
constexpr DataItem kSensorInfoReply[] = {
    pv(u"SENSOR_SERIAL_NUMBER", universal_loc(928, 64)), pv(u"SENSOR_UNITS", universal_loc(928, 109)),
    pv(u"UPPER_SENSOR_LIMIT", universal_loc(929, 64)),   pv(u"LOWER_SENSOR_LIMIT", universal_loc(929, 107)),
    pv(u"MINIMUM_SPAN", universal_loc(930, 64)),
};
// Six dynamic-variable members followed by two plain variables, write_protect and
// private_label_distributor.
constexpr DataItem kOutputInfoReply[] = {
    pv(u"ALARM_CODE", universal_loc(997, 64)),
    pv(u"TRANSFER_FUNCTION", universal_loc(997, 99)),
    pv(u"RANGE_UNITS", universal_loc(998, 64)),
    pv(u"UPPER_RANGE_VALUE", universal_loc(998, 100)),
    pv(u"LOWER_RANGE_VALUE", universal_loc(998, 142)),
    pv(u"DAMPING_VALUE", universal_loc(999, 64)),
    var(name::write_protect),
    var(name::private_label_distributor),
};
constexpr DataItem kFinalAssemblyNumber[] = {var(name::final_assembly_number)};

// Code lists stay ascending by catalogue value. kReadUpdating adds UpdateFail, one of the four
// value-8 codes, for the three PV reads.
constexpr Rc kRead[] = {NoError, DeviceSpecific, AccessRestricted};
constexpr Rc kReadUpdating[] = {NoError, DeviceSpecific, UpdateFail, AccessRestricted};
// Unlike kRead, this list includes TooFewBytes, and it belongs to the one identify command that
// carries a request.
constexpr Rc kIdentifyWithTag[] = {NoError, TooFewBytes, DeviceSpecific, AccessRestricted};
constexpr Rc kWritePollingAddress[] = {NoError,        InvalidSelection, TooFewBytes,
                                       DeviceSpecific, WriteProtected,   AccessRestricted};
constexpr Rc kWrite[] = {NoError, TooFewBytes, DeviceSpecific, WriteProtected, AccessRestricted};

}  // namespace

// The identity reply begins with the constant 254. It applies the complementary masks 0xF8 and
// 0x07 to hardware_revision and physical_signaling_code, which are the top five and low three
// bits.
constinit const CommandSpec read_unique_identifier_spec{
    .operation = HOST_OP_READ,
    .reply = kIdentity,
    .codes = kRead,
};
// The three PV reads share kReadUpdating and send no request.
constinit const CommandSpec read_pv_spec{
    .operation = HOST_OP_READ,
    .reply = kReadPvReply,
    .codes = kReadUpdating,
};
constinit const CommandSpec read_pv_current_and_percent_range_spec{
    .operation = HOST_OP_READ,
    .reply = kCurrentAndPercentReply,
    .codes = kReadUpdating,
};
constinit const CommandSpec read_dynamic_variables_and_pv_current_spec{
    .operation = HOST_OP_READ,
    .reply = kDynamicVariablesReply,
    .codes = kReadUpdating,
};
// Only the polling-address write adds InvalidSelection to the write codes.
constinit const CommandSpec write_polling_address_spec{
    .operation = HOST_OP_WRITE,
    .request = kPollingAddress,
    .reply = kPollingAddress,
    .codes = kWritePollingAddress,
};
// Same identity reply as read_unique_identifier, but as HOST_OP_COMMAND with the tag as the
// request.
constinit const CommandSpec read_unique_identifier_with_tag_spec{
    .operation = HOST_OP_COMMAND,
    .request = kTag,
    .reply = kIdentity,
    .codes = kIdentifyWithTag,
};
// This read and the four after it have no request and share kRead, as read_unique_identifier does.
constinit const CommandSpec read_message_spec{
    .operation = HOST_OP_READ,
    .reply = kMessage,
    .codes = kRead,
};
constinit const CommandSpec read_tag_descriptor_date_spec{
    .operation = HOST_OP_READ,
    .reply = kTagDescriptorDate,
    .codes = kRead,
};
constinit const CommandSpec read_pv_sensor_info_spec{
    .operation = HOST_OP_READ,
    .reply = kSensorInfoReply,
    .codes = kRead,
};
constinit const CommandSpec read_pv_output_info_spec{
    .operation = HOST_OP_READ,
    .reply = kOutputInfoReply,
    .codes = kRead,
};
constinit const CommandSpec read_final_assembly_number_spec{
    .operation = HOST_OP_READ,
    .reply = kFinalAssemblyNumber,
    .codes = kRead,
};
// The three writes below share kWrite, and each gets back the same items it sends.
constinit const CommandSpec write_message_spec{
    .operation = HOST_OP_WRITE,
    .request = kMessage,
    .reply = kMessage,
    .codes = kWrite,
};
constinit const CommandSpec write_tag_descriptor_date_spec{
    .operation = HOST_OP_WRITE,
    .request = kTagDescriptorDate,
    .reply = kTagDescriptorDate,
    .codes = kWrite,
};
constinit const CommandSpec write_final_assembly_number_spec{
    .operation = HOST_OP_WRITE,
    .request = kFinalAssemblyNumber,
    .reply = kFinalAssemblyNumber,
    .codes = kWrite,
};

}  // namespace qvr::module
