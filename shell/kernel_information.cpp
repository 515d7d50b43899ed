// KernelInformation: identification of the device and the module, its icons and the standard menu slots.
// Every answer is a constant or follows from where the module file lies; nothing here calls the host.
#include "shell/boundary.h"
#include "shell/classes.h"
#include "shell/module_ids.h"
#include "shell/module_lifetime.h"

#include <qvr/host/module.h>
#include <qvr/impl.h>
#include <qvr/ptr.h>

#include <dlfcn.h>

#include <array>
#include <climits>
#include <cstring>

namespace qvr::module {
namespace {

constexpr const char16_t* kDeviceDescription = u"Level (Hydrostatic)";
constexpr const char16_t* kLocalVersion = u" 1.4.188.39";

// The device menu behind each standard menu slot, by slot number; slots outside the table have none.
constexpr std::array<const char16_t*, 13> kStdMenus = {
    u"",                        // 0
    u"upload_menu",             // 1
    u"offline_root_menu",       // 2
    u"root_menu",               // 3
    u"observe_menu",            // 4
    u"observe_menu",            // 5
    u"diagnosis_menu",          // 6
    u"",                        // 7
    u"",                        // 8
    u"",                        // 9
    u"",                        // 10
    u"simulation_menu",         // 11
    u"__QVR__connection_menu",  // 12
};

// Each answer runs inside at_boundary: the platform calls it makes are not ours to trust not to throw.
HRESULT give(std::u16string_view value, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return at_boundary([&] {
        *out = SysAllocStringLen(value.data(), static_cast<uint32_t>(value.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

// A picture from an icon resource of this module file, found through an address inside it.
HRESULT icon_picture(int32_t icon_id, IQvrPicture** picture) {
    if (!picture) return E_POINTER;
    *picture = nullptr;
    void* module = qvr::ModuleHandleFromAddress(reinterpret_cast<const void*>(&icon_picture));
    if (!module) return E_HANDLE;
    HRESULT hr = at_boundary([&] { return qvr::CreatePictureFromIcon(module, icon_id, picture); });
    dlclose(module);
    return hr;
}

class KernelInformation : public qvr::Object<KernelInformation, IKernelInformation> {
public:
    HRESULT get_ManufacturerIcon(IQvrPicture** picture) override { return icon_picture(kManufacturerIconId, picture); }
    HRESULT get_ManufacturerName(BSTR* name) override { return give(kManufacturerName, name); }
    HRESULT get_DeviceIcon(IQvrPicture** picture) override { return icon_picture(kDeviceIconId, picture); }
    HRESULT get_DeviceName(BSTR* name) override { return give(kDeviceName, name); }
    HRESULT get_DeviceDescription(BSTR* description) override { return give(kDeviceDescription, description); }
    HRESULT get_ExternalHelpFile(BSTR* file) override { return give(u"", file); }
    HRESULT get_StdMenuEntry(int32_t menu_id, BSTR* menu) override {
        const bool listed = menu_id >= 0 && static_cast<size_t>(menu_id) < kStdMenus.size();
        return give(listed ? kStdMenus[static_cast<size_t>(menu_id)] : u"", menu);
    }
    HRESULT get_ExtMenuEntry(int32_t, BSTR* menu) override { return give(u"", menu); }
    // The module offers no extension menus: the caller's values stay as they were.
    HRESULT GetExtMenuDescription(int32_t, BSTR* application_id, BSTR* name, BSTR* description) override {
        return application_id && name && description ? S_OK : E_POINTER;
    }
    HRESULT get_ServerPath(BSTR* path) override {
        if (!path) return E_POINTER;
        *path = nullptr;
        return at_boundary([&] {
            char file[PATH_MAX];
            if (HRESULT hr = own_path(file); FAILED(hr)) return hr;
            const char* slash = std::strrchr(file, '/');
            // The folder of "/x.so" is the root itself; elsewhere the separator before the file name is dropped.
            const size_t length = !slash ? 0 : slash == file ? 1 : static_cast<size_t>(slash - file);
            return give(qvr::from_utf8(std::string_view(file, length)), path);
        });
    }
    HRESULT get_ServerName(BSTR* name) override { return give(kModuleFileName, name); }
    HRESULT get_GetLocalVersion(BSTR* version) override { return give(kLocalVersion, version); }

private:
    LiveObject alive_;
};

}  // namespace

HRESULT create_kernel_information(REFIID riid, void** ppv) { return create_object<KernelInformation>(riid, ppv); }

}  // namespace qvr::module
