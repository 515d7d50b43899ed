// The attribute steps of every variable of variables.def; each is defined beside the others of its kind.
#pragma once

#include "variables/conditions.h"
#include "variables/writers.h"

namespace qvr::module::var::entry {

// Class-set members by the names the item tables use. The description gives members 0, 1 and 11 by number
// only, so their names say which variables carry them.
constexpr int MEASUREMENT = 0;          // measured temperature, peak values, output damping, semi-automatic level
constexpr int PRESSURE_CALIBRATED = 1;  // the table level while the level comes from the pressure calibration
constexpr int HART = 7;
constexpr int DEVICE = 8;
constexpr int DYNAMIC = 9;
constexpr int DIAGNOSTIC = 10;
constexpr int DEVICE_RESET = 11;  // default_values
constexpr int LOCAL = 12;

// The handling of the settings that the write lock guards, shared by every table that has such settings.
inline constexpr Handling lock_dependent = read_and_write_while(lock_open);

// The steps of each variable, declared from the list.
#define QVR_VARIABLE(tag, validity) extern const Steps tag;
#include "variables/variables.def"

}  // namespace qvr::module::var::entry
