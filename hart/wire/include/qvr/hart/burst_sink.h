// Where a bursting device's frames go unasked: a HART-IP server publishes them to every session, a serial line
// carries them as BACK frames when the line is quiet.
#pragma once

#include <cstdint>
#include <span>

namespace qvr::hart {

class BurstSink {
public:
    virtual ~BurstSink() = default;
    // Hands over one burst frame (delimiter to checksum, no preambles); any thread, returns without waiting
    // for the link.
    virtual void publish(std::span<const uint8_t> frame) = 0;
};

}  // namespace qvr::hart
