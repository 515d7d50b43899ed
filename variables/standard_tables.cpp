// The sixteen HART common tables: type, values in ascending order, then class; no label, help or handling.
#include "variables/entries.h"

namespace qvr::module::var::entry {

// Defines table##_steps and the Steps named table. TableRows is handed the row function from
// standard_rows.h without calling it, and largest goes into EnumType. For unique_device_type_code,
// whose rows end at 254, largest is also 254.
#define QVR_STANDARD_TABLE(table, largest, member)                                                     \
    constexpr Step table##_steps[] = {EnumType{1, largest}, TableRows{table##_rows}, classes(member)}; \
    constexpr Steps table { table##_steps }

// This is the only table classed HART; all the others are LOCAL, except operating_mode_code.
QVR_STANDARD_TABLE(unique_device_type_code, 254, HART);
QVR_STANDARD_TABLE(rosemount_model_code, 20, LOCAL);
QVR_STANDARD_TABLE(rosemount_analytical_model_code, 11, LOCAL);
QVR_STANDARD_TABLE(kayray_model_code, 15, LOCAL);
QVR_STANDARD_TABLE(micro_motion_model_code, 21, LOCAL);
// 253 is the value of rows::kSpecial, and every table from here to burst_mode_control_code uses it
// as largest.
QVR_STANDARD_TABLE(units_code, 253, LOCAL);
QVR_STANDARD_TABLE(transfer_function_code, 253, LOCAL);
QVR_STANDARD_TABLE(material_code, 253, LOCAL);
QVR_STANDARD_TABLE(alarm_selection_code, 253, LOCAL);
QVR_STANDARD_TABLE(write_protect_code, 253, LOCAL);
QVR_STANDARD_TABLE(company_identification_code, 253, LOCAL);
QVR_STANDARD_TABLE(burst_mode_control_code, 253, LOCAL);
QVR_STANDARD_TABLE(physical_signaling_codes, 2, LOCAL);
QVR_STANDARD_TABLE(flag_assignment, 4, LOCAL);
// Largest value 0 and DEVICE class, a pairing no other table here has.
QVR_STANDARD_TABLE(operating_mode_code, 0, DEVICE);
QVR_STANDARD_TABLE(analog_output_numbers_code, 4, LOCAL);

#undef QVR_STANDARD_TABLE

}  // namespace qvr::module::var::entry
