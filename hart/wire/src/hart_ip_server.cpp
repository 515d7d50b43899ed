/*
 * Runs a single-threaded poll loop that owns the listening TCP socket, a UDP socket bound to the
 * same port, an eventfd used for waking, and every accepted connection and DTLS handshake. It
 * carries bytes between these and ServerSessions. Each serve_once builds the poll set and waits
 * until the earliest session, linger or handshake deadline. It then drains published frames,
 * serves connections, accepts new ones, reads datagrams, resends DTLS flights and advances the
 * sessions. Sessions act only through events, which apply_events turns into sends, TLS starts and
 * closes after every input. stop and publish touch only the atomic flag, the mutex-guarded queue
 * and the eventfd, so they can run beside run on another thread.
 */
#include <qvr/hart/hart_ip_server.h>

#include "socket_util.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace qvr::hart {

namespace {

using namespace ip;

// Bytes a TCP peer may leave unread before we give up on it.
constexpr size_t max_pending_output = 64 * 1024;
// How long a connection closed in order waits for the peer's own end.
constexpr auto linger_time = std::chrono::milliseconds(500);

// The first byte of a TLS or DTLS handshake record; a HART-IP header starts with its version, 1 or 2.
constexpr uint8_t handshake_record = 0x16;

// State for one accepted socket; a reset fd marks it for removal by drop_closed, which also tells
// the sessions, and output holds bytes the kernel has not yet taken.
struct TcpConnection {
    Fd fd;
    std::vector<uint8_t> output;
    bool closing = false;  // close once the output is written
    // Written and shut for writing: what the peer still sends (its close_notify) is read and dropped until it
    // closes too or this passes, so that the end is no reset.
    std::optional<Clock::time_point> lingering;
    // Only the first read may switch the connection to TLS by its first byte; after it, a channel
    // appears only through a start_tls event.
    bool first = true;                      // nothing read yet
    std::unique_ptr<tls::Channel> channel;  // version 2 once its handshake began
    bool told_secured = false;
};

// A datagram peer speaking DTLS, kept from its first handshake record until the session closes it
// or the handshake fails; started bounds how long the handshake may take.
struct DtlsPeer {
    std::unique_ptr<tls::Channel> channel;
    Clock::time_point started;
    bool told_secured = false;
};

}  // namespace

// The sockets around the sessions (hart_ip_session.h): accepted connections, datagrams and publish requests go
// in, what the sessions answer goes out, and poll waits until the next session runs out of time.
struct HartIpServer::Impl {
    // sessions is built from the member handler, which is declared before it and so is already
    // initialized.
    Impl(const HartIpServerOptions& o, FrameHandler h) : options(o), handler(std::move(h)), sessions(o, handler) {}

    HartIpServerOptions options;
    FrameHandler handler;
    ServerSessions sessions;
    sockaddr_in bound{};
    // The port actually bound, which differs from options.port when that is 0.
    uint16_t port = 0;
    Fd tcp;
    Fd udp;
    // Written by stop and publish so that poll returns at once.
    Fd wake;
    std::atomic<bool> stopping{false};
    // Read by session_count from any thread; stored in apply_events and at the end of each
    // serve_once.
    std::atomic<size_t> session_count{0};
    std::mutex publish_mutex;
    // Frames queued by publish, guarded by publish_mutex and drained by publish_pending.
    std::vector<std::vector<uint8_t>> to_publish;

    std::map<uint64_t, TcpConnection> connections;                 // by the sessions' connection id
    // Address and port stay in network byte order, exactly as sockaddr_in holds them.
    std::map<std::pair<uint32_t, uint16_t>, DtlsPeer> dtls_peers;  // by address and port, as the socket gives them
    // Allocated once and large enough for any UDP payload, so no datagram is truncated.
    std::vector<uint8_t> datagram = std::vector<uint8_t>(65536);
    tls::Library* tls_library = nullptr;

    // A server channel for a peer; null (and the reason on stderr-free terms: the peer is just dropped) when TLS
    // cannot be loaded, which open() has ruled out.
    std::unique_ptr<tls::Channel> new_channel(bool datagram_peer) {
        // datagram_peer true asks for a DTLS channel, false for TLS over a stream.
        return tls_library ? tls_library->server(options.keys, datagram_peer) : nullptr;
    }
    // Moves what arrived through a TCP connection's channel: ciphertext out, plaintext to the sessions.
    void pump(uint64_t id, TcpConnection& c);
    void pump(const std::pair<uint32_t, uint16_t>& key, DtlsPeer& p);
    void send_datagram(uint32_t address, uint16_t port, std::span<const uint8_t> bytes);
    // DTLS handshakes: flights sent again, and those that take too long given up.
    void advance_dtls();
    // Gives up the oldest DTLS handshake still under way; false when none is.
    bool drop_oldest_handshake();

    Result<void> bind_sockets();
    void serve_once();
    // Carries out what the sessions ask: bytes to send, connections to close.
    void apply_events();
    void accept_connections();
    void read_connection(uint64_t id, TcpConnection& c);
    void flush(TcpConnection& c);
    void read_datagrams();
    void publish_pending();
    // Forgets connections whose socket is closed, telling the sessions.
    void drop_closed();
};

Result<void> HartIpServer::Impl::bind_sockets() {
    bound.sin_family = AF_INET;
    if (::inet_pton(AF_INET, options.address.c_str(), &bound.sin_addr) != 1)
        return fail("HART-IP server: \"" + options.address + "\" is not a numeric IPv4 address");
    // With port 0 TCP picks the port and UDP must get the same one; another program may hold it for UDP.
    std::string last_error;
    // A fixed port gets one attempt; with port 0 each of up to 20 attempts takes a new ephemeral
    // TCP port and tries UDP on it.
    for (int attempt = 0; attempt < (options.port == 0 ? 20 : 1); ++attempt) {
        Fd t(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        Fd u(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        // Failing to create a socket ends all attempts at once.
        if (!t.valid() || !u.valid()) return fail("HART-IP server: socket: " + errno_text(errno));
        const int one = 1;
        ::setsockopt(t.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = bound;
        a.sin_port = htons(options.port);
        // A TCP bind or listen failure is returned immediately; only a UDP bind failure leads to a
        // retry.
        if (::bind(t.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(t.get(), 64) != 0)
            return fail("HART-IP server: TCP " + options.address + ":" + std::to_string(options.port) + ": " +
                        errno_text(errno));
        socklen_t len = sizeof a;
        ::getsockname(t.get(), reinterpret_cast<sockaddr*>(&a), &len);
        if (::bind(u.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            last_error = "HART-IP server: UDP " + options.address + ":" + std::to_string(ntohs(a.sin_port)) + ": " +
                         errno_text(errno);
            // The next attempt opens fresh sockets on a new port.
            continue;
        }
        tcp = std::move(t);
        udp = std::move(u);
        port = ntohs(a.sin_port);
        return {};
    }
    // Reached only after every attempt failed at the UDP bind.
    return fail(last_error);
}

// No byte-order conversion happens here; a failed sendto is ignored, like any lost datagram.
void HartIpServer::Impl::send_datagram(uint32_t address, uint16_t port, std::span<const uint8_t> bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    ::sendto(udp.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void HartIpServer::Impl::apply_events() {
    session_count.store(sessions.open_sessions());  // before answers go out, so a peer that got one sees the count
    while (auto e = sessions.next_event()) {
        // Datagram peers have no connection entry and are found by address and port.
        if (!e->peer.stream) {
            const auto key = std::make_pair(e->peer.address, e->peer.port);
            const auto peer = dtls_peers.find(key);
            if (e->kind == ServerEvent::Kind::close) {
                if (peer != dtls_peers.end()) dtls_peers.erase(peer);
            } else if (e->kind == ServerEvent::Kind::start_tls) {
                // Replaces any DTLS peer already at this key; if no channel can be made, nothing
                // is stored and the peer stays in the clear.
                if (auto channel = new_channel(true)) dtls_peers[key] = DtlsPeer{std::move(channel), Clock::now()};
            } else if (peer == dtls_peers.end()) {
                // No DTLS peer, so the answer goes out in the clear.
                send_datagram(key.first, key.second, e->bytes);
            } else if (peer->second.channel->send(e->bytes)) {
                while (auto out = peer->second.channel->next_output()) send_datagram(key.first, key.second, *out);
            }
            continue;
        }
        const auto it = connections.find(e->peer.connection);
        // Events for a connection already dropped are ignored.
        if (it == connections.end()) continue;
        TcpConnection& c = it->second;
        if (e->kind == ServerEvent::Kind::start_tls) {
            c.channel = new_channel(false);
            // Without a channel the connection is closed rather than left in the clear.
            if (!c.channel) c.fd.reset();
        } else if (e->kind == ServerEvent::Kind::send) {
            if (c.channel) {
                if (!c.channel->send(e->bytes)) continue;  // not open: nothing to say in the clear
                while (auto out = c.channel->next_output()) c.output.insert(c.output.end(), out->begin(), out->end());
            } else {
                c.output.insert(c.output.end(), e->bytes.begin(), e->bytes.end());
            }
            // Whatever the kernel does not take now stays in output and is sent on POLLOUT.
            flush(c);
        } else if (e->graceful) {
            if (c.channel) {
                c.channel->close();
                while (auto out = c.channel->next_output()) c.output.insert(c.output.end(), out->begin(), out->end());
            }
            c.closing = true;
            flush(c);
        } else {
            // Abrupt close: the entry stays until drop_closed removes it and tells the sessions.
            c.fd.reset();
        }
    }
}

// Accepts until accept4 fails, which the non-blocking listener does when no connection is waiting.
void HartIpServer::Impl::accept_connections() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        Fd fd(::accept4(tcp.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) return;
        const int one = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The id the sessions hand back becomes the key of the connection entry.
        const uint64_t id = sessions.connected(peer.sin_addr.s_addr, Clock::now(), peer.sin_port);
        connections[id].fd = std::move(fd);
        // Applied per connection, so anything the session sends on connect is queued right away.
        apply_events();
    }
}

void HartIpServer::Impl::flush(TcpConnection& c) {
    while (!c.output.empty() && c.fd.valid()) {
        const ssize_t n = ::send(c.fd.get(), c.output.data(), c.output.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            c.fd.reset();
            return;
        }
        // A partial send removes only the bytes written; the loop tries again with the rest.
        c.output.erase(c.output.begin(), c.output.begin() + n);
    }
    // Checked after sending, so only bytes the peer left unread count: 70000 queued with 4000
    // taken leaves 66000, above 65536, and the connection is cut.
    if (c.output.size() > max_pending_output) c.fd.reset();
    // Runs once, because lingering is set here: the write side is shut and the linger deadline
    // starts.
    if (c.closing && c.output.empty() && c.fd.valid() && !c.lingering) {
        ::shutdown(c.fd.get(), SHUT_WR);
        c.lingering = Clock::now() + linger_time;
    }
}

// The order matters: handshake output is flushed first, then a failure or success is reported,
// then plaintext is handed over.
void HartIpServer::Impl::pump(uint64_t id, TcpConnection& c) {
    tls::Channel& ch = *c.channel;
    while (auto out = ch.next_output()) c.output.insert(c.output.end(), out->begin(), out->end());
    flush(c);
    const Peer peer{true, id, 0, 0};
    // A failure after the channel opened is not reported as a handshake failure; the state check
    // at the end still marks the connection closing.
    if (ch.state() == tls::State::failed && !c.told_secured) {
        sessions.handshake_failed(peer, ch.error(), Clock::now());
        return;
    }
    if (ch.state() == tls::State::open && !c.told_secured) {
        c.told_secured = true;
        sessions.secured(peer, Clock::now());
    }
    while (auto plain = ch.next_plain()) sessions.receive(id, *plain, Clock::now());
    if (ch.state() == tls::State::closed) {  // the client's close_notify is answered with ours
        ch.close();
        while (auto out = ch.next_output()) c.output.insert(c.output.end(), out->begin(), out->end());
    }
    // A failed or closed channel ends the connection once its last records are written.
    if (ch.state() == tls::State::failed || ch.state() == tls::State::closed) c.closing = true;
    flush(c);
}

// Reads at most 4096 bytes per readiness; poll reports the socket again while more is waiting.
void HartIpServer::Impl::read_connection(uint64_t id, TcpConnection& c) {
    uint8_t buf[4096];
    const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
    // Transient errors leave the connection as it is until the next poll.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (c.lingering) {  // dropped: the session is over
        if (n <= 0) c.fd.reset();
        return;
    }
    // End of stream or a hard error: a handshake that had begun but never opened is reported as
    // failed before the socket is dropped.
    if (n <= 0) {
        if (c.channel && !c.told_secured)
            sessions.handshake_failed({true, id, 0, 0}, "the client closed the connection", Clock::now());
        c.fd.reset();
        apply_events();
        return;
    }
    const std::span<const uint8_t> bytes(buf, static_cast<size_t>(n));
    if (c.first && options.secure && bytes[0] == handshake_record) c.channel = new_channel(false);  // TLS first
    c.first = false;
    if (c.channel) {
        c.channel->receive(bytes);
        pump(id, c);
    } else {
        sessions.receive(id, bytes, Clock::now());
    }
    apply_events();
}

// Unlike TCP, a failed handshake erases the peer at once; the return keeps p, now erased, from
// being used.
void HartIpServer::Impl::pump(const std::pair<uint32_t, uint16_t>& key, DtlsPeer& p) {
    tls::Channel& ch = *p.channel;
    while (auto out = ch.next_output()) send_datagram(key.first, key.second, *out);
    const Peer peer{false, 0, key.first, key.second};
    if (ch.state() == tls::State::failed && !p.told_secured) {
        sessions.handshake_failed(peer, ch.error(), Clock::now());
        dtls_peers.erase(key);
        return;
    }
    if (ch.state() == tls::State::open && !p.told_secured) {
        p.told_secured = true;
        sessions.secured(peer, Clock::now());
    }
    while (auto plain = ch.next_plain()) sessions.receive_datagram(key.first, key.second, *plain, Clock::now());
}

// The limit is the smaller timeout: with 30 s inactivity and 10 s initiate, a handshake gets 10 s.
void HartIpServer::Impl::advance_dtls() {
    const auto now = Clock::now();
    const auto limit = std::min(options.max_inactivity_timer, options.initiate_timeout);
    // Collected first and erased after the loop, so the map is not changed while it is walked.
    std::vector<std::pair<uint32_t, uint16_t>> expired;
    for (auto& [key, p] : dtls_peers) {
        // Secured peers are left to the sessions' own timers.
        if (p.told_secured) continue;
        if (now - p.started >= limit) {
            expired.push_back(key);
            continue;
        }
        if (auto due = p.channel->deadline(); due && *due <= now) {
            p.channel->advance(now);
            while (auto out = p.channel->next_output()) send_datagram(key.first, key.second, *out);
        }
    }
    for (const auto& key : expired) {
        sessions.handshake_failed({false, 0, key.first, key.second}, "no DTLS handshake in time", now);
        dtls_peers.erase(key);
    }
}

// Scans every peer; secured ones are never chosen.
bool HartIpServer::Impl::drop_oldest_handshake() {
    auto oldest = dtls_peers.end();
    for (auto it = dtls_peers.begin(); it != dtls_peers.end(); ++it)
        if (!it->second.told_secured && (oldest == dtls_peers.end() || it->second.started < oldest->second.started))
            oldest = it;
    if (oldest == dtls_peers.end()) return false;
    const auto key = oldest->first;
    dtls_peers.erase(oldest);
    sessions.handshake_failed({false, 0, key.first, key.second}, "closed to make room for a new handshake",
                              Clock::now());
    return true;
}

void HartIpServer::Impl::read_datagrams() {
    auto& buf = datagram;
    for (int i = 0; i < 64; ++i) {  // bounded, so TCP peers are served too under a flood
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(udp.get(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Any recvfrom failure, including an empty queue, ends this round.
        if (n < 0) return;
        // Senders whose address is not an IPv4 sockaddr_in are skipped.
        if (len != sizeof from || from.sin_family != AF_INET) continue;
        const std::span<const uint8_t> bytes(buf.data(), static_cast<size_t>(n));
        const auto key = std::make_pair(from.sin_addr.s_addr, from.sin_port);
        auto peer = dtls_peers.find(key);
        // DTLS first; half-open handshakes are bounded, the oldest making room, so that hellos held open keep
        // no one out.
        if (peer == dtls_peers.end() && options.secure && n > 0 && bytes[0] == handshake_record &&
            (dtls_peers.size() < 2 * options.max_sessions || drop_oldest_handshake()))
            if (auto channel = new_channel(true))
                peer = dtls_peers.emplace(key, DtlsPeer{std::move(channel), Clock::now()}).first;
        if (peer != dtls_peers.end()) {
            peer->second.channel->receive(bytes);
            pump(key, peer->second);
        } else {
            // Plain datagrams, or any datagram when DTLS could not start.
            sessions.receive_datagram(from.sin_addr.s_addr, from.sin_port, bytes, Clock::now());
        }
        apply_events();
    }
}

// Swaps the queue out under the lock, so sessions.publish runs without holding the mutex and
// publish callers never wait on the sessions.
void HartIpServer::Impl::publish_pending() {
    std::vector<std::vector<uint8_t>> frames;
    {
        std::lock_guard lock(publish_mutex);
        frames.swap(to_publish);
    }
    for (const auto& frame : frames) sessions.publish(frame);
    apply_events();
}

void HartIpServer::Impl::drop_closed() {
    std::erase_if(connections, [&](const auto& entry) {
        if (entry.second.fd.valid()) return false;
        sessions.disconnected(entry.first);
        return true;
    });
}

void HartIpServer::Impl::serve_once() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    // The layout is fixed: wake, TCP and UDP at 0, 1 and 2, and connection i at 3 + i, matching
    // ids[i].
    fds.push_back({wake.get(), POLLIN, 0});
    fds.push_back({tcp.get(), POLLIN, 0});
    fds.push_back({udp.get(), POLLIN, 0});
    for (const auto& [id, c] : connections) {
        fds.push_back({c.fd.get(), static_cast<short>(POLLIN | (c.output.empty() ? 0 : POLLOUT)), 0});
        ids.push_back(id);
    }
    // Capped at one hour, so poll waits at most that long even when no session has a deadline.
    auto deadline = std::min(sessions.deadline(), Clock::now() + std::chrono::hours(1));
    for (const auto& [id, c] : connections)
        if (c.lingering) deadline = std::min(deadline, *c.lingering);
    for (const auto& [key, p] : dtls_peers)
        if (!p.told_secured) {
            // The same give-up time advance_dtls uses, so poll wakes when a handshake expires.
            deadline = std::min(deadline, p.started + std::min(options.max_inactivity_timer, options.initiate_timeout));
            if (auto due = p.channel->deadline()) deadline = std::min(deadline, *due);
        }

    // A poll error other than EINTR ends this round; run calls again.
    if (::poll(fds.data(), fds.size(), poll_timeout(deadline)) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
        uint64_t n;
        // Reading resets the eventfd counter, so the next poll does not return at once.
        [[maybe_unused]] auto r = ::read(wake.get(), &n, sizeof n);
    }
    // Checked after waking, so stop takes effect without serving any more input.
    if (stopping.load()) return;
    publish_pending();
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto it = connections.find(ids[i]);
        if (it == connections.end()) continue;
        TcpConnection& c = it->second;
        const short ev = fds[3 + i].revents;
        // The fd is checked before each step because flush or a read may have reset it.
        if (c.fd.valid() && (ev & POLLOUT)) flush(c);
        if (c.fd.valid() && (ev & (POLLIN | POLLHUP | POLLERR))) read_connection(ids[i], c);
    }
    const auto now = Clock::now();
    for (auto& [id, c] : connections)
        if (c.lingering && *c.lingering <= now) c.fd.reset();
    drop_closed();
    if (fds[1].revents & POLLIN) accept_connections();
    if (fds[2].revents & POLLIN) read_datagrams();
    advance_dtls();
    // Timers run after all input, with a fresh time.
    sessions.advance(Clock::now());
    apply_events();
    drop_closed();
    session_count.store(sessions.open_sessions());
}

HartIpServer::HartIpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HartIpServer::~HartIpServer() = default;

// secure follows only from whether keys are given, whatever the caller set in options.secure.
Result<std::unique_ptr<HartIpServer>> HartIpServer::open(const HartIpServerOptions& options, FrameHandler handler) {
    HartIpServerOptions o = options;
    o.secure = static_cast<bool>(options.keys);
    if (!o.secure) o.allow_v1 = true;  // without keys there is only version 1
    auto impl = std::make_unique<Impl>(o, std::move(handler));
    if (o.secure) {
        // The TLS library is loaded only when keys are given, so new_channel can return null only
        // without keys.
        auto library = tls::secure_library();
        if (!library) return fail("HART-IP server: " + library.error());
        impl->tls_library = *library;
    }
    impl->wake = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!impl->wake.valid()) return fail("HART-IP server: eventfd: " + errno_text(errno));
    if (auto bound = impl->bind_sockets(); !bound) return bound.take_error();
    // The sessions learn the real port, which matters when port 0 was asked for.
    impl->sessions.set_server_port(impl->port);
    return std::unique_ptr<HartIpServer>(new HartIpServer(std::move(impl)));
}

uint16_t HartIpServer::port() const { return impl_->port; }
const std::string& HartIpServer::address() const { return impl_->options.address; }

// After stop, connections, DTLS peers and sessions are replaced with empty ones; the bound sockets
// and eventfd stay open, so run can serve again.
void HartIpServer::run() {
    while (!impl_->stopping.load()) impl_->serve_once();
    impl_->connections.clear();
    impl_->dtls_peers.clear();
    impl_->sessions = ServerSessions(impl_->options, impl_->handler);
    impl_->session_count.store(0);
}

void HartIpServer::stop() {
    impl_->stopping.store(true);
    const uint64_t one = 1;
    // The result is ignored; the eventfd counter only needs to be non-zero to wake poll.
    [[maybe_unused]] auto r = ::write(impl_->wake.get(), &one, sizeof one);
}

void HartIpServer::publish(std::span<const uint8_t> frame) {
    {
        std::lock_guard lock(impl_->publish_mutex);
        // The frame is copied, so the caller's buffer need not outlive the call.
        impl_->to_publish.emplace_back(frame.begin(), frame.end());
    }
    const uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(impl_->wake.get(), &one, sizeof one);
}

// May lag by up to one round of serve_once.
size_t HartIpServer::session_count() const { return impl_->session_count.load(); }

}  // namespace qvr::hart
