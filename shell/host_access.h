// How item procedures talk to the host: one error path, object creation from the host library's classes,
// references, and reading other variables' current values through the kernel.
#pragma once

#include <qvr/host/classes.h>
#include <qvr/ptr.h>

namespace qvr::module {

// A failing host call ends the whole operation; the interface boundary turns this back into the HRESULT.
struct HostError {
    HRESULT hr;
};

inline void check(HRESULT hr) {
    if (FAILED(hr)) throw HostError{hr};
}

// What every item procedure gets besides its object.
struct Ctx {
    IHostKernel* kernel;
    IHostComponentModel* model;
};

// Throws QVR_E_OBJECT_NOT_SET for an unset object, as using one is a run-time error. An object that a host
// call should have handed out and did not (success with null, e.g. S_FALSE from a host that did nothing) is
// unset too: every object a host call hands out passes through here before it is used.
template <class I>
I* use(const ComPtr<I>& p) {
    if (!p) throw HostError{QVR_E_OBJECT_NOT_SET};
    return p.get();
}

// A new object of the host library's creatable class for interface I. A creation that succeeds without an
// object (S_FALSE and null) leaves nothing to work on: it fails as every unset object does, QVR_E_OBJECT_NOT_SET,
// so that a host sees one code whenever it answered success without the object it should have handed out.
template <class I>
ComPtr<I> create() {
    ComPtr<I> p;
    check(CoCreateInstance(host::creatable<I>::clsid, nullptr, uuidof<I>(), p.put_void()));
    use(p);
    return p;
}

// A constant text as a string the callee may read for the duration of the call.
inline Bstr text(const char16_t* s) { return Bstr(s); }

// A new item reference set to (name, kind).
ComPtr<IHostItemRef> make_ref(const char16_t* name, int32_t kind);

// The kernel's object for a variable: a new reference, IHostKernel.Variable.
ComPtr<IHostVariable> variable_of(const Ctx& ctx, const char16_t* variable);

// The current value of a variable: its kernel object, IHostVariable.Value.
Variant value_of(const Ctx& ctx, const char16_t* variable);

// Variant equality of a variable's current value with an integer constant (empty counts as 0).
bool value_equals(const Ctx& ctx, const char16_t* variable, int32_t constant);

}  // namespace qvr::module
