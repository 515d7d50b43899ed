// HART-IP messages (versions 1 and 2) without I/O: the 8-byte header, session bodies, and splitting a TCP stream into
// messages by their byte count.
//   version(1) | message type(1) | message id(1) | status(1) | sequence number(2) | byte count(2) | body
#pragma once

#include <qvr/hart/result.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart::ip {

constexpr uint8_t version = 1;
// Version 2 has the same header; its sessions run inside TLS or DTLS once initiated.
constexpr uint8_t version_secure = 2;
constexpr uint16_t default_port = 5094;
constexpr size_t header_size = 8;
// Largest message we accept from a peer: a header and a long frame with 255 data bytes, with room to spare.
constexpr size_t default_max_message_size = 1024;

enum class MessageType : uint8_t { request = 0, response = 1, publish = 2, error = 3, nak = 15 };
enum class MessageId : uint8_t {
    session_initiate = 0,
    session_close = 1,
    keep_alive = 2,
    pass_through = 3,
    direct_pdu = 4,      // version 2: commands straight to the HART-IP device (hart_ip_v2.h)
    read_audit_log = 5,  // version 2: the device's log of sessions (hart_ip_v2.h)
};

struct Header {
    uint8_t version = ip::version;
    MessageType type = MessageType::request;
    MessageId id = MessageId::pass_through;
    uint8_t status = 0;
    uint16_t sequence = 0;
    uint16_t byte_count = header_size;  // whole message, header included
};

struct Message {
    Header header;
    std::vector<uint8_t> body;
};

// Header and body; byte_count is computed. A body that makes the message longer than 65535 bytes is an error.
Result<std::vector<uint8_t>> encode_message(MessageType type, MessageId id, uint8_t status, uint16_t sequence,
                                            std::span<const uint8_t> body, uint8_t message_version = version);

// The first 8 bytes. Errors: fewer than 8 bytes, version other than 1 or 2, byte count below 8. Unknown message
// types and ids are passed on as they are (the receiver answers them).
Result<Header> decode_header(std::span<const uint8_t> bytes);
// Exactly one message (a UDP datagram): the byte count must equal bytes.size().
Result<Message> decode_message(std::span<const uint8_t> bytes, size_t max_size = default_max_message_size);

// Session initiate body: master type (1 primary, 0 secondary) and the inactivity close timer in ms.
struct SessionRequest {
    bool primary_master = true;
    std::chrono::milliseconds inactivity_timer{30000};
};
std::vector<uint8_t> encode_session_body(const SessionRequest& request);
Result<SessionRequest> decode_session_body(std::span<const uint8_t> body);

// Session initiate statuses.
constexpr uint8_t status_success = 0;
constexpr uint8_t status_timer_changed = 8;             // still a session, with the server's timer
constexpr uint8_t status_security_not_initialized = 9;  // a version 2 initiate to a device locked to version 1
constexpr uint8_t status_version_not_supported = 14;    // a session at the server's (lower) version, in its header
constexpr uint8_t status_all_sessions_in_use = 15;      // no session
// Access restricted: to a session initiate, a session exists already for this address and port; to any other
// request, there is no session (a response with this status and no body).
constexpr uint8_t status_access_restricted = 16;

// Error codes in the status byte of an error message (type 3).
constexpr uint8_t error_session_closed = 0;
constexpr uint8_t error_primary_session_unavailable = 1;
constexpr uint8_t error_service_unavailable = 2;

// Words for lines like "session initiate refused: <text>".
std::string message_type_text(MessageType type);
std::string message_id_text(MessageId id);
std::string error_code_text(uint8_t code);  // "session closed (0)", ... "error code 9"
// A response's status in words with its number, "all available sessions in use (15)"; "status N" for a code
// without a name.
std::string status_text(MessageId id, uint8_t status);

// Splits a TCP byte stream into messages. Feed what arrives; take messages while there are any. A header that
// does not decode, or a byte count over max_size, is an error and sticks: the stream cannot be resynchronised.
class StreamSplitter {
public:
    explicit StreamSplitter(size_t max_size = default_max_message_size) : max_size_(max_size) {}

    void feed(std::span<const uint8_t> bytes);
    // The next whole message, nullopt while incomplete, or the stream's error.
    Result<std::optional<Message>> next();
    size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;  // where the next message begins; what lies before is taken (dropped at the next feed)
    size_t max_size_;
    std::optional<std::string> broken_;
};

}  // namespace qvr::hart::ip
