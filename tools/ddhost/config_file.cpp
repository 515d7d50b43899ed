/*
 * Reads, checks and writes the configuration JSON and writes files whole. configuration_json
 * serialises a Configuration with its keys in a fixed order. read_configuration checks every
 * member's presence and type and throws an OperationError naming the path and member. variant_of
 * turns a file value into the model's Variant. write_whole replaces a file through a temporary
 * file and a rename.
 */
#include "config_file.h"

#include "ddhost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
constexpr std::streamoff kMaxFileSize = 16 * 1024 * 1024;

// Looks up a required member of the given type and returns it, or throws. The context string
// begins the message, for example "cfg.json: device: \"tag\" is missing".
const json& member(const json& object, const char* key, json::value_t type, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) throw OperationError{where + ": \"" + key + "\" is missing"};
    // nlohmann stores non-negative integers as number_unsigned, so asking for number_integer
    // accepts both signed and unsigned integers; without this, 17 would have the wrong type.
    const bool ok = type == json::value_t::number_integer ? it->is_number_integer() : it->type() == type;
    if (!ok) throw OperationError{where + ": \"" + key + "\" has the wrong type"};
    return *it;
}

std::string errno_text() { return std::strerror(errno); }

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
                {"module", {{"manufacturer", c.module_manufacturer}, {"device", c.module_device}, {"version", c.module_version}}},
                {"device", {{"manufacturer_id", c.manufacturer_id}, {"device_type", c.device_type},
                            {"device_id", c.device_id}, {"tag", c.tag}}},
                {"variables", std::move(vars)}};
    return doc.dump(2) + "\n";
}

Configuration read_configuration(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw OperationError{path + ": cannot open: " + errno_text()};
    // The size is measured before reading, so a huge file is refused without being loaded into
    // memory.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileSize) throw OperationError{path + ": not a configuration file (too big)"};
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    // Parsed without exceptions; a parse error gives a discarded value, which is reported as
    // malformed JSON.
    const json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) throw OperationError{path + ": not a configuration file (malformed JSON)"};
    if (!doc.is_object() || doc.value("format", json()) != kFormat)
        throw OperationError{path + ": not a configuration file (no \"format\": \"" + kFormat + "\")"};
    // A missing version reads as null and is printed as "null" in the message.
    if (doc.value("version", json()) != kVersion)
        throw OperationError{path + ": configuration version " + doc.value("version", json()).dump() +
                             " is not the version " + std::to_string(kVersion) + " this ddhost reads"};
    Configuration c;
    const json& module = member(doc, "module", json::value_t::object, path);
    c.module_manufacturer = member(module, "manufacturer", json::value_t::string, path + ": module").get<std::string>();
    c.module_device = member(module, "device", json::value_t::string, path + ": module").get<std::string>();
    c.module_version = member(module, "version", json::value_t::string, path + ": module").get<std::string>();
    const json& device = member(doc, "device", json::value_t::object, path);
    c.manufacturer_id = member(device, "manufacturer_id", json::value_t::number_integer, path + ": device").get<int64_t>();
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
        // Names must be unique; the second occurrence is refused rather than silently overriding
        // the first.
        if (!seen.insert(e.name).second) throw OperationError{at + " appears twice"};
        const auto value = v.find("value");
        if (value == v.end() || !(value->is_number() || value->is_string() || value->is_null()))
            throw OperationError{at + ": \"value\" must be a number, a string or null"};
        e.value = *value;
        // A unit that is null, missing or not a string leaves the entry without a unit.
        if (const auto unit = v.find("unit"); unit != v.end() && unit->is_string()) e.unit = unit->get<std::string>();
        const std::string kind = member(v, "kind", json::value_t::string, at).get<std::string>();
        if (kind != "setting" && kind != "measurement")
            throw OperationError{at + ": \"kind\" must be \"setting\" or \"measurement\""};
        e.setting = kind == "setting";
        // A missing upload flag means false.
        e.upload = v.value("upload", false) == true;
        c.variables.push_back(std::move(e));
    }
    return c;
}

qvr::Variant variant_of(const json& value) {
    if (value.is_string()) return qvr::Variant::str(qvr::from_utf8(value.get<std::string>()));
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        // Integers that fit 32 bits become VT_I4; larger ones become doubles, so 3000000000 is
        // held as 3e9.
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            return qvr::Variant::i4(static_cast<int32_t>(v));
        return qvr::Variant::r8(static_cast<double>(v));
    }
    if (value.is_number_unsigned()) return qvr::Variant::r8(value.get<double>());
    if (value.is_number()) return qvr::Variant::r8(value.get<double>());
    // Null, and any other JSON type, gives an empty Variant (VT_EMPTY).
    return {};
}

void write_whole(const std::string& path, const std::string& text) {
    const size_t slash = path.rfind('/');
    // The folder is the one whose entry the rename changes: "a.json" gives ".", "/a.json" gives
    // "/", "dir/a.json" gives "dir".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // A file written again keeps its permissions; a new one is readable by all, as a saved document is.
    struct stat old {};
    // Only the permission bits of an existing regular file are copied. They are set with fchmod
    // below, so mkstemp's owner-only mode does not stay on the result.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0644;
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the six X's and creates the file exclusively, beside the target, so the
    // rename below stays within one filesystem.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw OperationError{path + ": cannot write beside it: " + errno_text()};
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    // Loops until every byte is written, since write may write less than asked; an interrupted
    // call is retried, and a write of 0 bytes counts as failure.
    while (ok && left) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) data += n, left -= static_cast<size_t>(n);
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // errno is captured before close, which could change it, so the message names the step that
    // failed.
    const std::string why = ok ? "" : errno_text();
    ok = ::close(fd) == 0 && ok;
    // rename replaces the old file in one step, so a reader sees either the old text or the new
    // one; on any failure the temporary file is removed.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = why.empty() ? errno_text() : why;
        ::unlink(temp.c_str());
        throw OperationError{path + ": cannot write: " + reason};
    }
    // The rename itself lasts only once the folder is on disk.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace ddhost
