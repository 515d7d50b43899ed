// The bodies of the messages HART-IP version 2 added, without I/O: Direct PDU (message id 4, several commands
// to the HART-IP device itself in one message) and read audit log (message id 5, the device's record of
// sessions). Big-endian throughout; the header is hart_ip.h's.
#pragma once

#include <qvr/hart/result.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart::ip {

// ---- Direct PDU ----

// One command of a Direct PDU request: its number (16 bits, no command-31 wrapper) and request data.
struct DirectCommand {
    uint16_t number = 0;
    std::vector<uint8_t> data;
    friend bool operator==(const DirectCommand&, const DirectCommand&) = default;
};

// One command's answer in a Direct PDU reply: no device status of its own (the reply's byte 0 carries it).
struct DirectResult {
    uint16_t number = 0;
    uint8_t response_code = 0;  // bit 7 set: the communication error summary
    std::vector<uint8_t> data;  // after the response code
    friend bool operator==(const DirectResult&, const DirectResult&) = default;
};

struct DirectReply {
    uint8_t device_status = 0;          // the field device status byte
    uint8_t extended_status = 0;        // extended device status (0 from a device without one)
    std::vector<DirectResult> results;  // in request order
    friend bool operator==(const DirectReply&, const DirectReply&) = default;
};

// Per command: number (2), byte count (1), data. Errors: no command, data over 255 bytes.
Result<std::vector<uint8_t>> encode_direct_request(std::span<const DirectCommand> commands);
// Errors: fewer than the two status bytes, no command, an entry that runs past the body.
Result<std::vector<DirectCommand>> decode_direct_request(std::span<const uint8_t> body);
// Per command: number (2), byte count 1 + m, response code, m data bytes. Errors: data over 254 bytes.
Result<std::vector<uint8_t>> encode_direct_reply(const DirectReply& reply);
// Errors: fewer than the two status bytes, an entry without its response code or that runs past the body.
Result<DirectReply> decode_direct_reply(std::span<const uint8_t> body);

// ---- read audit log ----

constexpr size_t audit_record_size = 58;
constexpr size_t audit_reply_head_size = 22;
// A disconnect time of all 0xFF: the session is still open.
constexpr uint64_t still_connected = UINT64_MAX;

// Bits of a session record's status summary.
namespace session_status {
constexpr uint16_t writes_occurred = 0x0001;     // the configuration changed
constexpr uint16_t bad_initialization = 0x0002;  // failed session initiate or security handshake
constexpr uint16_t aborted = 0x0004;             // illegal, invalid or corrupt request
constexpr uint16_t timed_out = 0x0008;
constexpr uint16_t insecure = 0x0010;  // a version 1 session
}  // namespace session_status

// Bits of the reply's server status.
namespace server_status {
constexpr uint16_t syslog_not_found = 0x0001;
constexpr uint16_t syslog_connection_failed = 0x0002;
constexpr uint16_t syslog_insecure = 0x0004;
}  // namespace server_status

struct SessionRecord {
    std::array<uint8_t, 4> ipv4{};   // zero for an IPv6 client
    std::array<uint8_t, 16> ipv6{};  // zero for an IPv4 client
    uint16_t client_port = 0;
    uint16_t server_port = 0;
    uint64_t connected = 0;     // seconds since 1970
    uint64_t disconnected = 0;  // seconds since 1970; still_connected while open
    uint16_t status = 0;        // session_status bits
    uint16_t changes_at_start = 0;
    uint16_t changes_at_end = 0;
    uint32_t publishes = 0;
    uint32_t requests = 0;
    uint32_t responses = 0;
    friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

struct AuditLogRequest {
    uint8_t start = 0;  // first record
    uint8_t count = 0;  // records asked for
    friend bool operator==(const AuditLogRequest&, const AuditLogRequest&) = default;
};

struct AuditLog {
    uint8_t start = 0;      // the first record the server used
    uint64_t power_up = 0;  // seconds since 1970
    uint64_t security_change = 0;
    uint16_t server_status = 0;
    std::vector<SessionRecord> records;
    friend bool operator==(const AuditLog&, const AuditLog&) = default;
};

std::vector<uint8_t> encode_audit_request(const AuditLogRequest& request);
// Exactly two bytes.
Result<AuditLogRequest> decode_audit_request(std::span<const uint8_t> body);
// Errors: more than 255 records.
Result<std::vector<uint8_t>> encode_audit_log(const AuditLog& log);
// Errors: shorter than the 22-byte head, a record size other than 58, fewer bytes than the records it counts.
Result<AuditLog> decode_audit_log(std::span<const uint8_t> body);

// The client's address as text: dotted IPv4, or IPv6 in its short form; "unknown" when both are zero.
std::string record_address(const SessionRecord& record);
// Set status summary bits in words, joined by ", "; "none" for 0. Unknown bits as "bit 0x0040".
std::string session_status_text(uint16_t status);
std::string server_status_text(uint16_t status);

}  // namespace qvr::hart::ip
