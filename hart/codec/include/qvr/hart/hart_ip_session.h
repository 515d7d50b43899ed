// The HART-IP session without I/O, client side and server side: bytes that arrived and the current time go in;
// bytes to send, events and the next deadline come out. The socket loops (hart_ip_client.cpp,
// hart_ip_server.cpp) only move bytes and wait for the deadline, so everything a peer can make a session do is
// here, and testable with bytes and a clock of one's own.
#pragma once

#include <qvr/hart/address.h>
#include <qvr/hart/hart_ip.h>
#include <qvr/hart/hart_ip_v2.h>
#include <qvr/hart/published_queue.h>
#include <qvr/hart/result.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart::ip {

using Clock = std::chrono::steady_clock;

// ---- client ----

struct ClientSessionOptions {
    std::chrono::milliseconds inactivity_timer{30000};  // asked of the server at session initiate
    bool stream = true;                                 // TCP (a byte stream) or UDP (one message a datagram)
    size_t max_message_size = default_max_message_size;
    uint8_t version = ip::version;  // of every request; 2 runs inside TLS or DTLS once initiated
};

struct ClientEvent {
    enum class Kind {
        answer,  // the response to the request in flight (message); statuses are the caller's to read
        failed,  // the request in flight ended without a response (error says why)
        closed,  // the session is gone (error says why); a new one needs a new initiate
    };
    Kind kind = Kind::answer;
    Message message;
    Error error;
    // failed: the server said the session is closed, so the request was not served and may go again in a new
    // session.
    bool unserved = false;
};

// One primary-master session: sequence numbers, one request in flight matched to its response, publish messages
// routed out, retries of a datagram, the keep-alive deadline. Not thread-safe; one thread drives it.
class ClientSession {
public:
    explicit ClientSession(const ClientSessionOptions& options);

    // A new connection (or socket): bytes of the old stream and its session are forgotten; sequence numbers go
    // on.
    void connected();

    // Starts a request; its bytes are the next output. Over `timeout` split into `attempts` the same bytes are
    // sent again (datagrams); when none is answered, a failed event. A request still in flight is dropped.
    Result<void> start(MessageId id, std::span<const uint8_t> body, std::chrono::milliseconds timeout, int attempts,
                       Clock::time_point now);
    // The HART-IP version this session speaks, as configured; every request, the session initiate included,
    // carries it.
    uint8_t version() const { return options_.version; }

    // Starts a session initiate asking for the configured timer.
    Result<void> start_initiate(std::chrono::milliseconds timeout, int attempts, Clock::time_point now);
    // Bytes that arrived: any part of the stream, or one whole datagram.
    void receive(std::span<const uint8_t> bytes, Clock::time_point now);
    // The connection is gone (closed by the server, reset, refused); `why` names it.
    void lost(Error why);
    // Time has passed: a datagram is sent again, or the request in flight fails for want of an answer.
    void advance(Clock::time_point now);

    std::optional<std::vector<uint8_t>> next_output();
    std::optional<ClientEvent> next_event();
    // The frames the device published, kept in a bounded queue (the newest of each burst command, published_queue.h)
    // however many arrive while a reply is awaited; oldest first, taken out.
    std::vector<std::vector<uint8_t>> take_published() { return published_.take(); }
    bool has_published() const { return !published_.empty(); }

    bool in_flight() const { return pending_.has_value(); }
    // Initiated and not known to be gone.
    bool open() const { return open_ && !lost_; }
    // Gone for good on this connection: a new one is needed.
    bool connection_lost() const { return lost_; }
    // The timer the server granted (the one asked until it answers).
    std::chrono::milliseconds granted() const { return granted_; }
    Clock::time_point last_sent() const { return last_sent_; }
    // When the request in flight is sent again or fails; else when the next keep-alive is due (half the
    // granted timer after the last message sent).
    Clock::time_point deadline() const;

    enum class Need { nothing, keep_alive, new_session };
    // What the session needs before a request goes out at `now`: a new session once it is not open or idle for
    // the whole timer (the server has closed it), a keep-alive once idle for half of it.
    Need need(Clock::time_point now) const;

private:
    struct Pending {
        MessageId id;
        uint16_t sequence;
        std::vector<uint8_t> bytes;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds per_attempt;
        int attempts;
        int sent = 1;
        Clock::time_point deadline;
        std::string ignored;  // the last reply with another sequence number, for the timeout's text
    };
    void take(Message message);
    // The connection is of no further use; a request in flight fails with `why` (naming the request).
    void end(Error why, bool name_request);
    void finish_failed(Error why, bool unserved = false);
    void push_output(std::vector<uint8_t> bytes, Clock::time_point now);

    ClientSessionOptions options_;
    StreamSplitter splitter_;
    uint16_t next_sequence_ = 0;
    std::chrono::milliseconds granted_;
    Clock::time_point last_sent_{};
    bool open_ = false;
    bool lost_ = false;
    std::optional<Pending> pending_;
    std::deque<std::vector<uint8_t>> output_;
    std::deque<ClientEvent> events_;
    PublishedQueue published_;
};

// ---- server ----

// Gives the reply frame to a request frame, or nullopt for no answer (a bad checksum, another address).
using FrameHandler = std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t> request_frame)>;
// Answers the commands of a Direct PDU, in request order, as the HART-IP device itself; nullopt for no answer.
using DirectHandler = std::function<std::optional<DirectReply>(std::span<const DirectCommand> commands)>;

// A Direct PDU handler over the frame handler, so both PDUs reach the same device the same way: each command
// goes as a token-passing frame to `device` (command 0 to `polling`, as a host would send it); the reply's
// device status is the last command's, the extended status what `extended_status` gives (0 without one). A
// command above 255 has no frame of its own here and answers 64 (not implemented); a frame without an answer
// makes the whole message go unanswered.
DirectHandler direct_over_frames(FrameHandler frames, Address device, Address polling,
                                 std::function<uint8_t()> extended_status = {});

// How long a session may sit idle (no request, no keep-alive since its initiate or its last message) before a
// server that is full closes it to admit a new initiate: hoarded sessions keep nobody out for long.
constexpr std::chrono::milliseconds idle_session_grace{2000};

struct ServerSessionOptions {
    // Timers asked outside these bounds are changed (session initiate answers status 8 with the one used); the
    // upper bound is how long a session its client abandoned holds its place.
    std::chrono::milliseconds min_inactivity_timer{100};
    std::chrono::milliseconds max_inactivity_timer{600000};
    // A connection that has not initiated a session by then is closed (sooner when the timer bound is shorter);
    // of more than max_sessions such connections the oldest is closed to make room.
    std::chrono::milliseconds initiate_timeout{3000};
    size_t max_sessions = 64;             // beyond them session initiate answers "all sessions in use"
    size_t max_sessions_per_client = 32;  // of them from one IP address, stream and datagrams together
    // When a limit is reached, the session idle longest for more than this (of that address, or of all) is
    // closed to admit the new initiate; none idle that long: status 15.
    std::chrono::milliseconds idle_grace = idle_session_grace;
    size_t max_message_size = default_max_message_size;
    // Version 2 is served: the socket loop runs TLS or DTLS for it (start_tls events, secured()). A version 1
    // initiate is then ignored without a reply, and its connection closed, unless allow_v1.
    bool secure = false;
    bool allow_v1 = true;

    // Version 2: Direct PDU and read audit log are answered in version 2 sessions only (they came with it); a
    // version 1 session gets a NAK for them as for any id it does not know. Without a direct handler Direct
    // PDU gets a NAK in every session.
    DirectHandler direct;
    // The device's configuration change counter, for the audit log (0 without one).
    std::function<uint16_t()> change_counter;
    // Seconds since 1970 for the audit log's times (the system clock without one).
    std::function<uint64_t()> wall_clock;
    // Session records kept, oldest dropped first.
    size_t audit_records = 128;
    // One line for each refused session initiate or failed handshake, such as "session refused from 127.0.0.2:
    // all available sessions in use (15)"; at most one a second per client address, the next one saying how many
    // were not told meanwhile. Without it nothing is told.
    std::function<void(const std::string& line)> refusal_note;
    // TEST ONLY: accept a version 2 session initiate in the clear. Version 2 belongs inside TLS or DTLS; no
    // shipped server sets this. Without it (and without secure) a version 2 initiate is answered as by a server
    // that speaks only version 1.
    bool plaintext_v2_for_tests = false;
};

// A peer: a stream connection by the id the sessions gave it, or a datagram peer by its address and port.
struct Peer {
    bool stream = true;
    uint64_t connection = 0;  // stream only
    uint32_t address = 0;     // IPv4 address, as the socket gives it (network order)
    uint16_t port = 0;        // datagram only, as the socket gives it
    friend bool operator==(const Peer&, const Peer&) = default;
};

struct ServerEvent {
    enum class Kind {
        send,       // bytes for the peer
        close,      // close the stream connection: at once, or once what was sent to it is written (graceful);
                    // for a datagram peer: forget its DTLS association
        start_tls,  // after the bytes sent before, the peer's bytes both ways are TLS or DTLS records
    };
    Kind kind = Kind::send;
    Peer peer;
    std::vector<uint8_t> bytes;
    bool graceful = false;
    std::string reason;
};

// Every session of a server: stream connections and datagram peers, their timers, the limits on sessions in all
// and per client address, answers to requests (the frame handler for pass-through) and publish messages.
// Peers are untrusted: a stream that does not decode is closed (it cannot be resynchronised), a datagram that
// does not decode is dropped, a request before session initiate is answered status 16 (no session).
class ServerSessions {
public:
    ServerSessions(const ServerSessionOptions& options, FrameHandler handler);

    // A stream connection was accepted from `address` (and `port`, as the socket gives it, for the audit log);
    // its id. With more than max_sessions connections that have no session yet, the oldest of them is closed.
    uint64_t connected(uint32_t address, Clock::time_point now, uint16_t port = 0);
    // Bytes from a stream connection; each whole message is answered in turn.
    void receive(uint64_t connection, std::span<const uint8_t> bytes, Clock::time_point now);
    // One datagram from a datagram peer.
    void receive_datagram(uint32_t address, uint16_t port, std::span<const uint8_t> bytes, Clock::time_point now);
    // The stream connection is gone (closed by the peer, an I/O error, or closed after a close event).
    void disconnected(uint64_t connection);
    // The peer's TLS or DTLS handshake finished: what it sends from now on arrives decrypted, and its session
    // initiate is version 2. A datagram peer gets its place here (it expires as one without a session would).
    void secured(const Peer& peer, Clock::time_point now);
    // The peer's TLS or DTLS handshake failed (`why`: a wrong key, an unknown identity, broken off): its
    // connection is closed, a session waiting for the handshake is gone, and the attempt goes into the audit log
    // as a bad session initialization.
    void handshake_failed(const Peer& peer, const std::string& why, Clock::time_point now);
    // A publish message with `frame` to every session.
    void publish(std::span<const uint8_t> frame);
    // The port the server listens on, for the audit log's records.
    void set_server_port(uint16_t port) { server_port_ = port; }
    // The audit log as the device keeps it: one record per session attempt, oldest first.
    std::vector<SessionRecord> audit_log() const;
    // Time has passed: sessions whose timer ran out, and connections that never initiated one, are closed.
    void advance(Clock::time_point now);

    std::optional<ServerEvent> next_event();
    // When the next session or connection runs out of time; time_point::max() when there is none.
    Clock::time_point deadline() const;
    // Sessions open now, all of them or those of one client address.
    size_t open_sessions(std::optional<uint32_t> address = std::nullopt) const;
    // Stream connections known (with or without a session).
    size_t connections() const { return streams_.size(); }

private:
    struct Session {
        uint32_t address = 0;
        bool initiated = false;
        std::chrono::milliseconds timer{0};
        Clock::time_point opened{};
        Clock::time_point last_activity{};
        uint16_t publish_sequence = 0;
        uint16_t port = 0;              // the client's, as the socket gives it
        uint8_t version = ip::version;  // of the session once initiated
        uint64_t record = 0;            // its audit record's id, 0 for none (yet)
        bool secured = false;           // inside TLS or DTLS
        bool awaiting_tls = false;      // initiated in the clear as version 2; its handshake comes next
        Clock::time_point expiry(std::chrono::milliseconds initiate_timeout) const;
        bool serving() const { return initiated && !awaiting_tls; }
    };
    struct Record {
        uint64_t id = 0;
        SessionRecord record;
    };
    struct Stream {
        Session session;
        StreamSplitter splitter;
        bool closing = false;  // closed once its output is written; no further messages are read
    };
    struct Outcome {
        std::optional<std::vector<uint8_t>> answer;
        bool close = false;
        bool start_tls = false;  // after the answer
        std::string refused;     // why the request was dropped without an answer
    };
    using DatagramSessions = std::map<std::pair<uint32_t, uint16_t>, Session>;
    Outcome answer(Session& session, const Message& request, Clock::time_point now);
    Outcome answer_direct(Session& session, const Message& request);
    std::vector<uint8_t> answer_audit(const AuditLogRequest& asked, uint16_t sequence, uint8_t v) const;
    // Audit records: a new one for a session's attempt, counters as it goes, its end with the reason's bits.
    SessionRecord* record_of(const Session& session);
    void open_record(Session& session, uint16_t status);
    void end_record(Session& session, uint16_t status);
    void note_changes(Session& session);
    uint64_t wall_now() const;
    uint16_t changes() const;
    // Closes the session idle longest for more than the grace, of `address` or of all; false when none is.
    bool make_room(std::optional<uint32_t> address, Clock::time_point now);
    // Ends a datagram peer's session, telling the loop (its DTLS association goes too).
    void forget_datagram(DatagramSessions::iterator it, std::string reason, uint16_t audit = 0);
    void send(const Peer& peer, std::vector<uint8_t> bytes);
    void close(uint64_t connection, bool graceful, std::string reason, uint16_t audit = 0);

    ServerSessionOptions options_;
    FrameHandler handler_;
    std::chrono::milliseconds initiate_timeout_;
    uint64_t next_connection_ = 1;
    std::map<uint64_t, Stream> streams_;
    // (address, port) -> session
    DatagramSessions datagram_sessions_;
    std::deque<ServerEvent> events_;
    std::deque<Record> records_;
    uint64_t next_record_ = 1;
    uint16_t server_port_ = 0;
    uint64_t power_up_ = 0;

    // Refusals told through refusal_note, rate-limited per client address.
    struct Told {
        Clock::time_point last{};
        size_t suppressed = 0;
    };
    void refused(uint32_t address, const std::string& why, Clock::time_point now);
    // Lines for addresses whose refusals went untold for a second.
    void tell_suppressed(Clock::time_point now);
    std::map<uint32_t, Told> told_;
};

}  // namespace qvr::hart::ip
