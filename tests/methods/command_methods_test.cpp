// Methods that put a value or an index into place and send one command.
#include "run_fixture.h"

#include <gmock/gmock.h>

namespace methods_test {
namespace {

// The method sends command 144 again each time the device answers with a nonzero code, and shows
// no response status at any point.
TEST(ReadResetCode, RepeatsTheReadUntilTheDeviceAnswersZeroAndShowsNothing) {
    Script s;
    // Responses map a command to the codes answered in turn, here 5, 5, then 0, so exactly three
    // sends are expected.
    s.responses = {{144, {5, 5, 0}}};
    MethodRun r(s);
    // The value lives only in the simulated device, so it can reach the host model solely through
    // the final answer.
    r.device().set_value(u"default_values", *qvr::Variant::i4(4321));
    ASSERT_EQ(r.run(u"method_actualize_default_values"), S_OK);
    // Each entry is command, the value the method assigned before sending, and the answered code;
    // the assigned value stays the same on every repeat.
    EXPECT_EQ(r.received(), (Received{{144, 149, 5}, {144, 149, 5}, {144, 149, 0}}));
    // The handling and the assignment are set once before the loop, and each Send is followed by
    // an Aborted check that decides whether to go on.
    EXPECT_THAT(r.builtins(), ::testing::ElementsAre("ResultHandlingA", "AssignInteger", "Send", "Aborted", "Send",
                                                     "Aborted", "Send", "Aborted"));
    // The answer with code 0 carries the device's reset code into the host.
    EXPECT_TRUE(qvr::VariantEquals(*r.model().value(u"default_values"), *qvr::Variant::i4(4321)));
}

// With abort_after at 1 the first Aborted check reports an abort, so code 5 does not lead to a
// second send.
TEST(ReadResetCode, AnAbortAfterTheFirstSendRunsTheAbortListAndSendsNoMore) {
    Script s;
    s.responses = {{144, {5}}};
    s.abort_after = 1;
    MethodRun r(s);
    ASSERT_EQ(r.run(u"method_actualize_default_values"), S_OK);
    EXPECT_EQ(r.received(), (Received{{144, 149, 5}}));
    // Empty abort list: two reads of it and nothing else.
    EXPECT_THAT(r.builtins(), ::testing::ElementsAre("ResultHandlingA", "AssignInteger", "Send", "Aborted",
                                                     "AbortMethods", "AbortMethods"));
}

// One parameter per post-edit method: its name and the index it must write with command 145.
struct IndexWriter {
    const char* method;
    int index;
};
// Lets gtest show the parameter by its method name instead of its raw bytes.
void PrintTo(const IndexWriter& c, std::ostream* os) { *os << c.method; }

class IndexWriters : public ::testing::TestWithParam<IndexWriter> {};

// Code 0 must show nothing, and refusal code 7 must be shown exactly once with the command and
// code as arguments; both status handlings are set once in either case.
TEST_P(IndexWriters, WriteTheirIndexAndShowARefusalOnce) {
    const IndexWriter& w = GetParam();
    for (const int code : {0, 7}) {
        SCOPED_TRACE(code);
        Script s;
        s.responses = {{145, {code}}};
        MethodRun r(s);
        ASSERT_EQ(r.run(qvr::from_utf8(w.method)), S_OK);
        EXPECT_EQ(r.received(), (Received{{145, w.index, code}}));
        const auto shown = r.calls("DisplayResponseStatus");
        if (code == 0) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].args, "[145, " + std::to_string(code) + "]");
        }
        EXPECT_EQ(r.calls("StatusHandlingA").size(), 1u);
        EXPECT_EQ(r.calls("StatusHandlingB").size(), 1u);
    }
}

// The name generator makes each instance's name the method name, for example
// Methods/IndexWriters.WriteTheirIndexAndShowARefusalOnce/post_edit_23.
INSTANTIATE_TEST_SUITE_P(Methods, IndexWriters,
                         ::testing::Values(IndexWriter{"post_edit_21", 33}, IndexWriter{"post_edit_22", 34},
                                           IndexWriter{"post_edit_23", 35}),
                         [](const auto& info) { return std::string(info.param.method); });

// Script values seed the host model, so after the run the device copy must equal the 12.75 the
// method sent.
TEST(IndexWriters, TheWrittenValueReachesTheDevice) {
    Script s;
    s.values = {{u"xy_table_Y", qvr::Variant::r8(12.75)}};
    MethodRun r(s);
    ASSERT_EQ(r.run(u"post_edit_23"), S_OK);
    EXPECT_TRUE(qvr::VariantEquals(*r.device().value(u"xy_table_Y"), *qvr::Variant::r8(12.75)));
}

// Choice 1 picks "No" and sends nothing; choice 0 picks "Yes" and sends command 145 with 48 in
// place.
TEST(PostEdit30, AsksFirstAndWritesTheCalibrationModeOnlyOnYes) {
    const std::string prompt =
        "\"TO PREVENT ERRORS,   VALUE SHOULD BE SEND TO THE FIELD DEVICE  SEND VALUE?|049ZUR FEHLERVERMEIDUNG MUSS "
        "WERT ZUM GERAET GESENDET WERDEN      WERT SENDEN?\"";
    // Each pair holds the selection to answer with and the exact commands the device must then
    // receive.
    for (const auto& [choice, received] : {std::pair{1, Received{}}, std::pair{0, Received{{145, 48, 0}}}}) {
        SCOPED_TRACE(choice);
        Script s;
        s.selections = {choice};
        MethodRun r(s);
        ASSERT_EQ(r.run(u"post_edit_30"), S_OK);
        EXPECT_EQ(r.received(), received);
        ASSERT_EQ(r.calls("SelectFromList").size(), 1u);
        // The prompt and the options carry both languages, split by "|", and 0 is passed as the
        // second argument to SelectFromList.
        EXPECT_EQ(r.calls("SelectFromList")[0].args, "[" + prompt + ", 0, \"Yes;No|049Ja;Nein\"]");
        // The locals rc and status are handed over together in a single batch, in either branch.
        EXPECT_THAT(r.session().locals_handed_over(), ::testing::ElementsAre(::testing::ElementsAre("rc", "status")));
    }
}

// One parameter per method: the variable to set, the local it copies from, and the command that
// sends it.
struct CopyAndSend {
    const char* method;
    const char16_t* target;
    const char16_t* local;
    int command;
};
void PrintTo(const CopyAndSend& c, std::ostream* os) { *os << c.method; }

class CopyAndSendMethods : public ::testing::TestWithParam<CopyAndSend> {};

// For both answers the model holds the copied value; the device copy is checked only for code 0,
// the answer that accepts the write.
TEST_P(CopyAndSendMethods, CopyTheLocalValueSendAndNeverShowTheResponse) {
    const CopyAndSend& m = GetParam();
    for (const int code : {0, 6}) {
        SCOPED_TRACE(code);
        Script s;
        s.values = {{m.local, qvr::Variant::i4(3)}};
        s.responses = {{m.command, {code}}};
        MethodRun r(s);
        ASSERT_EQ(r.run(qvr::from_utf8(m.method)), S_OK);
        // No DisplayResponseStatus appears in the builtin list even when the device answers 6.
        EXPECT_THAT(r.builtins(),
                    ::testing::ElementsAre("AssignVariable", "SaveValues", "ResultHandlingA", "Send", "Aborted"));
        EXPECT_EQ(r.calls("AssignVariable")[0].args,
                  "[\"" + qvr::to_utf8(m.target) + "\", \"" + qvr::to_utf8(m.local) + "\"]");
        // These methods assign no index before sending, so the middle entry is -1.
        EXPECT_EQ(r.received(), (Received{{m.command, -1, code}}));
        EXPECT_TRUE(qvr::VariantEquals(*r.model().value(m.target), *qvr::Variant::i4(3)));
        if (code == 0) {
            EXPECT_TRUE(qvr::VariantEquals(*r.device().value(m.target), *qvr::Variant::i4(3)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, CopyAndSendMethods,
                         ::testing::Values(CopyAndSend{"method_set_response_preambles", u"response_preambles",
                                                       u"response_preambles_local", 59},
                                           CopyAndSend{"method_set_burst_command_number", u"burst_command_number",
                                                       u"burst_command_number_local", 108},
                                           CopyAndSend{"method_set_burst_mode_select", u"burst_mode_select",
                                                       u"burst_mode_select_local", 109}),
                         [](const auto& info) { return std::string(info.param.method); });

// Unlike the methods above, this one sets ResultHandlingB as well, and then shows code 16 after
// its send before a last abort check.
TEST(ResetConfigurationChangedFlag, SetsAllFourHandlingsThenSendsAndEvaluates) {
    Script s;
    s.responses = {{38, {16}}};
    MethodRun r(s);
    ASSERT_EQ(r.run(u"__QVR__ResetCCFMethod"), S_OK);
    EXPECT_THAT(r.builtins(),
                ::testing::ElementsAre("ResultHandlingA", "ResultHandlingB", "StatusHandlingA", "StatusHandlingB",
                                       "Send", "Aborted", "DisplayResponseStatus", "Aborted"));
    EXPECT_EQ(r.received(), (Received{{38, -1, 16}}));
}

// Each method runs under one shared script, with simulation_mode preset and abort_after at 6, and
// must still end with S_OK and leave a transcript.
TEST(AllMethods, OnlyTheConfigurationResetCallsResultHandlingB) {
    const char16_t* methods[] = {u"method_actualize_default_values",
                                 u"abort_dynamic",
                                 u"press_meth",
                                 u"temp_meth",
                                 u"last_diag_meth",
                                 u"sim_value_meth",
                                 u"xy_table_X_meth",
                                 u"post_edit_21",
                                 u"post_edit_22",
                                 u"post_edit_23",
                                 u"post_edit_30",
                                 u"__QVR__ResetCCFMethod",
                                 u"method_set_burst_command_number",
                                 u"method_set_burst_mode_select",
                                 u"method_set_response_preambles"};
    std::vector<std::string> callers;
    for (const char16_t* m : methods) {
        Script s;
        s.values = {{u"simulation_mode", qvr::Variant::i4(2)}};
        s.abort_after = 6;
        MethodRun r(s);
        ASSERT_EQ(r.run(m), S_OK) << qvr::to_utf8(m);
        ASSERT_FALSE(r.transcript().empty()) << qvr::to_utf8(m);
        for (const auto& c : r.calls("ResultHandlingB")) callers.push_back(c.method);
    }
    // Callers are collected across all runs, so exactly one entry means only the reset method
    // called ResultHandlingB, and it did so once.
    EXPECT_THAT(callers, ::testing::ElementsAre("__QVR__ResetCCFMethod"));
}

}  // namespace
}  // namespace methods_test
