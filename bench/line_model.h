// How long a HART exchange takes on a modem line: every character is 11 bits (start, 8 data, odd parity,
// stop), each frame goes after its preambles (0xFF characters), and the device takes a while before it answers.
// A small model of the line alone; the host's own work is not in it.
#pragma once

#include <cstddef>

namespace qvrbench {

struct LineModel {
    double bits_per_second = 1200;
    double bits_per_character = 11;
    size_t request_preambles = 5;  // what command 0 of this device asks for
    size_t reply_preambles = 5;    // the device's default (command 59 changes it)
    double turnaround_seconds = 0.02;

    // One request frame of `request_bytes` and its reply of `reply_bytes` (delimiter to checksum each).
    double exchange_seconds(size_t request_bytes, size_t reply_bytes) const {
        const double characters =
            static_cast<double>(request_preambles + request_bytes + reply_preambles + reply_bytes);
        return characters * bits_per_character / bits_per_second + turnaround_seconds;
    }
};

}  // namespace qvrbench
