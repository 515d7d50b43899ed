// The registry document as text: JSON with a "classes" and a "typelibs" array.
#include "chars.h"
#include "registry_file.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace qvr::detail {

namespace {

using Json = nlohmann::json;

constexpr int kMaxDepth = 64;

// Hands the text to the parser and keeps how many bytes it has taken: a refusal from inside the parser
// (the depth limit) is told no position otherwise.
class Reading {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Reading(const char* at, size_t* taken) : at_(at), taken_(taken) {}
    const char& operator*() const { return *at_; }
    Reading& operator++() {
        ++at_;
        ++*taken_;
        return *this;
    }
    Reading operator++(int) {
        Reading was = *this;
        ++*this;
        return was;
    }
    bool operator==(const Reading& other) const { return at_ == other.at_; }

private:
    const char* at_;
    size_t* taken_;
};

struct TooDeep {};

// The reader's message without its prefix, as in "[json.exception.parse_error.101] parse error at line 1,
// column 2: syntax error while parsing value - CAUSE" or "[json.exception.out_of_range.406] CAUSE".
std::string cause_of(const Json::exception& e) {
    const std::string what = e.what();
    const size_t dash = what.find(" - ");
    std::string why = what.substr(dash != what.npos ? dash + 3 : what.find("] ") + 2);
    // Its "last read: '...'" quotes the token so far, which may be the rest of a long file.
    if (const size_t last = why.find("; last read: '"); last != why.npos) {
        const size_t expected = why.rfind("'; expected ");
        why.erase(last, expected != why.npos && expected > last ? expected + 1 - last : why.npos);
    }
    return why;
}

// Exactly one JSON value and nothing after it, nested at most kMaxDepth levels; else the cause, one line
// naming the byte the reader stopped at.
bool parse_document(std::string_view text, Json* root, std::string* cause) {
    const auto refuse = [&](size_t at, std::string_view why) {
        *cause = "not JSON at byte " + std::to_string(at) + ": " + std::string(why);
        return false;
    };
    // The parser would skip a byte order mark; a registry file never has one.
    if (text.starts_with("\xEF\xBB\xBF")) return refuse(0, "unexpected byte order mark");
    size_t taken = 0;
    const auto no_deeper = [](int depth, Json::parse_event_t event, Json&) {
        if (depth > kMaxDepth &&
            (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
            throw TooDeep{};
        return true;
    };
    try {
        *root = Json::parse(Reading(text.data(), &taken), Reading(text.data() + text.size(), &taken), no_deeper);
        return true;
    } catch (const TooDeep&) {
        return refuse(taken - 1, "nested more than " + std::to_string(kMaxDepth) + " levels deep");
    } catch (const Json::parse_error& e) {
        return refuse(e.byte - 1, cause_of(e));
    } catch (const Json::exception& e) {  // a number too large for a double
        return refuse(taken - 1, cause_of(e));
    }
}

// The file escapes every control character as \u00XX and keeps other bytes as they are.
void write_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// One entry of the document ("classes[1]"), read member by member; the first problem is kept in `error`.
class Entry {
public:
    Entry(const Json& value, std::string where) : value_(value), where_(std::move(where)) {
        if (!value_.is_object()) error = where_ + " is not an object";
    }

    bool text(std::string_view key, std::string* out, bool required = true) {
        if (!error.empty()) return false;
        const auto v = value_.find(key);
        if (v == value_.end()) return !required || problem(key, "is missing");
        if (!v->is_string()) return problem(key, "is not a string");
        *out = v->get_ref<const std::string&>();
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
const Json::array_t* entries(const Json& root, const char* key, std::string* error) {
    static const Json::array_t none;
    const auto list = root.find(key);
    if (list == root.end()) return &none;
    if (list->is_array()) return &list->get_ref<const Json::array_t&>();
    *error = std::string(key) + " is not an array";
    return nullptr;
}

// Why root is not a registry document; empty when it is one and doc holds it.
std::string doc_from_json(const Json& root, RegistryDoc* doc) {
    if (!root.is_object()) return "the document is not a JSON object";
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

bool storable(std::string_view text) {
    try {
        (void)Json(std::string(text)).dump();
        return true;
    } catch (const Json::type_error&) {  // not UTF-8
        return false;
    }
}

bool registry_from_text(std::string_view text, RegistryDoc* doc, std::string* cause) {
    *doc = RegistryDoc{};
    Json root;
    if (!parse_document(text, &root, cause)) return false;
    *cause = doc_from_json(root, doc);
    if (cause->empty()) return true;
    *doc = RegistryDoc{};
    return false;
}

}  // namespace qvr::detail
