// The live displays: the prologue, one read-and-show cycle after another, and abort_dynamic on the abort.
#include "run_fixture.h"

#include <gmock/gmock.h>

namespace methods_test {
namespace {

using ::testing::ElementsAre;

// One row per live display method. index is the variable_array_index the display reads with
// command 144 and abort_dynamic later writes with 145. shown lists the variables passed to VarId,
// in order. varid_count is the length of the id list handed to DelayFor, which may exceed
// shown.size(): last_diag_meth has one shown variable but a count of 3.
struct Display {
    const char* method;
    int index;
    std::vector<std::string> shown;  // the variables whose ids go into varid, in order
    size_t varid_count;
    const char* prompt;
};

// prompt holds the DelayFor text exactly as it appears in the transcript args, quotes included,
// with both languages joined by |049.
const Display displays[] = {
    {"press_meth",
     114,
     {"sensor_pressure_max", "pressure_unit"},
     2,
     "\"MAX. PRESSURE        >%{0} %{1}|049MAX. DRUCK           >%{0} %{1}\""},
    {"temp_meth",
     116,
     {"temperature_value_max", "temperature_units"},
     2,
     "\"MAX. TEMPERATURE     >%{0} %{1}|049MAX. TEMPERATUR      >%{0} %{1}\""},
    {"last_diag_meth", 145, {"last_diagnostic"}, 3, "\"LAST DIAGNOSTIC      >%{0}|049LETZT. DIAGN. CODE   >%{0}\""},
};

// The builtins of a display run aborted right after the DelayFor of its `cycles`-th cycle.
std::vector<std::string> expected_display_calls(const Display& d, int cycles) {
    // The prologue's five builtins come before any VarId. Each shown variable adds a VarId with
    // its abort check, and each cycle adds five calls. For press_meth with two cycles that gives 5
    // + 2*2 + 2*5 = 19 names.
    std::vector<std::string> calls = {"ResultHandlingA", "StatusHandlingA", "StatusHandlingB", "AssignInteger",
                                      "AddAbortMethod"};
    for (size_t i = 0; i < d.shown.size(); ++i) calls.insert(calls.end(), {"VarId", "Aborted"});
    for (int c = 0; c < cycles; ++c) calls.insert(calls.end(), {"Send", "Aborted", "SetLocals", "DelayFor", "Aborted"});
    return calls;
}

// Lets gtest name a failing parameter by its method instead of dumping the struct's bytes.
void PrintTo(const Display& d, std::ostream* os) { *os << d.method; }

class Displays : public ::testing::TestWithParam<Display> {};

TEST_P(Displays, CycleUntilTheAbortThenAbortDynamicResetsTheSameIndex) {
    const Display& d = GetParam();
    for (const int choice : {0, 1}) {
        SCOPED_TRACE(choice == 0 ? "Yes" : "No");
        Script s;
        // Two cycles: VarIds, then Send and DelayFor per cycle are the abort-checked calls.
        s.abort_after = static_cast<int64_t>(d.shown.size()) + 4;
        // Choice 0 is Yes, the only answer that makes abort_dynamic send 145.
        s.selections = {choice};
        MethodRun r(s);
        ASSERT_EQ(r.run(qvr::from_utf8(d.method)), S_OK);

        // The abort list is read before and after abort_dynamic runs nested.
        std::vector<std::string> expected = expected_display_calls(d, 2);
        expected.insert(expected.end(), {"AbortMethods", "AbortMethods"});
        EXPECT_EQ(r.builtins(d.method), expected);
        std::vector<std::string> abort_calls = {"ResultHandlingA", "StatusHandlingA", "StatusHandlingB",
                                                "SetLocals",       "SelectFromList",  "Aborted"};
        if (choice == 0) abort_calls.insert(abort_calls.end(), {"Send", "Aborted"});
        EXPECT_EQ(r.builtins("abort_dynamic"), abort_calls);
        // The last transcript entry belongs to the aborted display, so the nested abort_dynamic
        // run has finished before the display's final AbortMethods read.
        EXPECT_EQ(r.transcript().back().builtin, "AbortMethods");
        EXPECT_EQ(r.transcript().back().method, d.method);

        const auto select = r.calls("SelectFromList");
        ASSERT_EQ(select.size(), 1u);
        EXPECT_EQ(select[0].args, "[\"Reset value?|049Wert zuruecksetzen?\", 0, \"Yes;No|049Ja;Nein\"]");

        // One 144 read per cycle, both answered with code 0. A 145 write to the same index follows
        // only after Yes.
        Received device = {{144, d.index, 0}, {144, d.index, 0}};
        if (choice == 0) device.emplace_back(145, d.index, 0);
        EXPECT_EQ(r.received(), device);
    }
}

// The index goes in before the abort method is registered: an abort at any VarId resets the displayed parameter,
// never the one the host happened to hold.
TEST_P(Displays, AnAbortAtEachVarIdResetsOnlyTheDisplayedIndex) {
    const Display& d = GetParam();
    // at runs from 1 to the number of shown variables, placing the abort on each VarId's check in
    // turn.
    for (int64_t at = 1; at <= static_cast<int64_t>(d.shown.size()); ++at) {
        SCOPED_TRACE(at);
        Script s;
        // Seeding a different index makes a write of the host's value visible: only d.index may
        // reach the device.
        s.values = {{u"variable_array_index", qvr::Variant::i4(1)}};
        s.abort_after = at;
        s.selections = {0};
        MethodRun r(s);
        ASSERT_EQ(r.run(qvr::from_utf8(d.method)), S_OK);
        // No VarId follows the aborted one, and no 144 read happens because the abort comes before
        // the first Send.
        EXPECT_EQ(r.calls("VarId").size(), static_cast<size_t>(at));
        EXPECT_EQ(r.received(), (Received{{145, d.index, 0}}));
    }
}

TEST_P(Displays, ShowsTheVaridListByReferenceWithTheLiveIds) {
    const Display& d = GetParam();
    Script s;
    // Aborting at the check after the first DelayFor leaves exactly one DelayFor to inspect.
    s.abort_after = static_cast<int64_t>(d.shown.size()) + 2;
    MethodRun r(s);
    ASSERT_EQ(r.run(qvr::from_utf8(d.method)), S_OK);

    std::vector<std::string> ids;
    for (const auto& c : r.calls("VarId")) ids.push_back(c.result);
    ASSERT_EQ(ids.size(), d.shown.size());
    std::string list = "[";
    // Pads with "0" up to varid_count. For last_diag_meth one live id becomes "[id, 0, 0]".
    for (size_t i = 0; i < d.varid_count; ++i) list += (i ? ", " : "") + (i < ids.size() ? ids[i] : "0");
    list += "]";
    const auto delay = r.calls("DelayFor");
    ASSERT_EQ(delay.size(), 1u);
    EXPECT_EQ(delay[0].args, "[3, " + std::string(d.prompt) + ", " + list + "]");

    std::vector<std::string> asked;
    for (const auto& c : r.calls("VarId")) asked.push_back(c.args);
    std::vector<std::string> wanted;
    for (const auto& v : d.shown) wanted.push_back("[\"" + v + "\"]");
    EXPECT_EQ(asked, wanted);

    // There are two handovers: the display's single cycle passes rc, varid and status, and
    // abort_dynamic's SetLocals passes rc and status.
    EXPECT_THAT(r.session().locals_handed_over(),
                ElementsAre(ElementsAre("rc", "varid", "status"), ElementsAre("rc", "status")));
    EXPECT_TRUE(r.session().locals_by_reference());
}

INSTANTIATE_TEST_SUITE_P(Methods, Displays, ::testing::ValuesIn(displays),
                         [](const auto& info) { return std::string(info.param.method); });

TEST(DisplayRuns, ANonZeroResponseShowsItsStatusAndStillThePrompt) {
    Script s;
    // The device answers 144 with code 5, which adds DisplayResponseStatus to each cycle.
    s.responses = {{144, {5}}};
    s.abort_after = 5;  // VarId, VarId, Send, DisplayResponseStatus, DelayFor
    MethodRun r(s);
    ASSERT_EQ(r.run(u"press_meth"), S_OK);
    const auto calls = r.builtins("press_meth");
    // Index 9 skips the five prologue calls and the two VarId/Aborted pairs, so the slice is the
    // first cycle's seven calls.
    const std::vector<std::string> cycle(calls.begin() + 9, calls.begin() + 16);
    EXPECT_THAT(cycle,
                ElementsAre("Send", "Aborted", "DisplayResponseStatus", "Aborted", "SetLocals", "DelayFor", "Aborted"));
    EXPECT_EQ(r.calls("DisplayResponseStatus").at(0).args, "[144, 5]");
}

TEST(DisplayRuns, AbortMethodGetsTheAbortedRunsEntryAndItsOwnName) {
    Script s;
    s.abort_after = 3;
    s.selections = {1};
    MethodRun r(s);
    // Clearing counters and the trace before enabling it keeps only this run's lines.
    r.model().reset_calls();
    r.model().clear_trace();
    r.model().enable_trace(true);
    ASSERT_EQ(r.run(u"last_diag_meth"), S_OK);
    std::vector<std::string> contexts;
    for (const auto& line : r.model().trace_lines())
        if (line.rfind("IHostComponentModel.MethodContext(", 0) == 0) contexts.push_back(line);
    ASSERT_EQ(contexts.size(), 2u);
    // entry is the text from '(' up to the first comma, the entry argument. Both contexts must
    // carry the same one.
    const std::string entry = contexts[0].substr(contexts[0].find('('), contexts[0].find(',') - contexts[0].find('('));
    EXPECT_EQ(contexts[0], "IHostComponentModel.MethodContext" + entry + ", \"last_diag_meth\")");
    EXPECT_EQ(contexts[1], "IHostComponentModel.MethodContext" + entry + ", \"abort_dynamic\")");
    // The abort methods are handed to the kernel after the nested runs.
    EXPECT_EQ(r.model().trace_lines().back().rfind("IHostKernel.Method(", 0), 0u);
}

TEST(DisplayRuns, StartedAsAnAbortMethodEndsWhenAbortedReadsTrueWithoutAbortProcessing) {
    for (const char* method : {"press_meth", "temp_meth", "last_diag_meth", "sim_value_meth"}) {
        SCOPED_TRACE(method);
        Script s;
        s.in_abort = true;
        s.abort_after = 2;  // already true in the prologue, which still runs to its end
        MethodRun r(s);
        ASSERT_EQ(r.run(qvr::from_utf8(method)), S_OK);
        // Because the method is itself running as an abort method, a true Aborted ends it without
        // reading the abort list or nesting abort_dynamic.
        EXPECT_TRUE(r.calls("AbortMethods").empty());
        EXPECT_TRUE(r.builtins("abort_dynamic").empty());
        EXPECT_EQ(r.transcript().back().builtin, "Aborted");
        EXPECT_EQ(r.transcript().back().result, "true");
        EXPECT_EQ(r.device().received().size(), 1u);  // the loop's first read, then the run ends
    }
}

// Run on its own, abort_dynamic writes the index the host holds, here 116, and not any display's
// index.
TEST(DisplayRuns, AbortDynamicStartedByItselfWritesWhateverIndexTheHostHolds) {
    Script s;
    s.values = {{u"variable_array_index", qvr::Variant::i4(116)}};
    s.selections = {0};
    MethodRun r(s);
    ASSERT_EQ(r.run(u"abort_dynamic"), S_OK);
    EXPECT_EQ(r.received(), (std::vector<std::tuple<int, int, int>>{{145, 116, 0}}));
}

// Nobody left to answer "Reset value?": the dialog makes no choice, Aborted reads true, nothing is written.
TEST(DisplayRuns, WithoutAnswersTheAbortAtTheLimitWritesNothing) {
    Script s;
    // The limit of 60 with no selections leaves "Reset value?" unanswered.
    s.max_builtins = 60;
    MethodRun r(s);
    ASSERT_EQ(r.run(u"press_meth"), S_OK);
    EXPECT_EQ(r.session().abort_cause(), qvr::refhost::AbortCause::builtin_limit);
    const auto select = r.calls("SelectFromList");
    ASSERT_EQ(select.size(), 1u);
    EXPECT_EQ(select[0].result, "-1");
    EXPECT_EQ(r.builtins("abort_dynamic").back(), "Aborted");
    EXPECT_EQ(r.calls("Aborted").back().result, "true");
    // Every command received is a 144 read, so no 145 was written.
    for (const auto& [command, index, code] : r.received()) EXPECT_EQ(command, 144);
}

TEST(DisplayRuns, AnEndlessRunIsAbortedAfterTheBuiltinLimit) {
    Script s;
    s.max_builtins = 60;
    s.selections = {1};
    MethodRun r(s);
    ASSERT_EQ(r.run(u"temp_meth"), S_OK);
    // Both AbortMethods reads still happen when the builtin limit causes the abort.
    EXPECT_EQ(r.calls("AbortMethods").size(), 2u);
    // The first Aborted read at or after the 60th call is the first to read true.
    size_t first_true = 0;
    while (first_true < r.transcript().size() &&
           !(r.transcript()[first_true].builtin == "Aborted" && r.transcript()[first_true].result == "true"))
        ++first_true;
    // first_true is zero-based, so adding 1 gives the call's position. The first true read must be
    // the 60th or 61st call.
    EXPECT_GE(first_true + 1, 60u);
    EXPECT_LE(first_true + 1, 61u);
}

}  // namespace
}  // namespace methods_test
