// The dump's JSON tree: keys stay in insertion order.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace qvr::refhost::detail {

using Json = nlohmann::ordered_json;

// Appends j laid out as dump(2) lays it out, except for the scalars whose text the dump contract fixes and
// nlohmann's printer writes otherwise: a number keeps its shortest round-trip text ("1e+05", not "100000.0")
// and a string keeps json_quote's bytes (DEL escaped, bytes that are not UTF-8 kept).
void print(std::string& out, const Json& j, int indent = 0);

}  // namespace qvr::refhost::detail
