// The attribute steps of every variable, in registration order; each is defined beside the others of its kind.
#pragma once

#include "variables/conditions.h"
#include "variables/writers.h"

namespace qvr::module::var::entry {

// Class-set members by the names the item tables use.
constexpr int HART = 7;
constexpr int DEVICE = 8;
constexpr int DYNAMIC = 9;
constexpr int DIAGNOSTIC = 10;
constexpr int LOCAL = 12;

// The handling of the settings that the write lock guards, shared by every table that has such settings.
inline constexpr Handling lock_dependent = read_and_write_while(lock_open);

extern const Steps qvr_dyn_avail_time;
extern const Steps qvr_static_avail_time;
extern const Steps qvr_refresh_on_connect;
extern const Steps qvr_interface_version;
extern const Steps unique_device_type_code;
extern const Steps rosemount_model_code;
extern const Steps rosemount_analytical_model_code;
extern const Steps kayray_model_code;
extern const Steps micro_motion_model_code;
extern const Steps units_code;
extern const Steps transfer_function_code;
extern const Steps material_code;
extern const Steps alarm_selection_code;
extern const Steps write_protect_code;
extern const Steps company_identification_code;
extern const Steps burst_mode_control_code;
extern const Steps physical_signaling_codes;
extern const Steps flag_assignment;
extern const Steps operating_mode_code;
extern const Steps analog_output_numbers_code;
extern const Steps response_code;
extern const Steps comm_status;
extern const Steps device_status;
extern const Steps manufacturer_id;
extern const Steps device_type;
extern const Steps request_preambles;
extern const Steps universal_revision;
extern const Steps transmitter_revision;
extern const Steps software_revision;
extern const Steps hardware_revision;
extern const Steps physical_signaling_code;
extern const Steps device_flags;
extern const Steps device_id;
extern const Steps polling_address;
extern const Steps tag;
extern const Steps message;
extern const Steps descriptor;
extern const Steps date;
extern const Steps write_protect;
extern const Steps private_label_distributor;
extern const Steps final_assembly_number;
extern const Steps xmtr_specific_status_0;
extern const Steps xmtr_specific_status_1;
extern const Steps xmtr_specific_status_2;
extern const Steps xmtr_specific_status_3;
extern const Steps xmtr_specific_status_4;
extern const Steps xmtr_specific_status_5;
extern const Steps response_preambles;
extern const Steps burst_command_number;
extern const Steps burst_mode_select;
extern const Steps percent_range;
extern const Steps output_transfer_function;
extern const Steps sensor_serial_number;
extern const Steps sensor_minimum_span;
extern const Steps format;
extern const Steps displayed_unit;
extern const Steps pressure_unit;
extern const Steps calibration_unit;
extern const Steps calibration_unit2;
extern const Steps level_unit;
extern const Steps zero_offset_unit;
extern const Steps sim_unit;
extern const Steps temperature_units;
extern const Steps damping_unit;
extern const Steps current_unit;
extern const Steps nul_unit;
extern const Steps dummy_float;
extern const Steps measured_parameter;
extern const Steps empty_value;
extern const Steps full_value;
extern const Steps current_low_limit;
extern const Steps level_damping;
extern const Steps display_value_at_04_mA;
extern const Steps display_value_at_20_mA;
extern const Steps alarm_selection_code_1;
extern const Steps sensor_pressure;
extern const Steps fill_height;
extern const Steps linearization_mode;
extern const Steps xy_table_index_1;
extern const Steps xy_table_X;
extern const Steps xy_table_Y;
extern const Steps calibration_mode;
extern const Steps dry_calibration_unit;
extern const Steps density_factor;
extern const Steps zero_offset;
extern const Steps pressure_unit_edit;
extern const Steps temperature_units_edit;
extern const Steps sensor_lower_limit;
extern const Steps sensor_upper_limit;
extern const Steps sensor_pressure_max;
extern const Steps temperature_value;
extern const Steps temperature_value_max;
extern const Steps diagnostic_code;
extern const Steps last_diagnostic;
extern const Steps instr_and_softw_no;
extern const Steps default_values;
extern const Steps simulation_mode;
extern const Steps simulation_value;
extern const Steps output_current;
extern const Steps security_locking;
extern const Steps displayed_unit_edit_before_lin;
extern const Steps displayed_unit_edit_after_lin;
extern const Steps variable_array_index;
extern const Steps format_table_index;
extern const Steps burst_command_number_local;
extern const Steps burst_mode_select_local;
extern const Steps response_preambles_local;

}  // namespace qvr::module::var::entry
