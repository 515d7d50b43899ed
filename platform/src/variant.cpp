// Variant lifetime (what a Variant owns is released on clear and duplicated on copy) and Variant equality.
#include <qvr/com.h>

#include <cstdint>
#include <cstring>

namespace {

bool is_known_base(VARTYPE base) {
    switch (base) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_VARIANT:
        case VT_UNKNOWN:
        case VT_UI1:
            return true;
        default:
            return false;
    }
}

bool is_valid_type(VARTYPE vt) {
    // Any bit outside the base type and the array and by-reference flags makes the type invalid.
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    if (!is_known_base(base)) return false;
    // An array or reference of Empty or Null is refused.
    if (vt & (VT_ARRAY | VT_BYREF)) return base != VT_EMPTY && base != VT_NULL;
    return base != VT_VARIANT;  // a Variant holds a Variant only by reference or in an array
}

}  // namespace

extern "C" {

// A null pointer is ignored; all bytes are zeroed before the type is set.
void VariantInit(VARIANT* v) {
    if (!v) return;
    std::memset(v, 0, sizeof(*v));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_POINTER;
    // An unknown type returns before anything is released or reset.
    if (!is_valid_type(v->vt)) return DISP_E_BADVARTYPE;
    // A by-reference Variant owns nothing, so clearing it only resets it.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            // A locked array fails the clear and leaves v as it was.
            if (HRESULT hr = SafeArrayDestroy(v->parray); FAILED(hr)) return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
            if (v->punkVal) v->punkVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_POINTER;
    if (dest == src) return S_OK;
    if (!is_valid_type(src->vt)) return DISP_E_BADVARTYPE;
    // Duplicate first: src may live inside what dest owns.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            // On failure, SafeArrayCopy has set copy.parray to null, and dest is still untouched.
            if (HRESULT hr = SafeArrayCopy(src->parray, &copy.parray); FAILED(hr)) return hr;
        } else if (src->vt == VT_BSTR) {
            if (src->bstrVal && !(copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal))))
                return E_OUTOFMEMORY;
        } else if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) {
            if (src->punkVal) src->punkVal->AddRef();
        }
    }
    // If dest cannot be cleared, the duplicate is released and dest keeps its old value.
    if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

}  // extern "C"

namespace qvr {

namespace {

enum class Kind { integral, floating, string, other };

// Holds a Variant reduced to what equality needs; s is borrowed from the Variant and not owned.
struct Scalar {
    Kind kind = Kind::other;
    int64_t i = 0;
    double d = 0;
    const OLECHAR* s = nullptr;
    uint32_t len = 0;
};

// Reads a Variant's value through any by-reference indirection.
Scalar scalar_of(const VARIANT& v) {
    Scalar r;
    const VARIANT* cur = &v;
    // Bounded so that a Variant referring to itself cannot loop forever.
    for (int hops = 0; cur->vt == (VT_BYREF | VT_VARIANT); ++hops) {
        // A null reference, or a chain that reaches 16 hops, yields Kind::other.
        if (!cur->pvarVal || hops == 16) return r;
        cur = cur->pvarVal;
    }
    const bool ref = cur->vt & VT_BYREF;
    if (ref && !cur->byref) return r;
    switch (cur->vt & ~VT_BYREF) {
        case VT_EMPTY:
            // A by-value Empty counts as integral zero, so it equals 0 and 0.0.
            if (ref) return r;
            r.kind = Kind::integral;
            return r;
        case VT_I2:
            r.kind = Kind::integral, r.i = ref ? *cur->piVal : cur->iVal;
            return r;
        case VT_I4:
            r.kind = Kind::integral, r.i = ref ? *cur->plVal : cur->lVal;
            return r;
        case VT_UI1:
            r.kind = Kind::integral, r.i = ref ? *cur->pbVal : cur->bVal;
            return r;
        case VT_BOOL:
            r.kind = Kind::integral, r.i = ref ? *cur->pboolVal : cur->boolVal;
            return r;
        case VT_R4:
            r.kind = Kind::floating, r.d = ref ? *cur->pfltVal : cur->fltVal;
            return r;
        case VT_R8:
            r.kind = Kind::floating, r.d = ref ? *cur->pdblVal : cur->dblVal;
            return r;
        case VT_BSTR: {
            r.kind = Kind::string;
            r.s = ref ? *cur->pbstrVal : cur->bstrVal;
            r.len = SysStringLen(const_cast<BSTR>(r.s));
            return r;
        }
        // Null, Error, interfaces and every array stay Kind::other; the array flag keeps arrays
        // out of the cases above.
        default:
            return r;
    }
}

}  // namespace

bool VariantEquals(const VARIANT& a, const VARIANT& b) {
    const Scalar x = scalar_of(a);
    const Scalar y = scalar_of(b);
    // Kind::other is equal to nothing, not even an identical Variant, so two Nulls compare
    // unequal.
    if (x.kind == Kind::other || y.kind == Kind::other) return false;
    if (x.kind == Kind::string || y.kind == Kind::string) {
        if (x.kind != y.kind || x.len != y.len) return false;
        // Strings equal only strings and are compared unit by unit. A null BSTR and an empty one
        // are equal because both have length 0.
        return x.len == 0 || std::memcmp(x.s, y.s, x.len * sizeof(OLECHAR)) == 0;
    }
    // Two integral values are compared exactly as 64-bit integers. Mixing with a float converts
    // both to double, so I4 3 equals R8 3.0.
    if (x.kind == Kind::integral && y.kind == Kind::integral) return x.i == y.i;
    const double dx = x.kind == Kind::integral ? static_cast<double>(x.i) : x.d;
    const double dy = y.kind == Kind::integral ? static_cast<double>(y.i) : y.d;
    return dx == dy;
}

}  // namespace qvr
