// The server session's version 2 messages on their own (bytes and a clock of the test's own): Direct PDU through
// the frame handler, the audit log of every session attempt, and what a version 1 session gets instead.
#include <qvr/hart/frame.h>
#include <qvr/hart/hart_ip_session.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace qvr::hart::ip {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

Bytes request(MessageId id, uint16_t sequence, const Bytes& body, uint8_t v) {
    return *encode_message(MessageType::request, id, 0, sequence, body, v);
}

const Address kDevice = Address::unique(17, 0x5E, 0x04A824);

// A device behind frames: answers command N with response code 0, device status 0x40 and N's number as data;
// command 9 is not for it (no answer). Every frame it got is kept.
struct FrameDevice {
    std::vector<Frame> got;
    std::optional<Bytes> operator()(std::span<const uint8_t> bytes) {
        auto f = decode_frame(bytes);
        if (!f || f->command == 9) return std::nullopt;
        got.push_back(*f);
        return *encode_frame(Frame{FrameType::ack, f->address, f->command, {0x00, 0x40, f->command}});
    }
};

class V2SessionTest : public ::testing::Test {
protected:
    const Clock::time_point t0 = Clock::time_point() + 1000h;
    uint64_t wall = 1'700'000'000;
    uint16_t changes = 3;
    FrameDevice device;

    ServerSessions make(bool plaintext_v2 = true, size_t max_message = default_max_message_size) {
        ServerSessionOptions o;
        o.plaintext_v2_for_tests = plaintext_v2;
        o.max_message_size = max_message;
        o.wall_clock = [this] { return wall; };
        o.change_counter = [this] { return changes; };
        const auto frames = [this](std::span<const uint8_t> b) { return device(b); };
        o.direct = direct_over_frames(frames, kDevice, Address::polling(0), [] { return uint8_t{0x05}; });
        ServerSessions s(o, frames);
        s.set_server_port(5094);
        return s;
    }
    // The messages sent to the connection, decoded, and whether it was closed.
    static std::vector<Message> sent(ServerSessions& s, bool* closed = nullptr) {
        std::vector<Message> out;
        while (auto e = s.next_event()) {
            if (e->kind == ServerEvent::Kind::close) {
                if (closed) *closed = true;
                continue;
            }
            auto m = decode_message(e->bytes);
            EXPECT_TRUE(m.ok()) << m.error();
            if (m) out.push_back(*m);
        }
        return out;
    }
    uint64_t open(ServerSessions& s, uint8_t v, uint16_t port) {
        const uint64_t c = s.connected(htonl(0x7F000001), t0, htons(port));
        s.receive(c, request(MessageId::session_initiate, 1, encode_session_body({true, 5000ms}), v), t0);
        return c;
    }
    std::vector<SessionRecord> read_log(ServerSessions& s, uint64_t c, uint8_t start, uint8_t count,
                                        uint8_t* status = nullptr) {
        sent(s);
        s.receive(c, request(MessageId::read_audit_log, 9, encode_audit_request({start, count}), 2), t0);
        const auto replies = sent(s);
        EXPECT_EQ(replies.size(), 1u);
        if (replies.empty()) return {};
        if (status) *status = replies[0].header.status;
        auto log = decode_audit_log(replies[0].body);
        EXPECT_TRUE(log.ok()) << log.error();
        return log ? log->records : std::vector<SessionRecord>{};
    }
};

TEST_F(V2SessionTest, DirectPduAnswersEachCommandInOrderThroughTheFrames) {
    ServerSessions s = make();
    const uint64_t c = open(s, 2, 50000);
    const auto initiated = sent(s);
    ASSERT_EQ(initiated.size(), 1u);
    EXPECT_EQ(initiated[0].header.version, 2);

    const std::vector<DirectCommand> commands{{0, {}}, {48, {}}, {13, {0x01}}, {538, {}}};
    s.receive(c, request(MessageId::direct_pdu, 2, *encode_direct_request(commands), 2), t0);
    const auto replies = sent(s);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].header.version, 2);
    EXPECT_EQ(replies[0].header.id, MessageId::direct_pdu);
    const DirectReply expected{0x40, 0x05, {{0, 0, {0}}, {48, 0, {48}}, {13, 0, {13}}, {538, 64, {}}}};
    EXPECT_EQ(*decode_direct_reply(replies[0].body), expected);
    // Command 0 to the polling address, the rest to the device's long address, data as given.
    ASSERT_EQ(device.got.size(), 3u);
    EXPECT_EQ(device.got[0].address, Address::polling(0));
    EXPECT_EQ(device.got[1].address, kDevice);
    EXPECT_EQ(device.got[2].data, Bytes{0x01});

    // A command its device does not answer leaves the whole message unanswered; a malformed entry ends the session.
    s.receive(c, request(MessageId::direct_pdu, 3, *encode_direct_request(std::vector<DirectCommand>{{9, {}}}), 2), t0);
    EXPECT_TRUE(sent(s).empty());
    bool closed = false;
    s.receive(c, request(MessageId::direct_pdu, 4, Bytes{0, 0, 0, 48, 5}, 2), t0);
    EXPECT_TRUE(sent(s, &closed).empty());
    EXPECT_TRUE(closed);
    s.disconnected(c);
    const auto log = s.audit_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status, session_status::aborted);
    EXPECT_EQ(log[0].requests, 2u);  // the malformed one is no request the device saw
    EXPECT_EQ(log[0].responses, 1u);
}

TEST_F(V2SessionTest, VersionOneSessionsAndPlainVersion2AreRefusedVersion2Messages) {
    ServerSessions s = make();
    const uint64_t c = open(s, 1, 50001);
    sent(s);
    for (const MessageId id : {MessageId::direct_pdu, MessageId::read_audit_log}) {
        s.receive(c, request(id, 2, Bytes{0, 0, 0, 48, 0}, 1), t0);
        const auto replies = sent(s);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].header.type, MessageType::nak);
    }
    // A version 2 message in a version 1 session ends it.
    bool closed = false;
    s.receive(c, request(MessageId::keep_alive, 3, {}, 2), t0);
    EXPECT_TRUE(sent(s, &closed).empty());
    EXPECT_TRUE(closed);

    // Without the test-only switch (and without TLS) a version 2 initiate in the clear is answered as a version 1
    // server answers it: "version not supported", and the session goes on, insecure, at version 1.
    ServerSessions plain = make(false);
    open(plain, 2, 50002);
    const auto answer = sent(plain);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].header.version, 1);
    EXPECT_EQ(answer[0].header.status, status_version_not_supported);
    ASSERT_EQ(plain.audit_log().size(), 1u);
    EXPECT_EQ(plain.audit_log()[0].status, session_status::insecure);
}

TEST_F(V2SessionTest, TheAuditLogRecordsEverySessionAttempt) {
    ServerSessions s = make();
    // A version 1 session with a write in it, closed by its client.
    const uint64_t v1 = open(s, 1, 50010);
    wall += 5;
    const Bytes frame = *encode_frame(Frame{FrameType::stx, kDevice, 1, {}});
    s.receive(v1, request(MessageId::pass_through, 2, frame, 1), t0);
    changes = 4;
    s.receive(v1, request(MessageId::pass_through, 3, frame, 1), t0);
    s.publish(Bytes{0x81});
    wall += 5;
    s.receive(v1, request(MessageId::session_close, 4, {}, 1), t0);
    s.disconnected(v1);
    // An initiate too short, a failed handshake, a session that times out, and the reader's own, still open.
    const uint64_t short_one = s.connected(htonl(0x7F000001), t0, htons(50011));
    s.receive(short_one, request(MessageId::session_initiate, 1, Bytes{1}, 2), t0);
    const uint64_t bad_key = s.connected(htonl(0x0A000002), t0, htons(50012));
    s.handshake_failed({true, bad_key, 0, 0}, "bad record mac", t0);
    s.handshake_failed({false, 0, htonl(0x0A000003), htons(50013)}, "no DTLS handshake in time", t0);
    open(s, 2, 50014);
    s.advance(t0 + 6s);
    const uint64_t reader = s.connected(htonl(0x7F000001), t0 + 6s, htons(50015));
    s.receive(reader, request(MessageId::session_initiate, 1, encode_session_body({true, 5000ms}), 2), t0 + 6s);

    uint8_t status = 0xFF;
    const auto log = read_log(s, reader, 0, 10, &status);
    EXPECT_EQ(status, status_timer_changed);  // 7 asked beyond the 6 there are
    ASSERT_EQ(log.size(), 6u);
    const SessionRecord& first = log[0];
    EXPECT_EQ(record_address(first), "127.0.0.1");
    EXPECT_EQ(first.client_port, 50010);
    EXPECT_EQ(first.server_port, 5094);
    EXPECT_EQ(first.connected, 1'700'000'000u);
    EXPECT_EQ(first.disconnected, 1'700'000'010u);
    EXPECT_EQ(first.status, session_status::insecure | session_status::writes_occurred);
    EXPECT_EQ(first.changes_at_start, 3);
    EXPECT_EQ(first.changes_at_end, 4);
    EXPECT_EQ(first.requests, 2u);
    EXPECT_EQ(first.responses, 2u);
    EXPECT_EQ(first.publishes, 1u);
    const uint16_t expected[] = {session_status::bad_initialization, session_status::bad_initialization,
                                 session_status::bad_initialization, session_status::timed_out, 0};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(log[i + 1].status, expected[i]) << i;
    EXPECT_EQ(record_address(log[2]), "10.0.0.2");
    EXPECT_EQ(log[3].client_port, 50013);
    EXPECT_EQ(log[5].disconnected, still_connected);

    // A range that starts further on, and one larger than a message holds.
    const auto tail = read_log(s, reader, 4, 2, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].client_port, 50014);
    EXPECT_TRUE(read_log(s, reader, 6, 1, &status).empty());
    EXPECT_EQ(status, status_timer_changed);

    ServerSessions small = make(true, header_size + audit_reply_head_size + 2 * audit_record_size);
    for (uint16_t p = 0; p < 3; ++p) open(small, 2, static_cast<uint16_t>(50100 + p));
    const uint64_t last = open(small, 2, 50200);
    EXPECT_EQ(read_log(small, last, 0, 4, &status).size(), 2u);
    EXPECT_EQ(status, status_timer_changed);
}

}  // namespace
}  // namespace qvr::hart::ip
