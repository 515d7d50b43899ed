// A HART-IP client (primary master) over TCP or UDP: one session, pass-through frames, sequence numbers
// matched, keep-alive, retries over UDP, the server's statuses and error codes in words.
//
// Keeping the session: the client has no thread of its own. Before each transaction it sends a keep-alive when
// the session has been idle for half the granted inactivity timer or more. A caller that idles longer (a watch
// loop with a long period) either calls pause(), which waits while keeping the session alive, or simply goes on:
// when the session is found closed before a request is sent (idle past the timer, TCP connection closed, the
// server answering "session closed"), the client opens a new session once and sends the request there. A
// request already sent is never repeated over TCP: a connection lost while waiting for a reply is an error.
// One thread at a time uses a client. The session's rules are ip::ClientSession's (hart_ip_session.h); the
// client is the socket loop around it.
#pragma once

#include <qvr/hart/hart_ip.h>
#include <qvr/hart/published_queue.h>
#include <qvr/hart/secure_channel.h>
#include <qvr/hart/transport.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace qvr::hart {

enum class IpProtocol { tcp, udp };

struct HartIpOptions {
    std::string host = "127.0.0.1";  // numeric IPv4/IPv6 address or a host name
    uint16_t port = ip::default_port;
    IpProtocol protocol = IpProtocol::tcp;
    std::chrono::milliseconds inactivity_timer{30000};  // asked of the server at session initiate
    std::chrono::milliseconds connect_timeout{3000};    // TCP connect, and each session message's reply
    int udp_retries = 2;                                // repeats of a request that got no reply (UDP only)
    size_t max_message_size = ip::default_max_message_size;
    // Numeric address to send from (bound before connecting); empty: the one the system picks.
    std::string local_address;
    // HART-IP version 2: the session initiate goes in the clear, its reply says version 2, then a TLS (TCP) or
    // DTLS (UDP) handshake with this key runs on the same connection and carries everything after it. A device
    // that answers as version 1 only, or says it is locked to version 1, is refused: never a silent fallback.
    bool secure = false;
    tls::Psk psk;
    // TEST ONLY: speak HART-IP version 2 in the clear, against a server session made for tests. Version 2
    // belongs inside TLS or DTLS; no URL and no option of a shipped tool sets this.
    bool plaintext_v2_for_tests = false;
};

// Commands one Direct PDU carries at most, whatever fits: a full read is a few messages, and neither side
// holds a huge one.
constexpr size_t direct_commands_per_message = 16;

// "hartip://HOST[:PORT]" (TCP), "hartip+udp://HOST[:PORT]", or the same with "hartips" (version 2 over TLS or
// DTLS; the key is the caller's to set); an IPv6 HOST goes in brackets; PORT defaults to 5094. The other
// options keep their defaults. Errors name what is wrong with the URL.
Result<HartIpOptions> parse_hart_ip_url(std::string_view url);

class HartIpClient : public Transport {
public:
    // Connects and initiates a session as primary master; errors say which step failed and why.
    static Result<std::unique_ptr<HartIpClient>> connect(const HartIpOptions& options);
    // Closes the session (one session close, short wait for its answer) and the socket.
    ~HartIpClient() override;
    HartIpClient(const HartIpClient&) = delete;
    HartIpClient& operator=(const HartIpClient&) = delete;

    // One pass-through request and its reply frame. Over UDP the whole timeout is split over 1 + udp_retries
    // attempts; over TCP one attempt. Replies with another sequence number are ignored (and named in the error
    // if nothing else comes); publish messages arriving meanwhile go to the published queue. Arriving
    // messages do not extend the timeout.
    Result<std::vector<uint8_t>> transact(std::span<const uint8_t> frame, std::chrono::milliseconds timeout) override;
    std::vector<std::vector<uint8_t>> take_published() override;
    bool wait_published(std::chrono::milliseconds duration) override;
    std::string describe() const override;
    // Version 2 sessions only: direct_commands_per_message; 0 in version 1.
    size_t direct_capacity() const override;
    Result<ip::DirectReply> transact_direct(std::span<const ip::DirectCommand> commands,
                                            std::chrono::milliseconds timeout) override;

    // The session's HART-IP version.
    uint8_t version() const;
    // One read audit log request (version 2 sessions only) and the records it returns; `reduced` says the server
    // returned fewer than asked (status 8).
    struct AuditPage {
        ip::AuditLog log;
        bool reduced = false;
    };
    Result<AuditPage> read_audit_log(uint8_t start, uint8_t count);

    // Sends a keep-alive now and waits for its answer.
    Result<void> keep_alive();
    // Waits for `duration`, sending keep-alives as the timer needs them and queueing publish messages.
    Result<void> pause(std::chrono::milliseconds duration);

    // The timer the server granted (it may change the one asked for).
    std::chrono::milliseconds inactivity_timer() const;

    struct Impl;

private:
    explicit HartIpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvr::hart
