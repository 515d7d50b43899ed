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
    r.model().reset_calls();
    r.model().clear_trace();
    r.model().enable_trace(true);
    if (r.run(u"press_meth") != S_OK) return 0;
    const auto& lines = r.model().trace_lines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i) + 1;
    return 0;
}

TEST(BuiltinErrors, EndTheRunWithTheirErrorAndNoAbortProcessing) {
    for (const char* builtin : {"IHostMethodContext.VarId", "IHostMethodContext.Send", "IHostMethodContext.SetLocals",
                                "IHostMethodContext.DelayFor", "IHostMethodContext.Aborted",
                                "IHostCommStatus.Item", "IHostComponentModel.MethodContext"}) {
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
    probe.model().reset_calls();
    probe.model().clear_trace();
    probe.model().enable_trace(true);
    ASSERT_EQ(probe.run(u"last_diag_meth"), S_OK);
    int at = 0;
    const auto& lines = probe.model().trace_lines();
    for (size_t i = 0; i < lines.size() && !at; ++i)
        if (lines[i].rfind("IHostMethodContext.SelectFromList", 0) == 0) at = static_cast<int>(i) + 1;
    ASSERT_GT(at, 0);

    MethodRun r(s);
    r.model().reset_calls();
    r.model().fail_call(at, injected);
    EXPECT_EQ(r.run(u"last_diag_meth"), injected);
    EXPECT_EQ(r.calls("AbortMethods").size(), 1u);  // the second read never happens
}

}  // namespace
}  // namespace methods_test
