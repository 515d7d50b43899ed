#include <qvr/hart/hart_ip_session.h>

#include <qvr/hart/frame.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace qvr::hart::ip {

namespace {

using std::chrono::milliseconds;

std::string ms_text(milliseconds t) { return std::to_string(t.count()) + " ms"; }

std::vector<uint8_t> message(uint8_t version, MessageType type, MessageId id, uint8_t status, uint16_t sequence,
                             std::span<const uint8_t> body = {}) {
    auto m = encode_message(type, id, status, sequence, body, version);
    return m ? std::move(*m) : std::vector<uint8_t>{};
}

}  // namespace

// ---- client ----

ClientSession::ClientSession(const ClientSessionOptions& options)
    : options_(options), splitter_(options.max_message_size), granted_(options.inactivity_timer) {}

void ClientSession::connected() {
    splitter_ = StreamSplitter(options_.max_message_size);
    open_ = false;
    lost_ = false;
    pending_.reset();
    output_.clear();
}

void ClientSession::push_output(std::vector<uint8_t> bytes, Clock::time_point now) {
    output_.push_back(std::move(bytes));
    last_sent_ = now;
}

Result<void> ClientSession::start(MessageId id, std::span<const uint8_t> body, milliseconds timeout, int attempts,
                                  Clock::time_point now) {
    const uint16_t sequence = next_sequence_++;
    auto bytes = encode_message(MessageType::request, id, 0, sequence, body, options_.version);
    if (!bytes) return bytes.take_error();
    attempts = std::max(attempts, 1);
    const auto per_attempt = std::max(timeout / attempts, milliseconds(1));
    pending_ = Pending{id, sequence, *bytes, timeout, per_attempt, attempts, 1, now + per_attempt, {}};
    push_output(std::move(*bytes), now);
    return {};
}

Result<void> ClientSession::start_initiate(milliseconds timeout, int attempts, Clock::time_point now) {
    const auto body = encode_session_body({true, options_.inactivity_timer});
    return start(MessageId::session_initiate, body, timeout, attempts, now);
}

void ClientSession::finish_failed(Error why, bool unserved) {
    pending_.reset();
    ClientEvent e;
    e.kind = ClientEvent::Kind::failed;
    e.error = std::move(why);
    e.unserved = unserved;
    events_.push_back(std::move(e));
}

void ClientSession::lost(Error why) { end(std::move(why), options_.stream); }

void ClientSession::end(Error why, bool name_request) {
    const bool was = lost_;
    lost_ = true;
    open_ = false;
    if (pending_) {
        Error failed = why;
        if (name_request)
            failed.text += " before answering the " + message_id_text(pending_->id) + " (sequence " +
                           std::to_string(pending_->sequence) + ")";
        finish_failed(std::move(failed));
    }
    if (!was) events_.push_back({ClientEvent::Kind::closed, {}, std::move(why), false});
}

void ClientSession::take(Message msg) {
    if (msg.header.type == MessageType::publish) {
        published_.push(std::move(msg.body));  // bounded: a flood of them costs no memory
        return;
    }
    // A server does not send requests; a reply to another sequence number answers nothing now.
    if (!pending_ || msg.header.type == MessageType::request) return;
    const MessageId id = pending_->id;
    if (msg.header.sequence != pending_->sequence) {
        pending_->ignored = " (ignored a reply with sequence number " + std::to_string(msg.header.sequence) + ")";
        return;
    }
    if (msg.header.id != id)
        return finish_failed(fail("answer to the " + message_id_text(id) + " is a " + message_id_text(msg.header.id)));
    // No session at the server (status 16, or a legacy server's error message "session closed"): the request was
    // not served.
    const bool no_session = (msg.header.type == MessageType::response && id != MessageId::session_initiate &&
                             msg.header.status == status_access_restricted) ||
                            (msg.header.type == MessageType::error && msg.header.status == error_session_closed);
    if (msg.header.type == MessageType::error || no_session) {
        if (no_session) {
            const Error gone = fail("session closed by the server");
            finish_failed(gone, true);
            end(gone, false);
            return;
        }
        return finish_failed(fail(message_id_text(id) + " refused: " + error_code_text(msg.header.status)));
    }
    if (msg.header.type == MessageType::nak)
        return finish_failed(
            fail(message_id_text(id) + " not acknowledged (NAK, " + status_text(id, msg.header.status) + ")"));
    if (msg.header.type != MessageType::response)
        return finish_failed(
            fail("answer to the " + message_id_text(id) + " has " + message_type_text(msg.header.type)));
    pending_.reset();
    // Status 14 is a session too, at the version the server's header names; the caller decides whether to go on.
    if (id == MessageId::session_initiate &&
        (msg.header.status == status_success || msg.header.status == status_timer_changed ||
         msg.header.status == status_version_not_supported)) {
        granted_ = options_.inactivity_timer;
        if (auto echoed = decode_session_body(msg.body); echoed && echoed->inactivity_timer.count() > 0)
            granted_ = echoed->inactivity_timer;
        open_ = true;
    }
    if (id == MessageId::session_close) open_ = false;
    events_.push_back({ClientEvent::Kind::answer, std::move(msg), {}, false});
}

void ClientSession::receive(std::span<const uint8_t> bytes, Clock::time_point now) {
    if (lost_) return;
    if (!options_.stream) {
        // A datagram that is not a HART-IP message is no answer to anything.
        if (auto m = decode_message(bytes, options_.max_message_size)) take(std::move(*m));
        advance(now);
        return;
    }
    splitter_.feed(bytes);
    for (;;) {
        auto next = splitter_.next();
        if (!next) {  // the stream cannot be resynchronised: the connection is of no further use
            end(fail("unreadable reply stream: " + next.error()), false);
            return;
        }
        if (!*next) break;
        take(std::move(**next));
        if (lost_) return;
    }
    advance(now);  // arriving messages do not extend the deadline
}

void ClientSession::advance(Clock::time_point now) {
    if (!pending_ || now < pending_->deadline) return;
    if (pending_->sent < pending_->attempts) {
        ++pending_->sent;
        pending_->deadline = now + pending_->per_attempt;
        push_output(pending_->bytes, now);
        return;
    }
    const Pending& p = *pending_;
    finish_failed(fail(Fault::no_answer, {std::to_string(p.timeout.count())},
                       "no answer to the " + message_id_text(p.id) + " (sequence " + std::to_string(p.sequence) +
                           ") within " + ms_text(p.timeout) +
                           (p.attempts > 1 ? " and " + std::to_string(p.attempts) + " attempts" : "") + p.ignored));
}

std::optional<std::vector<uint8_t>> ClientSession::next_output() {
    if (output_.empty()) return std::nullopt;
    auto bytes = std::move(output_.front());
    output_.pop_front();
    return bytes;
}

std::optional<ClientEvent> ClientSession::next_event() {
    if (events_.empty()) return std::nullopt;
    auto e = std::move(events_.front());
    events_.pop_front();
    return e;
}

Clock::time_point ClientSession::deadline() const {
    if (pending_) return pending_->deadline;
    if (open()) return last_sent_ + granted_ / 2;
    return Clock::time_point::max();
}

ClientSession::Need ClientSession::need(Clock::time_point now) const {
    const auto idle = now - last_sent_;
    if (!open() || idle >= granted_) return Need::new_session;
    if (idle >= granted_ / 2) return Need::keep_alive;
    return Need::nothing;
}

// ---- server ----

Clock::time_point ServerSessions::Session::expiry(milliseconds initiate_timeout) const {
    // Requests without a session do not keep a connection open, nor does a handshake that does not come.
    if (awaiting_tls) return last_activity + initiate_timeout;
    return initiated ? last_activity + timer : opened + initiate_timeout;
}

ServerSessions::ServerSessions(const ServerSessionOptions& options, FrameHandler handler)
    : options_(options),
      handler_(std::move(handler)),
      initiate_timeout_(std::min(options.max_inactivity_timer, options.initiate_timeout)) {
    power_up_ = wall_now();
}

ServerSessions::Outcome ServerSessions::answer(Session& session, const Message& request, Clock::time_point now) {
    const Header& h = request.header;
    Outcome out;
    if (h.type != MessageType::request) return out;  // a client's responses and the like need no answer
    session.last_activity = now;
    // A message of another version than its session's is no message of this session.
    if (session.initiated && h.version != session.version) {
        end_record(session, session_status::aborted);
        out.close = true;
        return out;
    }
    // Replies carry the session's version; before there is one, the request's.
    const uint8_t v = session.initiated ? session.version : h.version;
    switch (h.id) {
        case MessageId::session_initiate: {
            // Inside TLS only version 2; a device serving version 2 ignores version 1 unless allowed.
            if (h.version == version && (session.secured || (options_.secure && !options_.allow_v1))) {
                if (!session.initiated) {
                    open_record(session, session_status::bad_initialization | session_status::insecure);
                    end_record(session, 0);
                }
                out.close = true;
                out.refused = "version 1 session initiate ignored: only version 2 is served";
                refused(session.address, out.refused, now);
                return out;
            }
            auto asked = decode_session_body(request.body);
            if (!asked) {
                if (!session.initiated) {
                    open_record(session, session_status::bad_initialization);
                    end_record(session, 0);
                    refused(session.address, "session initiate too short: " + status_text(h.id, 5), now);
                }
                out.answer = message(v, MessageType::response, h.id, 5, h.sequence);  // too few data bytes
                return out;
            }
            // A full server (or address) admits the initiate in place of a session left idle past the grace.
            const auto full = [&] {
                if (open_sessions(session.address) >= options_.max_sessions_per_client &&
                    !make_room(session.address, now))
                    return true;
                return open_sessions() >= options_.max_sessions && !make_room(std::nullopt, now);
            };
            if (!session.initiated && full()) {
                open_record(session, session_status::bad_initialization);
                end_record(session, 0);
                refused(session.address, status_text(h.id, status_all_sessions_in_use), now);
                out.answer = message(v, MessageType::response, h.id, status_all_sessions_in_use, h.sequence,
                                     encode_session_body(*asked));
                out.close = true;
                return out;
            }
            const auto granted =
                std::clamp(asked->inactivity_timer, options_.min_inactivity_timer, options_.max_inactivity_timer);
            uint8_t status = granted == asked->inactivity_timer ? status_success : status_timer_changed;
            const bool was_initiated = session.initiated;
            session.version = h.version;
            if (h.version == version_secure && !options_.secure && !options_.plaintext_v2_for_tests) {
                // Not served here: the session goes on at version 1, as the reply's header says.
                session.version = version;
                status = status_version_not_supported;
            }
            if (!was_initiated) open_record(session, session.version == version ? session_status::insecure : 0);
            session.initiated = true;
            session.timer = granted;
            if (session.version == version_secure && !session.secured && !options_.plaintext_v2_for_tests) {
                session.awaiting_tls = true;
                out.start_tls = true;
            }
            const auto body = encode_session_body({asked->primary_master, granted});
            out.answer = message(session.version, MessageType::response, h.id, status, h.sequence, body);
            return out;
        }
        case MessageId::session_close:
            out.answer = message(v, MessageType::response, h.id, status_success, h.sequence);
            end_record(session, 0);
            out.close = true;
            return out;
        case MessageId::keep_alive:
        case MessageId::pass_through:
            break;
        case MessageId::direct_pdu:
        case MessageId::read_audit_log:
            // Version 2 messages: a version 1 session does not know them.
            if (!session.initiated || (session.version >= 2 && (h.id != MessageId::direct_pdu || options_.direct)))
                break;
            [[fallthrough]];
        default:
            out.answer = message(v, MessageType::nak, h.id, 0, h.sequence);
            return out;
    }
    if (!session.serving()) {
        // A response saying "no session" (16), never one that reads as success.
        out.answer = message(v, MessageType::response, h.id, status_access_restricted, h.sequence);
        return out;
    }
    if (h.id == MessageId::keep_alive) {
        out.answer = message(v, MessageType::response, h.id, status_success, h.sequence);
        return out;
    }
    if (h.id == MessageId::read_audit_log) {
        auto asked = decode_audit_request(request.body);
        out.answer =
            asked ? answer_audit(*asked, h.sequence, v) : message(v, MessageType::response, h.id, 5, h.sequence);
        return out;
    }
    if (h.id == MessageId::direct_pdu) return answer_direct(session, request);
    SessionRecord* record = record_of(session);
    if (record) ++record->requests;
    std::optional<std::vector<uint8_t>> reply;
    try {
        reply = handler_(request.body);
    } catch (...) {
        reply.reset();  // a handler fault is no answer, as from a device that did not understand
    }
    if (reply) {
        out.answer = message(v, MessageType::response, h.id, status_success, h.sequence, *reply);
        if (record) ++record->responses;
    }
    note_changes(session);
    return out;
}

ServerSessions::Outcome ServerSessions::answer_direct(Session& session, const Message& request) {
    const Header& h = request.header;
    Outcome out;
    auto commands = decode_direct_request(request.body);
    if (!commands) {  // a malformed entry leaves nothing to answer in order: the session ends
        end_record(session, session_status::aborted);
        out.close = true;
        return out;
    }
    SessionRecord* record = record_of(session);
    if (record) ++record->requests;
    std::optional<DirectReply> reply;
    try {
        reply = options_.direct(*commands);
    } catch (...) {
        reply.reset();
    }
    if (reply) {
        if (auto body = encode_direct_reply(*reply)) {
            out.answer = message(session.version, MessageType::response, h.id, status_success, h.sequence, *body);
            if (record) ++record->responses;
        }
    }
    note_changes(session);
    return out;
}

std::vector<uint8_t> ServerSessions::answer_audit(const AuditLogRequest& asked, uint16_t sequence, uint8_t v) const {
    // As many records as one message of the size we accept ourselves holds; fewer than asked says status 8.
    const size_t room = options_.max_message_size > header_size + audit_reply_head_size
                            ? (options_.max_message_size - header_size - audit_reply_head_size) / audit_record_size
                            : 0;
    const size_t available = records_.size() > asked.start ? records_.size() - asked.start : 0;
    const size_t n = std::min({size_t{asked.count}, available, room, size_t{255}});
    AuditLog log;
    log.start = asked.start;
    log.power_up = power_up_;
    log.security_change = power_up_;
    for (size_t i = 0; i < n; ++i) log.records.push_back(records_[asked.start + i].record);
    auto body = encode_audit_log(log);
    return message(v, MessageType::response, MessageId::read_audit_log, n < asked.count ? status_timer_changed : 0,
                   sequence, body ? *body : std::vector<uint8_t>{});
}

uint64_t ServerSessions::wall_now() const {
    if (options_.wall_clock) return options_.wall_clock();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count(), 0));
}

uint16_t ServerSessions::changes() const { return options_.change_counter ? options_.change_counter() : 0; }

SessionRecord* ServerSessions::record_of(const Session& session) {
    if (session.record == 0) return nullptr;
    for (Record& r : records_)
        if (r.id == session.record) return &r.record;
    return nullptr;  // dropped from the ring meanwhile
}

void ServerSessions::open_record(Session& session, uint16_t status) {
    SessionRecord r;
    std::memcpy(r.ipv4.data(), &session.address, 4);  // network order, as the socket gives it
    r.client_port = ntohs(session.port);
    r.server_port = server_port_;
    r.connected = wall_now();
    r.disconnected = still_connected;
    r.status = status;
    r.changes_at_start = r.changes_at_end = changes();
    records_.push_back({next_record_, r});
    session.record = next_record_++;
    while (records_.size() > std::max<size_t>(options_.audit_records, 1)) records_.pop_front();
}

void ServerSessions::note_changes(Session& session) {
    SessionRecord* r = record_of(session);
    if (!r) return;
    r->changes_at_end = changes();
    if (r->changes_at_end != r->changes_at_start) r->status |= session_status::writes_occurred;
}

void ServerSessions::end_record(Session& session, uint16_t status) {
    note_changes(session);
    if (SessionRecord* r = record_of(session)) {
        r->status |= status;
        r->disconnected = wall_now();
    }
    session.record = 0;
}

std::vector<SessionRecord> ServerSessions::audit_log() const {
    std::vector<SessionRecord> out;
    for (const Record& r : records_) out.push_back(r.record);
    return out;
}

size_t ServerSessions::open_sessions(std::optional<uint32_t> address) const {
    const auto counts = [&](const Session& s) { return s.initiated && (!address || s.address == *address); };
    size_t n = 0;
    for (const auto& [id, s] : streams_) n += counts(s.session);
    for (const auto& [key, s] : datagram_sessions_) n += counts(s);
    return n;
}

void ServerSessions::send(const Peer& peer, std::vector<uint8_t> bytes) {
    ServerEvent e;
    e.peer = peer;
    e.bytes = std::move(bytes);
    events_.push_back(std::move(e));
}

void ServerSessions::close(uint64_t connection, bool graceful, std::string reason, uint16_t audit) {
    const auto it = streams_.find(connection);
    if (it == streams_.end()) return;
    end_record(it->second.session, audit);
    Peer peer{true, connection, it->second.session.address, 0};
    if (graceful) {
        it->second.closing = true;
        it->second.session.initiated = false;
    } else {
        streams_.erase(it);
    }
    ServerEvent e;
    e.kind = ServerEvent::Kind::close;
    e.peer = peer;
    e.graceful = graceful;
    e.reason = std::move(reason);
    events_.push_back(std::move(e));
}

uint64_t ServerSessions::connected(uint32_t address, Clock::time_point now, uint16_t port) {
    const uint64_t id = next_connection_++;
    Stream s{Session{address, false, milliseconds(0), now, now, 0, port, version, 0},
             StreamSplitter(options_.max_message_size), false};
    streams_.emplace(id, std::move(s));
    // Connections without a session are bounded too: the oldest makes room, so idle ones keep no one out.
    size_t waiting = 0;
    std::optional<uint64_t> oldest;
    for (const auto& [other, stream] : streams_)
        if (!stream.session.initiated && !stream.closing) {
            if (!oldest) oldest = other;
            ++waiting;
        }
    if (waiting > options_.max_sessions && oldest) close(*oldest, false, "too many connections without a session");
    return id;
}

void ServerSessions::receive(uint64_t connection, std::span<const uint8_t> bytes, Clock::time_point now) {
    const auto it = streams_.find(connection);
    if (it == streams_.end() || it->second.closing) return;
    Stream& s = it->second;
    s.splitter.feed(bytes);
    for (;;) {
        auto next = s.splitter.next();
        if (!next) {  // the stream cannot be resynchronised
            close(connection, false, next.error(), session_status::aborted);
            return;
        }
        if (!*next) return;
        Outcome o = answer(s.session, **next, now);
        const Peer peer{true, connection, s.session.address, 0};
        if (o.answer) send(peer, std::move(*o.answer));
        if (!o.refused.empty()) {
            close(connection, false, o.refused);
            return;
        }
        if (o.close) {
            close(connection, true, "session closed");
            return;
        }
        if (o.start_tls) {
            // What follows on this connection is TLS; bytes already here would be read as such by the loop.
            events_.push_back({ServerEvent::Kind::start_tls, peer, {}, false, {}});
            return;
        }
    }
}

void ServerSessions::receive_datagram(uint32_t address, uint16_t port, std::span<const uint8_t> bytes,
                                      Clock::time_point now) {
    auto request = decode_message(bytes, options_.max_message_size);
    if (!request) return;  // garbage over datagrams is dropped
    const auto key = std::make_pair(address, port);
    auto it = datagram_sessions_.find(key);
    Session scratch{address, false, milliseconds(0), now, now, 0, port, version, 0};  // no session: no state
    Session& session = it != datagram_sessions_.end() ? it->second : scratch;
    Outcome o = answer(session, *request, now);
    const Peer peer{false, 0, address, port};
    if (o.answer) send(peer, std::move(*o.answer));
    if (o.close) {
        if (it != datagram_sessions_.end()) forget_datagram(it, o.refused.empty() ? "session closed" : o.refused);
    } else if (it == datagram_sessions_.end() && scratch.initiated) {
        datagram_sessions_.emplace(key, scratch);
    }
    if (o.start_tls) events_.push_back({ServerEvent::Kind::start_tls, peer, {}, false, {}});
}

bool ServerSessions::make_room(std::optional<uint32_t> address, Clock::time_point now) {
    // The idle longest; on a tie the stream connection or datagram peer found first.
    std::optional<uint64_t> stream;
    std::optional<DatagramSessions::iterator> datagram;
    Clock::time_point oldest = now - options_.idle_grace;
    const auto candidate = [&](const Session& s) {
        return s.initiated && (!address || s.address == *address) && s.last_activity < oldest;
    };
    for (const auto& [id, s] : streams_)
        if (!s.closing && candidate(s.session)) {
            oldest = s.session.last_activity;
            stream = id;
        }
    for (auto it = datagram_sessions_.begin(); it != datagram_sessions_.end(); ++it)
        if (candidate(it->second)) {
            oldest = it->second.last_activity;
            datagram = it;
            stream.reset();
        }
    const std::string why = "idle longest while the server is full: closed to admit a new session";
    if (datagram) {
        forget_datagram(*datagram, why, session_status::timed_out);
        return true;
    }
    if (stream) {
        close(*stream, false, why, session_status::timed_out);
        return true;
    }
    return false;
}

void ServerSessions::forget_datagram(DatagramSessions::iterator it, std::string reason, uint16_t audit) {
    end_record(it->second, audit);
    ServerEvent e;
    e.kind = ServerEvent::Kind::close;
    e.peer = {false, 0, it->first.first, it->first.second};
    e.reason = std::move(reason);
    events_.push_back(std::move(e));
    datagram_sessions_.erase(it);
}

void ServerSessions::secured(const Peer& peer, Clock::time_point now) {
    Session* s = nullptr;
    if (peer.stream) {
        const auto it = streams_.find(peer.connection);
        if (it != streams_.end()) s = &it->second.session;
    } else {
        const auto key = std::make_pair(peer.address, peer.port);
        auto it = datagram_sessions_.find(key);
        if (it == datagram_sessions_.end())
            it = datagram_sessions_.emplace(key, Session{peer.address, false, milliseconds(0), now, now, 0, peer.port})
                     .first;
        s = &it->second;
    }
    if (!s) return;
    s->secured = true;
    s->awaiting_tls = false;
    s->last_activity = now;
}

void ServerSessions::handshake_failed(const Peer& peer, const std::string& why, Clock::time_point now) {
    const std::string reason = "handshake failed: " + why;
    if (peer.stream) {
        const auto it = streams_.find(peer.connection);
        if (it == streams_.end()) return;
        refused(it->second.session.address, reason, now);
        if (!record_of(it->second.session)) open_record(it->second.session, 0);
        return close(peer.connection, false, reason, session_status::bad_initialization);
    }
    refused(peer.address, reason, now);
    if (auto it = datagram_sessions_.find(std::make_pair(peer.address, peer.port)); it != datagram_sessions_.end()) {
        if (!record_of(it->second)) open_record(it->second, 0);
        return forget_datagram(it, reason, session_status::bad_initialization);
    }
    // A datagram peer whose handshake never got it a place still made an attempt.
    Session attempt{peer.address, false, milliseconds(0), now, now, 0, peer.port};
    open_record(attempt, session_status::bad_initialization);
    end_record(attempt, 0);
}

void ServerSessions::disconnected(uint64_t connection) {
    const auto it = streams_.find(connection);
    if (it == streams_.end()) return;
    end_record(it->second.session, 0);
    streams_.erase(it);
}

void ServerSessions::publish(std::span<const uint8_t> frame) {
    for (auto& [id, s] : streams_) {
        if (!s.session.serving() || s.closing) continue;
        if (SessionRecord* r = record_of(s.session)) ++r->publishes;
        send({true, id, s.session.address, 0}, message(s.session.version, MessageType::publish, MessageId::pass_through,
                                                       0, s.session.publish_sequence++, frame));
    }
    for (auto& [key, s] : datagram_sessions_) {
        if (!s.serving()) continue;
        if (SessionRecord* r = record_of(s)) ++r->publishes;
        send({false, 0, key.first, key.second},
             message(s.version, MessageType::publish, MessageId::pass_through, 0, s.publish_sequence++, frame));
    }
}

namespace {

// Refusals told per second and address; an address flooding with refusals is summed up once a second.
constexpr auto note_interval = std::chrono::seconds(1);
// Addresses whose refusals are followed; beyond them (a flood from many addresses) the oldest is forgotten.
constexpr size_t noted_addresses = 1024;

std::string address_text(uint32_t address) {
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string suppressed_text(size_t n) {
    return std::to_string(n) + " more refused from it in the last second, not told";
}

}  // namespace

void ServerSessions::refused(uint32_t address, const std::string& why, Clock::time_point now) {
    if (!options_.refusal_note) return;
    auto it = told_.find(address);
    if (it != told_.end() && now - it->second.last < note_interval) {
        ++it->second.suppressed;
        return;
    }
    std::string line = "session refused from " + address_text(address) + ": " + why;
    if (it != told_.end() && it->second.suppressed > 0) line += " (" + suppressed_text(it->second.suppressed) + ")";
    if (it == told_.end()) {
        if (told_.size() >= noted_addresses) {
            auto oldest = std::min_element(told_.begin(), told_.end(),
                                           [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            told_.erase(oldest);
        }
        it = told_.emplace(address, Told{}).first;
    }
    it->second = {now, 0};
    options_.refusal_note(line);
}

void ServerSessions::tell_suppressed(Clock::time_point now) {
    for (auto it = told_.begin(); it != told_.end();) {
        const auto here = it++;
        if (now - here->second.last < note_interval) continue;
        if (here->second.suppressed == 0) {
            told_.erase(here);
            continue;
        }
        options_.refusal_note("session refused from " + address_text(here->first) + ": " +
                              suppressed_text(here->second.suppressed));
        here->second = {now, 0};  // a line just told: the next waits its second too
    }
}

void ServerSessions::advance(Clock::time_point now) {
    tell_suppressed(now);
    std::vector<uint64_t> expired;
    for (const auto& [id, s] : streams_)
        if (s.session.expiry(initiate_timeout_) <= now) expired.push_back(id);
    for (const uint64_t id : expired) {
        const Session& s = streams_.at(id).session;
        close(id, false,
              s.awaiting_tls ? "no TLS handshake in time"
              : s.initiated  ? "inactivity timer ran out"
                             : "no session initiated in time",
              s.initiated ? session_status::timed_out : 0);
    }
    for (auto it = datagram_sessions_.begin(); it != datagram_sessions_.end();) {
        const auto here = it++;
        if (here->second.expiry(initiate_timeout_) <= now)
            forget_datagram(here, "inactivity timer ran out", session_status::timed_out);
    }
}

std::optional<ServerEvent> ServerSessions::next_event() {
    if (events_.empty()) return std::nullopt;
    auto e = std::move(events_.front());
    events_.pop_front();
    return e;
}

Clock::time_point ServerSessions::deadline() const {
    auto deadline = Clock::time_point::max();
    for (const auto& [id, s] : streams_) deadline = std::min(deadline, s.session.expiry(initiate_timeout_));
    for (const auto& [key, s] : datagram_sessions_) deadline = std::min(deadline, s.expiry(initiate_timeout_));
    for (const auto& [address, t] : told_)
        if (t.suppressed > 0) deadline = std::min(deadline, t.last + note_interval);
    return deadline;
}

DirectHandler direct_over_frames(FrameHandler frames, Address device, Address polling,
                                 std::function<uint8_t()> extended_status) {
    return [frames = std::move(frames), device, polling, extended_status = std::move(extended_status)](
               std::span<const DirectCommand> commands) -> std::optional<DirectReply> {
        DirectReply out;
        for (const DirectCommand& c : commands) {
            if (c.number > 0xFF) {  // not implemented: a frame holds one byte of command number
                out.results.push_back({c.number, 64, {}});
                continue;
            }
            const Frame request{FrameType::stx, c.number == 0 ? polling : device, static_cast<uint8_t>(c.number),
                                c.data};
            auto bytes = encode_frame(request);
            if (!bytes) return std::nullopt;
            auto reply_bytes = frames(*bytes);
            if (!reply_bytes) return std::nullopt;
            auto reply = decode_frame(*reply_bytes);
            if (!reply || reply->data.size() < 2) return std::nullopt;
            out.device_status = reply->data[1];
            out.results.push_back(
                {c.number, reply->data[0], std::vector<uint8_t>(reply->data.begin() + 2, reply->data.end())});
        }
        out.extended_status = extended_status ? extended_status() : 0;
        return out;
    };
}

}  // namespace qvr::hart::ip
