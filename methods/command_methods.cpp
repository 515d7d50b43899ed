// Methods that put a value or an index into place and send one command.
#include "commands/commands.h"
#include "methods/bodies.h"
#include "methods/method_run.h"
#include "methods/texts.h"
#include "presentation/parameter_indexes.h"
#include "shell/item_names.h"

#include <iterator>

namespace qvr::module::methods {

namespace {

// The confirmation prompt of the calibration-mode write, an English and a German text joined by a
// |049 marker as in the other prompts.
constexpr char16_t send_value_prompt[] =
    u"TO PREVENT ERRORS,   VALUE SHOULD BE SEND TO THE FIELD DEVICE  SEND VALUE?"
    u"|049ZUR FEHLERVERMEIDUNG MUSS WERT ZUM GERAET GESENDET WERDEN      WERT SENDEN?";
// The length is pinned at 153 characters, so any edit that changes the text's length stops
// compiling until this count is changed with it.
static_assert(std::size(send_value_prompt) - 1 == 153);

// These edit actions leave the response code to the host: nothing is shown whatever the device answers.
template <const char16_t* Target, const char16_t* Local, int16_t Command>
void copy_and_send(MethodRun& run) {
    // The target variable takes the local copy's value before the values are saved and the command
    // goes out.
    run.assign_variable(Target, Local);
    run.save_values();
    run.result_handling_a();
    run.send(Command);
}

// Resends the read until the first status byte is 0; each send checks for an abort, and an abort
// in a method not itself running as an abort method ends the run by throwing RunEnded.
void read_reset_code(MethodRun& run) {
    run.result_handling_a();
    // The array index variable selects which unit parameter the command works on, so it is set
    // before the first send.
    run.assign_integer(variable_array_index, parameter_index::default_values);
    run.send(command_number::read_unit_parameter);
    while (run.response_code() != 0) run.send(command_number::read_unit_parameter);
}

template <int16_t Index>
void write_indexed(MethodRun& run) {
    // After the prologue and the index, one write goes out and the status is shown only when its
    // response code is not 0.
    run.handling_prologue();
    run.assign_integer(variable_array_index, Index);
    run.send(command_number::write_unit_parameter);
    run.evaluate_status(command_number::write_unit_parameter);
}

void confirm_and_write_calibration_mode(MethodRun& run) {
    run.handling_prologue();
    // The selection is stored in rc; only selection 0 goes on to write, any other returns with
    // nothing sent.
    run.set_rc(run.select_from_list(send_value_prompt, yes_no));
    if (run.rc() != 0) return;
    run.assign_integer(variable_array_index, parameter_index::calibration_mode);
    run.send(command_number::write_unit_parameter);
    run.evaluate_status(command_number::write_unit_parameter);
}

void clear_configuration_changed(MethodRun& run) {
    // Unlike handling_prologue, this also calls result_handling_b, so all four handling settings
    // are made before the send.
    run.result_handling_a();
    run.result_handling_b();
    run.status_handling_a();
    run.status_handling_b();
    run.send(command_number::reset_configuration_change_flag);
    run.evaluate_status(command_number::reset_configuration_change_flag);
}

using name::burst_command_number;
using name::burst_command_number_local;
using name::burst_mode_select;
using name::burst_mode_select_local;
using name::response_preambles;
using name::response_preambles_local;

}  // namespace

void method_actualize_default_values(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    // The first template argument is the set of locals the run hands to the host; status_only is
    // used wherever no step stores into rc.
    body<status_only, read_reset_code>(ctx, name, entry, in_abort);
}
void post_edit_21(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only, write_indexed<parameter_index::xy_table_index_1>>(ctx, name, entry, in_abort);
}
void post_edit_22(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only, write_indexed<parameter_index::xy_table_X>>(ctx, name, entry, in_abort);
}
void post_edit_23(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only, write_indexed<parameter_index::xy_table_Y>>(ctx, name, entry, in_abort);
}
void post_edit_30(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    // rc_and_status is used here because the confirming step stores its selection in rc.
    body<rc_and_status, confirm_and_write_calibration_mode>(ctx, name, entry, in_abort);
}
void reset_ccf(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only, clear_configuration_changed>(ctx, name, entry, in_abort);
}
void method_set_burst_command_number(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only,
         copy_and_send<burst_command_number, burst_command_number_local, command_number::write_burst_command_number>>(
        ctx, name, entry, in_abort);
}
void method_set_burst_mode_select(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only, copy_and_send<burst_mode_select, burst_mode_select_local, command_number::burst_mode_control>>(
        ctx, name, entry, in_abort);
}
void method_set_response_preambles(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<status_only, copy_and_send<response_preambles, response_preambles_local,
                                    command_number::write_number_of_response_preambles>>(ctx, name, entry, in_abort);
}

}  // namespace qvr::module::methods
