// The component registry file: one JSON document listing registered classes and type libraries.
// Updates are serialised between processes by a lock file and land atomically through rename.
#include "chars.h"
#include "json.h"
#include "registry_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvr {

namespace detail {

namespace {

using Type = Json::Type;

bool get_string(const Json& obj, std::string_view key, std::string* out, bool required = true) {
    const Json* v = obj.find(key);
    if (!v) return !required;
    if (v->type != Type::string) return false;
    *out = v->text;
    return true;
}

bool get_guid(const Json& obj, std::string_view key, GUID* out, bool required = true) {
    std::string text;
    if (!get_string(obj, key, &text, required)) return false;
    if (text.empty() && !required) return true;
    return GuidFromString(text.c_str(), out);
}

bool parse_version(const std::string& text, uint16_t* major, uint16_t* minor) {
    unsigned long parts[2];
    const char* p = text.c_str();
    for (int i = 0; i < 2; ++i) {
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        errno = 0;
        parts[i] = std::strtoul(p, &end, 10);
        if (errno || parts[i] > 0xFFFF) return false;
        p = end;
        if (i == 0 && *p++ != '.') return false;
    }
    if (*p) return false;
    *major = uint16_t(parts[0]);
    *minor = uint16_t(parts[1]);
    return true;
}

bool doc_from_json(const Json& root, RegistryDoc* doc) {
    if (root.type != Type::object) return false;
    if (const Json* classes = root.find("classes")) {
        if (classes->type != Type::array) return false;
        for (const Json& c : classes->items) {
            ClassRecord r;
            if (c.type != Type::object || !get_string(c, "progid", &r.progid) || !get_guid(c, "clsid", &r.clsid) ||
                !get_string(c, "module", &r.module) || !get_string(c, "threading_model", &r.threading_model, false) ||
                !get_guid(c, "typelib", &r.typelib, false))
                return false;
            doc->classes.push_back(std::move(r));
        }
    }
    if (const Json* libs = root.find("typelibs")) {
        if (libs->type != Type::array) return false;
        for (const Json& l : libs->items) {
            TypeLibRecord r;
            std::string version;
            if (l.type != Type::object || !get_guid(l, "libid", &r.libid) || !get_string(l, "name", &r.name) ||
                !get_string(l, "version", &version) || !parse_version(version, &r.major, &r.minor) ||
                !get_string(l, "module", &r.module))
                return false;
            doc->typelibs.push_back(std::move(r));
        }
    }
    return true;
}

std::string guid_text(const GUID& g) {
    char buf[39];
    GuidToString(g, buf);
    return buf;
}

void field(std::string& out, const char* key, std::string_view value, bool last = false) {
    out += '"';
    out += key;
    out += "\": ";
    write_json_string(out, value);
    if (!last) out += ", ";
}

std::string doc_to_json(const RegistryDoc& doc) {
    std::string out = "{\n  \"classes\": [";
    for (size_t i = 0; i < doc.classes.size(); ++i) {
        const ClassRecord& c = doc.classes[i];
        out += i ? ",\n    {" : "\n    {";
        field(out, "progid", c.progid);
        field(out, "clsid", guid_text(c.clsid));
        field(out, "module", c.module);
        field(out, "threading_model", c.threading_model);
        field(out, "typelib", guid_text(c.typelib), true);
        out += '}';
    }
    out += doc.classes.empty() ? "],\n  \"typelibs\": [" : "\n  ],\n  \"typelibs\": [";
    for (size_t i = 0; i < doc.typelibs.size(); ++i) {
        const TypeLibRecord& l = doc.typelibs[i];
        out += i ? ",\n    {" : "\n    {";
        field(out, "libid", guid_text(l.libid));
        field(out, "name", l.name);
        field(out, "version", std::to_string(l.major) + "." + std::to_string(l.minor));
        field(out, "module", l.module, true);
        out += '}';
    }
    out += doc.typelibs.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

bool read_file(const std::string& path, std::string* text, bool* missing) {
    *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        return false;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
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
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool make_parents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

HRESULT write_registry(const std::string& path, const RegistryDoc& doc) {
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return REGDB_E_WRITEREGDB;
    ::fchmod(fd, 0644);
    const bool ok = write_all(fd, doc_to_json(doc)) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return REGDB_E_WRITEREGDB;
    }
    return S_OK;
}

// Holds the registry's lock file for one read-modify-write.
class UpdateLock {
public:
    explicit UpdateLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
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
    const std::string path = RegistryPath();
    if (path.empty()) return REGDB_E_WRITEREGDB;
    if (!make_parents(path)) return REGDB_E_WRITEREGDB;
    UpdateLock lock(path);
    if (!lock.held()) return REGDB_E_WRITEREGDB;
    RegistryDoc doc;
    if (HRESULT hr = read_registry(path, &doc); FAILED(hr)) return hr;
    const bool changed = change(doc);
    if (!changed) return S_FALSE;
    return write_registry(path, doc);
}

}  // namespace

bool same_progid(std::string_view a, std::string_view b) { return ascii_iequal(a, b); }

HRESULT read_registry(const std::string& path, RegistryDoc* doc) {
    *doc = RegistryDoc{};
    if (path.empty()) return S_OK;
    std::string text;
    bool missing = false;
    if (!read_file(path, &text, &missing)) return missing ? S_OK : REGDB_E_READREGDB;
    Json root;
    if (!parse_json(text, &root) || !doc_from_json(root, doc)) {
        *doc = RegistryDoc{};
        return REGDB_E_READREGDB;
    }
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

HRESULT RegistryAddClass(const ClassRegistration& reg) {
    if (!reg.progid || !*reg.progid || !reg.module_path || !*reg.module_path) return E_INVALIDARG;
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
    if (!reg.name || !reg.module_path || !*reg.module_path) return E_INVALIDARG;
    detail::TypeLibRecord rec{reg.libid, reg.name, reg.major, reg.minor, reg.module_path};
    return detail::update_registry([&](detail::RegistryDoc& doc) {
        std::erase_if(doc.typelibs, [&](const detail::TypeLibRecord& l) { return l.libid == rec.libid; });
        doc.typelibs.push_back(rec);
        return true;
    });
}

HRESULT RegistryRemoveTypeLib(const GUID& libid) {
    return detail::update_registry([&](detail::RegistryDoc& doc) {
        return std::erase_if(doc.typelibs, [&](const detail::TypeLibRecord& l) { return l.libid == libid; }) != 0;
    });
}

}  // namespace qvr
