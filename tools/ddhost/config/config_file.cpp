#include "config/config_file.h"

#include "ddhost.h"
#include "format/tool_texts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace ddhost {

using nlohmann::json;

namespace {

constexpr const char* kFormat = "qvr-configuration";
constexpr int kVersion = 1;
// A configuration is a few kilobytes; anything far bigger is not one.
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

const json& member(const json& object, const char* key, json::value_t type, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) throw OperationError{where + ": \"" + key + "\" is missing"};
    const bool ok = type == json::value_t::number_integer ? it->is_number_integer() : it->type() == type;
    if (!ok) throw OperationError{where + ": \"" + key + "\" has the wrong type"};
    return *it;
}

[[noreturn]] void not_a_configuration(const std::string& path, Tx why, std::string_view lang) {
    throw OperationError{tool_text(Tx::file_not_config, lang, {path, tool_text(why, lang)})};
}

// The whole text of a regular file of at most kMaxFileSize bytes. Not following the size from a seek: a
// device or pipe reports none and may never end.
std::string read_limited(const std::string& path, std::string_view lang) {
    // Looked at before it is opened: opening a device (a serial line, a tape) may already act on it.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        not_a_configuration(path, Tx::file_not_regular, lang);
    // Not blocking on open: a FIFO put in its place meanwhile would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw OperationError{tool_text(Tx::file_cannot_open, lang, {path, os_reason(errno, lang)})};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        not_a_configuration(path, Tx::file_not_regular, lang);
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string why = os_reason(errno, lang);
            ::close(fd);
            throw OperationError{tool_text(Tx::file_cannot_read, lang, {path, why})};
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > kMaxFileSize) {
            ::close(fd);
            not_a_configuration(path, Tx::file_too_big, lang);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

std::string configuration_json(const Configuration& c) {
    using json = nlohmann::ordered_json;  // the keys in the order a reader expects them
    json vars = json::array();
    for (const ConfigEntry& e : c.variables)
        vars.push_back({{"name", e.name},
                        {"value", e.value},
                        {"unit", e.unit ? json(*e.unit) : json(nullptr)},
                        {"kind", e.setting ? "setting" : "measurement"},
                        {"upload", e.upload}});
    json doc = {{"format", kFormat},
                {"version", kVersion},
                {"module",
                 {{"manufacturer", c.module_manufacturer}, {"device", c.module_device}, {"version", c.module_version}}},
                {"device",
                 {{"manufacturer_id", c.manufacturer_id},
                  {"device_type", c.device_type},
                  {"device_id", c.device_id},
                  {"tag", c.tag}}},
                {"variables", std::move(vars)}};
    return doc.dump(2) + "\n";
}

json read_document(const std::string& path, std::string_view lang) {
    const json doc = json::parse(read_limited(path, lang), nullptr, false);
    if (doc.is_discarded()) not_a_configuration(path, Tx::file_malformed, lang);
    return doc;
}

Configuration read_configuration(const std::string& path, std::string_view lang) {
    return configuration_of(read_document(path, lang), path, lang);
}

Configuration configuration_of(const json& doc, const std::string& path, std::string_view lang) {
    if (!doc.is_object() || doc.value("format", json()) != kFormat)
        throw OperationError{
            tool_text(Tx::file_not_config, lang, {path, tool_text(Tx::file_no_format, lang, {kFormat})})};
    if (doc.value("version", json()) != kVersion)
        throw OperationError{
            tool_text(Tx::file_version, lang, {path, doc.value("version", json()).dump(), std::to_string(kVersion)})};
    Configuration c;
    const json& module = member(doc, "module", json::value_t::object, path);
    c.module_manufacturer = member(module, "manufacturer", json::value_t::string, path + ": module").get<std::string>();
    c.module_device = member(module, "device", json::value_t::string, path + ": module").get<std::string>();
    c.module_version = member(module, "version", json::value_t::string, path + ": module").get<std::string>();
    const json& device = member(doc, "device", json::value_t::object, path);
    c.manufacturer_id =
        member(device, "manufacturer_id", json::value_t::number_integer, path + ": device").get<int64_t>();
    c.device_type = member(device, "device_type", json::value_t::number_integer, path + ": device").get<int64_t>();
    c.device_id = member(device, "device_id", json::value_t::number_integer, path + ": device").get<int64_t>();
    c.tag = member(device, "tag", json::value_t::string, path + ": device").get<std::string>();
    std::set<std::string> seen;
    for (const json& v : member(doc, "variables", json::value_t::array, path)) {
        const std::string where = path + ": a variable";
        if (!v.is_object()) throw OperationError{where + " is not an object"};
        ConfigEntry e;
        e.name = member(v, "name", json::value_t::string, where).get<std::string>();
        const std::string at = path + ": variable " + e.name;
        if (!seen.insert(e.name).second) throw OperationError{at + " appears twice"};
        const auto value = v.find("value");
        if (value == v.end() || !(value->is_number() || value->is_string() || value->is_null()))
            throw OperationError{at + ": \"value\" must be a number, a string or null"};
        e.value = *value;
        if (const auto unit = v.find("unit"); unit != v.end() && unit->is_string()) e.unit = unit->get<std::string>();
        const std::string kind = member(v, "kind", json::value_t::string, at).get<std::string>();
        if (kind != "setting" && kind != "measurement")
            throw OperationError{at + ": \"kind\" must be \"setting\" or \"measurement\""};
        e.setting = kind == "setting";
        e.upload = v.value("upload", false) == true;
        c.variables.push_back(std::move(e));
    }
    return c;
}

qvr::Variant variant_of(const json& value) {
    if (value.is_string()) return qvr::Variant::str(qvr::from_utf8(value.get<std::string>()));
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            return qvr::Variant::i4(static_cast<int32_t>(v));
        return qvr::Variant::r8(static_cast<double>(v));
    }
    if (value.is_number_unsigned()) return qvr::Variant::r8(value.get<double>());
    if (value.is_number()) return qvr::Variant::r8(value.get<double>());
    return {};
}

namespace {

// The file that `path` names once symbolic links are followed, so that saving through a link changes its target
// and the link stays. A path that does not exist yet (or a link to one) names itself.
std::string resolve_links(const std::string& path, std::string_view lang) {
    constexpr int kMaxLinks = 40;  // as many as the kernel follows in one lookup
    std::string at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) return at;
            throw OperationError{tool_text(Tx::file_cannot_write, lang, {path, os_reason(errno, lang)})};
        }
        if (!S_ISLNK(st.st_mode)) return at;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            throw OperationError{path + ": cannot write: cannot read the link " + at};
        link.resize(static_cast<size_t>(n));
        const size_t slash = at.rfind('/');
        at = link.front() == '/' || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
    }
    throw OperationError{path + ": cannot write: too many levels of symbolic links"};
}

// Whether whoever runs ddhost may change the file `st` describes. The system's answer for the effective user;
// for root, who may write anything, the owner's write bit: a file its owner made read-only stays so.
bool may_change(const std::string& path, const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & S_IWUSR) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

void write_whole(const std::string& given, const std::string& text, std::string_view lang) {
    const std::string path = resolve_links(given, lang);
    const std::string named = path == given ? given : given + " (" + path + ")";
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Only a regular file is replaced: a device, a FIFO or a folder at the path is not ours to swap for a file.
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw OperationError{tool_text(Tx::file_cannot_write, lang, {named, os_reason(errno, lang)})};
    if (exists && !S_ISREG(old.st_mode)) throw OperationError{tool_text(Tx::file_not_regular_save, lang, {named})};
    if (exists && !may_change(path, old)) throw OperationError{tool_text(Tx::file_read_only, lang, {named})};
    // A file written again keeps its permissions; a new one is readable by all, as a saved document is.
    const mode_t mode = exists ? old.st_mode & 07777 : 0644;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw OperationError{tool_text(Tx::file_cannot_write_beside, lang, {named, os_reason(errno, lang)})};
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    while (ok && left) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) data += n, left -= static_cast<size_t>(n);
    }
    // Only a privileged writer may give the file back to its owner (EPERM otherwise): a user's rewrite is theirs.
    ok = ok && (!exists || ::fchown(fd, old.st_uid, old.st_gid) == 0 || errno == EPERM);
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const std::string why = ok ? "" : os_reason(errno, lang);
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = why.empty() ? os_reason(errno, lang) : why;
        ::unlink(temp.c_str());
        throw OperationError{tool_text(Tx::file_cannot_write, lang, {named, reason})};
    }
    // The rename itself lasts only once the folder is on disk.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace ddhost
