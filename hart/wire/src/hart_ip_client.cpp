/*
 * Implements the HART-IP client as a socket loop around ip::ClientSession. The session decides
 * what to send, when a retry or timeout is due and what each arrival means; Impl sends its output
 * (through the TLS or DTLS channel once one exists), waits on the socket until the session's
 * deadline and feeds back what arrives. Every public request goes through request():
 * ensure_session() drains idle arrivals and then sends a keep-alive or opens a new session as the
 * session's idle time needs, exchange() starts the request and await_answer() loops until the
 * session reports an answer or a failure. A session is opened by reopen(), which is open_socket(),
 * then initiate(), then handshake() for version 2. Publish messages found along the way go to the
 * published queue.
 */
#include <qvr/hart/hart_ip_client.h>

#include <qvr/hart/hart_ip_session.h>

#include "socket_util.h"

#include <algorithm>
#include <arpa/inet.h>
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

// Wording of a duration in errors, e.g. 3000 ms gives "3000 ms".
std::string ms_text(milliseconds t) { return std::to_string(t.count()) + " ms"; }

// Reads taken off the connection at most before a request goes out.
constexpr int drain_limit = 256;

}  // namespace

// The socket around the session (hart_ip_session.h): it sends what the session gives, feeds it what arrives
// and waits until the session's deadline.
struct HartIpClient::Impl {
    // The session is told the timer to ask for, whether the link is a stream, the message size
    // limit and the version to initiate with. plaintext_v2_for_tests selects version 2 here too,
    // but only options.secure leads to a handshake, so that version 2 runs in the clear.
    explicit Impl(const HartIpOptions& o)
        : options(o),
          session({o.inactivity_timer, o.protocol == IpProtocol::tcp, o.max_message_size,
                   o.secure || o.plaintext_v2_for_tests ? ip::version_secure : ip::version}) {}

    HartIpOptions options;
    Fd sock;
    std::unique_ptr<tls::Channel> channel;  // version 2, once the handshake has begun
    ClientSession session;
    PublishedQueue published;
    // Set by route_events from a failure event and cleared at the start of each await_answer;
    // request() reads it to decide on its single second round.
    bool unserved = false;  // the last request failed as the server had closed the session: safe to send again
    // One buffer shared by every read, in receive_once and in the handshake.
    std::vector<uint8_t> receive_buffer = std::vector<uint8_t>(65536);  // one datagram of any size

    std::string where() const {
        const bool v6 = options.host.find(':') != std::string::npos;
        return std::string(options.secure ? "hartips" : "hartip") + (tcp() ? "://" : "+udp://") +
               (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(options.port);
    }
    bool tcp() const { return options.protocol == IpProtocol::tcp; }
    // TCP is never retried; over UDP the default udp_retries of 2 gives 3 attempts.
    int attempts() const { return tcp() ? 1 : 1 + options.udp_retries; }

    Result<void> open_socket();
    // Closes the socket, after a TLS close_notify when a TLS session is open.
    void close_connection();
    // Binds the socket to options.local_address; false (errno set) when it cannot.
    bool bind_local(int fd, int family) const;
    Result<void> initiate();
    // The TLS or DTLS handshake after a version 2 initiate.
    Result<void> handshake();
    Result<void> reopen();
    Result<void> send_bytes(std::span<const uint8_t> bytes);
    // What the channel has to put on the wire.
    Result<void> send_channel_output();
    // Sends whatever the session has to send.
    Result<void> send_output();
    // One wait for the socket until `deadline` and one read, handed to the session; true when bytes came.
    bool receive_once(Clock::time_point deadline);
    // Queues published frames; the answer or failure of the request in flight, if the session has one.
    std::optional<Result<Message>> route_events();
    // A request that needs the session: a new one once if the server had closed it unserved; the answer's
    // header status must be success (or `tolerated`).
    Result<Message> request(MessageId id, std::span<const uint8_t> body, milliseconds timeout,
                            uint8_t tolerated = status_success);
    // One request and its response.
    Result<Message> exchange(MessageId id, std::span<const uint8_t> body, milliseconds timeout, int attempts);
    // The response to the request the session has in flight.
    Result<Message> await_answer();
    Result<void> keep_alive();
    // Keep-alive or reopen as the session's idle time needs, before a request goes out.
    Result<void> ensure_session();
    void drain();
};

// The family is the candidate address's, so a local IPv4 address against an IPv6 candidate fails
// with EINVAL and open_socket goes on to the next candidate. The port stays 0 in the zeroed
// storage, leaving the choice of port to the system.
bool HartIpClient::Impl::bind_local(int fd, int family) const {
    sockaddr_storage a{};
    socklen_t len = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        v4->sin_family = AF_INET;
        len = sizeof *v4;
        if (::inet_pton(AF_INET, options.local_address.c_str(), &v4->sin_addr) != 1) return errno = EINVAL, false;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        v6->sin6_family = AF_INET6;
        len = sizeof *v6;
        if (::inet_pton(AF_INET6, options.local_address.c_str(), &v6->sin6_addr) != 1) return errno = EINVAL, false;
    }
    return ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
}

// Runs before every new connection and in the destructor. close_notify goes out only for an open
// or peer-closed channel; a handshake still running or failed gets no alert.
void HartIpClient::Impl::close_connection() {
    // TLS ends with our close_notify, so the device sees an orderly end and not a reset.
    if (channel && sock.valid() && (channel->state() == tls::State::open || channel->state() == tls::State::closed)) {
        channel->close();
        // Over UDP the close_notify datagram is sent and nothing is awaited.
        if (send_channel_output() && tcp()) {
            // What the device still sends (its own close_notify) is read up to its end, briefly: closing with
            // bytes unread would reset the connection.
            ::shutdown(sock.get(), SHUT_WR);
            // Reads at most 64 times 1024 bytes within at most 250 ms, then gives up.
            const auto end = Clock::now() + std::min(options.connect_timeout, milliseconds(250));
            uint8_t sink[1024];
            for (int reads = 0; reads < 64; ++reads) {
                pollfd p{sock.get(), POLLIN, 0};
                if (::poll(&p, 1, poll_timeout(end)) <= 0 || ::recv(sock.get(), sink, sizeof sink, 0) <= 0) break;
            }
        }
    }
    // The channel is dropped before the socket it writes to.
    channel.reset();
    sock.reset();
}

// Any earlier connection is closed first, and the session is told of the new connection before any
// address is tried.
Result<void> HartIpClient::Impl::open_socket() {
    close_connection();
    session.connected();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = tcp() ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.port);
    if (const int rc = ::getaddrinfo(options.host.c_str(), port.c_str(), &hints, &found); rc != 0)
        return at(where(), fail(Fault::cannot_resolve, {options.host},
                                "cannot resolve " + options.host + ": " + ::gai_strerror(rc)));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    // The last address's failure is the one told; refused and timed out are worded for the user.
    std::string error = "no address";
    Fault fault = Fault::other;
    std::vector<std::string> args;
    // Clearing args keeps a timeout's millisecond argument from going along with a later,
    // different fault.
    const auto failed = [&](int e) {
        error = errno_text(e);
        fault = e == ECONNREFUSED ? Fault::no_server : Fault::other;
        args.clear();
    };
    for (addrinfo* a = found; a; a = a->ai_next) {
        // A non-blocking socket lets connect() return EINPROGRESS so that the wait below is
        // bounded; the bound holds per address, so several unanswered addresses each take the
        // whole connect_timeout.
        Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd.valid()) {
            failed(errno);
            continue;
        }
        if (!options.local_address.empty() && !bind_local(fd.get(), a->ai_family)) {
            failed(errno);
            error = "cannot send from " + options.local_address + ": " + error;
            continue;
        }
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                failed(errno);
                continue;
            }
            pollfd p{fd.get(), POLLOUT, 0};
            const int n = ::poll(&p, 1, static_cast<int>(options.connect_timeout.count()));
            int err = 0;
            socklen_t len = sizeof err;
            // poll returning 0 means the connect did not complete in time; this is the only case
            // given Fault::no_connection.
            if (n == 0) {
                error = "no connection within " + ms_text(options.connect_timeout);
                fault = Fault::no_connection;
                args = {std::to_string(options.connect_timeout.count())};
                continue;
            }
            // After a non-blocking connect, SO_ERROR holds the outcome of the connection attempt.
            if (n < 0 || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                failed(n < 0 ? errno : err);
                continue;
            }
        }
        // TCP_NODELAY sends each small HART-IP message at once instead of holding it for
        // coalescing; a failure to set it is ignored.
        if (tcp()) {
            const int one = 1;
            ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        // The first candidate that connects is kept; the others are never tried.
        sock = std::move(fd);
        return {};
    }
    return at(where(), fail(fault, std::move(args), "cannot connect: " + error));
}

// The whole buffer goes out or an error comes back, with connect_timeout as the bound for the
// whole send. MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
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
            const Error why = fail("send: " + errno_text(errno));
            // Only a broken connection marks the session lost, which makes the next ensure_session
            // open a new one; other send errors leave the session as it is.
            if (errno == EPIPE || errno == ECONNRESET) session.lost(why);
            return at(where(), why);
        }
        pollfd p{sock.get(), POLLOUT, 0};
        // The wait is for the socket to accept more bytes again.
        if (::poll(&p, 1, poll_timeout(deadline)) == 0) return fail(where() + ": send: the server takes nothing");
    }
    return {};
}

// Flushes every record or datagram the channel holds; the first send error stops the flush and is
// returned.
Result<void> HartIpClient::Impl::send_channel_output() {
    while (auto bytes = channel->next_output())
        if (auto sent = send_bytes(*bytes); !sent) return sent;
    return {};
}

// Session messages go out as they are without a channel, or as one TLS record each with a channel,
// followed by a flush of that record.
Result<void> HartIpClient::Impl::send_output() {
    while (auto bytes = session.next_output()) {
        if (!channel) {
            if (auto sent = send_bytes(*bytes); !sent) return sent;
            continue;
        }
        // A channel that refuses plaintext is not open, so the session is marked lost and a later
        // request opens a new one.
        if (!channel->send(*bytes)) {
            const Error why = fail("TLS: " + channel->error());
            session.lost(why);
            return at(where(), why);
        }
        if (auto sent = send_channel_output(); !sent) return sent;
    }
    return {};
}

// Returns false on timeout, on a transient error and on a lost connection alike; the session's own
// state tells them apart.
bool HartIpClient::Impl::receive_once(Clock::time_point deadline) {
    auto& buf = receive_buffer;
    pollfd p{sock.get(), POLLIN, 0};
    const int n = ::poll(&p, 1, poll_timeout(deadline));
    // The timeout lets the session act on its deadline (a UDP retry, or giving up on a request).
    if (n <= 0) {
        session.advance(Clock::now());
        return false;
    }
    const ssize_t got = ::recv(sock.get(), buf.data(), buf.size(), 0);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
        // On a connected UDP socket a refusal reported by the peer's host arrives here as
        // ECONNREFUSED.
        session.lost(errno == ECONNREFUSED ? fail(Fault::no_server, {}, "no HART-IP server there (connection refused)")
                                           : fail("receive: " + errno_text(errno)));
        return false;
    }
    // Only over TCP does 0 bytes mean the peer closed; over UDP an empty datagram goes to the
    // session as it is.
    if (tcp() && got == 0) {
        session.lost(fail(Fault::connection_closed, {}, "the server closed the connection"));
        return false;
    }
    const std::span<const uint8_t> bytes(buf.data(), static_cast<size_t>(got));
    if (!channel) {
        session.receive(bytes, Clock::now());
        return true;
    }
    // Ciphertext in, then any records the channel must answer with out, then each decrypted
    // message to the session in order.
    channel->receive(bytes);
    (void)send_channel_output();  // alerts and the like
    while (auto plain = channel->next_plain()) session.receive(*plain, Clock::now());
    // A channel that failed or got close_notify ends the session's connection, even though bytes
    // did arrive.
    if (channel->state() == tls::State::failed || channel->state() == tls::State::closed)
        session.lost(fail("TLS: " + channel->error()));
    return true;
}

// Published frames are moved to the queue first, so they are kept whatever the outcome. When
// several events are queued, the last answer or failure is the one returned.
std::optional<Result<Message>> HartIpClient::Impl::route_events() {
    std::optional<Result<Message>> outcome;
    for (auto& frame : session.take_published()) published.push(std::move(frame));
    while (auto e = session.next_event()) {
        switch (e->kind) {
            case ClientEvent::Kind::answer:
                outcome.emplace(std::move(e->message));
                break;
            case ClientEvent::Kind::failed:
                unserved = e->unserved;
                outcome.emplace(at(where(), std::move(e->error)));
                break;
            // A closed event needs no action here: later calls see the closed state through
            // session.open() and need().
            case ClientEvent::Kind::closed:
                break;  // the session says so from now on
        }
    }
    return outcome;
}

// Returns only once the session reports an answer or a failure, or once a send fails or nothing is
// in flight. Each turn sends pending output, routes events, then waits at most until the session's
// deadline.
Result<Message> HartIpClient::Impl::await_answer() {
    unserved = false;
    for (;;) {
        if (auto sent = send_output(); !sent) {
            (void)route_events();  // the request's own failure is the send error
            return sent.take_error();
        }
        if (auto outcome = route_events()) return std::move(*outcome);
        if (!session.in_flight()) return fail(where() + ": no request in flight");
        receive_once(session.deadline());
    }
}

// session.start may refuse the request (its error is returned as is); `tries` is 1 for TCP and 1 +
// udp_retries for UDP when callers use attempts().
Result<Message> HartIpClient::Impl::exchange(MessageId id, std::span<const uint8_t> body, milliseconds timeout,
                                             int tries) {
    if (auto started = session.start(id, body, timeout, tries, Clock::now()); !started) return started.take_error();
    return await_answer();
}

// The initiate's reply is awaited like any request, and each attempt is bounded by
// connect_timeout.
Result<void> HartIpClient::Impl::initiate() {
    if (auto started = session.start_initiate(options.connect_timeout, attempts(), Clock::now()); !started)
        return prefixed("session initiate: ", started.take_error());
    auto reply = await_answer();
    if (!reply) {
        // A device locked to version 2 ignores a version 1 initiate.
        Error why = prefixed("session initiate: ", reply.take_error());
        const Fault f = why.fault;
        if (!options.secure && (f == Fault::no_answer || f == Fault::connection_closed))
            why.text += " (a device locked to HART-IP version 2 ignores version 1: use hartips://)";
        return why;
    }
    // With secure set, either a "security not initialized" status or a reply not in version 2 ends
    // the attempt and closes the socket.
    const uint8_t status = reply->header.status;
    if (options.secure && (status == status_security_not_initialized || reply->header.version != version_secure)) {
        // Never a fallback to version 1 on our own: that is the user's choice, by hartip://.
        sock.reset();
        const std::string why =
            status == status_security_not_initialized
                ? "is locked to HART-IP version 1 (" + status_text(MessageId::session_initiate, status) + ")"
                : "speaks HART-IP version 1 only";
        return fail(where() + ": the device " + why +
                    "; not falling back to an unprotected session: use hartip:// to choose version 1");
    }
    // Success or a changed timer is accepted, and so is status_version_not_supported when secure.
    // Any other status is a refusal worded by status_text.
    if (status != status_success && status != status_timer_changed &&
        !(options.secure && status == status_version_not_supported))
        return fail(where() + ": session initiate refused: " + status_text(MessageId::session_initiate, status));
    if (options.secure) return handshake();
    return {};
}

// Drives the channel until it leaves the handshaking state, with connect_timeout as the bound for
// the whole handshake. Each wait ends at the overall end or at the channel's DTLS retransmission
// deadline, whichever comes first; a wait that times out lets the channel resend its flight.
Result<void> HartIpClient::Impl::handshake() {
    auto library = tls::secure_library();
    if (!library) return fail(where() + ": " + library.error());
    channel = (*library)->client(options.psk, !tcp());
    const std::string what = tcp() ? "TLS handshake" : "DTLS handshake";
    const std::string hint = "; check --psk-identity and --psk-key-file against the device's";
    // Every refusal closes the socket and adds a hint about the key options.
    const auto refused = [&](std::string why) {
        sock.reset();
        return at(where(), fail(Fault::handshake_failed, {tcp() ? "TLS" : "DTLS"}, what + why + hint));
    };
    const auto end = Clock::now() + options.connect_timeout;
    auto& buf = receive_buffer;
    while (channel->state() == tls::State::handshaking) {
        if (auto sent = send_channel_output(); !sent) return fail(where() + ": " + what + ": " + sent.error());
        const auto now = Clock::now();
        if (now >= end)
            return refused(" not finished within " + ms_text(options.connect_timeout) +
                           ": the device does not answer it" +
                           (tcp() ? "" : " (a wrong key goes unanswered over DTLS)"));
        auto wait = end;
        if (auto retry = channel->deadline()) wait = std::min(wait, *retry);
        pollfd p{sock.get(), POLLIN, 0};
        const int n = ::poll(&p, 1, poll_timeout(wait));
        if (n <= 0) {
            channel->advance(Clock::now());
            continue;
        }
        const ssize_t got = ::recv(sock.get(), buf.data(), buf.size(), 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        // Any read ending in 0 bytes or in an error other than the transient ones ends the
        // handshake.
        if (got <= 0)
            return refused(" broken off: " + (got == 0                ? std::string("the device closed the connection")
                                              : errno == ECONNREFUSED ? "nothing listens there"
                                                                      : errno_text(errno)));
        channel->receive(std::span<const uint8_t>(buf.data(), static_cast<size_t>(got)));
    }
    (void)send_channel_output();  // our alert, or the last flight
    if (channel->state() != tls::State::open) return refused(" failed: " + channel->error());
    return {};
}

// Used both for the first session and for each later new one; a failure in either step is returned
// as is.
Result<void> HartIpClient::Impl::reopen() {
    if (auto opened = open_socket(); !opened) return opened;
    return initiate();
}

// receive_once gets a deadline already reached, so each read only takes what is waiting. The loop
// stops when nothing waits, when the connection is lost, or after drain_limit reads.
void HartIpClient::Impl::drain() {
    // Whatever arrived while idle: publish messages are kept, late replies dropped, a closed connection noted.
    // Bounded, as a server that keeps sending would hold the caller here; the rest waits in the socket.
    for (int taken = 0; !session.connection_lost() && taken < drain_limit; ++taken)
        if (!receive_once(Clock::now())) break;
    (void)route_events();
}

// Goes through exchange, not request, so it never calls ensure_session, which calls it.
Result<void> HartIpClient::Impl::keep_alive() {
    auto reply = exchange(MessageId::keep_alive, {}, options.connect_timeout, attempts());
    if (!reply) return reply.take_error();
    if (reply->header.status != status_success)
        return fail(where() + ": keep alive: " + status_text(MessageId::keep_alive, reply->header.status));
    return {};
}

// Draining first lets need() see a close or a lost connection that arrived while idle.
Result<void> HartIpClient::Impl::ensure_session() {
    if (session.open()) drain();
    switch (session.need(Clock::now())) {
        case ClientSession::Need::new_session:
            return reopen();
        case ClientSession::Need::keep_alive: {
            auto alive = keep_alive();
            // A keep-alive lost with its connection leads to a new session; one refused by status
            // is returned as an error.
            if (!alive && session.connection_lost()) return reopen();
            return alive;
        }
        case ClientSession::Need::nothing:
            break;
    }
    return {};
}

Result<HartIpOptions> parse_hart_ip_url(std::string_view url) {
    HartIpOptions o;
    std::string_view rest;
    const auto bad = [&](const std::string& why) { return fail("device URL \"" + std::string(url) + "\": " + why); };
    // hartips: version 2 over TLS or DTLS.
    struct Scheme {
        std::string_view prefix;
        IpProtocol protocol;
        bool secure;
    };
    constexpr Scheme schemes[] = {{"hartip://", IpProtocol::tcp, false},
                                  {"hartip+udp://", IpProtocol::udp, false},
                                  {"hartips://", IpProtocol::tcp, true},
                                  {"hartips+udp://", IpProtocol::udp, true}};
    const auto scheme = std::find_if(std::begin(schemes), std::end(schemes),
                                     [&](const Scheme& s) { return url.starts_with(s.prefix); });
    if (scheme == std::end(schemes))
        return bad(
            "expected hartip://HOST[:PORT] or hartip+udp://HOST[:PORT], or hartips:// or hartips+udp:// "
            "for version 2 over TLS or DTLS");
    rest = url.substr(scheme->prefix.size());
    o.protocol = scheme->protocol;
    o.secure = scheme->secure;
    std::string_view port;
    // Within brackets the colons belong to the address; after ']' only nothing or ':PORT' is
    // accepted, and "[]" ends up as "no host".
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
        // from_chars parses no sign, and the check on `end` rejects trailing characters, so "+80"
        // and "80x" fail as well as 0 and 65536.
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return bad("port \"" + std::string(port) + "\" is not a number from 1 to 65535");
        o.port = static_cast<uint16_t>(value);
    }
    return o;
}

HartIpClient::HartIpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A session close is sent only on an open session with a socket, waiting at most 500 ms for a
// single attempt; its outcome is ignored, and TLS close_notify follows in close_connection.
HartIpClient::~HartIpClient() {
    if (impl_->session.open() && impl_->sock.valid())
        (void)impl_->exchange(MessageId::session_close, {}, std::min(impl_->options.connect_timeout, milliseconds(500)),
                              1);
    impl_->close_connection();
}

// The client object is built only once socket, initiate and, for version 2, the handshake have all
// succeeded.
Result<std::unique_ptr<HartIpClient>> HartIpClient::connect(const HartIpOptions& options) {
    auto impl = std::make_unique<Impl>(options);
    if (auto opened = impl->reopen(); !opened) return opened.take_error();
    return std::unique_ptr<HartIpClient>(new HartIpClient(std::move(impl)));
}

// At most two rounds. A second round happens only when the first request failed because the server
// had closed the session unserved; in it ensure_session opens the new session. A failure in the
// second round is returned as is.
Result<Message> HartIpClient::Impl::request(MessageId id, std::span<const uint8_t> body, milliseconds timeout,
                                            uint8_t tolerated) {
    for (int round = 0; round < 2; ++round) {
        if (auto ready = ensure_session(); !ready) return ready.take_error();
        auto reply = exchange(id, body, timeout, attempts());
        if (!reply) {
            if (round == 0 && unserved) continue;
            return reply.take_error();
        }
        if (reply->header.status != status_success && reply->header.status != tolerated)
            return fail(where() + ": " + message_id_text(id) + ": " + status_text(id, reply->header.status));
        return reply;
    }
    return fail(where() + ": session closed by the server again after a new session");
}

// The frame is the pass-through body, and the reply's body is returned as the device's frame,
// unchecked.
Result<std::vector<uint8_t>> HartIpClient::transact(std::span<const uint8_t> frame, milliseconds timeout) {
    auto reply = impl_->request(MessageId::pass_through, frame, timeout);
    if (!reply) return reply.take_error();
    return std::move(reply->body);
}

size_t HartIpClient::direct_capacity() const { return impl_->session.version() >= 2 ? direct_commands_per_message : 0; }

// Example of the final check: commands 0, 1 and 3 answered as 0 and 1 fail on the count; answered
// as 0, 3 and 1 they fail on the order.
Result<DirectReply> HartIpClient::transact_direct(std::span<const DirectCommand> commands, milliseconds timeout) {
    Impl& d = *impl_;
    if (d.session.version() < 2) return fail(d.where() + ": Direct PDU needs a HART-IP version 2 session");
    auto body = encode_direct_request(commands);
    if (!body) return fail(d.where() + ": Direct PDU: " + body.error());
    auto reply = d.request(MessageId::direct_pdu, *body, timeout);
    if (!reply) return reply.take_error();
    auto decoded = decode_direct_reply(reply->body);
    if (!decoded) return fail(d.where() + ": " + decoded.error());
    // Answers in request order, one each: anything else answers some other request.
    bool same = decoded->results.size() == commands.size();
    for (size_t i = 0; same && i < commands.size(); ++i) same = decoded->results[i].number == commands[i].number;
    if (!same)
        return fail(d.where() + ": the Direct PDU reply answers " + std::to_string(decoded->results.size()) +
                    " commands other than the " + std::to_string(commands.size()) + " asked");
    return decoded;
}

uint8_t HartIpClient::version() const { return impl_->session.version(); }

// status_timer_changed is the one status besides success accepted here, and it is reported as
// `reduced`.
Result<HartIpClient::AuditPage> HartIpClient::read_audit_log(uint8_t start, uint8_t count) {
    Impl& d = *impl_;
    if (d.session.version() < 2) return fail(d.where() + ": the device's audit log needs a HART-IP version 2 session");
    const auto body = encode_audit_request({start, count});
    // connect_timeout bounds the request; the caller does not choose a timeout.
    auto reply = d.request(MessageId::read_audit_log, body, d.options.connect_timeout, status_timer_changed);
    if (!reply) return reply.take_error();
    auto log = decode_audit_log(reply->body);
    if (!log) return fail(d.where() + ": " + log.error());
    return AuditPage{std::move(*log), reply->header.status == status_timer_changed};
}

// Draining first adds publish messages still waiting in the socket to those already queued.
std::vector<std::vector<uint8_t>> HartIpClient::take_published() {
    if (impl_->session.open()) impl_->drain();
    return impl_->published.take();
}

std::string HartIpClient::describe() const { return impl_->where(); }

// A session that is no longer open gets a new one instead of a keep-alive, and so does one whose
// keep-alive was lost with its connection.
Result<void> HartIpClient::keep_alive() {
    if (!impl_->session.open()) return impl_->reopen();
    auto alive = impl_->keep_alive();
    if (!alive && impl_->session.connection_lost()) return impl_->reopen();
    return alive;
}

// A keep-alive is due half the granted timer after the last message sent: with 30000 ms granted,
// 15 s after it. Between those times the loop receives, which keeps publish messages coming into
// the queue. A keep-alive error ends the pause with that error.
Result<void> HartIpClient::pause(milliseconds duration) {
    Impl& d = *impl_;
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        const auto due = d.session.last_sent() + d.session.granted() / 2;
        if (Clock::now() >= due) {
            if (auto alive = keep_alive(); !alive) return alive;
            continue;
        }
        const auto until = std::min(end, due);
        // A lost connection has nothing to read, so the loop sleeps until the next keep-alive is
        // due, which opens a new session, or until the end.
        if (d.session.connection_lost()) {
            std::this_thread::sleep_until(until);
            continue;
        }
        d.receive_once(until);
        (void)d.route_events();
    }
    return {};
}

// Checks the queue after each step of at most 20 ms: for 50 ms the steps are 20, 20 and 10 ms. A
// failed pause ends the wait with false, even if something is already queued.
bool HartIpClient::wait_published(milliseconds duration) {
    // Short pauses, so that the first publish message ends the wait.
    constexpr milliseconds step{20};
    const auto end = Clock::now() + duration;
    if (impl_->session.open()) impl_->drain();
    while (impl_->published.empty() && Clock::now() < end) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        if (!pause(std::min(step, left))) return false;
    }
    return !impl_->published.empty();
}

// The value the session holds for the granted timer, which pause uses for its keep-alive times.
std::chrono::milliseconds HartIpClient::inactivity_timer() const { return impl_->session.granted(); }

}  // namespace qvr::hart
