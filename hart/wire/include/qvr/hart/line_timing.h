// How long characters take on a HART serial line: 11 bits each (start, 8 data bits, odd parity, stop), so at a
// modem's 1200 bit/s one character takes 9.17 ms and a 30-byte reply behind 5 preambles about 0.32 s. Plain
// arithmetic, for a simulated line, for a host's timeouts and for benchmarks alike.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qvr::hart {

// The bits of one character on the line.
inline constexpr unsigned line_bits_per_character = 11;
// A HART modem's speed (Bell 202 FSK).
inline constexpr unsigned modem_baud = 1200;

// The time `characters` bytes take at `baud` bit/s, rounded up to whole microseconds; none at baud 0 (a line
// that is not slowed down).
constexpr std::chrono::microseconds line_time(size_t characters, unsigned baud) {
    if (baud == 0) return std::chrono::microseconds{0};
    const uint64_t bits = static_cast<uint64_t>(characters) * line_bits_per_character;
    return std::chrono::microseconds{(bits * 1'000'000u + baud - 1) / baud};
}

// A line's speed and the pause between a request's last character and the first character of its answer, which
// a device takes somewhere between turnaround_min and turnaround_max.
struct LineTiming {
    unsigned baud = 0;  // 0: as fast as the link carries it, no pause either
    std::chrono::milliseconds turnaround_min{20};
    std::chrono::milliseconds turnaround_max{50};

    bool paced() const { return baud != 0; }
    // The longest a request of `request` characters and its reply of `reply` characters (preambles counted)
    // keep the line.
    std::chrono::microseconds exchange(size_t request, size_t reply) const {
        if (!paced()) return std::chrono::microseconds{0};
        return line_time(request, baud) + turnaround_max + line_time(reply, baud);
    }
};

}  // namespace qvr::hart
