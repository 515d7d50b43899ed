// Activation: class objects registered in-process come first; any other class is found in the component
// registry file and its module loaded once and kept until it says it can be unloaded.
#include "registry_file.h"

#include <qvr/ptr.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

struct LoadedModule {
    std::string path;
    void* handle;
};

struct Registered {
    GUID clsid;
    IClassFactory* factory;
};

// Never destroyed: libraries unloaded at exit may still revoke or use their class objects.
struct State {
    std::mutex classes_mutex;
    // A flat table: a model computation activates a few host classes thousands of times, and a scan that
    // compares Data1 first, the hot classes moved to the front, costs less than a tree of whole GUIDs.
    std::vector<Registered> classes;
    std::mutex modules_mutex;
    std::vector<LoadedModule> modules;
};

State& state() {
    static State* s = new State;
    return *s;
}

// The handle of the module at path, loading it if it is not loaded yet.
HRESULT module_handle(const std::string& path, void** handle) {
    State& s = state();
    // Called with the lock held.
    const auto loaded = [&]() -> void* {
        for (const LoadedModule& m : s.modules)
            if (m.path == path) return m.handle;
        return nullptr;
    };
    {
        std::lock_guard lock(s.modules_mutex);
        if (void* h = loaded()) return *handle = h, S_OK;
    }
    // Loading runs the module's initialisers, which may register class objects: no lock held here.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return CO_E_DLLNOTFOUND;
    std::lock_guard lock(s.modules_mutex);
    if (void* first = loaded()) {
        ::dlclose(h);  // another thread got there first; drop our extra reference
        return *handle = first, S_OK;
    }
    s.modules.push_back({path, h});
    *handle = h;
    return S_OK;
}

bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The table's entry for clsid, or end(); called with the lock held.
std::vector<Registered>::iterator find_class(State& s, REFCLSID clsid) {
    return std::find_if(s.classes.begin(), s.classes.end(),
                        [&](const Registered& r) { return r.clsid.Data1 == clsid.Data1 && same(r.clsid, clsid); });
}

// The class object registered in-process for clsid (null when there is none), one step nearer the front.
qvr::ComPtr<IClassFactory> local_factory(REFCLSID clsid) {
    State& s = state();
    std::lock_guard lock(s.classes_mutex);
    auto it = find_class(s, clsid);
    if (it == s.classes.end()) return {};
    if (it != s.classes.begin()) {
        std::iter_swap(it, it - 1);
        --it;
    }
    return qvr::ComPtr<IClassFactory>(it->factory);
}

}  // namespace

extern "C" {

HRESULT CoRegisterClassObject(REFCLSID clsid, IClassFactory* factory) {
    if (!factory) return E_POINTER;
    factory->AddRef();
    IClassFactory* old = nullptr;
    {
        State& s = state();
        std::lock_guard lock(s.classes_mutex);
        if (auto it = find_class(s, clsid); it != s.classes.end())
            old = std::exchange(it->factory, factory);
        else
            s.classes.push_back({clsid, factory});
    }
    if (old) old->Release();
    return S_OK;
}

HRESULT CoRevokeClassObject(REFCLSID clsid) {
    IClassFactory* old = nullptr;
    {
        State& s = state();
        std::lock_guard lock(s.classes_mutex);
        auto it = find_class(s, clsid);
        if (it == s.classes.end()) return E_INVALIDARG;
        old = it->factory;
        s.classes.erase(it);
    }
    old->Release();
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (const auto local = local_factory(clsid)) return local->QueryInterface(riid, ppv);

    qvr::detail::RegistryDoc doc;
    if (HRESULT hr = qvr::detail::read_registry(qvr::RegistryPath(), &doc); FAILED(hr)) return hr;
    const qvr::detail::ClassRecord* rec = nullptr;
    for (const auto& c : doc.classes)
        if (c.clsid == clsid) rec = &c;
    if (!rec) return REGDB_E_CLASSNOTREG;

    void* handle = nullptr;
    if (HRESULT hr = module_handle(rec->module, &handle); FAILED(hr)) return hr;
    auto entry = reinterpret_cast<GetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (!entry) return CO_E_ERRORINDLL;
    return entry(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A class registered in-process is held as its factory: no interface query on the way.
    qvr::ComPtr<IClassFactory> factory = local_factory(clsid);
    if (!factory)
        if (HRESULT hr = CoGetClassObject(clsid, qvr::uuidof<IClassFactory>(), factory.put_void()); FAILED(hr))
            return hr;
    return factory->CreateInstance(outer, riid, ppv);
}

HRESULT CLSIDFromProgID(const OLECHAR* progid, CLSID* clsid) {
    if (!progid || !clsid) return E_POINTER;
    const std::string name = qvr::to_utf8(std::u16string_view(progid));
    qvr::detail::RegistryDoc doc;
    if (HRESULT hr = qvr::detail::read_registry(qvr::RegistryPath(), &doc); FAILED(hr)) return hr;
    for (const auto& c : doc.classes)
        if (qvr::detail::same_progid(c.progid, name)) return *clsid = c.clsid, S_OK;
    return CO_E_CLASSSTRING;
}

HRESULT CoFreeUnusedLibraries(void) {
    State& s = state();
    std::vector<LoadedModule> candidates;
    {
        std::lock_guard lock(s.modules_mutex);
        candidates = s.modules;
    }
    for (const LoadedModule& m : candidates) {
        auto can_unload = reinterpret_cast<CanUnloadNowFn>(::dlsym(m.handle, "DllCanUnloadNow"));
        if (!can_unload || can_unload() != S_OK) continue;
        {
            std::lock_guard lock(s.modules_mutex);
            std::erase_if(s.modules, [&](const LoadedModule& x) { return x.handle == m.handle; });
        }
        ::dlclose(m.handle);
    }
    return S_OK;
}

}  // extern "C"
