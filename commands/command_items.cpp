// The 26 commands in registration order.
#include "commands/commands.h"
#include "shell/items.h"

namespace qvr::module {

std::span<const CommandItem> command_items() {
    static constexpr CommandItem items[] = {
        {u"read_unique_identifier", command_procedure<read_unique_identifier_spec>},
        {u"read_pv", command_procedure<read_pv_spec>},
        {u"read_pv_current_and_percent_range", command_procedure<read_pv_current_and_percent_range_spec>},
        {u"read_dynamic_variables_and_pv_current", command_procedure<read_dynamic_variables_and_pv_current_spec>},
        {u"write_polling_address", command_procedure<write_polling_address_spec>},
        {u"read_unique_identifier_with_tag", command_procedure<read_unique_identifier_with_tag_spec>},
        {u"read_message", command_procedure<read_message_spec>},
        {u"read_tag_descriptor_date", command_procedure<read_tag_descriptor_date_spec>},
        {u"read_pv_sensor_info", command_procedure<read_pv_sensor_info_spec>},
        {u"read_pv_output_info", command_procedure<read_pv_output_info_spec>},
        {u"read_final_assembly_number", command_procedure<read_final_assembly_number_spec>},
        {u"write_message", command_procedure<write_message_spec>},
        {u"write_tag_descriptor_date", command_procedure<write_tag_descriptor_date_spec>},
        {u"write_final_assembly_number", command_procedure<write_final_assembly_number_spec>},
        {u"write_pv_damping_value", command_procedure<write_pv_damping_value_spec>},
        {u"reset_configuration_change_flag", command_procedure<reset_configuration_change_flag_spec>},
        {u"enter_exit_fixed_pv_current_mode", command_procedure<enter_exit_fixed_pv_current_mode_spec>},
        {u"perform_master_reset", command_procedure<perform_master_reset_spec>},
        {u"write_pv_units", command_procedure<write_pv_units_spec>},
        {u"read_additional_transmitter_status", command_procedure<read_additional_transmitter_status_spec>},
        {u"write_number_of_response_preambles", command_procedure<write_number_of_response_preambles_spec>},
        {u"write_burst_command_number", command_procedure<write_burst_command_number_spec>},
        {u"burst_mode_control", command_procedure<burst_mode_control_spec>},
        {u"read_display_format", command_procedure<read_display_format_spec>},
        {u"read_unit_parameter", command_procedure<read_unit_parameter_spec>},
        {u"write_unit_parameter", command_procedure<write_unit_parameter_spec>},
    };
    return items;
}

}  // namespace qvr::module
