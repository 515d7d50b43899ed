// Implementation helpers for objects that answer interfaces: reference counting, QueryInterface over a
// list of interfaces, and the IDispatch slots answered with E_NOTIMPL.
#pragma once

#include <qvr/com.h>

#include <atomic>
#include <new>
#include <type_traits>

namespace qvr {

namespace detail {
template <class I, class Self>
bool query_one(Self* self, REFIID riid, void** ppv) {
    if (riid == uuidof<I>()) {
        *ppv = static_cast<I*>(self);
        return true;
    }
    return false;
}

// The interfaces an object answers; when one of them is a dispatch interface, its slots too, so that they
// are marked as the overrides they are only where there is something to override.
template <bool Dispatch, class... Interfaces>
class InterfaceBases : public Interfaces... {};

template <class... Interfaces>
class InterfaceBases<true, Interfaces...> : public Interfaces... {
public:
    // IDispatch: no late binding on this platform.
    HRESULT GetTypeInfoCount(uint32_t* n) override { return n ? (*n = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
        return E_NOTIMPL;
    }
};

template <class... Interfaces>
using InterfaceBasesOf = InterfaceBases<(std::is_base_of_v<IDispatch, Interfaces> || ...), Interfaces...>;
}  // namespace detail

// Derive as: class Foo : public qvr::Object<Foo, IFoo, IBar> { ... };
// The first interface serves for IUnknown and IDispatch. Objects are created with Object::create().
template <class Impl, class First, class... Rest>
class Object : public detail::InterfaceBasesOf<First, Rest...> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == uuidof<IUnknown>()) {
            *ppv = static_cast<First*>(this);
        } else if constexpr (std::is_base_of_v<IDispatch, First>) {
            if (riid == uuidof<IDispatch>()) *ppv = static_cast<First*>(this);
        }
        if (!*ppv) {
            bool found = detail::query_one<First>(this, riid, ppv);
            ((found = found || detail::query_one<Rest>(this, riid, ppv)), ...);
            if (!found) found = static_cast<Impl*>(this)->query_extra(riid, ppv);
            if (!found) return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0) delete static_cast<Impl*>(this);
        return n;
    }

    // Interfaces answered beyond the listed ones (for example a base interface of a listed one).
    bool query_extra(REFIID, void**) { return false; }

    // A new object with one reference held by the returned pointer.
    template <class... Args>
    static Impl* create(Args&&... args) {
        Impl* p = new (std::nothrow) Impl(std::forward<Args>(args)...);
        if (p) p->AddRef();
        return p;
    }

protected:
    Object() = default;
    virtual ~Object() = default;

private:
    std::atomic<ULONG> refs_{0};
};

// A class object that lives as long as its library, so its reference count has nothing to free; a derived
// factory answers CreateInstance, usually through create_instance.
class StaticClassFactory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != uuidof<IUnknown>() && riid != uuidof<IClassFactory>()) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT LockServer(int32_t) override { return S_OK; }

protected:
    // A new T (an Object) answering riid; no aggregation.
    template <class T>
    static HRESULT create_instance(IUnknown* outer, REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        T* object = T::create();
        if (!object) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
};

}  // namespace qvr
