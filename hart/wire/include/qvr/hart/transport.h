// How a master reaches a device: one frame out, the device's reply frame back, and the frames a bursting device
// sends unasked. HART-IP or a serial modem; sessions, keep-alive, retries and timing live behind this interface.
#pragma once

#include <qvr/hart/hart_ip_v2.h>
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

    // Direct PDU (HART-IP version 2): how many commands one message to the device the transport reaches
    // itself carries; 0 when the transport sends frames only (version 1, a serial line).
    virtual size_t direct_capacity() const { return 0; }
    // The commands in one Direct PDU and their answers in request order. Errors as transact's, and a reply
    // that does not answer the commands asked.
    virtual Result<ip::DirectReply> transact_direct(std::span<const ip::DirectCommand> commands,
                                                    std::chrono::milliseconds timeout) {
        (void)commands;
        (void)timeout;
        return fail(describe() + ": no Direct PDU on this link");
    }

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
