// Loading a module file through its four entry points.
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>
#include <qvr/registration.h>

#include <dlfcn.h>

#include <cstdio>
#include <vector>

namespace qvr::refhost {

namespace {
// A version block carries id 1, as version blocks do.
constexpr int32_t kVersionId = 1;

// The module's class that gives `iid`, among the classes its DllRegisterServer registers; collected in memory,
// so that loading a file registers nothing and the host holds no class id of its own.
HRESULT create_registered(const ModuleFile& file, DllRegisterServerFn registration, REFIID iid, void** out) {
    *out = nullptr;
    // RegistryCollect runs the module's registration with a callback that only appends each
    // registered class id to classes.
    std::vector<CLSID> classes;
    const HRESULT registered = RegistryCollect(
        registration,
        [](const ClassRegistration& reg, void* list) { static_cast<std::vector<CLSID>*>(list)->push_back(reg.clsid); },
        &classes);
    // A failing registration is returned as it is, before any class is tried.
    if (FAILED(registered)) return registered;
    // The module's classes answer only their own interface: the first that gives it is the one.
    for (const CLSID& clsid : classes)
        if (const HRESULT hr = file.create(clsid, iid, out); hr != E_NOINTERFACE) return hr;
    // Reached only when there is no class or every class answered E_NOINTERFACE; any other result,
    // success or failure, was returned by the loop.
    return REGDB_E_CLASSNOTREG;
}
}  // namespace

// Opens the file and requires all four entry points; on any failure it returns null and, when
// error is given, a message naming the path and either the loader's reason or the first missing
// export in the order checked.
std::unique_ptr<ModuleFile> ModuleFile::load(const std::string& path, std::string* error) {
    // Owned from the start, so each early return destroys it and the destructor closes a handle
    // already opened.
    std::unique_ptr<ModuleFile> file(new ModuleFile);
    file->path_ = path;
    // Clears any earlier loader error text, so the one read after a failed dlopen belongs to this
    // call.
    dlerror();
    // RTLD_NOW resolves all the module's symbols now, so unresolved ones fail here rather than on
    // first use; RTLD_LOCAL keeps its symbols out of later symbol lookups.
    file->handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!file->handle_) {
        const char* why = dlerror();
        if (error) *error = "cannot load module " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    file->can_unload_ = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(file->handle_, "DllCanUnloadNow"));
    file->get_class_object_ = reinterpret_cast<DllGetClassObjectFn>(::dlsym(file->handle_, "DllGetClassObject"));
    file->register_ = reinterpret_cast<DllRegisterServerFn>(::dlsym(file->handle_, "DllRegisterServer"));
    file->unregister_ = reinterpret_cast<DllUnregisterServerFn>(::dlsym(file->handle_, "DllUnregisterServer"));
    const char* missing = !file->can_unload_         ? "DllCanUnloadNow"
                          : !file->get_class_object_ ? "DllGetClassObject"
                          : !file->register_         ? "DllRegisterServer"
                          : !file->unregister_       ? "DllUnregisterServer"
                                                     : nullptr;
    if (missing) {
        if (error) *error = "module " + path + " does not export " + missing;
        return nullptr;  // the destructor closes the file
    }
    return file;
}

ModuleFile::~ModuleFile() {
    // A DllCanUnloadNow answering S_FALSE or a failure keeps the file mapped; a file that lacks
    // that export is closed.
    if (!handle_) return;
    // Objects of the module may outlive this holder; only a module that says so is closed.
    if (!can_unload_ || can_unload_() == S_OK) ::dlclose(handle_);
}

// The class object is asked for a class factory, whose instance is made with no outer object; a
// factory call that succeeds but gives null ends in E_UNEXPECTED.
HRESULT ModuleFile::create(REFCLSID clsid, REFIID iid, void** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = get_class_object_(clsid, uuidof<IClassFactory>(), factory.put_void()); FAILED(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    return factory->CreateInstance(nullptr, iid, out);
}

// Both creators pick the module's class by interface among those its registration names.
HRESULT ModuleFile::create_kernel_information(ComPtr<IKernelInformation>* out) const {
    if (!out) return E_POINTER;
    return create_registered(*this, register_, uuidof<IKernelInformation>(), out->put_void());
}

HRESULT ModuleFile::create_data_model(ComPtr<IDDDataModel>* out) const {
    if (!out) return E_POINTER;
    return create_registered(*this, register_, uuidof<IDDDataModel>(), out->put_void());
}

HRESULT ModuleFile::register_server() const { return register_(); }
HRESULT ModuleFile::unregister_server() const { return unregister_(); }
HRESULT ModuleFile::can_unload_now() const { return can_unload_(); }

// The version block with id 1 of the loaded file, as FindResource returns it.
const QvrVersionInfo* ModuleFile::version() const {
    return static_cast<const QvrVersionInfo*>(FindResource(handle_, QVR_RT_VERSION, kVersionId));
}

// An absent string resource reads as empty; a found one is read up to its first zero character.
std::u16string ModuleFile::string_resource(int32_t id) const {
    const auto* text = static_cast<const char16_t*>(FindResource(handle_, QVR_RT_STRING, id));
    return text ? std::u16string(text) : std::u16string();
}

namespace {
// A code and its printable name; hresult_text and hresult_named both search the table in order.
struct KnownResult {
    HRESULT hr;
    const char* name;
};
constexpr KnownResult known_results[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_ABORT, "E_ABORT"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
    {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
    {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB"},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
    {QVR_E_OBJECT_NOT_SET, "QVR_E_OBJECT_NOT_SET"},
    {QVR_E_NOT_REGISTERED, "QVR_E_NOT_REGISTERED"},
};
}  // namespace

// Named codes print as their name; any other code prints as 0x and eight uppercase hex digits,
// which the 16-byte buffer holds with its terminator.
std::string hresult_text(HRESULT hr) {
    for (const KnownResult& k : known_results)
        if (k.hr == hr) return k.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

// Exact, case-sensitive match against the names in the table; an unknown name gives nullopt.
std::optional<HRESULT> hresult_named(std::string_view name) {
    for (const KnownResult& k : known_results)
        if (name == k.name) return k.hr;
    return std::nullopt;
}

std::string version_text(const uint16_t (&v)[4]) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

}  // namespace qvr::refhost
