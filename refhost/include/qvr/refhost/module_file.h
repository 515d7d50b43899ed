// A module file loaded through its entry points, as any host loads a component server.
#pragma once

#include <qvr/host/module.h>
#include <qvr/objects.h>
#include <qvr/ptr.h>
#include <qvr/refhost/export.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qvr::refhost {

class QVR_HOST_API ModuleFile {
public:
    // Loads the file and finds its four entry points; null and a one-line reason in *error on failure.
    static std::unique_ptr<ModuleFile> load(const std::string& path, std::string* error);
    // Closes the file only when the module says it can be unloaded.
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    const std::string& path() const { return path_; }
    void* handle() const { return handle_; }

    // Creates one of the module's classes through its class factory (DllGetClassObject).
    HRESULT create(REFCLSID clsid, REFIID iid, void** out) const;
    HRESULT create_kernel_information(ComPtr<IKernelInformation>* out) const;
    HRESULT create_data_model(ComPtr<IDDDataModel>* out) const;

    HRESULT register_server() const;
    HRESULT unregister_server() const;
    HRESULT can_unload_now() const;

    // The version block and string resources of the file (null / "" when it carries none).
    const QvrVersionInfo* version() const;
    std::u16string string_resource(int32_t id) const;

private:
    ModuleFile() = default;
    std::string path_;
    void* handle_ = nullptr;
    DllCanUnloadNowFn can_unload_ = nullptr;
    DllGetClassObjectFn get_class_object_ = nullptr;
    DllRegisterServerFn register_ = nullptr;
    DllUnregisterServerFn unregister_ = nullptr;
};

// Text of an HRESULT for messages: a known name ("E_POINTER") or the value in hex ("0x80041001").
QVR_HOST_API std::string hresult_text(HRESULT hr);
// The HRESULT that hresult_text names so ("E_FAIL"); nullopt for any other text.
QVR_HOST_API std::optional<HRESULT> hresult_named(std::string_view name);
// A four-part version of a version block as "1.4.188.39".
QVR_HOST_API std::string version_text(const uint16_t (&v)[4]);

}  // namespace qvr::refhost
