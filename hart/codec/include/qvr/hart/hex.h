// Bytes written as hex in error lines.
#pragma once

#include <cstdint>
#include <string>

namespace qvr::hart {

inline std::string hex_byte(uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{'0', 'x', digits[b >> 4], digits[b & 0x0F]};
}

}  // namespace qvr::hart
