// The component registry file: one JSON document listing registered classes and type libraries.
// Updates are serialised between processes by a lock file and land atomically through rename; a failure
// leaves its cause for RegistryError().
#include "chars.h"
#include "registry_file.h"

#include <qvr/registration.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace qvr {

namespace detail {

namespace {

// Why this thread's last registry operation failed; empty when it succeeded.
std::string& last_error() {
    thread_local std::string text;
    return text;
}

// While RegistryCollect runs a registration, this thread's updates land in this document, not in the file.
RegistryDoc*& collecting() {
    thread_local RegistryDoc* doc = nullptr;
    return doc;
}

HRESULT registry_failed(HRESULT hr, const std::string& path, const std::string& what) {
    last_error() = "registry file " + path + ": " + what;
    return hr;
}

// A bad argument is no fault of the file.
HRESULT refused() {
    last_error().clear();
    return E_INVALIDARG;
}

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// False with errno's value in *error when the file cannot be read.
bool read_file(const std::string& path, std::string* text, int* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return errno = EIO, false;
        done += size_t(n);
    }
    return true;
}

// The folder part of path, "." when it has none.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

HRESULT make_parents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return registry_failed(REGDB_E_WRITEREGDB, path, "cannot create folder " + dir + ": " + errno_text(errno));
    }
    return S_OK;
}

// The file that path names once symbolic links are followed: a rewrite replaces that file, so the links
// stay links. A path that does not exist yet (or a link to one) names itself.
HRESULT resolve_links(const std::string& path, std::string* target) {
    constexpr int kMaxLinks = 40;  // as many as the kernel follows in one lookup
    std::string at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) return *target = at, S_OK;
            return registry_failed(REGDB_E_WRITEREGDB, at, errno_text(errno));
        }
        if (!S_ISLNK(st.st_mode)) return *target = at, S_OK;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) return registry_failed(REGDB_E_WRITEREGDB, at, "cannot read the link: " + errno_text(errno));
        if (n == 0 || size_t(n) >= link.size())
            return registry_failed(REGDB_E_WRITEREGDB, at, "the link's target is empty or too long");
        link.resize(size_t(n));
        at = link.front() == '/' ? link : folder_of(at) + "/" + link;
    }
    return registry_failed(REGDB_E_WRITEREGDB, path, "too many levels of symbolic links");
}

// Whole or nothing: the new text goes to a temporary file beside the old one, which it then replaces.
// The file keeps its permissions (and, where the writer may set it, its owner).
HRESULT write_registry(const std::string& path, const RegistryDoc& doc) {
    const auto failed = [&](const char* what, int error) {
        return registry_failed(REGDB_E_WRITEREGDB, path, std::string(what) + ": " + errno_text(error));
    };
    struct stat old;
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return failed("cannot examine", errno);
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return failed("cannot create a temporary file beside it", errno);
    // Only a privileged writer may give the file back to its owner (EPERM otherwise): a user's rewrite is theirs.
    bool ok = (!exists || ::fchown(fd, old.st_uid, old.st_gid) == 0 || errno == EPERM) &&
              ::fchmod(fd, exists ? old.st_mode & 07777 : 0644) == 0 && write_all(fd, registry_to_text(doc)) &&
              ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(tmp.c_str());
        return failed("cannot write", error);
    }
    // The rename itself lasts only once the folder is on disk too.
    if (const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return S_OK;
}

// Holds the registry's lock file for one read-modify-write.
class UpdateLock {
public:
    explicit UpdateLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        int rc;
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {}
        if (rc != 0) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            errno = error;
        }
    }
    ~UpdateLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

template <class Change>
HRESULT update_registry(Change change) {
    last_error().clear();
    if (RegistryDoc* doc = collecting()) return change(*doc) ? S_OK : S_FALSE;
    const std::string path = RegistryPath();
    if (path.empty()) {
        last_error() = "no registry file: none of QVR_REGISTRY, XDG_CONFIG_HOME and HOME is set";
        return REGDB_E_WRITEREGDB;
    }
    std::string target;
    if (HRESULT hr = resolve_links(path, &target); FAILED(hr)) return hr;
    if (HRESULT hr = make_parents(target); FAILED(hr)) return hr;
    UpdateLock lock(target);
    if (!lock.held())
        return registry_failed(REGDB_E_WRITEREGDB, target, "cannot lock " + target + ".lock: " + errno_text(errno));
    RegistryDoc doc;
    if (HRESULT hr = read_registry(target, &doc); FAILED(hr)) return hr;
    const bool changed = change(doc);
    if (!changed) return S_FALSE;
    return write_registry(target, doc);
}

}  // namespace

bool same_progid(std::string_view a, std::string_view b) { return ascii_iequal(a, b); }

HRESULT read_registry(const std::string& path, RegistryDoc* doc) {
    *doc = RegistryDoc{};
    last_error().clear();
    if (path.empty()) return S_OK;
    std::string text;
    int error = 0;
    if (!read_file(path, &text, &error))
        return error == ENOENT ? S_OK : registry_failed(REGDB_E_READREGDB, path, "cannot read: " + errno_text(error));
    if (std::string why; !registry_from_text(text, doc, &why)) return registry_failed(REGDB_E_READREGDB, path, why);
    return S_OK;
}

}  // namespace detail

// The text lives per thread until that thread's next call, so that a test or tool may change the
// environment between calls.
const char* RegistryPath() {
    thread_local std::string path;
    const char* env = std::getenv("QVR_REGISTRY");
    if (env && *env) {
        path = env;
    } else if ((env = std::getenv("XDG_CONFIG_HOME")) && *env) {
        path = std::string(env) + "/qvr/registry.json";
    } else if ((env = std::getenv("HOME")) && *env) {
        path = std::string(env) + "/.config/qvr/registry.json";
    } else {
        path.clear();
    }
    return path.c_str();
}

const char* RegistryError() { return detail::last_error().c_str(); }

HRESULT RegistryAddClass(const ClassRegistration& reg) {
    if (!reg.progid || !*reg.progid || !reg.module_path || !*reg.module_path || !detail::storable(reg.progid) ||
        !detail::storable(reg.module_path) || (reg.threading_model && !detail::storable(reg.threading_model)))
        return detail::refused();
    detail::ClassRecord rec{reg.progid, reg.clsid, reg.module_path, reg.threading_model ? reg.threading_model : "",
                            reg.typelib};
    return detail::update_registry([&](detail::RegistryDoc& doc) {
        std::erase_if(doc.classes, [&](const detail::ClassRecord& c) {
            return c.clsid == rec.clsid || detail::same_progid(c.progid, rec.progid);
        });
        doc.classes.push_back(rec);
        return true;
    });
}

HRESULT RegistryRemoveClass(const CLSID& clsid) {
    return detail::update_registry([&](detail::RegistryDoc& doc) {
        return std::erase_if(doc.classes, [&](const detail::ClassRecord& c) { return c.clsid == clsid; }) != 0;
    });
}

HRESULT RegistryAddTypeLib(const TypeLibRegistration& reg) {
    if (!reg.name || !reg.module_path || !*reg.module_path || !detail::storable(reg.name) ||
        !detail::storable(reg.module_path))
        return detail::refused();
    detail::TypeLibRecord rec{reg.libid, reg.name, reg.major, reg.minor, reg.module_path};
    return detail::update_registry([&](detail::RegistryDoc& doc) {
        std::erase_if(doc.typelibs, [&](const detail::TypeLibRecord& l) { return l.libid == rec.libid; });
        doc.typelibs.push_back(rec);
        return true;
    });
}

HRESULT RegistryCollect(HRESULT (*registration)(), void (*found)(const ClassRegistration&, void*), void* context) {
    if (!registration || !found) return E_POINTER;
    detail::RegistryDoc doc;
    struct Collecting {
        explicit Collecting(detail::RegistryDoc* doc) { detail::collecting() = doc; }
        ~Collecting() { detail::collecting() = nullptr; }
    };
    HRESULT hr;
    {
        Collecting scope(&doc);
        hr = registration();
    }
    for (const detail::ClassRecord& c : doc.classes)
        found({c.progid.c_str(), c.clsid, c.module.c_str(), c.threading_model.c_str(), c.typelib}, context);
    return hr;
}

HRESULT RegistryRemoveTypeLib(const GUID& libid) {
    return detail::update_registry([&](detail::RegistryDoc& doc) {
        return std::erase_if(doc.typelibs, [&](const detail::TypeLibRecord& l) { return l.libid == libid; }) != 0;
    });
}

}  // namespace qvr
