// The secure channel (secure_channel.h) over OpenSSL: memory BIOs in place of sockets, so that the socket
// loops stay the only place that does I/O. TLS 1.2 and DTLS 1.2 only, with the PSK suites HART-IP names; a
// server needs no certificate. This file is the shared library libqvrhart_tls.so, loaded on first use.
#include <qvr/hart/secure_channel.h>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace qvr::hart::tls {

namespace {

// Every PSK suite of HART-IP version 2; which are mandatory is not known, so all three are offered.
constexpr const char* kSuites = "PSK-AES128-GCM-SHA256:PSK-AES128-CBC-SHA256:PSK-AES128-CCM";
// Room for a DTLS record in one datagram on any link we serve.
constexpr long kDatagramMtu = 1400;
// Length of the cookie each DTLS server channel draws once and hands out in on_cookie;
// on_cookie_check accepts only a cookie of exactly this many bytes.
constexpr size_t kCookieSize = 16;

// Drains OpenSSL's error queue and returns the text of the last entry only, or its reason number
// when OpenSSL has no text for it; the result is empty when the queue was empty, which is why send
// and drive clear the queue before the call whose failure they report.
std::string last_ssl_error() {
    std::string text;
    while (const unsigned long e = ERR_get_error()) {
        const char* reason = ERR_reason_error_string(e);
        text = reason ? reason : "OpenSSL error " + std::to_string(ERR_GET_REASON(e));
    }
    return text;
}

// A Channel with no socket of its own: network bytes go in through receive, decrypted records come
// out of next_plain, and every record OpenSSL wants sent is queued for next_output. Handshake,
// reading and state changes all happen inside drive, which the constructor and receive call.
class OpenSslChannel final : public Channel {
public:
    // On any setup failure the channel is left failed with ssl_ still null; every public call then
    // returns early on state_ or ssl_, so a half-built channel is never driven.
    OpenSslChannel(bool server, bool datagram, Psk psk, KeyLookup lookup)
        : server_(server), datagram_(datagram), psk_(std::move(psk)), lookup_(std::move(lookup)) {
        // The channel sets every choice it depends on (versions, suites, callbacks): the system's OpenSSL
        // configuration has nothing to add, and reading it cost more than the handshake. A process that
        // initialised OpenSSL before (an HTTPS server) keeps what it loaded.
        static const bool initialised = OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
        (void)initialised;
        // Stream or datagram, each as server or client; the choice fixes the record layer for the
        // whole context.
        ctx_ = SSL_CTX_new(datagram ? (server ? DTLS_server_method() : DTLS_client_method())
                                    : (server ? TLS_server_method() : TLS_client_method()));
        if (!ctx_) {
            fail_with("cannot set up TLS: " + last_ssl_error());
            return;
        }
        // Capped at 1.2: a 1.3 handshake would pick a suite outside the PSK list.
        const int v = datagram ? DTLS1_2_VERSION : TLS1_2_VERSION;
        SSL_CTX_set_min_proto_version(ctx_, v);
        SSL_CTX_set_max_proto_version(ctx_, v);
        if (SSL_CTX_set_cipher_list(ctx_, kSuites) != 1) {
            fail_with("this OpenSSL has none of the PSK suites: " + last_ssl_error());
            return;
        }
        // on_info keeps only fatal alerts, so a failed handshake can name the alert instead of a
        // bare OpenSSL reason.
        SSL_CTX_set_info_callback(ctx_, &OpenSslChannel::on_info);
        if (server) {
            SSL_CTX_set_psk_server_callback(ctx_, &OpenSslChannel::on_server_psk);
            if (datagram) {
                // With cookie exchange the server answers a first ClientHello with a
                // HelloVerifyRequest carrying the cookie, and goes on only when the client sends
                // it back.
                SSL_CTX_set_options(ctx_, SSL_OP_COOKIE_EXCHANGE);
                SSL_CTX_set_cookie_generate_cb(ctx_, &OpenSslChannel::on_cookie);
                SSL_CTX_set_cookie_verify_cb(ctx_, &OpenSslChannel::on_cookie_check);
            }
        } else {
            SSL_CTX_set_psk_client_callback(ctx_, &OpenSslChannel::on_client_psk);
        }
        ssl_ = SSL_new(ctx_);
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        if (!ssl_ || !in || !out) {
            BIO_free(in);
            BIO_free(out);
            fail_with("cannot set up TLS: " + last_ssl_error());
            return;
        }
        BIO_set_mem_eof_return(in, -1);  // empty means "wait for more", not the end
        BIO_set_mem_eof_return(out, -1);
        // SSL_set_bio hands both BIOs to ssl_, which frees them in SSL_free; in_ and out_ are
        // borrowed pointers and are never freed here.
        SSL_set_bio(ssl_, in, out);
        in_ = in;
        out_ = out;
        // The static callbacks get only the SSL*; of() reads this pointer back, so the channel
        // must stay at this address for the life of ssl_.
        SSL_set_app_data(ssl_, this);
        if (datagram) {
            // A memory BIO has no socket to ask for a path MTU, so querying is turned off and the
            // fixed kDatagramMtu bounds each DTLS record.
            SSL_set_options(ssl_, SSL_OP_NO_QUERY_MTU);
            DTLS_set_link_mtu(ssl_, kDatagramMtu);
        }
        if (server) {
            SSL_set_accept_state(ssl_);
            // Drawn once per channel, so every HelloVerifyRequest of this channel carries the same
            // cookie and a retransmitted ClientHello still verifies.
            RAND_bytes(cookie_, sizeof cookie_);
        } else {
            SSL_set_connect_state(ssl_);
        }
        // A client's first step writes its ClientHello into out_, so output is ready before any
        // byte arrives; a server's first step finds in_ empty and waits.
        drive();
    }

    // SSL_free also frees in_ and out_, which ssl_ owns.
    ~OpenSslChannel() override {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
    }

    void receive(std::span<const uint8_t> bytes) override {
        // Bytes that arrive after failure or close are dropped; an empty span could not move the
        // handshake on.
        if (state_ == State::failed || state_ == State::closed || bytes.empty()) return;
        BIO_write(in_, bytes.data(), static_cast<int>(bytes.size()));
        drive();
    }

    // Encrypts one plaintext buffer into records queued on output_; false before the handshake
    // ends, and a failed write makes the channel failed for good.
    bool send(std::span<const uint8_t> plain) override {
        if (state_ != State::open) return false;
        // Cleared so that last_ssl_error reports this write and not an older entry.
        ERR_clear_error();
        const int n = SSL_write(ssl_, plain.data(), static_cast<int>(plain.size()));
        if (n <= 0) {
            fail_with("TLS write failed: " + last_ssl_error());
            return false;
        }
        collect_output();
        return true;
    }

    std::optional<std::vector<uint8_t>> next_plain() override { return pop(plain_); }
    std::optional<std::vector<uint8_t>> next_output() override { return pop(output_); }
    State state() const override { return state_; }
    std::string error() const override { return error_; }
    // On a server this is the identity the peer offered, recorded by on_server_psk even when its
    // key was refused; empty until the peer sends one.
    std::string identity() const override { return server_ ? peer_identity_ : psk_.identity; }
    std::string suite() const override {
        const SSL_CIPHER* c = ssl_ ? SSL_get_current_cipher(ssl_) : nullptr;
        // Empty until a suite is agreed, and when setup failed.
        return c ? SSL_CIPHER_get_name(c) : "";
    }

    // A time point only while a DTLS handshake has a retransmission timer running;
    // DTLSv1_get_timeout gives the time left, e.g. 1 s and 500000 us, which is added to now.
    std::optional<Clock::time_point> deadline() const override {
        if (!datagram_ || state_ != State::handshaking || !ssl_) return std::nullopt;
        timeval tv{};
        if (DTLSv1_get_timeout(ssl_, &tv) != 1) return std::nullopt;
        return Clock::now() + std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
    }

    // Called by the socket loop once deadline() has passed; DTLSv1_handle_timeout re-sends the
    // last flight into out_ when the timer expired, and collect_output queues it. The given time
    // is not used.
    void advance(Clock::time_point) override {
        if (!datagram_ || state_ != State::handshaking) return;
        if (DTLSv1_handle_timeout(ssl_) < 0) return fail_with("DTLS handshake: " + last_ssl_error());
        collect_output();
    }

    void close() override {
        // Open, or closed by the peer's close_notify: ours goes out once, in answer to theirs too.
        if (shut_ || (state_ != State::open && state_ != State::closed)) return;
        shut_ = true;
        SSL_shutdown(ssl_);
        collect_output();
        // Only when we close an open channel; after the peer's close_notify the error already says
        // the peer closed.
        if (state_ == State::open) error_ = "closed";
        state_ = State::closed;
    }

private:
    static OpenSslChannel* of(SSL* ssl) { return static_cast<OpenSslChannel*>(SSL_get_app_data(ssl)); }

    // The identity must be copied with its terminating NUL, so "abc" needs max_identity of at
    // least 4; returning 0 gives OpenSSL no PSK and the handshake fails.
    static unsigned on_client_psk(SSL* ssl, const char*, char* identity, unsigned max_identity, unsigned char* psk,
                                  unsigned max_psk) {
        const OpenSslChannel* self = of(ssl);
        if (!self || self->psk_.identity.size() + 1 > max_identity || self->psk_.key.size() > max_psk) return 0;
        std::memcpy(identity, self->psk_.identity.c_str(), self->psk_.identity.size() + 1);
        std::copy(self->psk_.key.begin(), self->psk_.key.end(), psk);
        return static_cast<unsigned>(self->psk_.key.size());
    }

    static unsigned on_server_psk(SSL* ssl, const char* identity, unsigned char* psk, unsigned max_psk) {
        OpenSslChannel* self = of(ssl);
        if (!self || !identity || !self->lookup_) return 0;
        // Recorded before the lookup so identity() names the peer even when the key is refused.
        self->peer_identity_ = identity;
        const auto key = self->lookup_(identity);
        if (!key || key->empty() || key->size() > max_psk) return 0;  // refused: alert unknown_psk_identity
        std::copy(key->begin(), key->end(), psk);
        return static_cast<unsigned>(key->size());
    }

    // One channel serves one peer address, so a random cookie of its own proves the peer receives there.
    static int on_cookie(SSL* ssl, unsigned char* cookie, unsigned* length) {
        const OpenSslChannel* self = of(ssl);
        if (!self) return 0;
        std::memcpy(cookie, self->cookie_, kCookieSize);
        *length = kCookieSize;
        return 1;
    }

    static int on_cookie_check(SSL* ssl, const unsigned char* cookie, unsigned length) {
        const OpenSslChannel* self = of(ssl);
        return self && length == kCookieSize && std::memcmp(cookie, self->cookie_, kCookieSize) == 0 ? 1 : 0;
    }

    // value holds the alert level in its high byte and the description code in its low byte; only
    // the first fatal alert, sent or received, is kept, as text like: the peer sent alert
    // "handshake failure" (TLS alert 40).
    static void on_info(const SSL* ssl, int where, int value) {
        if (!(where & SSL_CB_ALERT)) return;
        OpenSslChannel* self = of(const_cast<SSL*>(ssl));
        if (!self || (value >> 8) != SSL3_AL_FATAL) return;
        const std::string alert =
            std::string(SSL_alert_desc_string_long(value)) + "\" (TLS alert " + std::to_string(value & 0xFF) + ")";
        if (self->alert_.empty())
            self->alert_ = (where & SSL_CB_READ) ? "the peer sent alert \"" + alert : "we sent alert \"" + alert;
    }

    // Takes the oldest entry of a queue, or nothing when it is empty.
    template <class Q>
    static std::optional<std::vector<uint8_t>> pop(Q& q) {
        if (q.empty()) return std::nullopt;
        auto v = std::move(q.front());
        q.pop_front();
        return v;
    }

    // The first reason wins: later failures set the state again but keep the message that came
    // first.
    void fail_with(std::string why) {
        state_ = State::failed;
        if (error_.empty()) error_ = std::move(why);
    }

    // Moves everything OpenSSL has written to out_ into one entry of output_, so each call adds at
    // most one buffer, and none when out_ is empty.
    void collect_output() {
        const size_t pending = BIO_ctrl_pending(out_);
        if (pending == 0) return;
        std::vector<uint8_t> bytes(pending);
        const int n = BIO_read(out_, bytes.data(), static_cast<int>(bytes.size()));
        if (n <= 0) return;
        bytes.resize(static_cast<size_t>(n));
        output_.push_back(std::move(bytes));
    }

    // Moves the handshake on, then takes what plaintext has arrived.
    void drive() {
        if (!ssl_) return;
        ERR_clear_error();
        if (state_ == State::handshaking) {
            // On success the code falls through to the read loop at once, so application data that
            // came with the last handshake flight does not wait for the next receive.
            const int rc = SSL_do_handshake(ssl_);
            collect_output();
            if (rc == 1) {
                state_ = State::open;
            } else {
                const int e = SSL_get_error(ssl_, rc);
                // WANT_READ means the memory BIO ran dry; more bytes through receive resume the
                // handshake.
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
                const std::string why = last_ssl_error();
                // Prefers the recorded fatal alert, then OpenSSL's reason, then a generic text.
                return fail_with(!alert_.empty() ? alert_ : why.empty() ? "the handshake broke off" : why);
            }
        }
        while (state_ == State::open) {
            // 16384 bytes is the largest plaintext one TLS record may carry, so one read fits a
            // whole record.
            std::vector<uint8_t> buf(16384);
            const int n = SSL_read(ssl_, buf.data(), static_cast<int>(buf.size()));
            // A read can make OpenSSL queue records of its own to send, so output is collected
            // after every call.
            collect_output();
            if (n > 0) {
                buf.resize(static_cast<size_t>(n));
                plain_.push_back(std::move(buf));
                continue;
            }
            const int e = SSL_get_error(ssl_, n);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
            // The peer's close_notify: the state is closed but shut_ stays false, so a later
            // close() still sends ours in answer.
            if (e == SSL_ERROR_ZERO_RETURN) {
                state_ = State::closed;
                error_ = "the peer closed the TLS session";
                return;
            }
            const std::string why = last_ssl_error();
            return fail_with(!alert_.empty() ? alert_ : "TLS read failed: " + why);
        }
    }

    bool server_;
    bool shut_ = false;  // our close_notify sent
    bool datagram_;
    Psk psk_;
    // Set only on a server; with a null lookup on_server_psk refuses every identity.
    KeyLookup lookup_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
    State state_ = State::handshaking;
    // The first failure or closing reason; see fail_with.
    std::string error_;
    // The first fatal alert seen by on_info; empty when none came.
    std::string alert_;
    std::string peer_identity_;
    // Filled with random bytes only on a server.
    unsigned char cookie_[kCookieSize] = {};
    // Decrypted records in arrival order, one entry per successful SSL_read.
    std::deque<std::vector<uint8_t>> plain_;
    // Ciphertext waiting for the socket loop, one entry per collect_output call that found bytes.
    std::deque<std::vector<uint8_t>> output_;
};

// A client channel carries its own identity and key and no lookup; a server channel starts with an
// empty Psk and finds each key through the lookup.
class OpenSslLibrary final : public Library {
public:
    std::unique_ptr<Channel> client(const Psk& psk, bool datagram) override {
        return std::make_unique<OpenSslChannel>(false, datagram, psk, nullptr);
    }
    std::unique_ptr<Channel> server(KeyLookup lookup, bool datagram) override {
        return std::make_unique<OpenSslChannel>(true, datagram, Psk{}, std::move(lookup));
    }
};

}  // namespace

}  // namespace qvr::hart::tls

// The one entry point the loader looks up.
extern "C" __attribute__((visibility("default"))) qvr::hart::tls::Library* qvr_hart_tls_library() {
    // A function-local static: one library per process, built on the first call, and the returned
    // pointer stays valid until exit.
    static qvr::hart::tls::OpenSslLibrary library;
    return &library;
}
