// The general-purpose keyed collection, creatable as CLSID_QvrCollection.
#include "chars.h"

#include <qvr/impl.h>
#include <qvr/objects.h>
#include <qvr/ptr.h>

#include <string_view>
#include <vector>

namespace {

// Follows a by-reference Variant to the Variant that holds the value.
const VARIANT* deref(const VARIANT* v) {
    // Follows at most 16 by-reference hops; a seventeenth, or a null pvarVal, yields null. Add
    // treats a null key as no key, and locate answers E_POINTER for it.
    for (int hops = 0; v && v->vt == (VT_BYREF | VT_VARIANT); ++hops) v = hops < 16 ? v->pvarVal : nullptr;
    return v;
}

class Collection final : public qvr::Object<Collection, IQvrCollection> {
public:
    // The key is optional: a missing or VT_EMPTY key makes a keyless entry. Any key that is not a
    // string, direct or by reference, gives DISP_E_TYPEMISMATCH.
    HRESULT Add(const VARIANT* item, const VARIANT* key) override {
        if (!item) return E_POINTER;
        Entry e;
        key = deref(key);
        if (key && key->vt != VT_EMPTY) {
            if (key->vt != VT_BSTR && key->vt != (VT_BYREF | VT_BSTR)) return DISP_E_TYPEMISMATCH;
            // A by-reference string whose pointer is null is read as a null BSTR.
            BSTR k = key->vt == VT_BSTR ? key->bstrVal : key->pbstrVal ? *key->pbstrVal : nullptr;
            e.key = qvr::Bstr(qvr::view_of(k));
            if (!e.key.get()) return E_OUTOFMEMORY;
            // Keys match ignoring ASCII case, so adding "A" after "a" gives E_INVALIDARG. The
            // check runs before the item is copied, so a refused Add leaves the collection
            // unchanged.
            if (find_key(e.key.view()) >= 0) return E_INVALIDARG;
        }
        if (HRESULT hr = VariantCopy(e.item.get(), item); FAILED(hr)) return hr;
        // The entry is appended only after its copy succeeded. Positions follow insertion order:
        // position n is items_[n-1].
        items_.push_back(std::move(e));
        return S_OK;
    }

    HRESULT get_Item(const VARIANT* index, VARIANT* item) override {
        if (!item) return E_POINTER;
        // The out Variant is initialised first, so it is empty whenever locate or the copy fails.
        VariantInit(item);
        size_t at;
        if (HRESULT hr = locate(index, &at); FAILED(hr)) return hr;
        return VariantCopy(item, items_[at].item.get());
    }

    HRESULT get_Count(int32_t* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<int32_t>(items_.size());
        return S_OK;
    }

    HRESULT Remove(const VARIANT* index) override {
        size_t at;
        if (HRESULT hr = locate(index, &at); FAILED(hr)) return hr;
        // Later entries shift down one: removing position 2 of 3 makes the old third item position
        // 2.
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        return S_OK;
    }

    HRESULT get_Key(int32_t position, BSTR* key) override {
        if (!key) return E_POINTER;
        *key = nullptr;
        // Positions are 1-based, as in locate. An item added without a key is answered with a
        // string built from an empty text.
        if (position < 1 || size_t(position) > items_.size()) return DISP_E_BADINDEX;
        const qvr::Bstr& k = items_[size_t(position) - 1].key;
        *key = SysAllocStringLen(k.get() ? k.get() : u"", k.size());
        return *key ? S_OK : E_OUTOFMEMORY;
    }

private:
    struct Entry {
        qvr::Variant item;
        qvr::Bstr key;  // null when the item was added without one
    };

    // A linear scan that skips keyless entries. Add refuses duplicate keys, so at most one entry
    // matches.
    std::ptrdiff_t find_key(std::u16string_view key) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].key.get() && qvr::detail::ascii_iequal(items_[i].key.view(), key)) return std::ptrdiff_t(i);
        return -1;
    }

    HRESULT locate(const VARIANT* index, size_t* at) const {
        index = deref(index);
        if (!index) return E_POINTER;
        const VARTYPE vt = index->vt;
        // A by-reference index with a null pointer is refused here, before the switch dereferences
        // it.
        if ((vt & VT_BYREF) && !index->byref) return E_POINTER;
        int64_t position;
        switch (vt) {
            case VT_BSTR:
            case VT_BYREF | VT_BSTR: {
                BSTR k = vt == VT_BSTR ? index->bstrVal : *index->pbstrVal;
                const std::ptrdiff_t found = find_key(qvr::view_of(k));
                if (found < 0) return DISP_E_BADINDEX;
                *at = size_t(found);
                return S_OK;
            }
            case VT_I2:
                position = index->iVal;
                break;
            case VT_I4:
                position = index->lVal;
                break;
            case VT_UI1:
                position = index->bVal;
                break;
            case VT_BYREF | VT_I2:
                position = *index->piVal;
                break;
            case VT_BYREF | VT_I4:
                position = *index->plVal;
                break;
            case VT_BYREF | VT_UI1:
                position = *index->pbVal;
                break;
            default:
                return DISP_E_TYPEMISMATCH;
        }
        // The three integer types widen to int64_t, so a negative I2 or I4 fails the < 1 test
        // instead of wrapping. With 5 items, 3 gives at = 2, while 0 and 6 give DISP_E_BADINDEX.
        if (position < 1 || uint64_t(position) > items_.size()) return DISP_E_BADINDEX;
        *at = size_t(position - 1);
        return S_OK;
    }

    std::vector<Entry> items_;
};

class CollectionFactory final : public qvr::StaticClassFactory {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        return create_instance<Collection>(outer, riid, ppv);
    }
};

CollectionFactory collection_factory;

// Runs during static initialisation, so the class can be created as soon as the module is loaded.
const bool collection_registered = [] {
    CoRegisterClassObject(CLSID_QvrCollection, &collection_factory);
    return true;
}();

}  // namespace
