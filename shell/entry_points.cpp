// The four entry points of an in-process server, the class factory, and self-registration.
#include "shell/boundary.h"
#include "shell/classes.h"
#include "shell/module_ids.h"
#include "shell/module_lifetime.h"

#include <qvr/impl.h>
#include <qvr/objects.h>
#include <qvr/ptr.h>

#include <climits>

namespace qvr::module {

// A function-local static, so the count exists on first use from any file; DllCanUnloadNow reads
// it and own_path uses this function's address.
std::atomic<int32_t>& live_count() {
    static std::atomic<int32_t> count{0};
    return count;
}

namespace {
std::atomic<int32_t> g_server_locks{0};
}  // namespace

// Locks always count up; unlocks count down only while the count is above zero, so extra unlocks
// leave it at 0 rather than negative.
void lock_server(bool lock) {
    if (lock) {
        ++g_server_locks;
        return;
    }
    // Compare-and-swap so that two unmatched unlocks at once cannot pass zero between them.
    int32_t held = g_server_locks.load();
    // On failure compare_exchange_weak reloads held, and the loop retries until the decrement
    // lands or the count is seen at zero.
    while (held > 0 && !g_server_locks.compare_exchange_weak(held, held - 1)) {}
}

bool server_locked() { return g_server_locks.load() > 0; }

namespace {

using Creator = HRESULT (*)(REFIID, void**);

class ClassFactory : public qvr::Object<ClassFactory, IClassFactory> {
public:
    explicit ClassFactory(Creator creator) : creator_(creator) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Aggregation is refused before anything is created; the creator then runs inside
        // at_boundary.
        if (outer) return CLASS_E_NOAGGREGATION;
        return at_boundary([&] { return creator_(riid, ppv); });
    }
    HRESULT LockServer(int32_t lock) override {
        lock_server(lock != 0);
        return S_OK;
    }

private:
    Creator creator_;
    LiveObject alive_;
};

}  // namespace

// The address of live_count lies inside this module, so it finds the module's own file for
// registration.
HRESULT own_path(char (&path)[PATH_MAX]) {
    return qvr::ModulePathFromAddress(reinterpret_cast<const void*>(&live_count), path, sizeof path);
}
}  // namespace qvr::module

using namespace qvr::module;

extern "C" {

// Unloading is allowed only when no object is alive and no server lock is held.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return live_count() == 0 && !server_locked() ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    Creator creator = nullptr;
    // An unknown class is refused without building a factory; a known one gets a factory holding
    // the matching creator.
    if (clsid == CLSID_KernelInformation)
        creator = create_kernel_information;
    else if (clsid == CLSID_DDDataModel)
        creator = create_data_model;
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    return at_boundary([&] { return create_object<ClassFactory>(riid, ppv, creator); });
}

// The registry is the platform's: whatever its code throws stays inside the module.
__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return at_boundary([] {
        char path[PATH_MAX];
        if (HRESULT hr = own_path(path); FAILED(hr)) return hr;
        // The type library is registered before the classes; class registration stops at the first
        // failure and reports SELFREG_E_CLASS.
        if (FAILED(qvr::RegistryAddTypeLib({LIBID_Module, kTypeLibName, kTypeLibMajor, kTypeLibMinor, path})))
            return SELFREG_E_TYPELIB;
        for (const auto& [progid, clsid] : {std::pair{kProgIdKernelInformation, CLSID_KernelInformation},
                                            std::pair{kProgIdDDDataModel, CLSID_DDDataModel}}) {
            if (FAILED(qvr::RegistryAddClass({progid, clsid, path, "Apartment", LIBID_Module}))) return SELFREG_E_CLASS;
        }
        return S_OK;
    });
}

// Removes every entry even when one removal fails, so that a half-registered module can be cleaned up.
__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return at_boundary([] {
        HRESULT result = S_OK;
        for (const CLSID& clsid : {CLSID_KernelInformation, CLSID_DDDataModel})
            if (FAILED(qvr::RegistryRemoveClass(clsid))) result = SELFREG_E_CLASS;
        // A type library failure is reported only if every class removal succeeded, so
        // SELFREG_E_CLASS takes precedence.
        if (FAILED(qvr::RegistryRemoveTypeLib(LIBID_Module)) && SUCCEEDED(result)) result = SELFREG_E_TYPELIB;
        return result;
    });
}

}  // extern "C"
