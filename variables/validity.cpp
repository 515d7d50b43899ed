/*
 * Each validity procedure runs the attribute interpreter over a one-step list holding only the
 * Validity step for its condition. The host therefore receives the same valid-then-outcome pair of
 * calls that opens the variable's attribute procedure.
 */
#include "variables/validity.h"

#include "variables/conditions.h"
#include "variables/writers.h"

namespace qvr::module::var {
namespace {

// The same single step that opens the attribute procedure of each such variable.
constexpr Step level_calibration_rule[] = {Validity{level_calibration}};
constexpr Step not_pressure_calibration_rule[] = {Validity{not_pressure_calibration}};
constexpr Step dry_calibration_rule[] = {Validity{dry_calibration}};
constexpr Step simulating_rule[] = {Validity{simulating}};

}  // namespace

// Each constant array binds to Steps through its array constructor, so every list here has size
// one.
void valid_in_level_calibration(const Ctx& ctx, IHostVariable* var) {
    write_attributes(ctx, var, level_calibration_rule);
}
void valid_unless_pressure_calibration(const Ctx& ctx, IHostVariable* var) {
    write_attributes(ctx, var, not_pressure_calibration_rule);
}
void valid_in_dry_calibration(const Ctx& ctx, IHostVariable* var) { write_attributes(ctx, var, dry_calibration_rule); }
void valid_while_simulating(const Ctx& ctx, IHostVariable* var) { write_attributes(ctx, var, simulating_rule); }

}  // namespace qvr::module::var
