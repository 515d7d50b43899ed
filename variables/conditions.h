// The tests that steer variables, over the current values of the five steering variables. Each reads the
// values it names afresh through the kernel, once per occurrence.
#pragma once

#include "shell/host_access.h"

namespace qvr::module::var {

// The codes that `security_locking` is compared with: kUnlockCode opens the write lock of every lock-dependent
// variable; kLockCode makes the menus show `security_locking` itself read-only.
inline constexpr int32_t kUnlockCode = 738;
inline constexpr int32_t kLockCode = 6158;

// Write lock: `security_locking` holds kUnlockCode.
bool lock_open(const Ctx& ctx);

bool level_calibration(const Ctx& ctx);         // calibration_mode = 0
bool pressure_calibration(const Ctx& ctx);      // calibration_mode = 3
bool not_pressure_calibration(const Ctx& ctx);  // calibration_mode ≠ 3
bool dry_calibration(const Ctx& ctx);           // calibration_mode ≠ 0 and ≠ 3 (two reads)

bool simulating(const Ctx& ctx);          // simulation_mode ≠ 0
bool simulating_current(const Ctx& ctx);  // simulation_mode = 1

bool semiautomatic_linearization(const Ctx& ctx);  // linearization_mode = 242

// The linearization table's coordinates are writable only outside pressure calibration, the level in manual
// entry, the volume in manual and semi-automatic entry.
bool xy_level_writable(const Ctx& ctx);
bool xy_volume_writable(const Ctx& ctx);

}  // namespace qvr::module::var
