// Method attributes and validity as the host computes them.
#include "run_fixture.h"

#include <gmock/gmock.h>

namespace methods_test {
namespace {

// Each case writes value into variable and expects the method's validity to follow.
struct ValidityCase {
    const char16_t* method;
    const char16_t* variable;
    int value;
    bool valid;
};

TEST(MethodValidity, FollowsSimulationAndCalibrationMode) {
    const ValidityCase cases[] = {
        {u"sim_value_meth", u"simulation_mode", 0, false},  {u"sim_value_meth", u"simulation_mode", 1, true},
        {u"sim_value_meth", u"simulation_mode", 4, true},   {u"xy_table_X_meth", u"calibration_mode", 3, false},
        {u"xy_table_X_meth", u"calibration_mode", 0, true}, {u"xy_table_X_meth", u"calibration_mode", 2, true},
    };
    MethodRun r(Script{});
    for (const auto& c : cases) {
        SCOPED_TRACE(qvr::to_utf8(c.method) + " " + std::to_string(c.value));
        r.model().set_value(c.variable, *qvr::Variant::i4(c.value));
        // The bare computation and the attribute stored by compute_method must agree.
        EXPECT_EQ(r.model().compute_method_validity(c.method), c.valid);
        EXPECT_EQ(r.model().compute_method(c.method)->validity, c.valid);
    }
    r.model().set_value(u"simulation_mode", *qvr::Variant());
    EXPECT_EQ(r.model().compute_method_validity(u"sim_value_meth"), false);  // an unread mode counts as 0
}

TEST(MethodValidity, TheOtherMethodsKeepWhatTheHostHolds) {
    MethodRun r(Script{});
    // press_meth has no condition, so validity set by hand must survive both computations
    // unchanged.
    auto method = r.model().find<qvr::refhost::HostMethod>(u"press_meth");
    ASSERT_TRUE(method);
    method->validity = false;
    EXPECT_EQ(r.model().compute_method_validity(u"press_meth"), false);
    r.model().compute_method(u"press_meth");
    EXPECT_EQ(method->validity, false);
}

TEST(MethodAttributes, ConditionalMethodsWriteValidityBeforeTheLabel) {
    MethodRun r(Script{});
    r.model().reset_calls();
    r.model().enable_trace(true);
    ASSERT_TRUE(r.model().compute_method(u"xy_table_X_meth"));
    const auto& lines = r.model().trace_lines();
    ASSERT_FALSE(lines.empty());
    // On the traced calls, Validity is written first and Label last.
    EXPECT_EQ(lines.front(), "IHostMethod.Validity(true)");
    EXPECT_EQ(lines.back(), "IHostMethod.Label(\"INPUT LEVEL      |049EINGABE FUELLST.\")");
}

TEST(MethodAttributes, OnlyTheConfigurationResetHasHelpAndClasses) {
    MethodRun r(Script{});
    for (const auto& m : r.model().registered<qvr::refhost::HostMethod>()) {
        const std::string name = qvr::to_utf8(m->bound_name());
        SCOPED_TRACE(name);
        ASSERT_TRUE(r.model().compute_method(m->bound_name()));
        EXPECT_TRUE(m->label.has_value());
        if (name == "__QVR__ResetCCFMethod") {
            EXPECT_TRUE(m->help.has_value());
            // Every one of the 11 class flags is written: index 9 as true and the others as false,
            // none left unset.
            for (int i = 0; i < 11; ++i) EXPECT_EQ(m->classes->flags[i], std::optional<bool>(i == 9)) << i;
        } else {
            EXPECT_FALSE(m->help.has_value());
            EXPECT_FALSE(m->classes->written());
        }
    }
}

TEST(MethodAttributes, LabelsKeepTheirBlanks) {
    const std::pair<const char16_t*, const char16_t*> labels[] = {
        {u"temp_meth", u"MAX. TEMPERATURE |049MAX. TEMPERATUR"},
        {u"last_diag_meth", u"LAST DIAGNOSTIC  |049LETZT. DIAGN. CODE"},
        {u"sim_value_meth", u"SIM. VALUE       |049SIM. MESSWERT"},
        {u"post_edit_22", u"POST_EDIT_22"},
    };
    MethodRun r(Script{});
    // Labels compare exactly, so blanks padding the first language's text before |049 must stay.
    for (const auto& [method, label] : labels) EXPECT_EQ(r.model().compute_method(method)->label, label);
}

}  // namespace
}  // namespace methods_test
