/*
 * Finds and loads the TLS shared library at most once per process and hands out the Library
 * pointer its entry function returns. It looks first beside the running program, then in folders
 * registered through add_secure_library_folder. A candidate must be readable, must open with
 * dlopen, and must export the entry symbol. One mutex guards both the folder list and the cached
 * pointer.
 */
#include <qvr/hart/secure_channel.h>

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

namespace qvr::hart::tls {

namespace {

std::mutex loader_mutex;
std::vector<std::string> folders;

}  // namespace

std::string program_folder() {
    char buf[4096];
    // The size is one less than the buffer, and the length comes from the return value because
    // readlink adds no terminator; on failure the current folder is used.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

void add_secure_library_folder(std::string folder) {
    std::lock_guard lock(loader_mutex);
    folders.push_back(std::move(folder));
}

Result<Library*> secure_library() {
    std::lock_guard lock(loader_mutex);
    // Only a successful load is cached, so a failed search is repeated on the next call, including
    // folders added since.
    static Library* loaded = nullptr;
    if (loaded) return loaded;
    // Beside the program first (a build tree), then where an installed program keeps it.
    const std::string own = program_folder();
    std::vector<std::string> places{own};
    // Relative folders are taken from the program's folder: "lib" with "/opt/x/bin" gives
    // "/opt/x/bin/lib".
    for (const std::string& f : folders) places.push_back(f.starts_with('/') ? f : own + "/" + f);
    std::string why;
    for (const std::string& folder : places) {
        const std::string path = folder + "/" + secure_library_file;
        // Missing files are skipped silently; only a failed dlopen or a missing symbol records a
        // reason.
        if (::access(path.c_str(), R_OK) != 0) continue;
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = ::dlerror();
            why = e ? e : path;
            continue;
        }
        using Entry = Library* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, "qvr_hart_tls_library"));
        if (!entry) {
            why = path + " is not the TLS library";
            continue;
        }
        loaded = entry();  // kept loaded for the rest of the process
        return loaded;
    }
    // An empty reason means no candidate file was found in any folder.
    if (why.empty()) why = std::string(secure_library_file) + " is missing";
    return fail("TLS is not available: " + why + "; reinstall ddhost (it needs OpenSSL, libssl3)");
}

}  // namespace qvr::hart::tls
