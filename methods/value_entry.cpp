// Methods that let the user type a value that goes straight to the device.
#include "commands/commands.h"
#include "methods/bodies.h"
#include "methods/method_run.h"
#include "methods/texts.h"
#include "presentation/parameter_indexes.h"
#include "shell/item_names.h"

namespace qvr::module::methods {

namespace {

// A calibration_mode value for which enter_table_level returns at once, with no prompt and nothing
// written.
constexpr int16_t pressure_calibration = 3;
// A linearization_mode value for which enter_table_level refuses the entry with an acknowledgement
// instead of editing.
constexpr int16_t semiautomatic_linearization = 242;

void enter_simulation_values(MethodRun& run) {
    run.handling_prologue();
    // The parameter exchange takes its index from this variable, so it must be set before the
    // send; reading it first shows the device's current value in the loop's first edit.
    run.assign_integer(variable_array_index, parameter_index::simulation_value);
    run.send(command_number::read_unit_parameter);
    run.evaluate_status(command_number::read_unit_parameter);
    // The loop below has no exit of its own: only the abort check after a blocking builtin ends
    // it, by throwing RunEnded, which body catches.
    run.enter_endless_loop();
    for (;;) {
        // The edit result is not checked here, so each pass writes whatever the variable then
        // holds.
        run.edit_device_value(sim_value_label, name::simulation_value);
        run.send(command_number::write_unit_parameter);
        run.evaluate_status(command_number::write_unit_parameter);
    }
}

void enter_table_level(MethodRun& run) {
    run.handling_prologue();
    if (run.integer_value(name::calibration_mode) == pressure_calibration) return;
    if (run.integer_value(name::linearization_mode) == semiautomatic_linearization) {
        run.acknowledge(u"PARAMETER NOT VALID|049PARAMETER NICHT GUELTIG");
        return;
    }
    // Any nonzero result ends the method without writing; the index is set only after the edit
    // succeeds.
    if (run.edit_device_value(xy_table_X_label, name::xy_table_X) != 0) return;
    run.assign_integer(variable_array_index, parameter_index::xy_table_X);
    run.send(command_number::write_unit_parameter);
    run.evaluate_status(command_number::write_unit_parameter);
}

}  // namespace

// Both entry points run with status_only, so neither body has "rc" or a "varid" list.
void sim_value_meth(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only, enter_simulation_values>(ctx, name, entry, in_abort);
}
void xy_table_X_meth(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only, enter_table_level>(ctx, name, entry, in_abort);
}

}  // namespace qvr::module::methods
