// The numbers of the commands that methods send as well as register, so both name the same command.
#pragma once

#include <cstdint>

namespace qvr::module::command_number {

constexpr int16_t reset_configuration_change_flag = 38;
constexpr int16_t write_number_of_response_preambles = 59;
constexpr int16_t write_burst_command_number = 108;
constexpr int16_t burst_mode_control = 109;
constexpr int16_t read_unit_parameter = 144;
constexpr int16_t write_unit_parameter = 145;

}  // namespace qvr::module::command_number
