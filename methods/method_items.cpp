// The 15 methods in registration order, with their attribute, validity and body procedures.
#include "methods/bodies.h"
#include "methods/texts.h"
#include "shell/items.h"
#include "shell/resets.h"
#include "variables/conditions.h"

namespace qvr::module {

namespace {

using namespace methods;

template <const char16_t* Label>
void label_only(const Ctx&, IHostMethod* method) {
    check(method->put_Label(text(Label).get()));
}

// The host sees the method valid first, then valid as the condition says.
template <bool (*Condition)(const Ctx&)>
void valid_if(const Ctx& ctx, IHostMethod* method) {
    check(method->put_Validity(VARIANT_TRUE));
    check(method->put_Validity(Condition(ctx) ? VARIANT_TRUE : VARIANT_FALSE));
}

template <bool (*Condition)(const Ctx&), const char16_t* Label>
void valid_if_then_label(const Ctx& ctx, IHostMethod* method) {
    valid_if<Condition>(ctx, method);
    label_only<Label>(ctx, method);
}

constexpr char16_t read_reset_code[] = u"read reset code";
constexpr char16_t abort_dynamic_label[] = u"ABORT DYNAMIC|049BENDIGUNG DYN.";
constexpr char16_t press_label[] = u"MAX. PRESSURE|049MAX. DRUCK";
constexpr char16_t temp_label[] = u"MAX. TEMPERATURE |049MAX. TEMPERATUR";
constexpr char16_t last_diag_label[] = u"LAST DIAGNOSTIC  |049LETZT. DIAGN. CODE";
constexpr char16_t post_edit_21_label[] = u"POST_EDIT_21";
constexpr char16_t post_edit_22_label[] = u"POST_EDIT_22";
constexpr char16_t post_edit_23_label[] = u"POST_EDIT_23";
constexpr char16_t post_edit_30_label[] = u"POST_EDIT_30";
constexpr char16_t burst_command_number_label[] = u"method_set_burst_command_number";
constexpr char16_t burst_mode_select_label[] = u"method_set_burst_mode_select";
constexpr char16_t response_preambles_label[] = u"method_set_response_preambles";

constexpr char16_t reset_ccf_label[] = u"|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers";
constexpr char16_t reset_ccf_help[] =
    u"|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually."
    u"|de|Zurücksetzen des Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell "
    u"zurückgesetzt werden.";

void reset_ccf_attrs(const Ctx&, IHostMethod* method) {
    check(method->put_Label(text(reset_ccf_label).get()));
    check(method->put_Help(text(reset_ccf_help).get()));
    ComPtr<IHostMethodClassSet> classes;
    check(method->get_Classes(classes.put()));
    method_class_reset(use(classes));
    check(classes->put_Flag(9, VARIANT_TRUE));
}

}  // namespace

std::span<const MethodItem> method_items() {
    static constexpr MethodItem items[] = {
        {u"method_actualize_default_values", label_only<read_reset_code>, nullptr, method_actualize_default_values},
        {u"abort_dynamic", label_only<abort_dynamic_label>, nullptr, abort_dynamic},
        {u"press_meth", label_only<press_label>, nullptr, press_meth},
        {u"temp_meth", label_only<temp_label>, nullptr, temp_meth},
        {u"last_diag_meth", label_only<last_diag_label>, nullptr, last_diag_meth},
        {u"sim_value_meth", valid_if_then_label<var::simulating, sim_value_label>,
         valid_if<var::simulating>, sim_value_meth},
        {u"xy_table_X_meth", valid_if_then_label<var::not_pressure_calibration, xy_table_X_label>,
         valid_if<var::not_pressure_calibration>, xy_table_X_meth},
        {u"post_edit_21", label_only<post_edit_21_label>, nullptr, post_edit_21},
        {u"post_edit_22", label_only<post_edit_22_label>, nullptr, post_edit_22},
        {u"post_edit_23", label_only<post_edit_23_label>, nullptr, post_edit_23},
        {u"post_edit_30", label_only<post_edit_30_label>, nullptr, post_edit_30},
        {u"__QVR__ResetCCFMethod", reset_ccf_attrs, nullptr, reset_ccf},
        {u"method_set_burst_command_number", label_only<burst_command_number_label>, nullptr,
         method_set_burst_command_number},
        {u"method_set_burst_mode_select", label_only<burst_mode_select_label>, nullptr, method_set_burst_mode_select},
        {u"method_set_response_preambles", label_only<response_preambles_label>, nullptr,
         method_set_response_preambles},
    };
    return items;
}

}  // namespace qvr::module
