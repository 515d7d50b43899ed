// Number text for dumps and trace lines.
#pragma once

#include <charconv>
#include <string>

namespace qvr::refhost::detail {

// The shortest text that reads back as the same float or double; 64 characters always suffice.
template <class F>
std::string shortest_text(F number) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, number).ptr);
}

}  // namespace qvr::refhost::detail
