// Who is calling: the module (counted, maybe failed, maybe recorded) or the host itself.
#include "shortest_text.h"

#include <qvr/refhost/dump.h>
#include <qvr/refhost/model.h>

namespace qvr::refhost {

namespace {
// The model whose module call is running on this thread, or null while the host does its own work;
// only the two scope guards below change it, each restoring what it found.
thread_local HostModel* g_caller = nullptr;

// Masking with VT_TYPEMASK drops the BYREF and ARRAY flags, so VT_ARRAY|VT_I4 is named "I4"; any
// type not listed is "?".
const char* vt_name(VARTYPE vt) {
    switch (vt & VT_TYPEMASK) {
        case VT_EMPTY:
            return "EMPTY";
        case VT_NULL:
            return "NULL";
        case VT_I2:
            return "I2";
        case VT_I4:
            return "I4";
        case VT_R4:
            return "R4";
        case VT_R8:
            return "R8";
        case VT_BSTR:
            return "BSTR";
        case VT_DISPATCH:
            return "DISPATCH";
        case VT_ERROR:
            return "ERROR";
        case VT_BOOL:
            return "BOOL";
        case VT_VARIANT:
            return "VARIANT";
        case VT_UNKNOWN:
            return "UNKNOWN";
        case VT_UI1:
            return "UI1";
        default:
            return "?";
    }
}
}  // namespace

HostModel* module_caller() { return g_caller; }

// Clears the caller for its scope, so host work nested inside a module call is not charged to the
// module; guards must end in reverse order of their start.
HostWork::HostWork() : saved_(g_caller) { g_caller = nullptr; }
HostWork::~HostWork() { g_caller = saved_; }

// Makes the model the caller for its scope; the saved value lets module calls nest, each restoring
// the caller that was there before it.
ModuleCall::ModuleCall(HostModel& model) : saved_(g_caller) { g_caller = &model; }
ModuleCall::~ModuleCall() { g_caller = saved_; }

namespace detail {
HRESULT on_module_call(HostModel& model, const char* iface, const char* op, void (*format)(TraceArgs&, const void*),
                       const void* args) {
    return model.on_module_call(iface, op, format, args);
}
}  // namespace detail

// Writes ", " before every argument but the first. Setting first_ to true after a prefix such as
// "BYREF " makes the next argument follow that prefix without a comma.
void TraceArgs::sep() {
    if (!first_) out_ += ", ";
    first_ = false;
}

void TraceArgs::raw(const char* text) {
    sep();
    out_ += text;
}

void TraceArgs::arg(int64_t v) {
    sep();
    out_ += std::to_string(v);
}

// Any value other than VARIANT_FALSE prints as true, not just VARIANT_TRUE.
void TraceArgs::arg(Bool v) { raw(v.value != VARIANT_FALSE ? "true" : "false"); }

void TraceArgs::arg(const OLECHAR* s) {
    sep();
    out_ += json_quote(view_of(const_cast<BSTR>(s)));
}

// A null pointer prints as a quoted empty string.
void TraceArgs::arg(const char* utf8) {
    sep();
    out_ += json_quote(std::string_view(utf8 ? utf8 : ""));
}

// A null object prints "nothing"; otherwise the model's number for this interface name and
// pointer, e.g. "<IDispatch#3>".
void TraceArgs::object_arg(const char* iface, IUnknown* object) {
    sep();
    if (!object) {
        out_ += "nothing";
        return;
    }
    out_ += '<';
    out_ += iface;
    out_ += '#';
    out_ += std::to_string(model_.object_number(iface, object));
    out_ += '>';
}

void TraceArgs::arg(const VARIANT& v) {
    if (v.vt & VT_BYREF) {
        Variant deref;
        VARIANT& d = *deref.get();
        const VARTYPE base = v.vt & ~VT_BYREF;
        // A reference to a VARIANT prints the pointed-to value after the prefix, e.g. "BYREF I4
        // 5".
        if (base == VT_VARIANT && v.pvarVal) {
            sep();
            out_ += "BYREF ";
            first_ = true;
            arg(*v.pvarVal);
            return;
        }
        if (!v.byref) return raw("BYREF null");
        // The five scalar types are copied into a local VARIANT so that the plain-value branch
        // below prints them.
        switch (base) {
            case VT_I2:
                d.vt = VT_I2, d.iVal = *v.piVal;
                break;
            case VT_I4:
                d.vt = VT_I4, d.lVal = *v.plVal;
                break;
            case VT_R8:
                d.vt = VT_R8, d.dblVal = *v.pdblVal;
                break;
            case VT_BOOL:
                d.vt = VT_BOOL, d.boolVal = *v.pboolVal;
                break;
            case VT_UI1:
                d.vt = VT_UI1, d.bVal = *v.pbVal;
                break;
            // Other referenced types print only their type, e.g. VT_BYREF|VT_ARRAY|VT_I4 gives
            // "BYREF ARRAY I4", with no value.
            default: {
                sep();
                out_ += "BYREF ";
                out_ += (base & VT_ARRAY) ? "ARRAY " : "";
                out_ += vt_name(base);
                return;
            }
        }
        sep();
        out_ += "BYREF ";
        first_ = true;
        arg(*deref);
        // Only scalar copies reach here, so the copy owns nothing; it is set back to empty before
        // deref goes out of scope.
        d.vt = VT_EMPTY;
        return;
    }
    // Only the first dimension is printed, e.g. "ARRAY I4 [1, 2, 3]". With a null array only the
    // type is printed; the defaults lo 0 and hi -1 give an empty list when the bounds are not set.
    if (v.vt & VT_ARRAY) {
        sep();
        out_ += "ARRAY ";
        out_ += vt_name(v.vt);
        if (!v.parray) return;
        int32_t lo = 0, hi = -1;
        SafeArrayGetLBound(v.parray, 1, &lo);
        SafeArrayGetUBound(v.parray, 1, &hi);
        out_ += " [";
        for (int32_t i = lo; i <= hi; ++i) {
            if (i > lo) out_ += ", ";
            const VARTYPE et = v.vt & VT_TYPEMASK;
            if (et == VT_I4) {
                int32_t x = 0;
                SafeArrayGetElement(v.parray, &i, &x);
                out_ += std::to_string(x);
            } else if (et == VT_I2) {
                int16_t x = 0;
                SafeArrayGetElement(v.parray, &i, &x);
                out_ += std::to_string(x);
            } else if (et == VT_UI1) {
                uint8_t x = 0;
                SafeArrayGetElement(v.parray, &i, &x);
                out_ += std::to_string(x);
            } else {
                // Element types other than I4, I2 and UI1 print one "?" per element.
                out_ += "?";
            }
        }
        out_ += "]";
        return;
    }
    // Each plain value is tagged with its type; floats go through shortest_text, so "R8 0.1" reads
    // back as the same double.
    switch (v.vt) {
        case VT_EMPTY:
            return raw("empty");
        case VT_NULL:
            return raw("null");
        case VT_I2:
            sep(), out_ += "I2 " + std::to_string(v.iVal);
            return;
        case VT_I4:
            sep(), out_ += "I4 " + std::to_string(v.lVal);
            return;
        case VT_UI1:
            sep(), out_ += "UI1 " + std::to_string(v.bVal);
            return;
        case VT_R4:
            sep(), out_ += "R4 " + detail::shortest_text(v.fltVal);
            return;
        case VT_R8:
            sep(), out_ += "R8 " + detail::shortest_text(v.dblVal);
            return;
        case VT_BOOL:
            return raw(v.boolVal != VARIANT_FALSE ? "BOOL true" : "BOOL false");
        case VT_ERROR:
            sep(), out_ += "ERROR " + std::to_string(v.scode);
            return;
        // The string is quoted after the "BSTR " prefix, with no comma between them.
        case VT_BSTR:
            sep();
            out_ += "BSTR ";
            first_ = true;
            arg(static_cast<const OLECHAR*>(v.bstrVal));
            return;
        case VT_DISPATCH:
            return object_arg("IDispatch", v.pdispVal);
        case VT_UNKNOWN:
            return object_arg("IUnknown", v.punkVal);
        default:
            sep(), out_ += vt_name(v.vt);
            return;
    }
}

}  // namespace qvr::refhost
