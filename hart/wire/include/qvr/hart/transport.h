// How a master reaches a device: one frame out, the device's reply frame back, and the frames a bursting device
// sends unasked. HART-IP or a serial modem; sessions, keep-alive, retries and timing live behind this interface.
#pragma once

#include <qvr/hart/result.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart {

class Transport {
public:
    virtual ~Transport() = default;

    // Sends one frame (no preambles; a serial transport adds its own) and returns the bytes of the reply frame
    // as received, not yet checked. Errors name the cause: no reply within the timeout, peer closed, refused.
    virtual Result<std::vector<uint8_t>> transact(std::span<const uint8_t> frame,
                                                  std::chrono::milliseconds timeout) = 0;

    // Frames the device pushed unasked (burst mode), oldest first; taking them empties the queue.
    virtual std::vector<std::vector<uint8_t>> take_published() { return {}; }
    // Waits up to `duration` for a frame the device pushes unasked, keeping the link alive meanwhile; returns
    // at once when one is queued (take it with take_published). False on a link that carries none.
    virtual bool wait_published(std::chrono::milliseconds duration) {
        (void)duration;
        return false;
    }

    // Where this transport goes, e.g. "hartip://127.0.0.1:5094", for messages.
    virtual std::string describe() const = 0;
};

}  // namespace qvr::hart
