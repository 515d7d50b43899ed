// HART-IP server plumbing for a simulated device: TCP and UDP on one loopback address and port, many sessions,
// each closed when its inactivity timer runs out. Frames are answered by a handler; the server knows nothing
// of commands. Peers are untrusted: a message that does not decode closes a TCP connection (its stream cannot
// be resynchronised) and is dropped over UDP; a request before session initiate is answered status 16 (no session). No
// peer keeps others out for long: the timer granted is bounded, a connection without a session is closed soon,
// only sessions count against the limit, and one client address holds only part of them. Those rules are the
// sessions' (ip::ServerSessions, hart_ip_session.h); the server is the socket loop around them.
#pragma once

#include <qvr/hart/burst_sink.h>
#include <qvr/hart/hart_ip.h>
#include <qvr/hart/hart_ip_session.h>
#include <qvr/hart/result.h>
#include <qvr/hart/secure_channel.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart {

// Gives the reply frame to a request frame, or nullopt for no answer (a bad checksum, another address).
// Called on the thread that runs the server, one request at a time.
using FrameHandler = ip::FrameHandler;

// Where to listen, and the sessions' timers and limits (hart_ip_session.h).
struct HartIpServerOptions : ip::ServerSessionOptions {
    std::string address = "127.0.0.1";  // numeric IPv4 address to bind
    uint16_t port = 0;                  // 0 = any free port (the same one for TCP and UDP)
    // With keys, version 2 is served over TLS (TCP) and DTLS (UDP) on the same port: the handshake first (the
    // first byte 0x16, a handshake record), or a version 2 initiate in the clear and then the handshake.
    // `secure` and `allow_v1` of the sessions say which versions are served.
    tls::KeyLookup keys;
};

class HartIpServer : public BurstSink {
public:
    // Binds TCP and UDP; errors say which and why (address in use, not a numeric address, ...).
    static Result<std::unique_ptr<HartIpServer>> open(const HartIpServerOptions& options, FrameHandler handler);
    ~HartIpServer() override;
    HartIpServer(const HartIpServer&) = delete;
    HartIpServer& operator=(const HartIpServer&) = delete;

    uint16_t port() const;
    const std::string& address() const;

    // Serves until stop(); returns once every session is closed.
    void run();
    // Wakes run() and makes it return; safe from a signal handler and from any thread, before or during run().
    void stop();

    // Sends a publish message (type 2, pass-through) with `frame` to every open session; any thread.
    void publish(std::span<const uint8_t> frame) override;

    // Open sessions right now; any thread.
    size_t session_count() const;

    struct Impl;

private:
    explicit HartIpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvr::hart
