// The registry document as text: JSON with a "classes" and a "typelibs" array.
#include "chars.h"
#include "json.h"
#include "registry_file.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace qvr::detail {

namespace {

using Type = Json::Type;

// One entry of the document ("classes[1]"), read member by member; the first problem is kept in `error`.
class Entry {
public:
    Entry(const Json& value, std::string where) : value_(value), where_(std::move(where)) {
        if (value_.type != Type::object) error = where_ + " is not an object";
    }

    bool text(std::string_view key, std::string* out, bool required = true) {
        if (!error.empty()) return false;
        const Json* v = value_.find(key);
        if (!v) return !required || problem(key, "is missing");
        if (v->type != Type::string) return problem(key, "is not a string");
        *out = v->text;
        return true;
    }

    bool guid(std::string_view key, GUID* out, bool required = true) {
        std::string text;
        if (!this->text(key, &text, required)) return false;
        if (text.empty() && !required) return true;
        return GuidFromString(text.c_str(), out) || problem(key, "is not a GUID in braces");
    }

    bool version(std::string_view key, uint16_t* major, uint16_t* minor) {
        std::string text;
        if (!this->text(key, &text)) return false;
        return parse_version(text, major, minor) || problem(key, "is not MAJOR.MINOR");
    }

    std::string error;

private:
    bool problem(std::string_view key, const char* what) {
        error = where_ + "." + std::string(key) + " " + what;
        return false;
    }

    static bool parse_version(const std::string& text, uint16_t* major, uint16_t* minor) {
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

    const Json& value_;
    std::string where_;
};

// The entries of the array under key; an error when the member is there but is no array.
const std::vector<Json>* entries(const Json& root, const char* key, std::string* error) {
    static const std::vector<Json> none;
    const Json* list = root.find(key);
    if (!list) return &none;
    if (list->type == Type::array) return &list->items;
    *error = std::string(key) + " is not an array";
    return nullptr;
}

// Why root is not a registry document; empty when it is one and doc holds it.
std::string doc_from_json(const Json& root, RegistryDoc* doc) {
    if (root.type != Type::object) return "the document is not a JSON object";
    std::string error;
    const auto* classes = entries(root, "classes", &error);
    if (!classes) return error;
    for (size_t i = 0; i < classes->size(); ++i) {
        Entry e((*classes)[i], "classes[" + std::to_string(i) + "]");
        ClassRecord r;
        if (!e.text("progid", &r.progid) || !e.guid("clsid", &r.clsid) || !e.text("module", &r.module) ||
            !e.text("threading_model", &r.threading_model, false) || !e.guid("typelib", &r.typelib, false))
            return e.error;
        doc->classes.push_back(std::move(r));
    }
    const auto* libs = entries(root, "typelibs", &error);
    if (!libs) return error;
    for (size_t i = 0; i < libs->size(); ++i) {
        Entry e((*libs)[i], "typelibs[" + std::to_string(i) + "]");
        TypeLibRecord r;
        if (!e.guid("libid", &r.libid) || !e.text("name", &r.name) || !e.version("version", &r.major, &r.minor) ||
            !e.text("module", &r.module))
            return e.error;
        doc->typelibs.push_back(std::move(r));
    }
    return {};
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

}  // namespace

std::string registry_to_text(const RegistryDoc& doc) {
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

bool registry_from_text(std::string_view text, RegistryDoc* doc, std::string* cause) {
    *doc = RegistryDoc{};
    Json root;
    JsonError error;
    if (!parse_json(text, &root, &error)) {
        *cause = "not JSON at byte " + std::to_string(error.offset) + ": " + error.what;
        return false;
    }
    *cause = doc_from_json(root, doc);
    if (cause->empty()) return true;
    *doc = RegistryDoc{};
    return false;
}

}  // namespace qvr::detail
