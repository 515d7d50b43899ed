// An error raised by a builtin ends the run with that error; no abort processing follows.
#include "run_fixture.h"

namespace methods_test {
namespace {

constexpr HRESULT injected = static_cast<HRESULT>(0x80040777u);

// The position of the first traced call that begins with `prefix`, in a run of press_meth aborted in its
// second cycle; 0 when there is none.
int position_of(const std::string& prefix) {
    Script s;
    s.abort_after = 6;
    MethodRun r(s);
    r.start_trace();
    if (r.run(u"press_meth") != S_OK) return 0;
    return r.first_call(prefix);
}

TEST(BuiltinErrors, EndTheRunWithTheirErrorAndNoAbortProcessing) {
    for (const char* builtin : {"IHostMethodContext.VarId", "IHostMethodContext.Send", "IHostMethodContext.SetLocals",
                                "IHostMethodContext.DelayFor", "IHostMethodContext.Aborted", "IHostCommStatus.Item",
                                "IHostComponentModel.MethodContext"}) {
        SCOPED_TRACE(builtin);
        const int at = position_of(builtin);
        ASSERT_GT(at, 0);
        Script s;
        s.abort_after = 6;
        MethodRun r(s);
        r.model().reset_calls();
        r.model().fail_call(at, injected);
        EXPECT_EQ(r.run(u"press_meth"), injected);
        EXPECT_TRUE(r.calls("AbortMethods").empty());
        EXPECT_TRUE(r.builtins("abort_dynamic").empty());
        EXPECT_LE(r.device().received().size(), 1u);
    }
}

TEST(BuiltinErrors, AnErrorInsideTheAbortMethodReachesTheAbortedRun) {
    Script s;
    s.abort_after = 3;
    MethodRun probe(s);
    probe.start_trace();
    ASSERT_EQ(probe.run(u"last_diag_meth"), S_OK);
    const int at = probe.first_call("IHostMethodContext.SelectFromList");
    ASSERT_GT(at, 0);

    MethodRun r(s);
    r.model().reset_calls();
    r.model().fail_call(at, injected);
    EXPECT_EQ(r.run(u"last_diag_meth"), injected);
    EXPECT_EQ(r.calls("AbortMethods").size(), 1u);  // the second read never happens
}

// A builtin that shows or edits a variable computes it first (a fresh model has computed nothing); when
// that computation fails, the builtin fails with its error instead of showing a value it does not know.
TEST(BuiltinErrors, AFailedComputationOfAShownOrEditedVariableFailsTheBuiltin) {
    struct Case {
        const char16_t* method;
        const char* builtin;
    };
    for (const Case& c : {Case{u"press_meth", "DelayFor"}, Case{u"sim_value_meth", "EditDeviceValue"},
                          Case{u"xy_table_X_meth", "EditDeviceValue"}}) {
        SCOPED_TRACE(c.builtin);
        Script s;
        s.abort_after = 6;
        s.max_builtins = 100;
        MethodRun probe(s);
        probe.start_trace();
        probe.run(c.method);
        const int at = probe.first_call(std::string("IHostMethodContext.") + c.builtin);
        ASSERT_GT(at, 0);
        // The call after the builtin's own is the first of the variable's computation.
        const std::string next = probe.model().trace_lines().at(static_cast<size_t>(at));
        ASSERT_FALSE(next.starts_with("IHostMethodContext.") || next.starts_with("IHostCommStatus.")) << next;

        MethodRun r(s);
        r.model().reset_calls();
        r.model().fail_call(at + 1, injected);
        EXPECT_EQ(r.run(c.method), injected);
        const auto made = r.calls(c.builtin);
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.back().result.find("\"error\""), 1u) << made.back().result;
    }
}

}  // namespace
}  // namespace methods_test
