// How a run holds the builtins object that MethodContext hands it.
#include "run_fixture.h"

#include <qvr/impl.h>

#include <gmock/gmock.h>

namespace methods_test {
namespace {

// Stands between the module and the session's builtins object: every builtin called on it fails, and only a
// QueryInterface for one of the two builtins interfaces leads to the session's object.
class Forwarder final : public qvr::Object<Forwarder, IHostMethodContext> {
public:
    // asked_ is not owned; the caller's vector must outlive every query made on the wrapper.
    Forwarder(qvr::ComPtr<IHostMethodContext> real, std::vector<std::string>* asked)
        : real_(std::move(real)), asked_(asked) {}

    // Only the two builtins interfaces reach the session's object. Every other interface is
    // answered by the wrapper's own base.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == qvr::uuidof<IHostMethodContext>()) return forward("IHostMethodContext", riid, ppv);
        if (riid == qvr::uuidof<IHostMethodContext2>()) return forward("IHostMethodContext2", riid, ppv);
        return Object::QueryInterface(riid, ppv);
    }

    // Each builtin fails here, so a run that succeeds and reaches the device shows the module
    // called builtins only through the object that QueryInterface returned.
    HRESULT get_Aborted(VARIANT_BOOL*) override { return E_UNEXPECTED; }
    HRESULT get_AbortMethods(IHostRefList**) override { return E_UNEXPECTED; }
    HRESULT StatusHandlingA(uint8_t, int32_t) override { return E_UNEXPECTED; }
    HRESULT ResultHandlingA(int32_t) override { return E_UNEXPECTED; }
    HRESULT StatusHandlingB(uint8_t, int32_t) override { return E_UNEXPECTED; }
    HRESULT ResultHandlingB(int32_t) override { return E_UNEXPECTED; }
    HRESULT Acknowledge(BSTR, VARIANT*, int32_t*) override { return E_UNEXPECTED; }
    HRESULT AddAbortMethod(BSTR, VARIANT_BOOL*) override { return E_UNEXPECTED; }
    HRESULT DelayFor(int32_t, BSTR, VARIANT*) override { return E_UNEXPECTED; }
    HRESULT DisplayResponseStatus(int16_t, int16_t) override { return E_UNEXPECTED; }
    HRESULT EditDeviceValue(BSTR, VARIANT*, BSTR, int32_t*) override { return E_UNEXPECTED; }
    HRESULT AssignInteger(BSTR, int16_t, VARIANT_BOOL*) override { return E_UNEXPECTED; }
    HRESULT IntegerValue(BSTR, int16_t*) override { return E_UNEXPECTED; }
    HRESULT SaveValues(int32_t*) override { return E_UNEXPECTED; }
    HRESULT SelectFromList(BSTR, VARIANT*, BSTR, int32_t*) override { return E_UNEXPECTED; }
    HRESULT Send(int16_t, IHostCommStatus**, int32_t*) override { return E_UNEXPECTED; }
    HRESULT VarId(BSTR, int16_t*) override { return E_UNEXPECTED; }
    HRESULT AssignVariable(BSTR, BSTR, VARIANT_BOOL*) override { return E_UNEXPECTED; }
    HRESULT SetLocals(IQvrCollection**) override { return E_UNEXPECTED; }

private:
    // The name is recorded before forwarding, so a failed query still counts.
    HRESULT forward(const char* name, REFIID riid, void** ppv) {
        asked_->push_back(name);
        return real_->QueryInterface(riid, ppv);
    }

    qvr::ComPtr<IHostMethodContext> real_;
    std::vector<std::string>* asked_;
};

TEST(MethodFrame, TakesBothBuiltinsInterfacesFromTheObjectItGets) {
    // last_diag_meth is aborted in its first cycle and runs abort_dynamic, which takes a builtins object of its own.
    const std::pair<const char16_t*, size_t> cases[] = {{u"post_edit_21", 1}, {u"last_diag_meth", 2}};
    for (const auto& [method, runs] : cases) {
        SCOPED_TRACE(qvr::to_utf8(method));
        Script s;
        // The third abort check is last_diag_meth's first DelayFor. Selection 0 answers Yes in
        // abort_dynamic.
        s.abort_after = 3;
        s.selections = {0};
        MethodRun r(s);
        std::vector<std::string> asked;
        // The session's hook is kept before being replaced so the wrapper can still obtain the
        // real object.
        const qvr::refhost::MethodContextHook session = r.model().method_context_hook();
        r.model().set_method_context_hook(
            [&](qvr::refhost::HostModel& model, IHostItemEntry* entry, BSTR name, IHostMethodContext** out) -> HRESULT {
                qvr::ComPtr<IHostMethodContext> real;
                // A failure from the session's hook is returned unchanged, and no wrapper is made.
                if (HRESULT hr = session(model, entry, name, real.put()); FAILED(hr)) return hr;
                *out = Forwarder::create(std::move(real), &asked);
                // A null result from create is reported as E_OUTOFMEMORY.
                return *out ? S_OK : E_OUTOFMEMORY;
            });
        ASSERT_EQ(r.run(method), S_OK);
        std::vector<std::string> expected;
        for (size_t i = 0; i < runs; ++i)
            expected.insert(expected.end(), {"IHostMethodContext", "IHostMethodContext2"});
        EXPECT_EQ(asked, expected);
        EXPECT_FALSE(r.received().empty());
    }
}

// The frame's own host calls in a run of post_edit_22, the command descriptions the host builds for Send left out.
std::vector<std::string> frame_calls(int response_code) {
    Script s;
    // Only command 145's response code is scripted; post_edit_22's write is the call under test.
    s.responses = {{145, {response_code}}};
    MethodRun r(s);
    r.model().reset_calls();
    r.model().clear_trace();
    r.model().enable_trace(true);
    // A failed run yields an empty list, so the comparison in the test fails.
    if (r.run(u"post_edit_22") != S_OK) return {};
    std::vector<std::string> out;
    for (const auto& line : r.model().trace_lines())
        for (const char* prefix : {"IHostMethodContext.", "IHostCommStatus.", "IHostComponentModel.",
                                   "IClassFactory.CreateInstance(\"HostCommStatus\")"})
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(0, line.find('(')));
    return out;
}

TEST(MethodFrame, SizesTheStatusArrayFirstAndReadsTheResponseCodeAgainBeforeShowingIt) {
    // The status object is created and sized before MethodContext, and the response code is first
    // read through Item right after Send's abort check.
    const std::vector<std::string> start = {"IClassFactory.CreateInstance",       "IHostCommStatus.Size",
                                            "IHostComponentModel.MethodContext",  "IHostMethodContext.ResultHandlingA",
                                            "IHostMethodContext.StatusHandlingA", "IHostMethodContext.StatusHandlingB",
                                            "IHostMethodContext.AssignInteger",   "IHostMethodContext.Send",
                                            "IHostMethodContext.Aborted",         "IHostCommStatus.Item"};
    // Code 0 ends with that first Item read. Code 7 reads Item again, then shows the status and
    // checks Aborted.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {}},
        {7, {"IHostCommStatus.Item", "IHostMethodContext.DisplayResponseStatus", "IHostMethodContext.Aborted"}},
    };
    for (const auto& [code, rest] : cases) {
        SCOPED_TRACE(code);
        std::vector<std::string> expected = start;
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(frame_calls(code), expected);
    }
}

}  // namespace
}  // namespace methods_test
