// The 26 commands in registration order.
#include "shell/items.h"

namespace qvr::module {

std::span<const CommandItem> command_items() {
    static constexpr CommandItem items[] = {
        {u"read_unique_identifier", nullptr},
        {u"read_pv", nullptr},
        {u"read_pv_current_and_percent_range", nullptr},
        {u"read_dynamic_variables_and_pv_current", nullptr},
        {u"write_polling_address", nullptr},
        {u"read_unique_identifier_with_tag", nullptr},
        {u"read_message", nullptr},
        {u"read_tag_descriptor_date", nullptr},
        {u"read_pv_sensor_info", nullptr},
        {u"read_pv_output_info", nullptr},
        {u"read_final_assembly_number", nullptr},
        {u"write_message", nullptr},
        {u"write_tag_descriptor_date", nullptr},
        {u"write_final_assembly_number", nullptr},
        {u"write_pv_damping_value", nullptr},
        {u"reset_configuration_change_flag", nullptr},
        {u"enter_exit_fixed_pv_current_mode", nullptr},
        {u"perform_master_reset", nullptr},
        {u"write_pv_units", nullptr},
        {u"read_additional_transmitter_status", nullptr},
        {u"write_number_of_response_preambles", nullptr},
        {u"write_burst_command_number", nullptr},
        {u"burst_mode_control", nullptr},
        {u"read_display_format", nullptr},
        {u"read_unit_parameter", nullptr},
        {u"write_unit_parameter", nullptr},
    };
    return items;
}

}  // namespace qvr::module
