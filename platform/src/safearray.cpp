// One-dimensional safe arrays. Elements that own something (strings, Variants, interfaces) are copied
// deeply on the way in and out, and released when the array is destroyed.
#include <qvr/com.h>

#include <cstdlib>
#include <cstring>

namespace {

// Gives the byte width of one element for each supported kind. A result of 0 marks a kind the
// arrays cannot hold, which makes SafeArrayCreateVector fail.
uint32_t element_size(VARTYPE vt) {
    switch (vt) {
        case VT_UI1:
            return sizeof(uint8_t);
        case VT_I2:
            return sizeof(int16_t);
        case VT_BOOL:
            return sizeof(VARIANT_BOOL);
        case VT_I4:
            return sizeof(int32_t);
        case VT_R4:
            return sizeof(float);
        case VT_R8:
            return sizeof(double);
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_UNKNOWN:
            return sizeof(IUnknown*);
        case VT_DISPATCH:
            return sizeof(IDispatch*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

void* element_at(SAFEARRAY* sa, uint32_t offset) {
    // The product is taken in size_t, so a large offset times the element width does not wrap at
    // 32 bits.
    return static_cast<char*>(sa->pvData) + size_t(offset) * sa->cbElements;
}

// Copies one element value into uninitialised storage `to`.
HRESULT copy_element(VARTYPE vt, void* to, const void* from, uint32_t size) {
    switch (vt) {
        case VT_BSTR: {
            BSTR s = *static_cast<const BSTR*>(from);
            BSTR copy = nullptr;
            // A null string copies as null; on failure nothing is written to `to`.
            if (s && !(copy = SysAllocStringLen(s, SysStringLen(s)))) return E_OUTOFMEMORY;
            *static_cast<BSTR*>(to) = copy;
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown* p = *static_cast<IUnknown* const*>(from);
            if (p) p->AddRef();
            *static_cast<IUnknown**>(to) = p;
            return S_OK;
        }
        case VT_VARIANT: {
            auto* v = static_cast<VARIANT*>(to);
            // Initialised first because VariantCopy clears its destination before storing into it,
            // and `to` holds uninitialised bytes.
            VariantInit(v);
            return VariantCopy(v, static_cast<const VARIANT*>(from));
        }
        default:
            std::memcpy(to, from, size);
            return S_OK;
    }
}

// Releases what the element owns but does not reset the storage; callers either free it or
// overwrite it straight after.
void clear_element(VARTYPE vt, void* at) {
    switch (vt) {
        case VT_BSTR:
            SysFreeString(*static_cast<BSTR*>(at));
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (auto* p = *static_cast<IUnknown**>(at)) p->Release();
            break;
        case VT_VARIANT:
            VariantClear(static_cast<VARIANT*>(at));
            break;
        default:
            break;
    }
}

// The element offset for an index, or DISP_E_BADINDEX.
HRESULT offset_of(SAFEARRAY* sa, const int32_t* index, uint32_t* offset) {
    // Worked in 64 bits so that extreme bounds cannot overflow. With lower bound 5 and 3 elements,
    // index 7 gives offset 2, while indexes 8 and 4 give 3 and -1 and are refused.
    const int64_t off = int64_t(*index) - sa->rgsabound[0].lLbound;
    if (off < 0 || off >= int64_t(sa->rgsabound[0].cElements)) return DISP_E_BADINDEX;
    *offset = static_cast<uint32_t>(off);
    return S_OK;
}

}  // namespace

extern "C" {

// Builds a one-dimensional array of zeroed elements. An unsupported kind, a failed allocation, or
// bounds whose highest index passes INT32_MAX (for example lower bound INT32_MAX with 2 elements)
// all return null.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lbound, uint32_t count) {
    const uint32_t size = element_size(vt);
    if (size == 0) return nullptr;
    // The highest index must stay representable.
    if (count > 0 && int64_t(lbound) + int64_t(count) - 1 > INT32_MAX) return nullptr;
    auto* sa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!sa) return nullptr;
    // An empty array keeps a null pvData, which the free in SafeArrayDestroy accepts.
    if (count > 0) {
        // Zeroed storage is already a valid empty element of every kind (null string, VT_EMPTY, null pointer).
        sa->pvData = std::calloc(count, size);
        if (!sa->pvData) {
            std::free(sa);
            return nullptr;
        }
    }
    sa->cDims = 1;
    sa->cbElements = size;
    sa->vt = vt;
    sa->rgsabound[0].cElements = count;
    sa->rgsabound[0].lLbound = lbound;
    return sa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* sa) {
    if (!sa) return S_OK;
    // A locked array is left whole, elements included.
    if (sa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i) clear_element(sa->vt, element_at(sa, i));
    std::free(sa->pvData);
    std::free(sa);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* src, SAFEARRAY** dest) {
    if (!dest) return E_POINTER;
    *dest = nullptr;
    // A null source is not an error: dest is set to null and S_OK is returned.
    if (!src) return S_OK;
    SAFEARRAY* copy = SafeArrayCreateVector(src->vt, src->rgsabound[0].lLbound, src->rgsabound[0].cElements);
    if (!copy) return E_OUTOFMEMORY;
    for (uint32_t i = 0; i < src->rgsabound[0].cElements; ++i) {
        HRESULT hr = copy_element(src->vt, element_at(copy, i), element_at(src, i), src->cbElements);
        // On a failed element, the partial copy is destroyed. Slots not yet filled are still zero
        // from calloc, so clearing them releases nothing.
        if (FAILED(hr)) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *dest = copy;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* sa, uint32_t dim, int32_t* lbound) {
    if (!sa || !lbound) return E_POINTER;
    if (dim != 1) return DISP_E_BADINDEX;
    *lbound = sa->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* sa, uint32_t dim, int32_t* ubound) {
    if (!sa || !ubound) return E_POINTER;
    if (dim != 1) return DISP_E_BADINDEX;
    *ubound = static_cast<int32_t>(int64_t(sa->rgsabound[0].lLbound) + sa->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* sa, const int32_t* index, void* out) {
    if (!sa || !index || !out) return E_POINTER;
    uint32_t off;
    if (HRESULT hr = offset_of(sa, index, &off); FAILED(hr)) return hr;
    // out is treated as uninitialised storage and receives its own deep copy (a new string, an
    // added reference, or a copied Variant), which the caller then owns.
    return copy_element(sa->vt, out, element_at(sa, off), sa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* sa, const int32_t* index, const void* in) {
    if (!sa || !index) return E_POINTER;
    uint32_t off;
    if (HRESULT hr = offset_of(sa, index, &off); FAILED(hr)) return hr;
    // Strings and interfaces are passed as the value itself, every other kind by its address.
    const bool by_value = sa->vt == VT_BSTR || sa->vt == VT_UNKNOWN || sa->vt == VT_DISPATCH;
    // For by-value kinds, a null `in` stores a null string or a null pointer.
    if (!in && !by_value) return E_POINTER;
    alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)];
    // The new value is copied into a Variant-sized buffer, the largest element kind, before the
    // old value is released. A failed copy therefore leaves the slot untouched, and putting a
    // slot's own string back copies it before it is freed.
    HRESULT hr = copy_element(sa->vt, fresh, by_value ? static_cast<const void*>(&in) : in, sa->cbElements);
    if (FAILED(hr)) return hr;
    void* slot = element_at(sa, off);
    clear_element(sa->vt, slot);
    std::memcpy(slot, fresh, sa->cbElements);
    return S_OK;
}

}  // extern "C"
