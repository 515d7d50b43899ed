// The indexes of the device parameters that methods select as well as the parameter arrays list, so that both
// name the same parameter. An index is 16 * matrix group + position.
#pragma once

#include <cstdint>

namespace qvr::module::parameter_index {

constexpr int16_t xy_table_index_1 = 33;
constexpr int16_t xy_table_X = 34;
constexpr int16_t xy_table_Y = 35;
constexpr int16_t calibration_mode = 48;
constexpr int16_t sensor_pressure_max = 114;
constexpr int16_t temperature_value_max = 116;
constexpr int16_t last_diagnostic = 145;
constexpr int16_t default_values = 149;
constexpr int16_t simulation_value = 151;

}  // namespace qvr::module::parameter_index
