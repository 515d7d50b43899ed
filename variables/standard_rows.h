// Rows of the HART common tables that several variables show: value, description and help.
#pragma once

#include <cstdint>
#include <span>

namespace qvr::module {

struct EnumRow {
    int32_t value;
    const char16_t* description;
    const char16_t* help;  // nullptr: the row has no help and gets ""
};

// The sixteen standard tables, each in ascending order of value.
std::span<const EnumRow> unique_device_type_code_rows();
std::span<const EnumRow> rosemount_model_code_rows();
std::span<const EnumRow> rosemount_analytical_model_code_rows();
std::span<const EnumRow> kayray_model_code_rows();
std::span<const EnumRow> micro_motion_model_code_rows();
std::span<const EnumRow> units_code_rows();
std::span<const EnumRow> transfer_function_code_rows();
std::span<const EnumRow> material_code_rows();
std::span<const EnumRow> alarm_selection_code_rows();
std::span<const EnumRow> write_protect_code_rows();
std::span<const EnumRow> company_identification_code_rows();
std::span<const EnumRow> burst_mode_control_code_rows();
std::span<const EnumRow> physical_signaling_codes_rows();
std::span<const EnumRow> flag_assignment_rows();
std::span<const EnumRow> operating_mode_code_rows();
std::span<const EnumRow> analog_output_numbers_code_rows();

// The device's own manufacturer code (from the manufacturer table) and its device-type code.
inline constexpr int32_t kManufacturerCode = 17;
inline constexpr int32_t kDeviceTypeCode = 0x5E;

}  // namespace qvr::module
