// ddhost register / unregister: the module's self-registration entry points.
#include "loaded_model.h"

#include <cstdio>

namespace ddhost {

namespace {
// `add` chooses DllRegisterServer or DllUnregisterServer. A load failure throws the loader's
// message as an OperationError. A failed HRESULT is printed to stderr with its text and the
// registry path and gives exit 1; success prints the module path and registry path and gives exit
// 0.
int call_entry(const Options& opt, bool add) {
    if (!opt.positional.empty()) throw UsageError{opt.command + " takes no arguments"};
    std::string error;
    auto file = qvr::refhost::ModuleFile::load(opt.module_path, &error);
    if (!file) throw OperationError{error};
    const HRESULT hr = add ? file->register_server() : file->unregister_server();
    if (FAILED(hr)) {
        std::fprintf(stderr, "ddhost: %s failed: %s (registry %s)\n", add ? "DllRegisterServer" : "DllUnregisterServer",
                     qvr::refhost::hresult_text(hr).c_str(), qvr::RegistryPath());
        return 1;
    }
    std::printf("%s %s in %s\n", add ? "registered" : "unregistered", opt.module_path.c_str(), qvr::RegistryPath());
    return 0;
}
}  // namespace

int cmd_register(const Options& opt) { return call_entry(opt, true); }
int cmd_unregister(const Options& opt) { return call_entry(opt, false); }

}  // namespace ddhost
