/*
 * Exercises class activation: factories registered in an in-memory class table, registry entries
 * whose module file cannot serve a class, and the built module registering itself and then being
 * created by ProgID. Every test points the registry at a TempRegistry file, so lookups only see
 * what the test itself wrote. ProbeFactory counts what it creates, and each Probe counts itself
 * into a caller-owned int, so the tests can see when objects are made and released. Revocation,
 * replacement of a registration and unloading of unused module files are checked through the
 * return codes and those counters.
 */
#include "support.h"
#include "support/test_paths.h"

#include <qvr/objects.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>

namespace {

using qvr::test::Probe;
using qvrtest::TempRegistry;

constexpr CLSID kProbeClass{0x5176F001, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}};

// Builds Probe objects that count into the int given at construction; created is raised before
// QueryInterface, so a creation whose interface is refused still counts.
class ProbeFactory : public qvr::Object<ProbeFactory, IClassFactory> {
public:
    explicit ProbeFactory(int* alive) : alive_(alive) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        // An outer object asks for aggregation, which this factory refuses the way
        // CoCreateInstance expects.
        if (outer) return CLASS_E_NOAGGREGATION;
        // adopt takes over the reference create returned, so when QueryInterface fails the probe
        // is released as p leaves scope and the alive count drops back.
        auto p = qvr::ComPtr<Probe>::adopt(Probe::create(alive_));
        ++created;
        return p->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(int32_t) override { return S_OK; }
    int created = 0;

private:
    int* alive_;
};

// Path of the library that holds SysAllocString; it loads as a module file but lacks the
// class-object entry point, which the second case below relies on.
std::string own_library_path() {
    char path[PATH_MAX];
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_EQ(qvr::ModulePathFromAddress(reinterpret_cast<const void*>(&SysAllocString), path, sizeof path), S_OK);
    return path;
}

TEST(Activation, ClassTableServesRegisteredFactories) {
    TempRegistry temp;  // an empty registry, so nothing can come from a module file
    int alive = 0;
    auto first = qvr::ComPtr<ProbeFactory>::adopt(ProbeFactory::create(&alive));
    auto second = qvr::ComPtr<ProbeFactory>::adopt(ProbeFactory::create(&alive));
    ASSERT_EQ(CoRegisterClassObject(kProbeClass, first.get()), S_OK);

    qvr::ComPtr<IUnknown> made;
    ASSERT_EQ(CoCreateInstance(kProbeClass, nullptr, qvr::uuidof<IUnknown>(), made.put_void()), S_OK);
    EXPECT_EQ(first->created, 1);
    EXPECT_EQ(alive, 1);
    qvr::ComPtr<IClassFactory> got;
    ASSERT_EQ(CoGetClassObject(kProbeClass, qvr::uuidof<IClassFactory>(), got.put_void()), S_OK);
    // CoGetClassObject hands out the registered factory itself, not a wrapper around it.
    EXPECT_EQ(got.get(), static_cast<IClassFactory*>(first.get()));
    void* none = nullptr;
    EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, qvr::uuidof<IQvrCollection>(), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // A second registration replaces the first and drops the table's reference to it.
    ASSERT_EQ(CoRegisterClassObject(kProbeClass, second.get()), S_OK);
    // With got cleared, AddRef returning 2 means only first and that AddRef hold the factory, so
    // the class table released its reference when second replaced it.
    got = nullptr;
    EXPECT_EQ(first->AddRef(), 2u);
    first->Release();
    ASSERT_EQ(CoCreateInstance(kProbeClass, nullptr, qvr::uuidof<IUnknown>(), made.put_void()), S_OK);
    EXPECT_EQ(second->created, 1);

    // Revoking twice fails the second time; with the class gone from the table and the temporary
    // registry empty, activation reports REGDB_E_CLASSNOTREG.
    ASSERT_EQ(CoRevokeClassObject(kProbeClass), S_OK);
    EXPECT_EQ(CoRevokeClassObject(kProbeClass), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, qvr::uuidof<IUnknown>(), &none), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, qvr::uuidof<IUnknown>(), nullptr), E_POINTER);
    EXPECT_EQ(CoRegisterClassObject(kProbeClass, nullptr), E_POINTER);
}

TEST(Activation, ModuleFilesThatCannotServeAClass) {
    TempRegistry temp;
    struct Case {
        std::string module;
        HRESULT expected;
    };
    const Case cases[] = {
        {(temp.dir() / "missing.so").string(), CO_E_DLLNOTFOUND},
        {own_library_path(), CO_E_ERRORINDLL},  // loads, but has no class-object entry point
    };
    for (const Case& c : cases) {
        // Both cases register the same ProgID and class id, only the module path differs; each
        // activation must fail and leave the output pointer null.
        ASSERT_EQ(qvr::RegistryAddClass({"Test.Probe", kProbeClass, c.module.c_str(), "Apartment", {}}), S_OK);
        void* none = nullptr;
        EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, qvr::uuidof<IUnknown>(), &none), c.expected) << c.module;
        EXPECT_EQ(none, nullptr);
    }
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(u"Test.Missing", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &found), E_POINTER);
}

// The built module registers itself and is then activated by ProgID, loaded from its file.
TEST(Activation, ModuleActivatedByProgId) {
    TempRegistry temp;
    void* file = nullptr;
    ASSERT_EQ(qvr::OpenModuleFile(QVR_MODULE_PATH, &file), S_OK);
    // DllRegisterServer is looked up by name in the module OpenModuleFile opened and writes the
    // module's classes into the temporary registry.
    auto register_server = reinterpret_cast<HRESULT (*)()>(::dlsym(file, "DllRegisterServer"));
    ASSERT_NE(register_server, nullptr);
    ASSERT_EQ(register_server(), S_OK);
    // Closing the file first means activation below has to load the module from its registered
    // path by itself.
    qvr::CloseModuleFile(file);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"QVR7E_2C_0305.KernelInformation", &clsid), S_OK);
    qvr::ComPtr<IUnknown> info;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, qvr::uuidof<IUnknown>(), info.put_void()), S_OK);
    // A module with a live object stays loaded.
    EXPECT_EQ(CoFreeUnusedLibraries(), S_OK);
    qvr::ComPtr<IDispatch> dispatch;
    EXPECT_EQ(info.as(&dispatch), S_OK);
    // Both references are dropped, so the module holds no live object when unused libraries are
    // freed.
    dispatch = nullptr;
    info = nullptr;

    EXPECT_EQ(CoFreeUnusedLibraries(), S_OK);
    // Whether or not the file was unloaded, activation loads it again when asked.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, qvr::uuidof<IUnknown>(), info.put_void()), S_OK);
}

}  // namespace
