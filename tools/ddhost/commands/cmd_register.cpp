// ddhost register / unregister: the module's self-registration entry points.
#include "format/tool_texts.h"
#include "model/loaded_model.h"

#include <cstdio>

namespace ddhost {

namespace {
int call_entry(const Options& opt, bool add) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::takes_no_arguments, opt.lang, {opt.command})};
    std::string error;
    auto file = qvr::refhost::ModuleFile::load(opt.module_path, &error);
    if (!file) throw OperationError{error};
    const HRESULT hr = add ? file->register_server() : file->unregister_server();
    if (FAILED(hr)) {
        // The module answers a registry failure as a class or type-library error; the platform knows the cause.
        std::string why = qvr::RegistryError();
        if (why.empty()) why = qvr::refhost::hresult_text(hr) + " (registry " + qvr::RegistryPath() + ")";
        std::fprintf(stderr, "ddhost: %s failed: %s\n", add ? "DllRegisterServer" : "DllUnregisterServer", why.c_str());
        return 1;
    }
    std::printf("%s %s in %s\n", add ? "registered" : "unregistered", opt.module_path.c_str(), qvr::RegistryPath());
    return 0;
}
}  // namespace

int cmd_register(const Options& opt) { return call_entry(opt, true); }
int cmd_unregister(const Options& opt) { return call_entry(opt, false); }

}  // namespace ddhost
