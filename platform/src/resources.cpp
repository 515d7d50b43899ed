// Resources inside module files: every module exports one table, found through its dlopen handle.
#include <qvr/objects.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace qvr {

// Finds the table the module exports as QvrResourceTable and scans it in order, so the first entry
// matching both type and id wins. A missing table, a wrong magic value, or a nonzero count with no
// entries all count as not found.
const void* FindResource(void* module_handle, uint16_t type, int32_t id) {
    if (!module_handle) return nullptr;
    const auto* table = static_cast<const QvrResourceTable*>(::dlsym(module_handle, "QvrResourceTable"));
    if (!table || table->magic != QVR_RESOURCE_MAGIC || (table->count && !table->resources)) return nullptr;
    for (uint32_t i = 0; i < table->count; ++i) {
        const QvrResource& r = table->resources[i];
        if (r.type == type && r.id == id) return r.data;
    }
    return nullptr;
}

// RTLD_NOLOAD returns a handle only when the file holding address is already loaded. Like any
// dlopen handle, it holds a reference that CloseModuleFile gives back.
void* ModuleHandleFromAddress(const void* address) {
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fname) return nullptr;
    return ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

HRESULT ModulePathFromAddress(const void* address, char* out, uint32_t out_size) {
    if (!out || out_size == 0) return E_POINTER;
    out[0] = '\0';
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return E_FAIL;
    char* full = ::realpath(info.dli_fname, nullptr);
    if (!full) return E_FAIL;
    const size_t len = std::strlen(full);
    // A path that does not fit, say 20 characters into 16 bytes, returns E_INVALIDARG and leaves
    // out as an empty string.
    const bool fits = len < out_size;
    if (fits) std::memcpy(out, full, len + 1);
    std::free(full);
    return fits ? S_OK : E_INVALIDARG;
}

HRESULT OpenModuleFile(const char* path, void** handle) {
    if (!path || !handle) return E_POINTER;
    *handle = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    return *handle ? S_OK : CO_E_DLLNOTFOUND;
}

void CloseModuleFile(void* handle) {
    if (handle) ::dlclose(handle);
}

HRESULT CreatePictureFromIcon(void* module_handle, int32_t icon_id, IQvrPicture** picture) {
    if (!picture) return E_POINTER;
    *picture = nullptr;
    if (!module_handle) return E_HANDLE;
    // A null module returns E_HANDLE, while a module without an icon of that id returns
    // E_INVALIDARG.
    const auto* icon = static_cast<const QvrIconImage*>(FindResource(module_handle, QVR_RT_ICON, icon_id));
    if (!icon) return E_INVALIDARG;
    return CreatePicture(*icon, picture);
}

}  // namespace qvr
