// Private helpers shared by the host objects.
#pragma once

#include <qvr/refhost/objects.h>
#include <qvr/refhost/trace.h>

#include <string>
#include <utility>

// Every host operation the module may call starts with this: count, maybe fail, maybe record.
#define QVR_HOST_CALL(iface, op, ...)                                                                                 \
    if (HRESULT qvr_injected_ = ::qvr::refhost::on_call(iface, op __VA_OPT__(, ) __VA_ARGS__); qvr_injected_ != S_OK) \
    return qvr_injected_

namespace qvr::refhost::detail {

inline std::u16string text_of(BSTR s) { return std::u16string(view_of(s)); }

inline HRESULT out_text(const std::optional<std::u16string>& text, BSTR* out) {
    if (!out) return E_POINTER;
    const std::u16string& s = text ? *text : std::u16string();
    *out = SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// An attribute read back; an unwritten one reads 0.
template <class T>
HRESULT out_value(const std::optional<T>& value, T* out) {
    if (!out) return E_POINTER;
    *out = value.value_or(0);
    return S_OK;
}

// A flag read back; an unwritten one reads `unwritten`.
inline HRESULT out_bool(const std::optional<bool>& value, bool unwritten, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = value.value_or(unwritten) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

inline bool is_true(VARIANT_BOOL b) { return b != VARIANT_FALSE; }

// Copies a VARIANT argument and hands the copy to `keep`; when the copy fails nothing is kept.
template <class F>
HRESULT keep_copy(const VARIANT& in, F keep) {
    Variant copy;
    if (HRESULT hr = VariantCopy(copy.get(), &in); FAILED(hr)) return hr;
    keep(std::move(copy));
    return S_OK;
}

// Hands out the item's registry entry (every item's Entry property).
inline HRESULT give_entry(HostItem& item, IHostItemEntry** out) {
    if (!out) return E_POINTER;
    *out = item.entry_interface();
    (*out)->AddRef();
    return S_OK;
}

// Hands out a new reference to a held object (null stays null).
template <class I, class C>
HRESULT out_object(const ComPtr<C>& object, I** out) {
    if (!out) return E_POINTER;
    *out = object.get();
    if (*out) (*out)->AddRef();
    return S_OK;
}
template <class I, class C>
HRESULT out_object(const std::optional<ComPtr<C>>& object, I** out) {
    return out_object(object ? *object : ComPtr<C>(), out);
}

// An object argument that must be given (else E_POINTER) and must be this library's class C (else
// E_INVALIDARG, with *out null).
template <class C, class I>
HRESULT require_object(I* in, ComPtr<C>* out) {
    if (!in) return E_POINTER;
    *out = concrete<C>(in);
    return *out ? S_OK : E_INVALIDARG;
}

// Stores an object argument as this library's class; null means "set to nothing". Objects of another
// implementation cannot be held for inspection and are refused.
template <class C, class I>
HRESULT take_object(I* in, std::optional<ComPtr<C>>* slot) {
    if (!in) {
        *slot = ComPtr<C>();
        return S_OK;
    }
    ComPtr<C> c = concrete<C>(in);
    if (!c) return E_INVALIDARG;
    *slot = std::move(c);
    return S_OK;
}

// Inserts into an item list: 0 appends, p >= 1 inserts before the p-th item.
template <class C, class I>
HRESULT insert_at(std::vector<ComPtr<C>>& items, I* in, int32_t position) {
    ComPtr<C> c;
    if (HRESULT hr = require_object(in, &c); FAILED(hr)) return hr;
    if (position < 0 || static_cast<size_t>(position) > items.size() + 1) return DISP_E_BADINDEX;
    if (position == 0)
        items.push_back(std::move(c));
    else
        items.insert(items.begin() + (position - 1), std::move(c));
    return S_OK;
}

template <class C, class I>
HRESULT append(std::vector<ComPtr<C>>& items, I* in) {
    return insert_at(items, in, 0);
}

template <class T>
HRESULT out_count(const std::vector<T>& items, int32_t* count) {
    if (!count) return E_POINTER;
    *count = static_cast<int32_t>(items.size());
    return S_OK;
}

// 1-based position into a list; out of range fails with DISP_E_BADINDEX.
template <class I, class C>
HRESULT out_at(const std::vector<ComPtr<C>>& items, int32_t position, I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (position < 1 || static_cast<size_t>(position) > items.size()) return DISP_E_BADINDEX;
    return out_object(items[position - 1], out);
}

}  // namespace qvr::refhost::detail
