// HART-IP version 2 bodies: Direct PDU and read audit log, from the wire facts' examples and tables, and the
// malformed bodies a peer can send.
#include <qvr/hart/hart_ip.h>
#include <qvr/hart/hart_ip_v2.h>

#include <gtest/gtest.h>

#include <vector>

namespace qvr::hart::ip {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the HART-IP version 2 codec by encoding Direct PDU requests and replies, audit log
// requests and audit logs, then comparing them with fixed byte vectors and decoding them back to
// equal values. Malformed bodies must fail with an error holding a given phrase. Encoding fails
// when there are no commands or when a count overflows its byte. An audit log also renders its
// addresses and session flags as text.
TEST(HartIpV2Codec, DirectPduRequestAsInTheExample) {
    // Command 48 without data, sequence 3.
    const Bytes wire = {0x02, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x30, 0x00};
    const std::vector<DirectCommand> commands{{48, {}}};
    auto body = encode_direct_request(commands);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(*encode_message(MessageType::request, MessageId::direct_pdu, 0, 3, *body, 2), wire);

    auto m = decode_message(wire);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->header.version, 2);
    EXPECT_EQ(m->header.id, MessageId::direct_pdu);
    auto back = decode_direct_request(m->body);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, commands);
}

TEST(HartIpV2Codec, DirectPduCarriesSeveralCommandsWithWideNumbers) {
    // Command 1, command 538 (above 255: written as is, no command-31 wrapper) with one data byte.
    const std::vector<DirectCommand> commands{{1, {}}, {538, {0x07}}};
    // Each entry is a two-byte command, a one-byte count and the data, so 538 becomes 0x02 0x1A.
    const Bytes body = {0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x1A, 0x01, 0x07};
    EXPECT_EQ(*encode_direct_request(commands), body);
    EXPECT_EQ(*decode_direct_request(body), commands);

    // Reply: device status 0x40, extended status 0x02; command 1 answers 0 with two bytes, 538 answers 64.
    const DirectReply reply{0x40, 0x02, {{1, 0x00, {0xAA, 0xBB}}, {538, 0x40, {}}}};
    // In a reply the count includes the response code byte: 0x03 covers code 00 plus AA BB, and
    // 0x01 covers code 0x40 alone.
    const Bytes reply_body = {0x40, 0x02, 0x00, 0x01, 0x03, 0x00, 0xAA, 0xBB, 0x02, 0x1A, 0x01, 0x40};
    EXPECT_EQ(*encode_direct_reply(reply), reply_body);
    EXPECT_EQ(*decode_direct_reply(reply_body), reply);
}

TEST(HartIpV2Codec, MalformedDirectPduIsRefused) {
    const struct {
        Bytes body;
        bool reply;
        const char* error;
    } cases[] = {
        {{0x00}, false, "without its status bytes"},
        {{0x00, 0x00}, false, "without a command"},
        {{0x00, 0x00, 0x00, 0x30}, false, "cut short"},
        {{0x00, 0x00, 0x00, 0x30, 0x02, 0x01}, false, "counts 2 data bytes, 1 follow"},
        {{0x00, 0x00, 0x00, 0x30, 0x00, 0x00}, false, "cut short"},
        {{0x00}, true, "without its status bytes"},
        {{0x00, 0x00, 0x00, 0x30, 0x00}, true, "has no response code"},
        {{0x00, 0x00, 0x00, 0x30, 0x03, 0x00, 0x01}, true, "counts 3 bytes, 2 follow"},
    };
    // The fifth request case is a complete entry with one byte left over, and that byte is read as
    // a new entry that is cut short.
    for (const auto& c : cases) {
        const std::string error = c.reply ? decode_direct_reply(c.body).error() : decode_direct_request(c.body).error();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.error << ": " << error;
    }
    EXPECT_FALSE(encode_direct_request(std::vector<DirectCommand>{}).ok());
    // 256 data bytes do not fit the one-byte count.
    EXPECT_FALSE(encode_direct_request(std::vector<DirectCommand>{{1, Bytes(256, 0)}}).ok());
    // In a reply, 255 data bytes also overflow, because the count adds the response code byte.
    EXPECT_FALSE(encode_direct_reply({0, 0, {{1, 0, Bytes(255, 0)}}}).ok());
}

TEST(HartIpV2Codec, AuditLogRequestAndReply) {
    // The 2-byte body holds start 0 and count 1, one byte each; a body of any other length is
    // refused.
    const Bytes wire = {0x02, 0x00, 0x05, 0x00, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x01};
    EXPECT_EQ(*encode_message(MessageType::request, MessageId::read_audit_log, 0, 4, encode_audit_request({0, 1}), 2),
              wire);
    EXPECT_EQ(*decode_audit_request(decode_message(wire)->body), (AuditLogRequest{0, 1}));
    EXPECT_FALSE(decode_audit_request(Bytes{0x00}).ok());
    EXPECT_FALSE(decode_audit_request(Bytes{0x00, 0x01, 0x02}).ok());

    SessionRecord r;
    r.ipv4 = {127, 0, 0, 1};
    r.client_port = 0xC350;
    r.server_port = 5094;
    r.connected = 0x6000000A;
    r.disconnected = still_connected;
    r.status = session_status::insecure | session_status::writes_occurred;
    r.changes_at_start = 3;
    r.changes_at_end = 4;
    r.publishes = 0x01020304;
    r.requests = 7;
    r.responses = 6;
    const AuditLog log{2, 0x5FFFFFF0, 0x5FFFFFF1, server_status::syslog_not_found, {r}};
    // The 22-byte head holds the log's first value (2), the record count (1), two 8-byte times,
    // the server status and the record size 0x003A = 58.
    Bytes body = {0x02, 0x01, 0, 0,    0,    0,    0x5F, 0xFF, 0xFF, 0xF0, 0,
                  0,    0,    0, 0x5F, 0xFF, 0xFF, 0xF1, 0x00, 0x01, 0x00, 0x3A};
    // The record holds 4 IPv4 bytes, then 16 IPv6 bytes, then the ports 50000 and 5094, two 8-byte
    // times (all 0xFF meaning still connected), the status, the two change counts, and then
    // publishes, requests and responses as 4 bytes each.
    const Bytes record = {127,  0,    0,    1,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                          0,    0,    0,    0,    0,    0xC3, 0x50, 0x13, 0xE6, 0,    0,    0,    0,    0x60, 0,
                          0,    0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x11, 0x00, 0x03, 0x00,
                          0x04, 0x01, 0x02, 0x03, 0x04, 0,    0,    0,    7,    0,    0,    0,    6};
    ASSERT_EQ(record.size(), audit_record_size);
    body.insert(body.end(), record.begin(), record.end());
    EXPECT_EQ(*encode_audit_log(log), body);
    auto back = decode_audit_log(body);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, log);
    EXPECT_EQ(record_address(back->records[0]), "127.0.0.1");
    EXPECT_EQ(session_status_text(back->records[0].status), "writes occurred, insecure session");
    // A bit without a name is listed by its hex value.
    EXPECT_EQ(session_status_text(0x0042), "bad session initialization, bit 0x0040");
    EXPECT_EQ(session_status_text(0), "none");

    // A record cut short, a head cut short, another record size.
    EXPECT_NE(decode_audit_log(Bytes(body.begin(), body.end() - 1)).error().find("counts 1 records but holds 0"),
              std::string::npos);
    EXPECT_FALSE(decode_audit_log(Bytes(body.begin(), body.begin() + 21)).ok());
    Bytes other = body;
    // Byte 21 is the low byte of the record size.
    other[21] = 57;
    EXPECT_NE(decode_audit_log(other).error().find("records of 57 bytes"), std::string::npos);

    SessionRecord v6;
    v6.ipv6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(record_address(v6), "::1");
    EXPECT_EQ(status_text(MessageId::read_audit_log, 8), "record range reduced (8)");
}

}  // namespace
}  // namespace qvr::hart::ip
