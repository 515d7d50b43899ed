// ddhost run as a person and a script use it.
#include "run_fixture.h"
#include "support/ddhost_cli.h"

#include <string>

namespace methods_test {
namespace {

using Result = qvrtest::CliRun;

Result ddhost(const std::string& args) { return qvrtest::run_ddhost(args, qvrtest::Stderr::into_out); }

constexpr auto& count = qvrtest::occurrences;

TEST(DdhostRun, JsonHasTheTranscriptAndTheDeviceLog) {
    const Result r = ddhost("run method_actualize_default_values --respond 144=5,5,0 --json");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("{\n  \"transcript\": ["), 0u) << r.out;
    EXPECT_NE(r.out.find("{\"method\": \"method_actualize_default_values\", \"builtin\": \"AssignInteger\", "
                         "\"args\": [\"variable_array_index\", 149], \"result\": true}"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count(r.out, "{\"command\": 144, \"variable_array_index\": 149, \"response_code\": 5}"), 2u);
    EXPECT_EQ(count(r.out, "{\"command\": 144, \"variable_array_index\": 149, \"response_code\": 0}"), 1u);
}

// A terminal whose input ends chooses nothing: the question's first answer would write to the device.
TEST(DdhostRun, InteractiveInputThatEndsSendsNothing) {
    const Result r = ddhost("run post_edit_30 --interactive </dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("SEND VALUE?"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("sent command"), std::string::npos) << r.out;
}

TEST(DdhostRun, DialogueShowsThePromptWithItsValuesAndTheChoice) {
    const Result r = ddhost("run press_meth --abort-after 4 --select 0 --lang en");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The value comes from the device through command 144; the unit is pressure_unit's enumeration text.
    qvr::refhost::SimulatedDevice device;
    char value[64];
    std::snprintf(value, sizeof value, "%.4f", device.value(u"sensor_pressure_max")->dblVal);
    EXPECT_NE(r.out.find("MAX. PRESSURE        >" + std::string(value) + " mbar"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Reset value?"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("|049"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("chosen: 0 Yes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sent command 145 (variable_array_index 114) -> response code 0"), std::string::npos)
        << r.out;
}

TEST(DdhostRun, GermanDialogueAndSetValues) {
    const Result r = ddhost("run xy_table_X_meth --set linearization_mode=242 --lang de");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("PARAMETER NICHT GUELTIG"), std::string::npos) << r.out;
}

TEST(DdhostRun, UsageErrorsExitWithTwoAndOneLine) {
    for (const char* args : {"run no_such_method", "run press_meth --respond 144", "run press_meth --select x",
                             "run press_meth --abort-after 0"}) {
        SCOPED_TRACE(args);
        const Result r = ddhost(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(count(r.out, "\n"), 1u) << r.out;
    }
}

}  // namespace
}  // namespace methods_test
