// Live displays of one device value, re-read before each showing until the user aborts, and the abort
// method that offers to reset the value.
#include "commands/commands.h"
#include "methods/bodies.h"
#include "methods/method_run.h"
#include "methods/texts.h"
#include "presentation/parameter_indexes.h"
#include "shell/item_names.h"

#include <iterator>

namespace qvr::module::methods {

namespace {

constexpr char16_t press_prompt[] = u"MAX. PRESSURE        >%{0} %{1}|049MAX. DRUCK           >%{0} %{1}";
constexpr char16_t temp_prompt[] = u"MAX. TEMPERATURE     >%{0} %{1}|049MAX. TEMPERATUR      >%{0} %{1}";
constexpr char16_t diag_prompt[] = u"LAST DIAGNOSTIC      >%{0}|049LETZT. DIAGN. CODE   >%{0}";
static_assert(std::size(press_prompt) - 1 == 66);
static_assert(std::size(temp_prompt) - 1 == 66);
static_assert(std::size(diag_prompt) - 1 == 56);

constexpr char16_t reset_prompt[] = u"Reset value?|049Wert zuruecksetzen?";

using name::last_diagnostic;
using name::pressure_unit;
using name::sensor_pressure_max;
using name::temperature_units;
using name::temperature_value_max;

constexpr Locals display_locals{.rc = true, .varid_count = 3};
constexpr Locals pair_display_locals{.rc = true, .varid_count = 2};

// Whether a name is given: a specialisation, because comparing a name's address with nullptr is not a constant
// expression in every build (GCC's sanitizer builds refuse it).
template <const char16_t* V>
constexpr bool named = true;
template <>
constexpr bool named<nullptr> = false;

// V1 null: only the value itself is shown.
template <int16_t Index, const char16_t* V0, const char16_t* V1, const char16_t* Prompt>
void show_until_aborted(MethodRun& run) {
    run.handling_prologue();
    // The index goes in before abort_dynamic can run: an abort at a VarId resets the parameter shown here.
    run.assign_integer(variable_array_index, Index);
    run.add_abort_method(name::abort_dynamic);
    run.var_id(V0, 0);
    if constexpr (named<V1>) run.var_id(V1, 1);
    run.enter_endless_loop();
    for (;;) {
        run.send(command_number::read_unit_parameter);
        run.evaluate_status(command_number::read_unit_parameter);
        run.delay_for(3, Prompt, true);
    }
}

void offer_reset(MethodRun& run) {
    run.handling_prologue();
    run.set_rc(run.select_from_list(reset_prompt, yes_no));
    if (run.rc() != 0) return;
    run.send(command_number::write_unit_parameter);
    run.evaluate_status(command_number::write_unit_parameter);
}

}  // namespace

void abort_dynamic(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<rc_and_status, offer_reset>(ctx, name, entry, in_abort);
}
void press_meth(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<pair_display_locals,
         show_until_aborted<parameter_index::sensor_pressure_max, sensor_pressure_max, pressure_unit, press_prompt>>(
        ctx, name, entry, in_abort);
}
void temp_meth(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<pair_display_locals, show_until_aborted<parameter_index::temperature_value_max, temperature_value_max,
                                                 temperature_units, temp_prompt>>(ctx, name, entry, in_abort);
}
void last_diag_meth(const Ctx& ctx, BSTR name, IHostItemEntry** entry, bool in_abort) {
    body<display_locals, show_until_aborted<parameter_index::last_diagnostic, last_diagnostic, nullptr, diag_prompt>>(
        ctx, name, entry, in_abort);
}

}  // namespace qvr::module::methods
