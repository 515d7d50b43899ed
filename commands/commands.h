// The entries of the 26 commands, defined by group: universal, common-practice and device-specific.
#pragma once

#include "commands/command_model.h"
#include "commands/command_numbers.h"

namespace qvr::module {

extern const CommandSpec read_unique_identifier_spec;
extern const CommandSpec read_pv_spec;
extern const CommandSpec read_pv_current_and_percent_range_spec;
extern const CommandSpec read_dynamic_variables_and_pv_current_spec;
extern const CommandSpec write_polling_address_spec;
extern const CommandSpec read_unique_identifier_with_tag_spec;
extern const CommandSpec read_message_spec;
extern const CommandSpec read_tag_descriptor_date_spec;
extern const CommandSpec read_pv_sensor_info_spec;
extern const CommandSpec read_pv_output_info_spec;
extern const CommandSpec read_final_assembly_number_spec;
extern const CommandSpec write_message_spec;
extern const CommandSpec write_tag_descriptor_date_spec;
extern const CommandSpec write_final_assembly_number_spec;

extern const CommandSpec write_pv_damping_value_spec;
extern const CommandSpec reset_configuration_change_flag_spec;
extern const CommandSpec enter_exit_fixed_pv_current_mode_spec;
extern const CommandSpec perform_master_reset_spec;
extern const CommandSpec write_pv_units_spec;
extern const CommandSpec read_additional_transmitter_status_spec;
extern const CommandSpec write_number_of_response_preambles_spec;
extern const CommandSpec write_burst_command_number_spec;
extern const CommandSpec burst_mode_control_spec;

extern const CommandSpec read_display_format_spec;
extern const CommandSpec read_unit_parameter_spec;
extern const CommandSpec write_unit_parameter_spec;

}  // namespace qvr::module
