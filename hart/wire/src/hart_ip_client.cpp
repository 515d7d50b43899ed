#include <qvr/hart/hart_ip_client.h>

#include "socket_util.h"

#include <charconv>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace qvr::hart {

namespace {

using namespace ip;
using std::chrono::milliseconds;

std::string ms_text(milliseconds t) { return std::to_string(t.count()) + " ms"; }

// A reply that tells the client its session is gone: the request was not served, so sending it again in a
// new session is safe.
constexpr const char* session_gone = "session closed by the server";

// Messages taken off the connection at most before a request goes out.
constexpr int drain_limit = 256;

}  // namespace

struct HartIpClient::Impl {
    HartIpOptions options;
    Fd sock;
    StreamSplitter splitter;
    uint16_t next_sequence = 0;
    milliseconds granted{0};
    Clock::time_point last_sent = Clock::now();
    bool session_open = false;
    bool lost = false;  // the server closed the connection or said the session is closed
    PublishedQueue published;
    std::vector<uint8_t> receive_buffer = std::vector<uint8_t>(65536);  // one datagram of any size

    std::string where() const {
        const bool v6 = options.host.find(':') != std::string::npos;
        return std::string(options.protocol == IpProtocol::tcp ? "hartip://" : "hartip+udp://") +
               (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(options.port);
    }
    bool tcp() const { return options.protocol == IpProtocol::tcp; }

    Result<void> open_socket();
    Result<void> initiate();
    Result<void> reopen();
    Result<void> send_bytes(std::span<const uint8_t> bytes);
    // The next message from the server before `deadline`; nullopt when the deadline passes first.
    Result<std::optional<Message>> receive(Clock::time_point deadline);
    // One request and its response: publish messages are queued, other sequence numbers ignored.
    Result<Message> exchange(MessageId id, std::span<const uint8_t> body, milliseconds timeout, int attempts);
    Result<void> keep_alive();
    // Keep-alive or reopen as the session's idle time needs, before a request goes out.
    Result<void> ensure_session();
    void drain();
};

Result<void> HartIpClient::Impl::open_socket() {
    sock.reset();
    splitter = StreamSplitter(options.max_message_size);
    lost = false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = tcp() ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.port);
    if (const int rc = ::getaddrinfo(options.host.c_str(), port.c_str(), &hints, &found); rc != 0)
        return fail(where() + ": cannot resolve " + options.host + ": " + ::gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    std::string error = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd.valid()) {
            error = errno_text(errno);
            continue;
        }
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                error = errno_text(errno);
                continue;
            }
            pollfd p{fd.get(), POLLOUT, 0};
            const int n = ::poll(&p, 1, static_cast<int>(options.connect_timeout.count()));
            int err = 0;
            socklen_t len = sizeof err;
            if (n == 0) {
                error = "no connection within " + ms_text(options.connect_timeout);
                continue;
            }
            if (n < 0 || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                error = errno_text(n < 0 ? errno : err);
                continue;
            }
        }
        if (tcp()) {
            const int one = 1;
            ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        sock = std::move(fd);
        return {};
    }
    return fail(where() + ": cannot connect: " + error);
}

Result<void> HartIpClient::Impl::send_bytes(std::span<const uint8_t> bytes) {
    size_t done = 0;
    const auto deadline = Clock::now() + options.connect_timeout;
    while (done < bytes.size()) {
        const ssize_t n = ::send(sock.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            if (errno == EPIPE || errno == ECONNRESET) lost = true;
            return fail(where() + ": send: " + errno_text(errno));
        }
        pollfd p{sock.get(), POLLOUT, 0};
        if (::poll(&p, 1, poll_timeout(deadline)) == 0) return fail(where() + ": send: the server takes nothing");
    }
    last_sent = Clock::now();
    return {};
}

Result<std::optional<Message>> HartIpClient::Impl::receive(Clock::time_point deadline) {
    auto& buf = receive_buffer;
    // One look at the socket even past the deadline; after that a peer that keeps sending (a message in
    // dribbles, datagrams that are no messages) does not hold the caller beyond it.
    for (bool first = true;; first = false) {
        if (tcp()) {
            auto next = splitter.next();
            if (!next) return fail(where() + ": unreadable reply stream: " + next.error());
            if (*next) return std::move(*next);
        }
        if (!first && Clock::now() >= deadline) return std::optional<Message>{};
        pollfd p{sock.get(), POLLIN, 0};
        const int n = ::poll(&p, 1, poll_timeout(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::optional<Message>{};
        const ssize_t got = ::recv(sock.get(), buf.data(), buf.size(), 0);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            lost = true;
            return fail(where() + ": " +
                        (errno == ECONNREFUSED ? "no HART-IP server there (connection refused)"
                                               : "receive: " + errno_text(errno)));
        }
        if (tcp()) {
            if (got == 0) {
                lost = true;
                return fail(where() + ": the server closed the connection");
            }
            splitter.feed(std::span<const uint8_t>(buf.data(), static_cast<size_t>(got)));
            continue;
        }
        auto m =
            decode_message(std::span<const uint8_t>(buf.data(), static_cast<size_t>(got)), options.max_message_size);
        if (m) return std::optional<Message>(std::move(*m));
        // A datagram that is not a HART-IP message is no answer to anything: wait on.
    }
}

Result<Message> HartIpClient::Impl::exchange(MessageId id, std::span<const uint8_t> body, milliseconds timeout,
                                             int attempts) {
    const uint16_t sequence = next_sequence++;
    auto request = encode_message(MessageType::request, id, 0, sequence, body);
    if (!request) return request.take_error();
    std::string ignored;
    attempts = std::max(attempts, 1);
    const auto per_attempt = std::max(timeout / attempts, milliseconds(1));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (auto sent = send_bytes(*request); !sent) return sent.take_error();
        const auto deadline = Clock::now() + per_attempt;
        for (;;) {
            auto m = receive(deadline);
            if (!m) {
                if (lost && tcp())
                    return fail(m.error() + " before answering the " + message_id_text(id) + " (sequence " +
                                std::to_string(sequence) + ")");
                return m.take_error();
            }
            if (!*m) break;
            Message& msg = **m;
            if (msg.header.type == MessageType::publish) {
                published.push(std::move(msg.body));
                if (Clock::now() >= deadline) break;  // arriving messages do not extend the deadline
                continue;
            }
            if (msg.header.sequence != sequence || msg.header.type == MessageType::request) {
                // A server does not send requests; a reply to another sequence number answers nothing now.
                if (msg.header.sequence != sequence)
                    ignored = " (ignored a reply with sequence number " + std::to_string(msg.header.sequence) + ")";
                if (Clock::now() >= deadline) break;
                continue;
            }
            if (msg.header.id != id)
                return fail(where() + ": answer to the " + message_id_text(id) + " is a " +
                            message_id_text(msg.header.id));
            if (msg.header.type == MessageType::error) {
                if (msg.header.status == error_session_closed) {
                    lost = true;
                    return fail(where() + ": " + session_gone);
                }
                return fail(where() + ": " + message_id_text(id) + " refused: " + error_code_text(msg.header.status));
            }
            if (msg.header.type == MessageType::nak)
                return fail(where() + ": " + message_id_text(id) + " not acknowledged (NAK, " +
                            status_text(id, msg.header.status) + ")");
            if (msg.header.type != MessageType::response)
                return fail(where() + ": answer to the " + message_id_text(id) + " has " +
                            message_type_text(msg.header.type));
            return std::move(msg);
        }
    }
    return fail(where() + ": no answer to the " + message_id_text(id) + " (sequence " + std::to_string(sequence) +
                ") within " + ms_text(timeout) +
                (attempts > 1 ? " and " + std::to_string(attempts) + " attempts" : "") + ignored);
}

Result<void> HartIpClient::Impl::initiate() {
    const auto body = encode_session_body({true, options.inactivity_timer});
    auto reply =
        exchange(MessageId::session_initiate, body, options.connect_timeout, tcp() ? 1 : 1 + options.udp_retries);
    if (!reply) return fail("session initiate: " + reply.error());
    const uint8_t status = reply->header.status;
    if (status != status_success && status != status_timer_changed)
        return fail(where() + ": session initiate refused: " + status_text(MessageId::session_initiate, status));
    granted = options.inactivity_timer;
    if (auto echoed = decode_session_body(reply->body); echoed && echoed->inactivity_timer.count() > 0)
        granted = echoed->inactivity_timer;
    session_open = true;
    return {};
}

Result<void> HartIpClient::Impl::reopen() {
    session_open = false;
    if (auto opened = open_socket(); !opened) return opened;
    return initiate();
}

void HartIpClient::Impl::drain() {
    // Whatever arrived while idle: publish messages are kept, late replies dropped, a closed connection noted.
    // Bounded, as a server that keeps sending would hold the caller here; the rest waits in the socket.
    for (int taken = 0; !lost && taken < drain_limit; ++taken) {
        auto m = receive(Clock::now());
        if (!m || !*m) return;
        if ((*m)->header.type == MessageType::publish) published.push(std::move((*m)->body));
    }
}

Result<void> HartIpClient::Impl::keep_alive() {
    auto reply = exchange(MessageId::keep_alive, {}, options.connect_timeout, tcp() ? 1 : 1 + options.udp_retries);
    if (!reply) return reply.take_error();
    if (reply->header.status != status_success)
        return fail(where() + ": keep alive: " + status_text(MessageId::keep_alive, reply->header.status));
    return {};
}

Result<void> HartIpClient::Impl::ensure_session() {
    const auto idle = Clock::now() - last_sent;
    if (session_open) drain();
    if (!session_open || lost || idle >= granted) return reopen();
    if (idle >= granted / 2) {
        auto alive = keep_alive();
        if (!alive && lost) return reopen();
        return alive;
    }
    return {};
}

Result<HartIpOptions> parse_hart_ip_url(std::string_view url) {
    HartIpOptions o;
    std::string_view rest;
    const auto bad = [&](const std::string& why) { return fail("device URL \"" + std::string(url) + "\": " + why); };
    if (url.starts_with("hartip://")) {
        rest = url.substr(9);
    } else if (url.starts_with("hartip+udp://")) {
        rest = url.substr(13);
        o.protocol = IpProtocol::udp;
    } else {
        return bad("expected hartip://HOST[:PORT] or hartip+udp://HOST[:PORT]");
    }
    std::string_view port;
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return bad("no ']' after the IPv6 address");
        o.host = std::string(rest.substr(1, close - 1));
        rest = rest.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return bad("expected ':' after ']'");
        if (!rest.empty()) port = rest.substr(1);
        if (rest == ":") return bad("empty port");
    } else {
        const size_t colon = rest.find(':');
        o.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) return bad("empty port");
        }
    }
    if (o.host.empty()) return bad("no host");
    if (o.host.find_first_of("/?#@ ") != std::string::npos) return bad("unexpected character in the host");
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return bad("port \"" + std::string(port) + "\" is not a number from 1 to 65535");
        o.port = static_cast<uint16_t>(value);
    }
    return o;
}

HartIpClient::HartIpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HartIpClient::~HartIpClient() {
    if (!impl_->session_open || impl_->lost || !impl_->sock.valid()) return;
    impl_->options.udp_retries = 0;
    (void)impl_->exchange(MessageId::session_close, {}, std::min(impl_->options.connect_timeout, milliseconds(500)), 1);
}

Result<std::unique_ptr<HartIpClient>> HartIpClient::connect(const HartIpOptions& options) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->splitter = StreamSplitter(options.max_message_size);
    if (auto opened = impl->reopen(); !opened) return opened.take_error();
    return std::unique_ptr<HartIpClient>(new HartIpClient(std::move(impl)));
}

Result<std::vector<uint8_t>> HartIpClient::transact(std::span<const uint8_t> frame, milliseconds timeout) {
    Impl& d = *impl_;
    for (int round = 0; round < 2; ++round) {
        if (auto ready = d.ensure_session(); !ready) return ready.take_error();
        auto reply = d.exchange(MessageId::pass_through, frame, timeout, d.tcp() ? 1 : 1 + d.options.udp_retries);
        if (!reply) {
            if (round == 0 && d.lost && reply.error().ends_with(session_gone)) continue;
            return reply.take_error();
        }
        if (reply->header.status != status_success)
            return fail(d.where() + ": pass-through: " + status_text(MessageId::pass_through, reply->header.status));
        return std::move(reply->body);
    }
    return fail(d.where() + ": " + session_gone + " again after a new session");
}

std::vector<std::vector<uint8_t>> HartIpClient::take_published() {
    if (impl_->session_open) impl_->drain();
    return impl_->published.take();
}

std::string HartIpClient::describe() const { return impl_->where(); }

Result<void> HartIpClient::keep_alive() {
    if (impl_->lost || !impl_->session_open) return impl_->reopen();
    auto alive = impl_->keep_alive();
    if (!alive && impl_->lost) return impl_->reopen();
    return alive;
}

Result<void> HartIpClient::pause(milliseconds duration) {
    Impl& d = *impl_;
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        const auto due = d.last_sent + d.granted / 2;
        if (Clock::now() >= due) {
            if (auto alive = keep_alive(); !alive) return alive;
            continue;
        }
        const auto until = std::min(end, due);
        if (d.lost) {
            std::this_thread::sleep_until(until);
            continue;
        }
        auto m = d.receive(until);
        if (m && *m && (*m)->header.type == MessageType::publish) d.published.push(std::move((*m)->body));
    }
    return {};
}

bool HartIpClient::wait_published(milliseconds duration) {
    // Short pauses, so that the first publish message ends the wait.
    constexpr milliseconds step{20};
    const auto end = Clock::now() + duration;
    if (impl_->session_open) impl_->drain();
    while (impl_->published.empty() && Clock::now() < end) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        if (!pause(std::min(step, left))) return false;
    }
    return !impl_->published.empty();
}

std::chrono::milliseconds HartIpClient::inactivity_timer() const { return impl_->granted; }

}  // namespace qvr::hart
