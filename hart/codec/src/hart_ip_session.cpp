#include <qvr/hart/hart_ip_session.h>

#include <algorithm>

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

void ClientSession::finish_failed(std::string text, bool unserved) {
    pending_.reset();
    ClientEvent e;
    e.kind = ClientEvent::Kind::failed;
    e.text = std::move(text);
    e.unserved = unserved;
    events_.push_back(std::move(e));
}

void ClientSession::lost(const std::string& why) { end(why, options_.stream); }

void ClientSession::end(const std::string& why, bool name_request) {
    const bool was = lost_;
    lost_ = true;
    open_ = false;
    if (pending_)
        finish_failed(name_request ? why + " before answering the " + message_id_text(pending_->id) + " (sequence " +
                                         std::to_string(pending_->sequence) + ")"
                                   : why);
    if (!was) events_.push_back({ClientEvent::Kind::closed, {}, {}, why, false});
}

void ClientSession::take(Message msg) {
    if (msg.header.type == MessageType::publish) {
        events_.push_back({ClientEvent::Kind::published, {}, std::move(msg.body), {}, false});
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
        return finish_failed("answer to the " + message_id_text(id) + " is a " + message_id_text(msg.header.id));
    if (msg.header.type == MessageType::error) {
        if (msg.header.status == error_session_closed) {
            const std::string gone = "session closed by the server";
            finish_failed(gone, true);
            end(gone, false);
            return;
        }
        return finish_failed(message_id_text(id) + " refused: " + error_code_text(msg.header.status));
    }
    if (msg.header.type == MessageType::nak)
        return finish_failed(message_id_text(id) + " not acknowledged (NAK, " + status_text(id, msg.header.status) +
                             ")");
    if (msg.header.type != MessageType::response)
        return finish_failed("answer to the " + message_id_text(id) + " has " + message_type_text(msg.header.type));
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
    events_.push_back({ClientEvent::Kind::answer, std::move(msg), {}, {}, false});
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
            end("unreadable reply stream: " + next.error(), false);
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
    finish_failed("no answer to the " + message_id_text(p.id) + " (sequence " + std::to_string(p.sequence) +
                  ") within " + ms_text(p.timeout) +
                  (p.attempts > 1 ? " and " + std::to_string(p.attempts) + " attempts" : "") + p.ignored);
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
      initiate_timeout_(std::min(options.max_inactivity_timer, options.initiate_timeout)) {}

ServerSessions::Outcome ServerSessions::answer(Session& session, const Message& request, Clock::time_point now) {
    const Header& h = request.header;
    Outcome out;
    if (h.type != MessageType::request) return out;  // a client's responses and the like need no answer
    session.last_activity = now;
    // Replies carry the session's version; before there is one, the request's.
    const uint8_t v = session.initiated ? session.version : h.version;
    switch (h.id) {
        case MessageId::session_initiate: {
            // Inside TLS only version 2; a device serving version 2 ignores version 1 unless allowed.
            if (h.version == version && (session.secured || (options_.secure && !options_.allow_v1))) {
                out.close = true;
                out.refused = "version 1 session initiate ignored: only version 2 is served";
                return out;
            }
            auto asked = decode_session_body(request.body);
            if (!asked) {
                out.answer = message(v, MessageType::response, h.id, 5, h.sequence);  // too few data bytes
                return out;
            }
            if (!session.initiated && (open_sessions() >= options_.max_sessions ||
                                       open_sessions(session.address) >= options_.max_sessions_per_client)) {
                out.answer = message(v, MessageType::response, h.id, status_all_sessions_in_use, h.sequence,
                                     encode_session_body(*asked));
                out.close = true;
                return out;
            }
            const auto granted =
                std::clamp(asked->inactivity_timer, options_.min_inactivity_timer, options_.max_inactivity_timer);
            uint8_t status = granted == asked->inactivity_timer ? status_success : status_timer_changed;
            session.version = h.version;
            if (h.version == version_secure && !options_.secure) {
                // Not served here: the session goes on at version 1, as the reply's header says.
                session.version = version;
                status = status_version_not_supported;
            }
            session.initiated = true;
            session.timer = granted;
            if (session.version == version_secure && !session.secured) {
                session.awaiting_tls = true;
                out.start_tls = true;
            }
            const auto body = encode_session_body({asked->primary_master, granted});
            out.answer = message(session.version, MessageType::response, h.id, status, h.sequence, body);
            return out;
        }
        case MessageId::session_close:
            out.answer = message(v, MessageType::response, h.id, status_success, h.sequence);
            out.close = true;
            return out;
        case MessageId::keep_alive:
        case MessageId::pass_through:
            break;
        default:
            out.answer = message(v, MessageType::nak, h.id, 0, h.sequence);
            return out;
    }
    if (!session.serving()) {
        out.answer = message(v, MessageType::error, h.id, error_session_closed, h.sequence);
        return out;
    }
    if (h.id == MessageId::keep_alive) {
        out.answer = message(v, MessageType::response, h.id, status_success, h.sequence);
        return out;
    }
    std::optional<std::vector<uint8_t>> reply;
    try {
        reply = handler_(request.body);
    } catch (...) {
        reply.reset();  // a handler fault is no answer, as from a device that did not understand
    }
    if (reply) out.answer = message(v, MessageType::response, h.id, status_success, h.sequence, *reply);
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

void ServerSessions::close(uint64_t connection, bool graceful, std::string reason) {
    const auto it = streams_.find(connection);
    if (it == streams_.end()) return;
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

uint64_t ServerSessions::connected(uint32_t address, Clock::time_point now) {
    const uint64_t id = next_connection_++;
    Stream s{Session{address, false, milliseconds(0), now, now, 0}, StreamSplitter(options_.max_message_size), false};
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
            close(connection, false, next.error());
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
    Session scratch{address, false, milliseconds(0), now, now, 0};  // a peer without a session holds no state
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

void ServerSessions::forget_datagram(DatagramSessions::iterator it, std::string reason) {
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
            it = datagram_sessions_.emplace(key, Session{peer.address, false, milliseconds(0), now, now, 0}).first;
        s = &it->second;
    }
    if (!s) return;
    s->secured = true;
    s->awaiting_tls = false;
    s->last_activity = now;
}

void ServerSessions::handshake_failed(const Peer& peer, const std::string& why, Clock::time_point) {
    const std::string reason = "handshake failed: " + why;
    if (peer.stream) return close(peer.connection, false, reason);
    const auto it = datagram_sessions_.find(std::make_pair(peer.address, peer.port));
    if (it != datagram_sessions_.end()) forget_datagram(it, reason);
}

void ServerSessions::disconnected(uint64_t connection) { streams_.erase(connection); }

void ServerSessions::publish(std::span<const uint8_t> frame) {
    for (auto& [id, s] : streams_) {
        if (!s.session.serving() || s.closing) continue;
        send({true, id, s.session.address, 0}, message(s.session.version, MessageType::publish, MessageId::pass_through,
                                                       0, s.session.publish_sequence++, frame));
    }
    for (auto& [key, s] : datagram_sessions_)
        if (s.serving())
            send({false, 0, key.first, key.second},
                 message(s.version, MessageType::publish, MessageId::pass_through, 0, s.publish_sequence++, frame));
}

void ServerSessions::advance(Clock::time_point now) {
    std::vector<uint64_t> expired;
    for (const auto& [id, s] : streams_)
        if (s.session.expiry(initiate_timeout_) <= now) expired.push_back(id);
    for (const uint64_t id : expired) {
        const Session& s = streams_.at(id).session;
        close(id, false,
              s.awaiting_tls ? "no TLS handshake in time"
              : s.initiated  ? "inactivity timer ran out"
                             : "no session initiated in time");
    }
    for (auto it = datagram_sessions_.begin(); it != datagram_sessions_.end();) {
        const auto here = it++;
        if (here->second.expiry(initiate_timeout_) <= now) forget_datagram(here, "inactivity timer ran out");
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
    return deadline;
}

}  // namespace qvr::hart::ip
