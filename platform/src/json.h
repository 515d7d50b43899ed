// A small JSON reader and writer for the component registry file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::detail {

struct Json {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;               // array elements, or object member values
    std::vector<std::string> member_names;  // object member names, parallel to items

    // The member under key, or null if there is none or this is not an object.
    const Json* find(std::string_view key) const;
};

// Where and why a text is not JSON: the offset of the byte the reader stopped at.
struct JsonError {
    size_t offset = 0;
    std::string what;
};

// False for anything that is not exactly one well-formed JSON value (nesting is limited); the error then
// says where the text breaks.
bool parse_json(std::string_view text, Json* out, JsonError* error = nullptr);

// Appends text as a JSON string literal.
void write_json_string(std::string& out, std::string_view text);

}  // namespace qvr::detail
