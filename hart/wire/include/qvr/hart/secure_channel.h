// TLS 1.2 and DTLS 1.2 with pre-shared keys, for HART-IP version 2, without I/O: ciphertext that arrived goes
// in, plaintext comes out, and the other way round. The OpenSSL code lives in a small shared library of our own
// that is loaded on first use (secure_library()), so that nothing which never speaks TLS loads OpenSSL.
#pragma once

#include <qvr/hart/result.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart::tls {

using Clock = std::chrono::steady_clock;

// A client's identity and the key the device holds for it.
struct Psk {
    std::string identity;
    std::vector<uint8_t> key;
};

// The key of a client identity, or nullopt to refuse the identity.
using KeyLookup = std::function<std::optional<std::vector<uint8_t>>(const std::string& identity)>;

enum class State { handshaking, open, failed, closed };

// One TLS connection or one DTLS association, client or server side. Not thread-safe.
class Channel {
public:
    virtual ~Channel() = default;
    // Ciphertext that arrived: any part of the stream, or one whole datagram.
    virtual void receive(std::span<const uint8_t> bytes) = 0;
    // Plaintext to send once open: one message, one record (one datagram over DTLS). False when not open.
    virtual bool send(std::span<const uint8_t> plain) = 0;
    // Plaintext that arrived, in order; over DTLS one record's content at a time.
    virtual std::optional<std::vector<uint8_t>> next_plain() = 0;
    // Ciphertext to put on the wire; over DTLS each is one datagram.
    virtual std::optional<std::vector<uint8_t>> next_output() = 0;
    virtual State state() const = 0;
    // Why it failed or closed, such as "unknown PSK identity (TLS alert 115)".
    virtual std::string error() const = 0;
    // Once open: the client's identity (server side) and the cipher suite.
    virtual std::string identity() const = 0;
    virtual std::string suite() const = 0;
    // DTLS: when a handshake flight is sent again if nothing arrives; nullopt when nothing waits.
    virtual std::optional<Clock::time_point> deadline() const = 0;
    virtual void advance(Clock::time_point now) = 0;
    // Sends close_notify.
    virtual void close() = 0;
};

class Library {
public:
    virtual ~Library() = default;
    // A client that starts its handshake at once (its ClientHello is the first output).
    virtual std::unique_ptr<Channel> client(const Psk& psk, bool datagram) = 0;
    // A server that waits for a ClientHello. Over DTLS it asks for a cookie first (HelloVerifyRequest).
    virtual std::unique_ptr<Channel> server(KeyLookup lookup, bool datagram) = 0;
};

// The library, loaded on first use; an error line saying what is missing when it cannot be loaded.
Result<Library*> secure_library();
// Folders searched for the library after the running program's own (an installed program's); a relative one is
// taken from the program's folder.
void add_secure_library_folder(std::string folder);

// The folder of the running program ("." when /proc does not say).
std::string program_folder();

// The file name of the library (in the build folder beside the programs).
constexpr const char* secure_library_file = "libqvrhart_tls.so";

}  // namespace qvr::hart::tls
