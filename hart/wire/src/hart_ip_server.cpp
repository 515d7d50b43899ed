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

struct Session {
    in_addr_t client = 0;  // the peer's IPv4 address, network order
    bool initiated = false;
    std::chrono::milliseconds timer{0};
    Clock::time_point opened = Clock::now();
    Clock::time_point last_activity = opened;
    uint16_t publish_sequence = 0;

    // Requests without a session do not keep a connection open.
    Clock::time_point expiry(std::chrono::milliseconds initiate_timeout) const {
        return initiated ? last_activity + timer : opened + initiate_timeout;
    }
};

struct TcpConnection {
    Fd fd;
    StreamSplitter splitter;
    Session session;
    std::vector<uint8_t> output;
    bool closing = false;  // close once the output is written
};

// What a request leads to: an answer (or none) and whether the session ends after it.
struct Outcome {
    std::optional<std::vector<uint8_t>> answer;
    bool close = false;
};

std::vector<uint8_t> message(MessageType type, MessageId id, uint8_t status, uint16_t sequence,
                             std::span<const uint8_t> body = {}) {
    auto m = encode_message(type, id, status, sequence, body);
    return m ? std::move(*m) : std::vector<uint8_t>{};
}

std::string sockaddr_key(const sockaddr_in& a) {
    return std::string(reinterpret_cast<const char*>(&a.sin_addr), sizeof a.sin_addr) +
           std::string(reinterpret_cast<const char*>(&a.sin_port), sizeof a.sin_port);
}

}  // namespace

struct HartIpServer::Impl {
    HartIpServerOptions options;
    FrameHandler handler;
    sockaddr_in bound{};
    uint16_t port = 0;
    Fd tcp;
    Fd udp;
    Fd wake;
    std::atomic<bool> stopping{false};
    std::atomic<size_t> sessions{0};
    std::mutex publish_mutex;
    std::vector<std::vector<uint8_t>> to_publish;

    std::vector<std::unique_ptr<TcpConnection>> connections;
    std::map<std::string, std::pair<sockaddr_in, Session>> udp_sessions;
    std::chrono::milliseconds initiate_timeout{};  // set by open()
    std::vector<uint8_t> datagram = std::vector<uint8_t>(65536);

    Result<void> bind_sockets();
    void serve_once();
    Outcome answer(Session& session, const Message& request);
    void accept_connections();
    void read_connection(TcpConnection& c);
    void flush(TcpConnection& c);
    void queue(TcpConnection& c, std::vector<uint8_t> bytes);
    void read_datagrams();
    void send_datagram(const sockaddr_in& to, std::span<const uint8_t> bytes);
    void publish_pending();
    void expire_sessions();
    void count_sessions();
    // Sessions open now, all of them or those of one client address.
    size_t open_sessions(std::optional<in_addr_t> client = std::nullopt) const;
};

Result<void> HartIpServer::Impl::bind_sockets() {
    bound.sin_family = AF_INET;
    if (::inet_pton(AF_INET, options.address.c_str(), &bound.sin_addr) != 1)
        return fail("HART-IP server: \"" + options.address + "\" is not a numeric IPv4 address");
    // With port 0 TCP picks the port and UDP must get the same one; another program may hold it for UDP.
    std::string last_error;
    for (int attempt = 0; attempt < (options.port == 0 ? 20 : 1); ++attempt) {
        Fd t(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        Fd u(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!t.valid() || !u.valid()) return fail("HART-IP server: socket: " + errno_text(errno));
        const int one = 1;
        ::setsockopt(t.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = bound;
        a.sin_port = htons(options.port);
        if (::bind(t.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(t.get(), 64) != 0)
            return fail("HART-IP server: TCP " + options.address + ":" + std::to_string(options.port) + ": " +
                        errno_text(errno));
        socklen_t len = sizeof a;
        ::getsockname(t.get(), reinterpret_cast<sockaddr*>(&a), &len);
        if (::bind(u.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            last_error = "HART-IP server: UDP " + options.address + ":" + std::to_string(ntohs(a.sin_port)) + ": " +
                         errno_text(errno);
            continue;
        }
        tcp = std::move(t);
        udp = std::move(u);
        port = ntohs(a.sin_port);
        return {};
    }
    return fail(last_error);
}

Outcome HartIpServer::Impl::answer(Session& session, const Message& request) {
    const Header& h = request.header;
    Outcome out;
    if (h.type != MessageType::request) return out;  // a client's responses and the like need no answer
    session.last_activity = Clock::now();
    switch (h.id) {
        case MessageId::session_initiate: {
            auto asked = decode_session_body(request.body);
            if (!asked) {
                out.answer = message(MessageType::response, h.id, 5, h.sequence);  // too few data bytes
                return out;
            }
            if (!session.initiated && (open_sessions() >= options.max_sessions ||
                                       open_sessions(session.client) >= options.max_sessions_per_client)) {
                out.answer = message(MessageType::response, h.id, status_all_sessions_in_use, h.sequence,
                                     encode_session_body(*asked));
                out.close = true;
                return out;
            }
            const auto granted =
                std::clamp(asked->inactivity_timer, options.min_inactivity_timer, options.max_inactivity_timer);
            session.initiated = true;
            session.timer = granted;
            const auto body = encode_session_body({asked->primary_master, granted});
            out.answer =
                message(MessageType::response, h.id,
                        granted == asked->inactivity_timer ? status_success : status_timer_changed, h.sequence, body);
            return out;
        }
        case MessageId::session_close:
            out.answer = message(MessageType::response, h.id, status_success, h.sequence);
            out.close = true;
            return out;
        case MessageId::keep_alive:
        case MessageId::pass_through:
            break;
        default:
            out.answer = message(MessageType::nak, h.id, 0, h.sequence);
            return out;
    }
    if (!session.initiated) {
        out.answer = message(MessageType::error, h.id, error_session_closed, h.sequence);
        return out;
    }
    if (h.id == MessageId::keep_alive) {
        out.answer = message(MessageType::response, h.id, status_success, h.sequence);
        return out;
    }
    std::optional<std::vector<uint8_t>> reply;
    try {
        reply = handler(request.body);
    } catch (...) {
        reply.reset();  // a handler fault is no answer, as from a device that did not understand
    }
    if (reply) out.answer = message(MessageType::response, h.id, status_success, h.sequence, *reply);
    return out;
}

size_t HartIpServer::Impl::open_sessions(std::optional<in_addr_t> client) const {
    const auto counts = [&](const Session& s) { return s.initiated && (!client || s.client == *client); };
    size_t n = 0;
    for (const auto& c : connections) n += counts(c->session);
    for (const auto& [key, s] : udp_sessions) n += counts(s.second);
    return n;
}

void HartIpServer::Impl::count_sessions() { sessions.store(open_sessions()); }

void HartIpServer::Impl::accept_connections() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        Fd fd(::accept4(tcp.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) return;
        const int one = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<TcpConnection>();
        c->fd = std::move(fd);
        c->splitter = StreamSplitter(options.max_message_size);
        c->session.client = peer.sin_addr.s_addr;
        connections.push_back(std::move(c));
        // Connections without a session are bounded too: the oldest makes room, so idle ones keep no one out.
        size_t waiting = 0;
        TcpConnection* oldest = nullptr;
        for (auto& other : connections)
            if (other->fd.valid() && !other->session.initiated && !other->closing) {
                if (!oldest) oldest = other.get();
                ++waiting;
            }
        if (waiting > options.max_sessions && oldest) oldest->fd.reset();
    }
}

void HartIpServer::Impl::queue(TcpConnection& c, std::vector<uint8_t> bytes) {
    c.output.insert(c.output.end(), bytes.begin(), bytes.end());
    flush(c);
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
        c.output.erase(c.output.begin(), c.output.begin() + n);
    }
    if (c.output.size() > max_pending_output) c.fd.reset();
    if (c.closing && c.output.empty()) c.fd.reset();
}

void HartIpServer::Impl::read_connection(TcpConnection& c) {
    uint8_t buf[4096];
    const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        c.fd.reset();
        return;
    }
    c.splitter.feed(std::span<const uint8_t>(buf, static_cast<size_t>(n)));
    while (c.fd.valid() && !c.closing) {
        auto next = c.splitter.next();
        if (!next) {  // the stream cannot be resynchronised
            c.fd.reset();
            return;
        }
        if (!*next) return;
        Outcome o = answer(c.session, **next);
        if (o.close) {
            c.closing = true;
            c.session.initiated = false;
        }
        count_sessions();  // before the answer goes out, so a peer that got it sees the count
        if (o.answer)
            queue(c, std::move(*o.answer));
        else if (c.closing)
            flush(c);
    }
}

void HartIpServer::Impl::send_datagram(const sockaddr_in& to, std::span<const uint8_t> bytes) {
    ::sendto(udp.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void HartIpServer::Impl::read_datagrams() {
    auto& buf = datagram;
    for (int i = 0; i < 64; ++i) {  // bounded, so TCP peers are served too under a flood
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(udp.get(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        if (len != sizeof from || from.sin_family != AF_INET) continue;
        auto request =
            decode_message(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), options.max_message_size);
        if (!request) continue;  // garbage over UDP is dropped
        const std::string key = sockaddr_key(from);
        auto it = udp_sessions.find(key);
        Session scratch;  // a peer without a session gets answers but holds no state
        scratch.client = from.sin_addr.s_addr;
        Session& session = it != udp_sessions.end() ? it->second.second : scratch;
        Outcome o = answer(session, *request);
        if (o.close) {
            if (it != udp_sessions.end()) udp_sessions.erase(it);
        } else if (it == udp_sessions.end() && scratch.initiated) {
            udp_sessions.emplace(key, std::make_pair(from, scratch));
        }
        count_sessions();
        if (o.answer) send_datagram(from, *o.answer);
    }
}

void HartIpServer::Impl::publish_pending() {
    std::vector<std::vector<uint8_t>> frames;
    {
        std::lock_guard lock(publish_mutex);
        frames.swap(to_publish);
    }
    for (const auto& frame : frames) {
        for (auto& c : connections) {
            if (!c->fd.valid() || !c->session.initiated || c->closing) continue;
            queue(*c, message(MessageType::publish, MessageId::pass_through, 0, c->session.publish_sequence++, frame));
        }
        for (auto& [key, entry] : udp_sessions)
            send_datagram(entry.first, message(MessageType::publish, MessageId::pass_through, 0,
                                               entry.second.publish_sequence++, frame));
    }
}

void HartIpServer::Impl::expire_sessions() {
    const auto now = Clock::now();
    for (auto& c : connections)
        if (c->session.expiry(initiate_timeout) <= now) c->fd.reset();
    std::erase_if(connections, [](const auto& c) { return !c->fd.valid(); });
    std::erase_if(udp_sessions, [&](const auto& e) { return e.second.second.expiry(initiate_timeout) <= now; });
}

void HartIpServer::Impl::serve_once() {
    std::vector<pollfd> fds;
    fds.push_back({wake.get(), POLLIN, 0});
    fds.push_back({tcp.get(), POLLIN, 0});
    fds.push_back({udp.get(), POLLIN, 0});
    auto deadline = Clock::now() + std::chrono::hours(1);
    for (const auto& c : connections) {
        fds.push_back({c->fd.get(), static_cast<short>(POLLIN | (c->output.empty() ? 0 : POLLOUT)), 0});
        deadline = std::min(deadline, c->session.expiry(initiate_timeout));
    }
    for (const auto& [key, entry] : udp_sessions) deadline = std::min(deadline, entry.second.expiry(initiate_timeout));

    if (::poll(fds.data(), fds.size(), poll_timeout(deadline)) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
        uint64_t n;
        [[maybe_unused]] auto r = ::read(wake.get(), &n, sizeof n);
    }
    if (stopping.load()) return;
    publish_pending();
    for (size_t i = 0; i < connections.size(); ++i) {
        auto& c = *connections[i];
        const short ev = fds[3 + i].revents;
        if (c.fd.valid() && (ev & POLLOUT)) flush(c);
        if (c.fd.valid() && (ev & (POLLIN | POLLHUP | POLLERR))) read_connection(c);
    }
    if (fds[1].revents & POLLIN) accept_connections();
    if (fds[2].revents & POLLIN) read_datagrams();
    expire_sessions();
    count_sessions();
}

HartIpServer::HartIpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HartIpServer::~HartIpServer() = default;

Result<std::unique_ptr<HartIpServer>> HartIpServer::open(const HartIpServerOptions& options, FrameHandler handler) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->handler = std::move(handler);
    impl->initiate_timeout = std::min(options.max_inactivity_timer, options.initiate_timeout);
    impl->wake = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!impl->wake.valid()) return fail("HART-IP server: eventfd: " + errno_text(errno));
    if (auto bound = impl->bind_sockets(); !bound) return bound.take_error();
    return std::unique_ptr<HartIpServer>(new HartIpServer(std::move(impl)));
}

uint16_t HartIpServer::port() const { return impl_->port; }
const std::string& HartIpServer::address() const { return impl_->options.address; }

void HartIpServer::run() {
    while (!impl_->stopping.load()) impl_->serve_once();
    impl_->connections.clear();
    impl_->udp_sessions.clear();
    impl_->sessions.store(0);
}

void HartIpServer::stop() {
    impl_->stopping.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(impl_->wake.get(), &one, sizeof one);
}

void HartIpServer::publish(std::span<const uint8_t> frame) {
    {
        std::lock_guard lock(impl_->publish_mutex);
        impl_->to_publish.emplace_back(frame.begin(), frame.end());
    }
    const uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(impl_->wake.get(), &one, sizeof one);
}

size_t HartIpServer::session_count() const { return impl_->sessions.load(); }

}  // namespace qvr::hart
