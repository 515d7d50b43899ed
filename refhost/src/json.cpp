// JSON string literals for dumps, trace lines and tools, and the dump's layout.
#include "json_tree.h"
#include "shortest_text.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace qvr::refhost {

std::string json_quote(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char ch : utf8) {
        // The cast keeps bytes at 0x80 and above from turning negative and matching the
        // control-character test.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

// Converts to UTF-8 first, then applies the byte rules above.
std::string json_quote(std::u16string_view text) { return json_quote(std::string_view(to_utf8(text))); }

void detail::print(std::string& out, const Json& j, int indent) {
    switch (j.type()) {
        case Json::value_t::string:
            out += json_quote(std::string_view(j.get_ref<const std::string&>()));
            return;
        case Json::value_t::number_float:
            // Floats use shortest_text instead of nlohmann's own float text.
            out += shortest_text(j.get<double>());
            return;
        case Json::value_t::object:
        case Json::value_t::array:
            break;
        default:
            out += j.dump();
            return;  // an integer, true, false or null
    }
    const bool object = j.is_object();
    // An empty container prints {} or [] on one line, with no inner newline.
    if (j.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? "{\n" : "[\n";
    // left counts down the remaining members, so every member but the last is followed by a comma.
    size_t left = j.size();
    for (auto it = j.begin(); it != j.end(); ++it) {
        out.append(indent + 2, ' ');
        if (object) out += json_quote(std::string_view(it.key())) + ": ";
        print(out, *it, indent + 2);
        out += --left ? ",\n" : "\n";
    }
    out.append(indent, ' ');
    // The closing bracket goes at the parent's indent with no newline after it; the caller adds
    // the separator.
    out += object ? '}' : ']';
}

}  // namespace qvr::refhost
