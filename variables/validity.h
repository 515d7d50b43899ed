// The validity procedures of the variables whose validity follows calibration or simulation; every other
// variable's validity procedure does nothing.
#pragma once

#include "shell/host_access.h"

namespace qvr::module::var {

void valid_in_level_calibration(const Ctx& ctx, IHostVariable* var);         // calibration_mode = 0
void valid_unless_pressure_calibration(const Ctx& ctx, IHostVariable* var);  // calibration_mode ≠ 3
void valid_in_dry_calibration(const Ctx& ctx, IHostVariable* var);           // calibration_mode ≠ 0, ≠ 3
void valid_while_simulating(const Ctx& ctx, IHostVariable* var);             // simulation_mode ≠ 0

}  // namespace qvr::module::var
