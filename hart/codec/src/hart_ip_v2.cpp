/*
 * Turns HART-IP message bodies into bytes and back. It handles Direct PDUs that carry several
 * commands in one body, the request and reply for reading the audit log, and readable text for
 * session addresses and status bit fields. Every multi-byte number is big-endian: put16/32/64
 * write it and be16/32/64 read it at fixed offsets. Each decoder checks lengths before it reads,
 * so a short or inconsistent body ends in fail(...) instead of a read past the span. Encoders
 * reject only what cannot fit a one-byte length or count field.
 */
#include <qvr/hart/hart_ip_v2.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>

namespace qvr::hart::ip {

namespace {

// Reads the big-endian 16-bit value at `at`, so bytes 12 34 give 0x1234. The caller must keep at+1
// inside the span. be32 and be64 join two halves, high half first.
uint16_t be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
uint32_t be32(std::span<const uint8_t> b, size_t at) { return (uint32_t{be16(b, at)} << 16) | be16(b, at + 2); }
uint64_t be64(std::span<const uint8_t> b, size_t at) { return (uint64_t{be32(b, at)} << 32) | be32(b, at + 4); }

// Appends v high byte first, the mirror of be16. put32 and put64 split into halves the same way,
// so 0x01020304 is written as 01 02 03 04.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v >> 32));
    put32(out, static_cast<uint32_t>(v));
}

// Names each set bit from lowest to highest, separated by commas, and gives "none" for zero. An
// entry matches only when its mask equals that single bit, and a set bit with no entry shows as
// its hex mask. For example, 0x0009 with only 0x0001 named gives "<name>, bit 0x0008".
std::string bits_text(uint16_t bits, std::span<const std::pair<uint16_t, const char*>> names) {
    if (bits == 0) return "none";
    std::string out;
    for (int bit = 0; bit < 16; ++bit) {
        const auto mask = static_cast<uint16_t>(1u << bit);
        if (!(bits & mask)) continue;
        std::string word;
        for (const auto& [m, name] : names)
            if (m == mask) word = name;
        if (word.empty()) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "bit 0x%04X", mask);
            word = hex;
        }
        out += (out.empty() ? "" : ", ") + word;
    }
    return out;
}

}  // namespace

// Writes two zero status bytes, then for each command its 2-byte number, a 1-byte data length and
// the data. For example, command 1 with no data gives 00 00 00 01 00. The single length byte is
// why data over 255 bytes fails the whole encode.
Result<std::vector<uint8_t>> encode_direct_request(std::span<const DirectCommand> commands) {
    if (commands.empty()) return fail("a Direct PDU needs at least one command");
    std::vector<uint8_t> out{0, 0};
    for (const DirectCommand& c : commands) {
        if (c.data.size() > 255)
            return fail("command " + std::to_string(c.number) + ": " + std::to_string(c.data.size()) +
                        " data bytes, at most 255 fit");
        put16(out, c.number);
        out.push_back(static_cast<uint8_t>(c.data.size()));
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    return out;
}

// The two leading status bytes are skipped unread. Each entry needs a 3-byte head (number, count)
// followed by count data bytes. Any entry cut short fails the whole body, and so does a body of
// only status bytes.
Result<std::vector<DirectCommand>> decode_direct_request(std::span<const uint8_t> body) {
    if (body.size() < 2)
        return fail("Direct PDU of " + std::to_string(body.size()) + " bytes, without its status bytes");
    std::vector<DirectCommand> out;
    size_t at = 2;
    while (at < body.size()) {
        if (body.size() - at < 3) return fail("Direct PDU entry at byte " + std::to_string(at) + " is cut short");
        const uint16_t number = be16(body, at);
        const size_t n = body[at + 2];
        // Subtracting before comparing avoids overflow in at+3+n. The check above guarantees that
        // body.size()-at is at least 3.
        if (body.size() - at - 3 < n)
            return fail("Direct PDU command " + std::to_string(number) + " counts " + std::to_string(n) +
                        " data bytes, " + std::to_string(body.size() - at - 3) + " follow");
        out.push_back({number, std::vector<uint8_t>(body.begin() + at + 3, body.begin() + at + 3 + n)});
        at += 3 + n;
    }
    if (out.empty()) return fail("Direct PDU without a command");
    return out;
}

// The length byte counts the response code plus the data, so data is capped at 254. A reply with
// no results encodes as just the two status bytes.
Result<std::vector<uint8_t>> encode_direct_reply(const DirectReply& reply) {
    std::vector<uint8_t> out{reply.device_status, reply.extended_status};
    for (const DirectResult& r : reply.results) {
        if (r.data.size() > 254)
            return fail("command " + std::to_string(r.number) + ": " + std::to_string(r.data.size()) +
                        " reply bytes, at most 254 fit after the response code");
        put16(out, r.number);
        out.push_back(static_cast<uint8_t>(1 + r.data.size()));
        out.push_back(r.response_code);
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

// The length byte includes the response code, so zero is rejected and the data is n-1 bytes from
// at+4. For example, entry 00 30 03 00 AA BB gives command 48, response code 0 and data AA BB.
// Unlike a request, a reply with no entries is accepted.
Result<DirectReply> decode_direct_reply(std::span<const uint8_t> body) {
    if (body.size() < 2)
        return fail("Direct PDU reply of " + std::to_string(body.size()) + " bytes, without its status bytes");
    DirectReply out{body[0], body[1], {}};
    size_t at = 2;
    while (at < body.size()) {
        if (body.size() - at < 3) return fail("Direct PDU reply entry at byte " + std::to_string(at) + " is cut short");
        const uint16_t number = be16(body, at);
        const size_t n = body[at + 2];
        if (n == 0) return fail("Direct PDU reply to command " + std::to_string(number) + " has no response code");
        if (body.size() - at - 3 < n)
            return fail("Direct PDU reply to command " + std::to_string(number) + " counts " + std::to_string(n) +
                        " bytes, " + std::to_string(body.size() - at - 3) + " follow");
        out.results.push_back(
            {number, body[at + 3], std::vector<uint8_t>(body.begin() + at + 4, body.begin() + at + 3 + n)});
        at += 3 + n;
    }
    return out;
}

// The request body is just the start index and the record count, one byte each.
std::vector<uint8_t> encode_audit_request(const AuditLogRequest& request) { return {request.start, request.count}; }

Result<AuditLogRequest> decode_audit_request(std::span<const uint8_t> body) {
    if (body.size() != 2)
        return fail("read audit log request of " + std::to_string(body.size()) + " bytes, expected 2");
    return AuditLogRequest{body[0], body[1]};
}

// The 22-byte head is: start index, record count, power-up and security-change times (8 bytes
// each), server status, then the record size. Each record follows in a fixed layout: 4-byte IPv4,
// 16-byte IPv6, two ports, two 8-byte times, status, two change counters and three 4-byte message
// counters, 58 bytes in all.
Result<std::vector<uint8_t>> encode_audit_log(const AuditLog& log) {
    if (log.records.size() > 255) return fail(std::to_string(log.records.size()) + " audit records, at most 255 fit");
    std::vector<uint8_t> out{log.start, static_cast<uint8_t>(log.records.size())};
    put64(out, log.power_up);
    put64(out, log.security_change);
    put16(out, log.server_status);
    // Writes the constant instead of measuring the records, so the layout written below must stay
    // equal to audit_record_size or decode_audit_log rejects it.
    put16(out, static_cast<uint16_t>(audit_record_size));
    for (const SessionRecord& r : log.records) {
        out.insert(out.end(), r.ipv4.begin(), r.ipv4.end());
        out.insert(out.end(), r.ipv6.begin(), r.ipv6.end());
        put16(out, r.client_port);
        put16(out, r.server_port);
        put64(out, r.connected);
        put64(out, r.disconnected);
        put16(out, r.status);
        put16(out, r.changes_at_start);
        put16(out, r.changes_at_end);
        put32(out, r.publishes);
        put32(out, r.requests);
        put32(out, r.responses);
    }
    return out;
}

// Checks the record size at offset 20 first, then whether enough bytes follow for the count in
// byte 1. Bytes beyond the counted records are ignored.
Result<AuditLog> decode_audit_log(std::span<const uint8_t> body) {
    if (body.size() < audit_reply_head_size)
        return fail("audit log reply of " + std::to_string(body.size()) + " bytes, shorter than its 22-byte head");
    const size_t record_size = be16(body, 20);
    if (record_size != audit_record_size)
        return fail("audit log records of " + std::to_string(record_size) + " bytes, expected 58");
    const size_t count = body[1];
    // The count is at most 255, so the product cannot overflow. For example, a count of 2 needs 22
    // + 2*58 = 138 bytes.
    if (body.size() - audit_reply_head_size < count * audit_record_size)
        return fail("audit log reply counts " + std::to_string(count) + " records but holds " +
                    std::to_string((body.size() - audit_reply_head_size) / audit_record_size));
    AuditLog log;
    log.start = body[0];
    log.power_up = be64(body, 2);
    log.security_change = be64(body, 10);
    log.server_status = be16(body, 18);
    for (size_t i = 0; i < count; ++i) {
        // Offsets within r are relative to the record and follow the order in which
        // encode_audit_log writes it.
        const auto r = body.subspan(audit_reply_head_size + i * audit_record_size, audit_record_size);
        SessionRecord s;
        std::copy(r.begin(), r.begin() + 4, s.ipv4.begin());
        std::copy(r.begin() + 4, r.begin() + 20, s.ipv6.begin());
        s.client_port = be16(r, 20);
        s.server_port = be16(r, 22);
        s.connected = be64(r, 24);
        s.disconnected = be64(r, 32);
        s.status = be16(r, 40);
        s.changes_at_start = be16(r, 42);
        s.changes_at_end = be16(r, 44);
        s.publishes = be32(r, 46);
        s.requests = be32(r, 50);
        s.responses = be32(r, 54);
        log.records.push_back(s);
    }
    return log;
}

// Prefers IPv4 when any of its bytes is nonzero, then IPv6, else "unknown". It also gives
// "unknown" when inet_ntop fails. A buffer of INET6_ADDRSTRLEN fits either text form.
std::string record_address(const SessionRecord& record) {
    char text[INET6_ADDRSTRLEN] = {};
    const auto zero = [](std::span<const uint8_t> b) {
        for (const uint8_t v : b)
            if (v) return false;
        return true;
    };
    if (!zero(record.ipv4)) return inet_ntop(AF_INET, record.ipv4.data(), text, sizeof text) ? text : "unknown";
    if (!zero(record.ipv6)) return inet_ntop(AF_INET6, record.ipv6.data(), text, sizeof text) ? text : "unknown";
    return "unknown";
}

// Set bits with no name here appear as hex masks through bits_text.
std::string session_status_text(uint16_t status) {
    static constexpr std::pair<uint16_t, const char*> names[] = {
        {session_status::writes_occurred, "writes occurred"},
        {session_status::bad_initialization, "bad session initialization"},
        {session_status::aborted, "aborted session"},
        {session_status::timed_out, "session timeout"},
        {session_status::insecure, "insecure session"},
    };
    return bits_text(status, names);
}

// Uses the same bits_text rules as session_status_text, with the server's own bit names.
std::string server_status_text(uint16_t status) {
    static constexpr std::pair<uint16_t, const char*> names[] = {
        {server_status::syslog_not_found, "unable to locate the syslog server"},
        {server_status::syslog_connection_failed, "syslog server connection failed"},
        {server_status::syslog_insecure, "insecure syslog connection"},
    };
    return bits_text(status, names);
}

}  // namespace qvr::hart::ip
