// The module file as a host meets it: entry points, KernelInformation, resources and self-registration.
#include <qvr/refhost/module_file.h>
#include "shell/module_ids.h"

#include <gtest/gtest.h>

#include "support/temp_files.h"
#include "support/test_paths.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using qvr::Bstr;
using qvr::ComPtr;
using qvr::refhost::ModuleFile;

// Loads the module from path; on failure the loader's message is reported and null is returned.
std::unique_ptr<ModuleFile> load(const std::string& path) {
    std::string error;
    auto module = ModuleFile::load(path, &error);
    EXPECT_TRUE(module) << error;
    return module;
}

// Creates the KernelInformation object through the module file; a failure is recorded without
// stopping the test.
ComPtr<IKernelInformation> kernel_information(const ModuleFile& module) {
    ComPtr<IKernelInformation> info;
    EXPECT_EQ(module.create_kernel_information(&info), S_OK);
    return info;
}

// Calls one BSTR getter through a member pointer and copies the text out, so the caller can
// compare it after value is gone.
std::u16string read(IKernelInformation* info, HRESULT (IKernelInformation::*op)(BSTR*)) {
    Bstr value;
    EXPECT_EQ((info->*op)(value.put()), S_OK);
    return std::u16string(value.view());
}

class ModuleFileTest : public ::testing::Test {
protected:
    // module is declared before info, so the file is loaded before its KernelInformation object is
    // created.
    std::unique_ptr<ModuleFile> module = load(QVR_MODULE_PATH);
    ComPtr<IKernelInformation> info = kernel_information(*module);
};

TEST_F(ModuleFileTest, IdentifiesDeviceAndModule) {
    const std::pair<HRESULT (IKernelInformation::*)(BSTR*), std::u16string> cases[] = {
        {&IKernelInformation::get_ManufacturerName, u"Korvendalmatic"},
        {&IKernelInformation::get_DeviceName, u"Nivoraptel S / QK 5x / V1.x"},
        {&IKernelInformation::get_DeviceDescription, u"Level (Hydrostatic)"},
        {&IKernelInformation::get_ExternalHelpFile, u""},
        {&IKernelInformation::get_ServerName, u"QVR7E_2C_0305.so"},
        {&IKernelInformation::get_GetLocalVersion, u" 1.4.188.39"},
    };
    for (const auto& [op, expected] : cases) EXPECT_EQ(read(info.get(), op), expected);
    EXPECT_EQ(read(info.get(), &IKernelInformation::get_GetLocalVersion).size(), 11u);
}

TEST_F(ModuleFileTest, StandardMenuSlots) {
    // Slots 1 to 6, 11 and 12 name menus, 4 and 5 the same one; every other slot, including 0,
    // negatives and both int32 extremes, still succeeds with an empty string.
    const std::pair<int32_t, std::u16string> cases[] = {
        {INT32_MIN, u""},
        {-1, u""},
        {0, u""},
        {1, u"upload_menu"},
        {2, u"offline_root_menu"},
        {3, u"root_menu"},
        {4, u"observe_menu"},
        {5, u"observe_menu"},
        {6, u"diagnosis_menu"},
        {7, u""},
        {8, u""},
        {9, u""},
        {10, u""},
        {11, u"simulation_menu"},
        {12, u"__QVR__connection_menu"},
        {13, u""},
        {INT32_MAX, u""},
    };
    for (const auto& [slot, menu] : cases) {
        Bstr value;
        ASSERT_EQ(info->get_StdMenuEntry(slot, value.put()), S_OK) << slot;
        EXPECT_EQ(value.view(), menu) << slot;
    }
}

TEST_F(ModuleFileTest, OffersNoExtensionMenusAndLeavesTheCallersValues) {
    for (int32_t index : {-1, 0, 1, 7}) {
        Bstr entry;
        // Every index, even -1, succeeds with an empty entry.
        ASSERT_EQ(info->get_ExtMenuEntry(index, entry.put()), S_OK);
        EXPECT_EQ(entry.view(), u"");

        Bstr application(u"app"), name(u"name");
        // The caller's own strings go in, and description starts as null.
        BSTR application_slot = application.get(), name_slot = name.get(), description_slot = nullptr;
        ASSERT_EQ(info->GetExtMenuDescription(index, &application_slot, &name_slot, &description_slot), S_OK);
        // The slots must still hold the very same BSTRs with unchanged text, and description must
        // still be null, so the call wrote nothing.
        EXPECT_EQ(application_slot, application.get());
        EXPECT_EQ(name_slot, name.get());
        EXPECT_EQ(description_slot, nullptr);
        EXPECT_EQ(application.view(), u"app");
        EXPECT_EQ(name.view(), u"name");
    }
}

TEST_F(ModuleFileTest, NullOutParametersAreRefused) {
    IKernelInformation* k = info.get();
    BSTR slot = nullptr;
    // Every getter with a null out pointer; GetExtMenuDescription is tried with each of its three
    // out pointers null in turn.
    const std::function<HRESULT()> calls[] = {
        [&] { return k->get_ManufacturerIcon(nullptr); },
        [&] { return k->get_ManufacturerName(nullptr); },
        [&] { return k->get_DeviceIcon(nullptr); },
        [&] { return k->get_DeviceName(nullptr); },
        [&] { return k->get_DeviceDescription(nullptr); },
        [&] { return k->get_ExternalHelpFile(nullptr); },
        [&] { return k->get_StdMenuEntry(3, nullptr); },
        [&] { return k->get_ExtMenuEntry(0, nullptr); },
        [&] { return k->GetExtMenuDescription(0, nullptr, &slot, &slot); },
        [&] { return k->GetExtMenuDescription(0, &slot, nullptr, &slot); },
        [&] { return k->GetExtMenuDescription(0, &slot, &slot, nullptr); },
        [&] { return k->get_ServerPath(nullptr); },
        [&] { return k->get_ServerName(nullptr); },
        [&] { return k->get_GetLocalVersion(nullptr); },
    };
    // The index is printed to name the failing case.
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), E_POINTER) << "call " << i;
}

// Each icon is a 24-bit picture of its size that shows something (more than a single colour).
TEST_F(ModuleFileTest, IconsAre24BitPicturesOfTheirSize) {
    // The manufacturer icon is 32 by 32 and the device icon 48 by 48.
    const std::pair<HRESULT (IKernelInformation::*)(IQvrPicture**), int32_t> cases[] = {
        {&IKernelInformation::get_ManufacturerIcon, 32},
        {&IKernelInformation::get_DeviceIcon, 48},
    };
    std::set<std::string> images;
    for (const auto& [op, size] : cases) {
        ComPtr<IQvrPicture> picture;
        ASSERT_EQ((info.get()->*op)(picture.put()), S_OK);
        ASSERT_TRUE(picture);
        int32_t width = 0, height = 0, bpp = 0;
        ASSERT_EQ(picture->get_Width(&width), S_OK);
        ASSERT_EQ(picture->get_Height(&height), S_OK);
        ASSERT_EQ(picture->get_BitsPerPixel(&bpp), S_OK);
        EXPECT_EQ(width, size);
        EXPECT_EQ(height, size);
        EXPECT_EQ(bpp, 24);

        SAFEARRAY* pixels = nullptr;
        ASSERT_EQ(picture->get_Pixels(&pixels), S_OK);
        // upper starts below lower, so a failed bound query gives a length of 0 and fails the size
        // check.
        int32_t lower = 0, upper = -1;
        SafeArrayGetLBound(pixels, 1, &lower);
        SafeArrayGetUBound(pixels, 1, &upper);
        // Three bytes per pixel: 32 * 32 * 3 = 3072 bytes for the manufacturer icon and 48 * 48 *
        // 3 = 6912 for the device icon.
        ASSERT_EQ(upper - lower + 1, size * size * 3);
        const auto* bytes = static_cast<const uint8_t*>(pixels->pvData);
        std::set<uint32_t> colours;
        for (int32_t p = 0; p < size * size; ++p)
            colours.insert(bytes[3 * p] | bytes[3 * p + 1] << 8 | bytes[3 * p + 2] << 16);
        EXPECT_GE(colours.size(), 2u);
        // The whole pixel buffer is kept as a string so the two icons can be compared after their
        // arrays are destroyed.
        images.emplace(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size * size * 3));
        SafeArrayDestroy(pixels);
    }
    EXPECT_EQ(images.size(), 2u);
}

TEST_F(ModuleFileTest, CarriesVersionBlockAndMakerString) {
    const QvrVersionInfo* version = module->version();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ((std::vector<uint16_t>(version->file_version, version->file_version + 4)),
              (std::vector<uint16_t>{1, 4, 188, 39}));
    EXPECT_EQ((std::vector<uint16_t>(version->product_version, version->product_version + 4)),
              (std::vector<uint16_t>{1, 4, 0, 188}));
    EXPECT_EQ(std::u16string(version->language), u"0409");
    EXPECT_EQ(std::u16string(version->code_page), u"04B0");

    std::map<std::u16string, std::u16string> strings;
    // Collects the string table into a map, so the comparison ignores order and a repeated key
    // keeps its first value.
    for (uint32_t i = 0; i < version->string_count; ++i)
        strings.emplace(version->strings[i].key, version->strings[i].value);
    const std::map<std::u16string, std::u16string> expected = {
        {u"CompanyName", u"Korvendalmatic"}, {u"ProductName", u"Nivoraptel S / QK 5x / V1.x"},
        {u"FileVersion", u"1.04.0188"},      {u"ProductVersion", u"1.4.188.39"},
        {u"InternalName", u"QVR7E_2C_0305"}, {u"OriginalFilename", u"QVR7E_2C_0305.so"},
        {u"OLESelfRegister", u""},
    };
    EXPECT_EQ(strings, expected);
    // String resource 1000 is checked alongside the version block.
    EXPECT_EQ(module->string_resource(1000), u"KORVENDALMATIC");
}

// ServerPath is the folder the loaded file lies in: it follows a copy and a move; ServerName stays the
// module's own file name (on this platform QVR7E_2C_0305.so) whatever the file on disk is called.
TEST(ModuleLocation, ServerPathFollowsTheFile) {
    {
        auto module = load(QVR_MODULE_PATH);
        auto info = kernel_information(*module);
        // Compared with the canonical folder, so links in QVR_MODULE_PATH are resolved before
        // comparing.
        EXPECT_EQ(read(info.get(), &IKernelInformation::get_ServerPath),
                  fs::canonical(QVR_MODULE_PATH).parent_path().u16string());
    }
    qvrtest::TempDir first, second;
    // The copy keeps the module's own file name; the move below gives it another one, showing that
    // ServerName does not come from the file on disk.
    const fs::path copied = first.path() / "QVR7E_2C_0305.so";
    fs::copy_file(QVR_MODULE_PATH, copied);
    {
        auto module = load(copied.string());
        auto info = kernel_information(*module);
        EXPECT_EQ(read(info.get(), &IKernelInformation::get_ServerPath), first.path().u16string());
        EXPECT_EQ(read(info.get(), &IKernelInformation::get_ServerName), u"QVR7E_2C_0305.so");
    }
    const fs::path moved = second.path() / "moved_module.so";
    fs::rename(copied, moved);
    {
        auto module = load(moved.string());
        auto info = kernel_information(*module);
        EXPECT_EQ(read(info.get(), &IKernelInformation::get_ServerPath), second.path().u16string());
        EXPECT_EQ(read(info.get(), &IKernelInformation::get_ServerName), u"QVR7E_2C_0305.so");
    }
}

// The raw entry points, as the platform calls them.
class EntryPointTest : public ::testing::Test {
protected:
    std::unique_ptr<ModuleFile> module = load(QVR_MODULE_PATH);
    // The raw exports are looked up with dlsym on the module's handle; a missing export gives
    // null, which each test asserts before calling.
    DllGetClassObjectFn get_class_object =
        reinterpret_cast<DllGetClassObjectFn>(dlsym(module->handle(), "DllGetClassObject"));
    DllCanUnloadNowFn can_unload_now = reinterpret_cast<DllCanUnloadNowFn>(dlsym(module->handle(), "DllCanUnloadNow"));

    ComPtr<IClassFactory> factory(REFCLSID clsid) {
        ComPtr<IClassFactory> f;
        EXPECT_EQ(get_class_object(clsid, qvr::uuidof<IClassFactory>(), f.put_void()), S_OK);
        return f;
    }
};

TEST_F(EntryPointTest, ClassObjects) {
    ASSERT_TRUE(get_class_object);
    // Preset to a non-null value, so the test shows the failure clears it.
    void* out = reinterpret_cast<void*>(1);
    // The library id is not a class, so no class object is available for it.
    EXPECT_EQ(get_class_object(qvr::module::LIBID_Module, qvr::uuidof<IClassFactory>(), &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // A null out pointer is refused.
    EXPECT_EQ(get_class_object(qvr::module::CLSID_DDDataModel, qvr::uuidof<IClassFactory>(), nullptr), E_POINTER);

    const std::pair<CLSID, IID> classes[] = {
        {qvr::module::CLSID_KernelInformation, qvr::uuidof<IKernelInformation>()},
        {qvr::module::CLSID_DDDataModel, qvr::uuidof<IDDDataModel>()},
    };
    for (const auto& [clsid, iid] : classes) {
        auto f = factory(clsid);
        ASSERT_TRUE(f);
        ComPtr<IUnknown> object;
        // For each class, plain creation succeeds, aggregation is refused and leaves the out
        // pointer null, an unsupported interface gives E_NOINTERFACE with a null result, and a
        // null out pointer is refused.
        EXPECT_EQ(f->CreateInstance(nullptr, iid, object.put_void()), S_OK);
        EXPECT_TRUE(object);
        ComPtr<IUnknown> aggregated;
        EXPECT_EQ(f->CreateInstance(object.get(), iid, aggregated.put_void()), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(aggregated, nullptr);
        EXPECT_EQ(f->CreateInstance(nullptr, qvr::uuidof<IQvrPicture>(), object.put_void()), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(f->CreateInstance(nullptr, iid, nullptr), E_POINTER);
    }
    // The two classes answer only their own interface.
    auto data_model = factory(qvr::module::CLSID_DDDataModel);
    ComPtr<IKernelInformation> wrong;
    // The data model factory refuses the KernelInformation interface.
    EXPECT_EQ(data_model->CreateInstance(nullptr, qvr::uuidof<IKernelInformation>(), wrong.put_void()), E_NOINTERFACE);
}

// The module may be unloaded only while none of its objects lives and no lock is held.
TEST_F(EntryPointTest, CanUnloadOnlyWhenNothingLives) {
    ASSERT_TRUE(can_unload_now);
    // Nothing of the module is alive yet.
    EXPECT_EQ(can_unload_now(), S_OK);
    {
        ComPtr<IDDDataModel> model;
        ASSERT_EQ(module->create_data_model(&model), S_OK);
        EXPECT_EQ(can_unload_now(), S_FALSE);
        // The copy keeps the object alive after the first pointer is released, so unloading stays
        // refused.
        ComPtr<IDDDataModel> second = model;
        model = nullptr;
        EXPECT_EQ(can_unload_now(), S_FALSE);
    }
    EXPECT_EQ(can_unload_now(), S_OK);
    {
        auto f = factory(qvr::module::CLSID_KernelInformation);
        // A live class factory also keeps the module loaded.
        EXPECT_EQ(can_unload_now(), S_FALSE);
        // The lock outlives the factory, which is released at the end of the block.
        ASSERT_EQ(f->LockServer(1), S_OK);
    }
    EXPECT_EQ(can_unload_now(), S_FALSE);
    {
        auto f = factory(qvr::module::CLSID_KernelInformation);
        // One unlock balances the single lock held.
        ASSERT_EQ(f->LockServer(0), S_OK);
    }
    EXPECT_EQ(can_unload_now(), S_OK);

    // Unlocks without a lock change nothing: a later lock still holds the module, and a live object keeps it
    // loaded after one.
    {
        auto f = factory(qvr::module::CLSID_KernelInformation);
        // Two unlocks with no lock held; the lock that follows must still keep the module loaded,
        // so the count did not go below zero.
        ASSERT_EQ(f->LockServer(0), S_OK);
        ASSERT_EQ(f->LockServer(0), S_OK);
        ASSERT_EQ(f->LockServer(1), S_OK);
    }
    EXPECT_EQ(can_unload_now(), S_FALSE);
    {
        auto f = factory(qvr::module::CLSID_KernelInformation);
        ASSERT_EQ(f->LockServer(0), S_OK);
        // The first unlock releases the lock, and the extra one changes nothing.
        ASSERT_EQ(f->LockServer(0), S_OK);
    }
    EXPECT_EQ(can_unload_now(), S_OK);
}

// The host creates the module's classes from what the module registers, and loading the file registers nothing.
TEST(Registration, ClassesComeFromTheModulesOwnRegistrationWithoutTheRegistryFile) {
    // The test gets a registry file of its own; loading the module and creating both classes must
    // not create that file.
    qvrtest::TempRegistry temp;
    auto module = load(QVR_MODULE_PATH);
    ComPtr<IKernelInformation> info;
    ASSERT_EQ(module->create_kernel_information(&info), S_OK);
    EXPECT_EQ(read(info.get(), &IKernelInformation::get_ManufacturerName), u"Korvendalmatic");
    ComPtr<IDDDataModel> model;
    ASSERT_EQ(module->create_data_model(&model), S_OK);
    EXPECT_FALSE(fs::exists(temp.file()));
}

// Registration into a registry of the test's own, then activation by ProgID as any host does it.
TEST(Registration, RegisterActivateByProgIdUnregister) {
    qvrtest::TempRegistry temp;
    const fs::path& registry = temp.file();

    auto module = load(QVR_MODULE_PATH);
    // Registration writes into the test's registry: the text must hold the module's canonical
    // path, the threading model and the library id.
    ASSERT_EQ(module->register_server(), S_OK);
    const std::string text = qvrtest::slurp(registry);
    EXPECT_NE(text.find(fs::canonical(QVR_MODULE_PATH).string()), std::string::npos) << text;
    EXPECT_NE(text.find("Apartment"), std::string::npos) << text;
    // A braced GUID string is 38 characters, plus the terminating NUL.
    char libid[39];
    qvr::GuidToString(qvr::module::LIBID_Module, libid);
    EXPECT_NE(text.find(libid), std::string::npos) << text;

    CLSID clsid{};
    // Resolves the ProgID and creates the class with CoCreateInstance, as a host would.
    ASSERT_EQ(CLSIDFromProgID(u"QVR7E_2C_0305.KernelInformation", &clsid), S_OK);
    EXPECT_EQ(clsid, qvr::module::CLSID_KernelInformation);
    {
        ComPtr<IKernelInformation> info;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, qvr::uuidof<IKernelInformation>(), info.put_void()), S_OK);
        EXPECT_EQ(read(info.get(), &IKernelInformation::get_ManufacturerName), u"Korvendalmatic");
    }
    ASSERT_EQ(CLSIDFromProgID(u"QVR7E_2C_0305.DDDataModel", &clsid), S_OK);
    EXPECT_EQ(clsid, qvr::module::CLSID_DDDataModel);
    {
        ComPtr<IDDDataModel> model;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, qvr::uuidof<IDDDataModel>(), model.put_void()), S_OK);
        ComPtr<IQvrCollection> attrs;
        EXPECT_EQ(model->GetCompilerAttrs(attrs.put()), S_OK);
    }

    // After unregistering, the library id is gone from the file and neither ProgID resolves any
    // more.
    ASSERT_EQ(module->unregister_server(), S_OK);
    EXPECT_EQ(qvrtest::slurp(registry).find(libid), std::string::npos);
    for (const char16_t* progid : {u"QVR7E_2C_0305.KernelInformation", u"QVR7E_2C_0305.DDDataModel"})
        EXPECT_TRUE(FAILED(CLSIDFromProgID(progid, &clsid)));
    // Unregistering what is not registered is no error.
    EXPECT_EQ(module->unregister_server(), S_OK);
}

}  // namespace
