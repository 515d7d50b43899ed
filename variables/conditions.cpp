/*
 * Answers each steering test by comparing the current value of one or two variables, through
 * value_equals, with fixed codes. The codes for calibration_mode, simulation_mode and
 * linearization_mode are kept here next to the tests that use them, and the lock codes come from
 * the header.
 */
#include "variables/conditions.h"
#include "shell/item_names.h"

namespace qvr::module::var {
namespace {

constexpr int32_t kLevelCalibration = 0;
constexpr int32_t kPressureCalibration = 3;
constexpr int32_t kSimulationOff = 0;
constexpr int32_t kCurrentSimulation = 1;
constexpr int32_t kManualEntry = 241;
constexpr int32_t kSemiautomaticEntry = 242;

bool calibration_mode_is(const Ctx& ctx, int32_t mode) { return value_equals(ctx, name::calibration_mode, mode); }
bool linearization_mode_is(const Ctx& ctx, int32_t mode) { return value_equals(ctx, name::linearization_mode, mode); }

}  // namespace

bool lock_open(const Ctx& ctx) { return value_equals(ctx, name::security_locking, kUnlockCode); }

bool level_calibration(const Ctx& ctx) { return calibration_mode_is(ctx, kLevelCalibration); }
bool pressure_calibration(const Ctx& ctx) { return calibration_mode_is(ctx, kPressureCalibration); }
bool not_pressure_calibration(const Ctx& ctx) { return !calibration_mode_is(ctx, kPressureCalibration); }

// Both comparisons read the value, without short-circuit, as the rule names the variable twice.
bool dry_calibration(const Ctx& ctx) {
    const bool not_level = !calibration_mode_is(ctx, kLevelCalibration);
    const bool not_pressure = !calibration_mode_is(ctx, kPressureCalibration);
    return not_level && not_pressure;
}

// Every mode other than 0 counts, so pressure simulation (2) and level simulation (3) both give
// true.
bool simulating(const Ctx& ctx) { return !value_equals(ctx, name::simulation_mode, kSimulationOff); }
bool simulating_current(const Ctx& ctx) { return value_equals(ctx, name::simulation_mode, kCurrentSimulation); }

bool semiautomatic_linearization(const Ctx& ctx) { return linearization_mode_is(ctx, kSemiautomaticEntry); }

// Both values are read into locals before they are combined, so each call reads calibration_mode
// once and linearization_mode once, even when the first test already decides.
bool xy_level_writable(const Ctx& ctx) {
    const bool not_pressure = !calibration_mode_is(ctx, kPressureCalibration);
    const bool manual = linearization_mode_is(ctx, kManualEntry);
    return not_pressure && manual;
}

// linearization_mode is read twice, once for each code, and no read is skipped by short-circuit.
bool xy_volume_writable(const Ctx& ctx) {
    const bool not_pressure = !calibration_mode_is(ctx, kPressureCalibration);
    const bool manual = linearization_mode_is(ctx, kManualEntry);
    const bool semiautomatic = linearization_mode_is(ctx, kSemiautomaticEntry);
    return not_pressure && (manual || semiautomatic);
}

}  // namespace qvr::module::var
