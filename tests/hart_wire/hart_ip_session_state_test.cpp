// The HART-IP session state machines on their own: bytes and a clock of the test's own, no sockets.
#include <qvr/hart/hart_ip_session.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace qvr::hart::ip {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

Bytes message(MessageType type, MessageId id, uint8_t status, uint16_t sequence, const Bytes& body = {}) {
    auto m = encode_message(type, id, status, sequence, body);
    EXPECT_TRUE(m.ok());
    return m ? *m : Bytes{};
}

Message decoded(const Bytes& bytes) {
    auto m = decode_message(bytes);
    EXPECT_TRUE(m.ok()) << m.error();
    return m ? *m : Message{};
}

template <class Session, class Event>
std::vector<Event> events_of(Session& s) {
    std::vector<Event> out;
    while (auto e = s.next_event()) out.push_back(std::move(*e));
    return out;
}

// ---- client ----

class ClientSessionTest : public ::testing::Test {
protected:
    const Clock::time_point t0 = Clock::time_point() + 1000h;

    // A session over a stream, initiated at t0 with the server granting `granted`.
    ClientSession initiated(bool stream = true, std::chrono::milliseconds granted = 1000ms) {
        ClientSession s({granted, stream, default_max_message_size});
        s.connected();
        EXPECT_TRUE(s.start_initiate(500ms, 1, t0).ok());
        const Message sent = decoded(*s.next_output());
        EXPECT_EQ(sent.header.id, MessageId::session_initiate);
        s.receive(message(MessageType::response, MessageId::session_initiate, status_success, sent.header.sequence,
                          encode_session_body({true, granted})),
                  t0);
        const auto events = events_of<ClientSession, ClientEvent>(s);
        EXPECT_EQ(events.size(), 1u);
        EXPECT_TRUE(s.open());
        return s;
    }
    std::vector<ClientEvent> events(ClientSession& s) { return events_of<ClientSession, ClientEvent>(s); }
};

TEST_F(ClientSessionTest, InitiateThenARequestMatchedByItsSequenceAmongOtherMessages) {
    ClientSession s({30000ms, true, default_max_message_size});
    s.connected();
    ASSERT_TRUE(s.start_initiate(500ms, 1, t0).ok());
    const Message initiate = decoded(*s.next_output());
    EXPECT_EQ(initiate.header.type, MessageType::request);
    EXPECT_EQ(decode_session_body(initiate.body)->inactivity_timer, 30000ms);
    EXPECT_FALSE(s.open());
    // The server changes the timer (status 8): the session keeps the one granted.
    const Bytes answer = message(MessageType::response, MessageId::session_initiate, status_timer_changed,
                                 initiate.header.sequence, encode_session_body({true, 2000ms}));
    s.receive(std::span(answer).first(5), t0);  // a stream arrives in pieces
    EXPECT_TRUE(events(s).empty());
    s.receive(std::span(answer).subspan(5), t0);
    ASSERT_EQ(events(s).size(), 1u);
    EXPECT_TRUE(s.open());
    EXPECT_EQ(s.granted(), 2000ms);

    const Bytes frame = {0x82, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00, 0x00};
    ASSERT_TRUE(s.start(MessageId::pass_through, frame, 1000ms, 1, t0 + 10ms).ok());
    const Message request = decoded(*s.next_output());
    EXPECT_EQ(request.header.sequence, initiate.header.sequence + 1);
    EXPECT_EQ(request.body, frame);
    EXPECT_FALSE(s.next_output());

    // A late reply to an earlier request and a publish message come first; neither is the answer.
    Bytes arriving = message(MessageType::response, MessageId::pass_through, 0, request.header.sequence - 1, {1});
    const Bytes published = message(MessageType::publish, MessageId::pass_through, 0, 0, {0x86, 7});
    const Bytes reply = message(MessageType::response, MessageId::pass_through, 0, request.header.sequence, {9, 9});
    arriving.insert(arriving.end(), published.begin(), published.end());
    arriving.insert(arriving.end(), reply.begin(), reply.end());
    s.receive(arriving, t0 + 20ms);
    const auto got = events(s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, ClientEvent::Kind::answer);
    EXPECT_EQ(got[0].message.body, (Bytes{9, 9}));
    EXPECT_EQ(s.take_published(), (std::vector<Bytes>{{0x86, 7}}));
    EXPECT_FALSE(s.in_flight());
}

// A flood of publish messages mixed into the stream while a reply is awaited: the reply is found, and only the
// newest few of each burst command are kept, however many came.
TEST_F(ClientSessionTest, APublishFloodIsKeptBoundedAndTheReplyFound) {
    ClientSession s = initiated();
    ASSERT_TRUE(s.start(MessageId::pass_through, Bytes{0x82}, 1000ms, 1, t0).ok());
    const uint16_t sequence = decoded(*s.next_output()).header.sequence;
    // Burst frames of commands 1 and 3 (BACK, short address), each with a running count in its data.
    const auto burst = [](uint8_t command, uint16_t n) {
        Bytes f{0x01, 0xC0, command, 4, 0, 0, uint8_t(n >> 8), uint8_t(n)};
        uint8_t x = 0;
        for (uint8_t b : f) x ^= b;
        f.push_back(x);
        return f;
    };
    constexpr int flood = 20000;
    Bytes stream;
    for (int i = 0; i < flood; ++i) {
        const Bytes m =
            message(MessageType::publish, MessageId::pass_through, 0, uint16_t(i), burst(i % 2 ? 3 : 1, uint16_t(i)));
        stream.insert(stream.end(), m.begin(), m.end());
        if (i == flood / 2) {
            const Bytes reply = message(MessageType::response, MessageId::pass_through, 0, sequence, {9});
            stream.insert(stream.end(), reply.begin(), reply.end());
        }
    }
    for (size_t at = 0; at < stream.size(); at += 4096)  // as a socket hands it over
        s.receive(std::span(stream).subspan(at, std::min<size_t>(4096, stream.size() - at)), t0 + 1ms);
    const auto got = events(s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message.body, Bytes{9});
    const auto kept = s.take_published();
    EXPECT_LE(kept.size(), 2 * PublishedQueue::per_command);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), burst(3, flood - 1));  // the newest
    EXPECT_FALSE(s.has_published());
}

TEST_F(ClientSessionTest, KeepAliveIsDueAtHalfTheGrantedTimerAndANewSessionAtAllOfIt) {
    ClientSession s = initiated(true, 1000ms);
    EXPECT_EQ(s.deadline(), t0 + 500ms);
    EXPECT_EQ(s.need(t0 + 499ms), ClientSession::Need::nothing);
    EXPECT_EQ(s.need(t0 + 500ms), ClientSession::Need::keep_alive);
    EXPECT_EQ(s.need(t0 + 1000ms), ClientSession::Need::new_session);
    // A message sent moves the deadline; its answer does not.
    ASSERT_TRUE(s.start(MessageId::keep_alive, {}, 500ms, 1, t0 + 600ms).ok());
    const Message ka = decoded(*s.next_output());
    EXPECT_EQ(s.deadline(), t0 + 1100ms);  // the answer's deadline while it is in flight
    s.receive(message(MessageType::response, MessageId::keep_alive, 0, ka.header.sequence), t0 + 700ms);
    EXPECT_EQ(events(s).size(), 1u);
    EXPECT_EQ(s.deadline(), t0 + 1100ms);
    EXPECT_EQ(s.need(t0 + 1099ms), ClientSession::Need::nothing);
    EXPECT_EQ(s.need(t0 + 1600ms), ClientSession::Need::new_session);
}

TEST_F(ClientSessionTest, DatagramsAreSentAgainThenTheRequestFailsNamingWhatWasIgnored) {
    ClientSession s = initiated(false);
    ASSERT_TRUE(s.start(MessageId::pass_through, Bytes{0x82}, 300ms, 3, t0).ok());
    const Bytes first = *s.next_output();
    EXPECT_EQ(s.deadline(), t0 + 100ms);
    s.advance(t0 + 99ms);
    EXPECT_FALSE(s.next_output());
    const uint16_t sequence = decoded(first).header.sequence;
    s.receive(message(MessageType::response, MessageId::pass_through, 0, sequence + 5), t0 + 100ms);
    EXPECT_EQ(s.next_output(), first);      // the same bytes, the same sequence number
    s.receive(Bytes{1, 2, 3}, t0 + 150ms);  // not a message: ignored
    s.advance(t0 + 200ms);
    EXPECT_EQ(s.next_output(), first);
    EXPECT_TRUE(events(s).empty());
    s.advance(t0 + 300ms);
    EXPECT_FALSE(s.next_output());
    const auto got = events(s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, ClientEvent::Kind::failed);
    EXPECT_EQ(got[0].error.text, "no answer to the pass-through (sequence " + std::to_string(sequence) +
                                     ") within 300 ms and 3 attempts (ignored a reply with sequence number " +
                                     std::to_string(sequence + 5) + ")");
    EXPECT_TRUE(s.open());  // an unanswered request does not end the session
}

TEST_F(ClientSessionTest, AnswersThatEndTheRequestOrTheSession) {
    struct Case {
        const char* what;
        MessageType type;
        MessageId id;
        uint8_t status;
        std::string text;  // of the failed event
        bool closed;       // the session is gone
    };
    const Case cases[] = {
        {"another message id", MessageType::response, MessageId::keep_alive, 0,
         "answer to the pass-through is a keep alive", false},
        {"no session", MessageType::response, MessageId::pass_through, status_access_restricted,
         "session closed by the server", true},
        {"session closed (legacy error message)", MessageType::error, MessageId::pass_through, error_session_closed,
         "session closed by the server", true},
        {"other error", MessageType::error, MessageId::pass_through, error_service_unavailable,
         "pass-through refused: " + error_code_text(error_service_unavailable), false},
        {"NAK", MessageType::nak, MessageId::pass_through, 3,
         "pass-through not acknowledged (NAK, " + status_text(MessageId::pass_through, 3) + ")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientSession s = initiated();
        ASSERT_TRUE(s.start(MessageId::pass_through, Bytes{0x82}, 300ms, 1, t0).ok());
        const uint16_t sequence = decoded(*s.next_output()).header.sequence;
        s.receive(message(c.type, c.id, c.status, sequence), t0 + 1ms);
        const auto got = events(s);
        ASSERT_EQ(got.size(), c.closed ? 2u : 1u);
        EXPECT_EQ(got[0].kind, ClientEvent::Kind::failed);
        EXPECT_EQ(got[0].error.text, c.text);
        EXPECT_EQ(got[0].unserved, c.closed);
        if (c.closed) {
            EXPECT_EQ(got[1].kind, ClientEvent::Kind::closed);
        }
        EXPECT_EQ(s.open(), !c.closed);
        EXPECT_FALSE(s.in_flight());
    }
}

TEST_F(ClientSessionTest, ATruncatedOrOversizedStreamEndsTheConnection) {
    const Bytes oversized_header = {1, 1, 3, 0, 0, 0, 0x10, 0x00};  // 4096 bytes announced
    const Bytes short_count = {1, 1, 3, 0, 0, 0, 0x00, 0x04};       // fewer bytes than its own header
    for (const Bytes& bad : {oversized_header, short_count}) {
        ClientSession s = initiated();
        ASSERT_TRUE(s.start(MessageId::pass_through, Bytes{0x82}, 300ms, 1, t0).ok());
        (void)s.next_output();
        s.receive(bad, t0 + 1ms);
        const auto got = events(s);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].kind, ClientEvent::Kind::failed);
        EXPECT_TRUE(got[0].error.text.starts_with("unreadable reply stream: ")) << got[0].error.text;
        EXPECT_FALSE(got[0].unserved);  // it may have been served: not sent again
        EXPECT_EQ(got[1].kind, ClientEvent::Kind::closed);
        EXPECT_TRUE(s.connection_lost());
        EXPECT_EQ(s.need(t0 + 2ms), ClientSession::Need::new_session);
    }
    // A connection lost while a request waits names the request.
    ClientSession s = initiated();
    ASSERT_TRUE(s.start(MessageId::pass_through, Bytes{0x82}, 300ms, 1, t0).ok());
    const uint16_t sequence = decoded(*s.next_output()).header.sequence;
    s.lost(fail(Fault::connection_closed, {}, "the server closed the connection"));
    const auto got = events(s);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].error.text, "the server closed the connection before answering the pass-through (sequence " +
                                     std::to_string(sequence) + ")");
}

// ---- server ----

// Answers a request frame with the frame reversed.
std::optional<Bytes> reversing(std::span<const uint8_t> frame) { return Bytes(frame.rbegin(), frame.rend()); }

class ServerSessionsTest : public ::testing::Test {
protected:
    const Clock::time_point t0 = Clock::time_point() + 1000h;
    static constexpr uint32_t address_a = 0x0100007F;
    static constexpr uint32_t address_b = 0x0200007F;
    static constexpr uint32_t address_c = 0x0300007F;

    ServerSessionOptions options() {
        ServerSessionOptions o;
        o.min_inactivity_timer = 100ms;
        o.max_inactivity_timer = 5000ms;
        o.initiate_timeout = 1000ms;
        o.max_sessions = 3;
        o.max_sessions_per_client = 2;
        return o;
    }
    ServerSessions sessions{options(), reversing};

    std::vector<ServerEvent> events() { return events_of<ServerSessions, ServerEvent>(sessions); }
    Bytes initiate(uint16_t sequence, std::chrono::milliseconds timer) {
        return message(MessageType::request, MessageId::session_initiate, 0, sequence,
                       encode_session_body({true, timer}));
    }
    // The one message sent in answer to `request` on connection `id`.
    Message answer(uint64_t id, const Bytes& request, Clock::time_point now) {
        sessions.receive(id, request, now);
        const auto got = events();
        EXPECT_GE(got.size(), 1u);
        if (got.empty()) return {};
        EXPECT_EQ(got[0].kind, ServerEvent::Kind::send);
        EXPECT_EQ(got[0].peer.connection, id);
        return decoded(got[0].bytes);
    }
};

TEST_F(ServerSessionsTest, InitiateThenRequestsAnsweredWithTheirSequence) {
    const uint64_t c = sessions.connected(address_a, t0);
    // Before a session: "no session" (status 16, no body), and no session counted.
    const Message early = answer(c, message(MessageType::request, MessageId::pass_through, 0, 4, {1, 2}), t0);
    EXPECT_EQ(early.header.type, MessageType::response);
    EXPECT_EQ(early.header.status, status_access_restricted);
    EXPECT_TRUE(early.body.empty());
    EXPECT_EQ(early.header.sequence, 4);
    EXPECT_EQ(sessions.open_sessions(), 0u);

    // A timer above the bound is changed: status 8 with the one used.
    const Message opened = answer(c, initiate(5, 60000ms), t0);
    EXPECT_EQ(opened.header.status, status_timer_changed);
    EXPECT_EQ(opened.header.sequence, 5);
    EXPECT_EQ(decode_session_body(opened.body)->inactivity_timer, 5000ms);
    EXPECT_EQ(sessions.open_sessions(), 1u);

    // Two requests in one piece of the stream, answered in turn.
    Bytes two = message(MessageType::request, MessageId::pass_through, 0, 6, {1, 2, 3});
    const Bytes ka = message(MessageType::request, MessageId::keep_alive, 0, 7);
    two.insert(two.end(), ka.begin(), ka.end());
    sessions.receive(c, two, t0 + 10ms);
    const auto got = events();
    ASSERT_EQ(got.size(), 2u);
    const Message reply = decoded(got[0].bytes);
    EXPECT_EQ(reply.header.type, MessageType::response);
    EXPECT_EQ(reply.header.sequence, 6);
    EXPECT_EQ(reply.body, (Bytes{3, 2, 1}));
    EXPECT_EQ(decoded(got[1].bytes).header.sequence, 7);

    // An unknown message id is not acknowledged; session close answers, then closes once written.
    const Message nak = answer(c, message(MessageType::request, static_cast<MessageId>(9), 0, 8), t0 + 20ms);
    EXPECT_EQ(nak.header.type, MessageType::nak);
    sessions.receive(c, message(MessageType::request, MessageId::session_close, 0, 9), t0 + 30ms);
    const auto closing = events();
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(decoded(closing[0].bytes).header.status, status_success);
    EXPECT_EQ(closing[1].kind, ServerEvent::Kind::close);
    EXPECT_TRUE(closing[1].graceful);
    EXPECT_EQ(sessions.open_sessions(), 0u);
}

TEST_F(ServerSessionsTest, SessionsCloseWhenTheirTimerRunsOutAndConnectionsWithoutOneSooner) {
    const uint64_t idle = sessions.connected(address_a, t0);
    const uint64_t active = sessions.connected(address_a, t0);
    EXPECT_EQ(answer(active, initiate(0, 300ms), t0).header.status, status_success);
    EXPECT_EQ(sessions.deadline(), t0 + 300ms);
    // Activity puts the session's end back.
    (void)answer(active, message(MessageType::request, MessageId::keep_alive, 0, 1), t0 + 200ms);
    EXPECT_EQ(sessions.deadline(), t0 + 500ms);
    sessions.advance(t0 + 499ms);
    EXPECT_TRUE(events().empty());
    sessions.advance(t0 + 500ms);
    auto got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, ServerEvent::Kind::close);
    EXPECT_EQ(got[0].peer.connection, active);
    EXPECT_FALSE(got[0].graceful);
    EXPECT_EQ(sessions.open_sessions(), 0u);
    // The connection that never initiated goes at the initiate timeout.
    EXPECT_EQ(sessions.deadline(), t0 + 1000ms);
    sessions.advance(t0 + 1000ms);
    got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].peer.connection, idle);
    EXPECT_EQ(sessions.connections(), 0u);
    EXPECT_EQ(sessions.deadline(), Clock::time_point::max());
}

TEST_F(ServerSessionsTest, LimitsPerClientAndInAllAnswerStatus15) {
    std::vector<uint64_t> a;
    for (int i = 0; i < 3; ++i) a.push_back(sessions.connected(address_a, t0));
    EXPECT_EQ(answer(a[0], initiate(0, 1000ms), t0).header.status, status_success);
    EXPECT_EQ(answer(a[1], initiate(0, 1000ms), t0).header.status, status_success);
    // A third from the same address is over its share; a datagram session counts in it too.
    sessions.receive(a[2], initiate(0, 1000ms), t0);
    auto got = events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(decoded(got[0].bytes).header.status, status_all_sessions_in_use);
    EXPECT_EQ(got[1].kind, ServerEvent::Kind::close);
    sessions.receive_datagram(address_a, 4000, initiate(0, 1000ms), t0);
    got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].peer.stream);
    EXPECT_EQ(decoded(got[0].bytes).header.status, status_all_sessions_in_use);
    // Another address gets the last place; then the server is full for everyone.
    sessions.receive_datagram(address_b, 4000, initiate(0, 1000ms), t0);
    EXPECT_EQ(decoded(events().at(0).bytes).header.status, status_success);
    const uint64_t b = sessions.connected(address_b, t0);
    EXPECT_EQ(answer(b, initiate(0, 1000ms), t0).header.status, status_all_sessions_in_use);
    EXPECT_EQ(sessions.open_sessions(), 3u);
    EXPECT_EQ(sessions.open_sessions(address_a), 2u);
}

// Sessions that sent nothing since their initiate (or since their last message) for longer than the grace give
// way to a new initiate once the server or the address is full: the idle longest, of the address when its share
// is used up, else of all. Within the grace the initiate is refused with status 15.
TEST_F(ServerSessionsTest, AFullServerClosesTheSessionIdleLongestPastTheGrace) {
    const auto grace = options().idle_grace;
    const auto status_of = [&](uint64_t c, Clock::time_point at) {
        return answer(c, initiate(0, 5000ms), at).header.status;
    };
    const uint64_t a1 = sessions.connected(address_a, t0);
    const uint64_t a2 = sessions.connected(address_a, t0);
    ASSERT_EQ(status_of(a1, t0), status_success);
    ASSERT_EQ(status_of(a2, t0), status_success);
    sessions.receive_datagram(address_b, 4000, initiate(0, 5000ms), t0 + 100ms);
    ASSERT_EQ(decoded(events().at(0).bytes).header.status, status_success);

    // Full, and nobody idle past the grace yet.
    sessions.receive(sessions.connected(address_c, t0), initiate(0, 5000ms), t0 + grace - 1ms);
    EXPECT_EQ(decoded(events().at(0).bytes).header.status, status_all_sessions_in_use);
    (void)answer(a2, message(MessageType::request, MessageId::keep_alive, 0, 1), t0 + grace - 1ms);

    // Past it: a1 (idle since t0) goes, not the datagram session (initiated later) nor a2 (kept alive).
    const uint64_t c = sessions.connected(address_c, t0 + grace + 200ms);
    sessions.receive(c, initiate(0, 5000ms), t0 + grace + 200ms);
    auto got = events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, ServerEvent::Kind::close);
    EXPECT_EQ(got[0].peer.connection, a1);
    EXPECT_NE(got[0].reason.find("idle longest"), std::string::npos) << got[0].reason;
    EXPECT_EQ(decoded(got[1].bytes).header.status, status_success);

    // The address's share used up (a2 and a new one): its own idle session goes, although another address's
    // session (c) is idle too.
    const uint64_t a3 = sessions.connected(address_a, t0 + grace + 300ms);
    sessions.receive(a3, initiate(0, 5000ms), t0 + grace + 300ms);  // the datagram session makes room
    got = events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].peer.stream);
    EXPECT_EQ(decoded(got[1].bytes).header.status, status_success);
    const uint64_t a4 = sessions.connected(address_a, t0 + 2 * grace + 100ms);
    sessions.receive(a4, initiate(0, 5000ms), t0 + 2 * grace + 100ms);
    got = events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].peer.connection, a2);
    EXPECT_EQ(decoded(got[1].bytes).header.status, status_success);
    EXPECT_EQ(sessions.open_sessions(address_a), 2u);
    EXPECT_EQ(sessions.open_sessions(), 3u);
    // The audit log says the closed ones timed out.
    const auto log = sessions.audit_log();
    EXPECT_TRUE(log[0].status & session_status::timed_out);
}

// Each refused initiate or handshake is told in one line, at most one a second per address; the refusals not told
// meanwhile are counted in a line once the second is over.
TEST_F(ServerSessionsTest, RefusalsAreToldOnceASecondPerAddress) {
    std::vector<std::string> told;
    ServerSessionOptions o = options();
    o.max_sessions = 0;  // every initiate is refused
    o.refusal_note = [&](const std::string& line) { told.push_back(line); };
    ServerSessions s(o, reversing);
    for (int i = 0; i < 5; ++i) s.receive_datagram(address_c, 4000 + i, initiate(0, 1000ms), t0 + i * 100ms);
    s.handshake_failed({false, 0, address_b, 4000}, "unknown PSK identity (TLS alert 115)", t0 + 100ms);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "session refused from 127.0.0.3: all available sessions in use (15)");
    EXPECT_EQ(told[1], "session refused from 127.0.0.2: handshake failed: unknown PSK identity (TLS alert 115)");
    EXPECT_EQ(s.deadline(), t0 + 1s);  // the summary's time
    s.advance(t0 + 1s);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2], "session refused from 127.0.0.3: 4 more refused from it in the last second, not told");
    s.receive_datagram(address_c, 4000, initiate(0, 1000ms), t0 + 1500ms);  // within the summary's second
    s.receive_datagram(address_b, 4000, initiate(0, 1000ms), t0 + 1500ms);
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[3], "session refused from 127.0.0.2: all available sessions in use (15)");
    s.advance(t0 + 2s);
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[4], "session refused from 127.0.0.3: 1 more refused from it in the last second, not told");
    // A refusal after the second, before any summary: one line with the count.
    s.receive_datagram(address_c, 4000, initiate(0, 1000ms), t0 + 2100ms);
    s.receive_datagram(address_c, 4000, initiate(0, 1000ms), t0 + 3100ms);
    ASSERT_EQ(told.size(), 6u);
    EXPECT_EQ(told[5],
              "session refused from 127.0.0.3: all available sessions in use (15) (1 more refused from it "
              "in the last second, not told)");
}

TEST_F(ServerSessionsTest, HostilePeersLoseOnlyTheirOwnConnection) {
    const uint64_t good = sessions.connected(address_a, t0);
    ASSERT_EQ(answer(good, initiate(0, 1000ms), t0).header.status, status_success);
    // An oversized message announced in its header closes that connection at once, whatever follows.
    const uint64_t big = sessions.connected(address_b, t0);
    sessions.receive(big, Bytes{1, 0, 3, 0, 0, 0, 0x10, 0x00}, t0);
    auto got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, ServerEvent::Kind::close);
    EXPECT_FALSE(got[0].graceful);
    sessions.receive(big, initiate(0, 1000ms), t0);
    EXPECT_TRUE(events().empty());
    // A truncated message waits for its rest; garbage datagrams are dropped without an answer.
    const uint64_t slow = sessions.connected(address_b, t0);
    const Bytes whole = initiate(1, 1000ms);
    sessions.receive(slow, std::span(whole).first(whole.size() - 1), t0);
    EXPECT_TRUE(events().empty());
    sessions.receive_datagram(address_b, 4000, Bytes{1, 0, 0}, t0);
    sessions.receive_datagram(address_b, 4000, std::span(whole).first(whole.size() - 1), t0);
    EXPECT_TRUE(events().empty());
    // More connections without a session than sessions allowed: the oldest of them makes room.
    const uint64_t w1 = sessions.connected(address_b, t0);
    const uint64_t w2 = sessions.connected(address_b, t0);
    (void)w1;
    (void)w2;
    got = events();
    ASSERT_EQ(got.size(), 0u);
    (void)sessions.connected(address_b, t0);
    got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].peer.connection, slow);
    EXPECT_EQ(sessions.open_sessions(), 1u);
}

TEST_F(ServerSessionsTest, PublishedFramesGoToEverySessionWithItsOwnSequence) {
    const uint64_t c = sessions.connected(address_a, t0);
    const uint64_t waiting = sessions.connected(address_a, t0);  // no session: nothing published to it
    (void)waiting;
    ASSERT_EQ(answer(c, initiate(0, 1000ms), t0).header.status, status_success);
    sessions.receive_datagram(address_b, 4000, initiate(0, 1000ms), t0);
    (void)events();
    const Bytes frame = {0x86, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01, 0x00, 0x00};
    sessions.publish(frame);
    sessions.publish(frame);
    const auto got = events();
    ASSERT_EQ(got.size(), 4u);
    std::vector<uint16_t> stream_sequences;
    std::vector<uint16_t> datagram_sequences;
    for (const auto& e : got) {
        const Message m = decoded(e.bytes);
        EXPECT_EQ(m.header.type, MessageType::publish);
        EXPECT_EQ(m.body, frame);
        if (e.peer.stream) {
            EXPECT_EQ(e.peer.connection, c);
            stream_sequences.push_back(m.header.sequence);
        } else {
            EXPECT_EQ(e.peer.address, address_b);
            EXPECT_EQ(e.peer.port, 4000);
            datagram_sequences.push_back(m.header.sequence);
        }
    }
    EXPECT_EQ(stream_sequences, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(datagram_sequences, (std::vector<uint16_t>{0, 1}));
}

// ---- version 2 ----

namespace v2 {

Bytes initiate(uint8_t version, uint16_t sequence) {
    auto m = encode_message(MessageType::request, MessageId::session_initiate, 0, sequence,
                            encode_session_body({true, 30000ms}), version);
    return m ? *m : Bytes{};
}

}  // namespace v2

// A server that serves version 2: a v2 initiate in the clear is answered as v2 and then asks for TLS, a v1
// initiate gets no answer and the connection closes unless v1 is allowed, a failed handshake ends the
// connection, and a secured connection takes its initiate inside.
TEST(ServerSessionsV2, VersionsAndTheHandshake) {
    const Clock::time_point t0 = Clock::time_point() + 1000h;
    const auto handler = [](std::span<const uint8_t> f) { return std::optional<Bytes>(Bytes(f.begin(), f.end())); };
    for (const bool allow_v1 : {false, true}) {
        ServerSessionOptions o;
        o.secure = true;
        o.allow_v1 = allow_v1;
        ServerSessions s(o, handler);
        const uint64_t plain = s.connected(1, t0);
        s.receive(plain, v2::initiate(1, 1), t0);
        auto e = events_of<ServerSessions, ServerEvent>(s);
        ASSERT_EQ(e.size(), 1u);
        if (allow_v1) {
            EXPECT_EQ(e[0].kind, ServerEvent::Kind::send);
            EXPECT_EQ(decoded(e[0].bytes).header.version, 1);
        } else {
            EXPECT_EQ(e[0].kind, ServerEvent::Kind::close);  // no answer at all
            EXPECT_FALSE(e[0].graceful);
        }

        const uint64_t secure = s.connected(1, t0);
        s.receive(secure, v2::initiate(2, 2), t0);
        e = events_of<ServerSessions, ServerEvent>(s);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(decoded(e[0].bytes).header.version, 2);
        EXPECT_EQ(decoded(e[0].bytes).header.status, status_success);
        EXPECT_EQ(e[1].kind, ServerEvent::Kind::start_tls);
        s.handshake_failed(e[1].peer, "unknown PSK identity", t0);
        e = events_of<ServerSessions, ServerEvent>(s);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].kind, ServerEvent::Kind::close);
        EXPECT_NE(e[0].reason.find("handshake failed: unknown PSK identity"), std::string::npos);

        // TLS first: the initiate comes inside and needs no second handshake.
        const uint64_t first = s.connected(1, t0);
        s.secured({true, first, 1, 0}, t0);
        s.receive(first, v2::initiate(2, 3), t0);
        e = events_of<ServerSessions, ServerEvent>(s);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].kind, ServerEvent::Kind::send);
        EXPECT_EQ(s.open_sessions(), allow_v1 ? 2u : 1u);
    }
    // Without keys a v2 initiate is a session at version 1 (status 14 in a version 1 header).
    ServerSessions plain_server({}, handler);
    const uint64_t c = plain_server.connected(1, t0);
    plain_server.receive(c, v2::initiate(2, 1), t0);
    const auto e = events_of<ServerSessions, ServerEvent>(plain_server);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(decoded(e[0].bytes).header.version, 1);
    EXPECT_EQ(decoded(e[0].bytes).header.status, status_version_not_supported);
}

}  // namespace
}  // namespace qvr::hart::ip
