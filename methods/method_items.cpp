// The methods of methods.def in registration order, with their attribute, validity and body procedures.
#include "methods/bodies.h"
#include "methods/texts.h"
#include "shell/items.h"
#include "shell/resets.h"
#include "variables/conditions.h"

namespace qvr::module {

namespace {

using namespace methods;

// Attribute procedure that sets only the label, turning the constant into a host string through
// text().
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

// Sets validity first and the label after it; the same valid_if also serves alone as the validity
// procedure of these methods.
template <bool (*Condition)(const Ctx&), const char16_t* Label>
void valid_if_then_label(const Ctx& ctx, IHostMethod* method) {
    valid_if<Condition>(ctx, method);
    label_only<Label>(ctx, method);
}

// This constant shares its name with a step in command_methods.cpp; both sit in anonymous
// namespaces of separate files, so they do not clash.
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

// Member 9 of a method's class set; what it stands for is the host's. Only the method that clears the
// configuration-changed flag carries it.
constexpr int32_t kConfigurationChangedClass = 9;

// The label and help use |en| and |de| markers instead of the |049 form of the other labels.
constexpr char16_t reset_ccf_label[] = u"|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers";
constexpr char16_t reset_ccf_help[] =
    u"|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually."
    u"|de|Zurücksetzen des Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell "
    u"zurückgesetzt werden.";

// Sets label and help, then takes the host's class set, runs method_class_reset on it and sets
// member 9 only after that reset.
void reset_ccf_attrs(const Ctx&, IHostMethod* method) {
    check(method->put_Label(text(reset_ccf_label).get()));
    check(method->put_Help(text(reset_ccf_help).get()));
    ComPtr<IHostMethodClassSet> classes;
    check(method->get_Classes(classes.put()));
    method_class_reset(use(classes));
    check(classes->put_Flag(kConfigurationChangedClass, VARIANT_TRUE));
}

// The attribute and validity procedures of each method; the validity procedure is left out where the host's
// validity stands.
struct MethodProcs {
    // A null procedure means the table entry has none of that kind.
    Proc<IHostMethod> attrs = nullptr;
    Proc<IHostMethod> validity = nullptr;
};

namespace procs {

// Each constant is named exactly like its methods.def tag, because the table macro below reaches
// it as procs::tag.
constexpr MethodProcs method_actualize_default_values{.attrs = label_only<read_reset_code>};
constexpr MethodProcs abort_dynamic{.attrs = label_only<abort_dynamic_label>};
constexpr MethodProcs press_meth{.attrs = label_only<press_label>};
constexpr MethodProcs temp_meth{.attrs = label_only<temp_label>};
constexpr MethodProcs last_diag_meth{.attrs = label_only<last_diag_label>};
// Only these two entries carry a validity procedure, and the same condition runs again inside
// their attribute procedure.
constexpr MethodProcs sim_value_meth{.attrs = valid_if_then_label<var::simulating, sim_value_label>,
                                     .validity = valid_if<var::simulating>};
constexpr MethodProcs xy_table_X_meth{.attrs = valid_if_then_label<var::not_pressure_calibration, xy_table_X_label>,
                                      .validity = valid_if<var::not_pressure_calibration>};
constexpr MethodProcs post_edit_21{.attrs = label_only<post_edit_21_label>};
constexpr MethodProcs post_edit_22{.attrs = label_only<post_edit_22_label>};
constexpr MethodProcs post_edit_23{.attrs = label_only<post_edit_23_label>};
constexpr MethodProcs post_edit_30{.attrs = label_only<post_edit_30_label>};
constexpr MethodProcs reset_ccf{.attrs = reset_ccf_attrs};
constexpr MethodProcs method_set_burst_command_number{.attrs = label_only<burst_command_number_label>};
constexpr MethodProcs method_set_burst_mode_select{.attrs = label_only<burst_mode_select_label>};
constexpr MethodProcs method_set_response_preambles{.attrs = label_only<response_preambles_label>};

}  // namespace procs

}  // namespace

// Expands methods.def once per entry into name, attribute procedure, validity procedure and body,
// keeping the order of that file; reserved entries take their name through QVR_RESERVED_NAME. The
// array is static, so the returned span stays valid after the call.
std::span<const MethodItem> method_items() {
    static constexpr MethodItem items[] = {
#define QVR_METHOD(tag) {QVR_ITEM_NAME(tag), procs::tag.attrs, procs::tag.validity, methods::tag},
#define QVR_RESERVED_METHOD(tag, name) {QVR_RESERVED_NAME(name), procs::tag.attrs, procs::tag.validity, methods::tag},
#include "methods/methods.def"
    };
    return items;
}

}  // namespace qvr::module
