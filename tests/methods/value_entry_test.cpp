// Value entry: the simulation value over and over, and one level of the linearisation table.
#include "run_fixture.h"

#include <gmock/gmock.h>

namespace methods_test {
namespace {

using ::testing::ElementsAre;

// One parameterised case of the table-level method: the two mode values written into the model
// before the run, the single answer the scripted user gives the edit prompt, and the exact builtin
// sequence and device traffic that must follow.
struct TableLevelCase {
    const char* name;
    int calibration_mode;
    int linearization_mode;
    int32_t edit_result;
    std::vector<std::string> builtins;
    Received received;
};
// gtest prints a failing parameter through this overload, so a failure names the case instead of
// dumping its vectors.
void PrintTo(const TableLevelCase& c, std::ostream* os) { *os << c.name; }

class TableLevel : public ::testing::TestWithParam<TableLevelCase> {};

TEST_P(TableLevel, EditsAndWritesOnlyOutsidePressureModeAndSemiautomaticEntry) {
    const TableLevelCase& c = GetParam();
    Script s;
    // xy_table_X is preset to 1.5 so the edit prompt always has a current value; only the modes
    // and the edit answer vary between cases.
    s.values = {{u"calibration_mode", qvr::Variant::i4(c.calibration_mode)},
                {u"linearization_mode", qvr::Variant::i4(c.linearization_mode)},
                {u"xy_table_X", qvr::Variant::r8(1.5)}};
    s.edits = {c.edit_result};
    MethodRun r(s);
    ASSERT_EQ(r.run(u"xy_table_X_meth"), S_OK);
    EXPECT_EQ(r.builtins(), c.builtins);
    EXPECT_EQ(r.received(), c.received);
}

// Every expected sequence below begins with these three builtins, run before the method's own
// logic.
const std::vector<std::string> prologue = {"ResultHandlingA", "StatusHandlingA", "StatusHandlingB"};

std::vector<std::string> with_prologue(std::vector<std::string> rest) {
    std::vector<std::string> all = prologue;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Traced case by case: calibration mode 3 stops after one IntegerValue; linearization 242 reads
// twice, hands over its locals and answers with Acknowledge instead of an edit; answer 1 ends
// after EditDeviceValue and Aborted; only answer 0 with calibration 1 and linearization 241
// reaches Send, and the device then sees one write, command 145 at index 34 answered 0. The last
// lambda names each instantiation after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableLevel,
    ::testing::Values(
        TableLevelCase{"pressure_mode", 3, 241, 0, with_prologue({"IntegerValue"}), {}},
        TableLevelCase{"semiautomatic",
                       0,
                       242,
                       0,
                       with_prologue({"IntegerValue", "IntegerValue", "SetLocals", "Acknowledge", "Aborted"}),
                       {}},
        TableLevelCase{"cancelled",
                       0,
                       241,
                       1,
                       with_prologue({"IntegerValue", "IntegerValue", "SetLocals", "EditDeviceValue", "Aborted"}),
                       {}},
        TableLevelCase{"accepted",
                       1,
                       241,
                       0,
                       with_prologue({"IntegerValue", "IntegerValue", "SetLocals", "EditDeviceValue", "Aborted",
                                      "AssignInteger", "Send", "Aborted"}),
                       {{145, 34, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableLevel, TheRefusalAndTheEditPromptAreExact) {
    Script s;
    s.values = {{u"linearization_mode", qvr::Variant::i4(242)}};
    MethodRun refused(s);
    ASSERT_EQ(refused.run(u"xy_table_X_meth"), S_OK);
    EXPECT_EQ(refused.calls("Acknowledge").at(0).args, "[\"PARAMETER NOT VALID|049PARAMETER NICHT GUELTIG\", 0]");

    // A default Script leaves the modes at the model's own values, which must lead to the edit
    // prompt; SetLocals hands over exactly one list holding only "status".
    MethodRun edited(Script{});
    ASSERT_EQ(edited.run(u"xy_table_X_meth"), S_OK);
    EXPECT_EQ(edited.calls("EditDeviceValue").at(0).args,
              "[\"INPUT LEVEL      |049EINGABE FUELLST.\", 0, \"xy_table_X\"]");
    EXPECT_THAT(edited.session().locals_handed_over(), ElementsAre(ElementsAre("status")));
}

TEST(SimulationValue, ReadsOnceThenWritesAfterEveryEditWhateverItReturned) {
    Script s;
    s.values = {{u"simulation_mode", qvr::Variant::i4(1)}};
    // Only command 144 is scripted, answering 4 once; the writes of 145 in the expected traffic
    // answer 0.
    s.responses = {{144, {4}}};
    // Answers 1, 0 and 2: a write of 145 at index 151 follows each of the three, so the edit
    // result never decides whether the value is sent.
    s.edits = {1, 0, 2};
    s.abort_after = 8;  // Send, DisplayResponseStatus, then three edits each followed by a Send
    MethodRun r(s);
    ASSERT_EQ(r.run(u"sim_value_meth"), S_OK);
    EXPECT_EQ(r.received(), (Received{{144, 151, 4}, {145, 151, 0}, {145, 151, 0}, {145, 151, 0}}));
    const auto calls = r.builtins();
    // Only the first 11 builtins are compared: prologue, read and its status display, then the
    // first edit; later turns repeat edit and send until abort_after ends the loop.
    const std::vector<std::string> start(calls.begin(), calls.begin() + 11);
    EXPECT_THAT(start,
                ElementsAre("ResultHandlingA", "StatusHandlingA", "StatusHandlingB", "AssignInteger", "Send", "Aborted",
                            "DisplayResponseStatus", "Aborted", "SetLocals", "EditDeviceValue", "Aborted"));
    EXPECT_EQ(r.calls("DisplayResponseStatus").at(0).args, "[144, 4]");
    EXPECT_EQ(r.calls("EditDeviceValue").at(0).args,
              "[\"SIM. VALUE       |049SIM. MESSWERT\", 0, \"simulation_value\"]");
    // No abort method of its own: the abort reads the empty list twice and ends the run.
    EXPECT_THAT(std::vector<std::string>(calls.end() - 3, calls.end()),
                ElementsAre("Aborted", "AbortMethods", "AbortMethods"));
}

// The script has one answer: the second edit finds none, makes no choice and aborts the endless loop.
TEST(SimulationValue, WhenTheEditAnswersRunOutTheRunAbortsWithoutAnotherWrite) {
    Script s;
    s.edits = {0};
    MethodRun r(s);
    ASSERT_EQ(r.run(u"sim_value_meth"), S_OK);
    // With nothing scripted the read answers 0, and only the first edit's write reaches the
    // device.
    EXPECT_EQ(r.received(), (Received{{144, 151, 0}, {145, 151, 0}}));
    EXPECT_EQ(r.session().abort_cause(), qvr::refhost::AbortCause::user);
    const auto edits = r.calls("EditDeviceValue");
    ASSERT_EQ(edits.size(), 2u);
    // The second edit, finding no scripted answer, is recorded with result "1", and the session
    // reports the abort as the user's.
    EXPECT_EQ(edits[1].result, "1");
}

}  // namespace
}  // namespace methods_test
