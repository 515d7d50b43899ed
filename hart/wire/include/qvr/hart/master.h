// The master's side of a command: frame a request to an address, send it over a transport, and check that the
// reply is the device's answer to it (ACK delimiter, same address, same command, byte count, checksum).
#pragma once

#include <qvr/hart/address.h>
#include <qvr/hart/frame.h>
#include <qvr/hart/transport.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace qvr::hart {

struct CommandReply {
    ReplyStatus status;
    std::vector<uint8_t> data;  // the command's reply data, after the two status bytes
    uint8_t response_code() const { return status.response_code; }
    uint8_t device_status() const { return status.device_status; }
};

// Checks a reply frame against the request it answers; errors name what differs.
Result<CommandReply> check_reply(std::span<const uint8_t> reply_frame, const Address& address, uint8_t command);

class Master {
public:
    explicit Master(Transport& transport, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000))
        : transport_(transport), timeout_(timeout) {}

    // Sends `command` with `data` to `address` (STX) and returns the checked reply. A communication error
    // summary (response code bit 7) is returned as a reply like any other: the caller decides to retry.
    Result<CommandReply> send(const Address& address, uint8_t command, std::span<const uint8_t> data = {});

    Transport& transport() { return transport_; }
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

private:
    Transport& transport_;
    std::chrono::milliseconds timeout_;
};

}  // namespace qvr::hart
