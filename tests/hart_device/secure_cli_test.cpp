// HART-IP version 2 as a user meets it: `ddhost --device hartips://` against `simulate --psk-file`, over TLS and
// DTLS; what a wrong key, a wrong identity, a key file others may read, a version 1 client, a version 1 device,
// a truncated handshake and a silent peer each end in (one line, bounded time); and OpenSSL's own programs as
// the other end of the handshake, so that our TLS is checked against software we did not write.
#include "support/ddhost_cli.h"
#include "support/hart_capture.h"
#include "support/simulator_process.h"
#include "support/temp_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using qvrtest::SimulatorProcess;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

constexpr const char* kIdentity = "ddhost-test-client";
constexpr const char* kKey = "00112233445566778899aabbccddeeff";
constexpr const char* kOtherKey = "ffeeddccbbaa99887766554433221100";

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string write_file(const std::filesystem::path& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path.string();
}

class SecureCli : public ::testing::Test {
protected:
    std::string device(const std::string& scheme, uint16_t port) {
        return "--device " + scheme + "://127.0.0.1:" + std::to_string(port);
    }
    std::string client(const std::string& key_file, const std::string& identity = kIdentity) {
        return " --psk-identity " + identity + " --psk-key-file " + key_file;
    }

    qvrtest::TempDir dir;
    const std::string keys = write_file(dir.path() / "keys", std::string("# the device's clients\n") + kIdentity + " " +
                                                                 kKey + "\nother " + kOtherKey + "\n");
    const std::string key = write_file(dir.path() / "key", std::string(kKey) + "\n");
    const std::string wrong_key = write_file(dir.path() / "wrong", std::string(kOtherKey) + "\n");
};

TEST_F(SecureCli, IdentifiesOverTlsAndDtls) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--psk-file", keys});
    ASSERT_NE(sim.port(), 0) << sim.line();
    EXPECT_THAT(sim.line(), HasSubstr("version 2 only"));
    for (const char* scheme : {"hartips", "hartips+udp"}) {
        const auto run = qvrtest::run_ddhost(device(scheme, sim.port()) + client(key) + " identify");
        EXPECT_EQ(run.exit_code, 0) << scheme << ": " << run.err;
        EXPECT_THAT(run.out, HasSubstr("NIVO-01")) << scheme;
    }
}

// Each refusal is one line that names what to do, and exits 1 well within the connect timeout's bounds.
TEST_F(SecureCli, RefusalsAreOneLine) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--psk-file", keys});
    ASSERT_NE(sim.port(), 0) << sim.line();
    const std::string open_key = write_file(dir.path() / "open", std::string(kKey) + "\n", 0644);
    const std::string short_key = write_file(dir.path() / "short", "0011\n");
    struct Case {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {device("hartips", sim.port()) + client(wrong_key), "TLS handshake failed"},
        {device("hartips+udp", sim.port()) + client(wrong_key), "DTLS handshake not finished"},
        {device("hartips", sim.port()) + client(key, "stranger"), "unknown PSK identity"},
        {device("hartips+udp", sim.port()) + client(key, "stranger"), "unknown PSK identity"},
        {device("hartips", sim.port()) + client(open_key), "chmod 600 " + open_key},
        {device("hartips", sim.port()) + client(short_key), "32 hex digits"},
        // A version 1 client at a device that serves version 2 only gets no session.
        {device("hartip", sim.port()), "use hartips://"},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const auto run = qvrtest::run_ddhost(c.args + " identify");
        EXPECT_EQ(run.exit_code, 1) << c.args << "\n" << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.says)) << c.args;
        EXPECT_EQ(lines(run.err), 1) << c.args << "\n" << run.err;
        // Liveness: the connect timeout's few seconds, with room for a sanitizer on a loaded machine.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(15)) << c.args;
    }
    // The simulator lived through all of them.
    EXPECT_EQ(qvrtest::run_ddhost(device("hartips", sim.port()) + client(key) + " identify").exit_code, 0);
}

TEST_F(SecureCli, UsageErrors) {
    const auto no_key = qvrtest::run_ddhost("--device hartips://127.0.0.1:1 identify");
    EXPECT_EQ(no_key.exit_code, 2);
    EXPECT_THAT(no_key.err, HasSubstr("--psk-key-file"));
    const auto not_secure = qvrtest::run_ddhost("--device hartip://127.0.0.1:1" + client(key) + " identify");
    EXPECT_EQ(not_secure.exit_code, 2);
    EXPECT_THAT(not_secure.err, HasSubstr("are for --device hartips://"));
}

TEST_F(SecureCli, VersionOneOnlyWhenAllowed) {
    SimulatorProcess both({"--listen", "127.0.0.1:0", "--psk-file", keys, "--allow-v1"});
    ASSERT_NE(both.port(), 0) << both.line();
    for (const char* scheme : {"hartip", "hartip+udp", "hartips"}) {
        const auto run =
            qvrtest::run_ddhost(device(scheme, both.port()) + (scheme[6] == 's' ? client(key) : "") + " identify");
        EXPECT_EQ(run.exit_code, 0) << scheme << ": " << run.err;
    }
    // A device that speaks version 1 only is never used by hartips:// (no silent downgrade).
    SimulatorProcess plain({"--listen", "127.0.0.1:0"});
    ASSERT_NE(plain.port(), 0) << plain.line();
    for (const char* scheme : {"hartips", "hartips+udp"}) {
        const auto run = qvrtest::run_ddhost(device(scheme, plain.port()) + client(key) + " identify");
        EXPECT_EQ(run.exit_code, 1) << scheme;
        EXPECT_THAT(run.err, HasSubstr("speaks HART-IP version 1 only; not falling back")) << scheme;
        EXPECT_EQ(lines(run.err), 1) << run.err;
    }
}

// The device's own audit log, read over TLS, holds every attempt: the failed handshake among them, and the
// request counts that show a full read over version 2 (Direct PDU) takes a few round trips where version 1
// takes one per command.
TEST_F(SecureCli, AuditLogShowsAttemptsAndDirectPduRoundTrips) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--psk-file", keys, "--allow-v1"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    const std::string out = (dir.path() / "upload.json").string();
    for (const std::string& args : {device("hartips", sim.port()) + client(key), device("hartip", sim.port())}) {
        const auto run = qvrtest::run_ddhost(args + " upload --out " + out);
        ASSERT_EQ(run.exit_code, 0) << args << ": " << run.err;
    }
    EXPECT_EQ(qvrtest::run_ddhost(device("hartips", sim.port()) + client(wrong_key) + " identify").exit_code, 1);

    const auto run = qvrtest::run_ddhost(device("hartips", sim.port()) + client(key) + " audit-log --json");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto records = nlohmann::json::parse(run.out);
    ASSERT_EQ(records.size(), 4u) << run.out;  // two uploads, the wrong key, this reading
    const auto has = [](const nlohmann::json& r, const char* status) {
        return std::find(r["status"].begin(), r["status"].end(), status) != r["status"].end();
    };
    const uint32_t v2 = records[0]["requests"], v1 = records[1]["requests"];
    EXPECT_FALSE(has(records[0], "insecure session"));
    EXPECT_TRUE(has(records[1], "insecure session"));
    EXPECT_GE(v1, 30u);
    EXPECT_LE(v2, 5u) << "a full read over version 2 takes " << v2 << " round trips, over version 1 " << v1;
    EXPECT_TRUE(has(records[2], "bad session initialization")) << records[2];
    EXPECT_EQ(records[2]["requests"], 0);
}

// A TCP listener on loopback that plays a device which answers the version 2 initiate and then breaks off the
// handshake (closes the connection after the ClientHello) or says nothing at all.
class FakeDevice {
public:
    explicit FakeDevice(bool answer_initiate) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, answer_initiate] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            uint8_t buf[512];
            if (::recv(c, buf, sizeof buf, 0) > 0 && answer_initiate) {
                const uint8_t reply[] = {2, 1, 0, 0, buf[4], buf[5], 0, 13, 1, 0, 0, 0x75, 0x30};
                ::send(c, reply, sizeof reply, MSG_NOSIGNAL);
                hello_ = ::recv(c, buf, sizeof buf, 0) > 0 && buf[0] == 0x16;  // the ClientHello
            } else {
                while (!done_ && ::recv(c, buf, sizeof buf, MSG_DONTWAIT) != 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(c);
        });
    }
    ~FakeDevice() {
        done_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    bool saw_client_hello() const { return hello_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> done_{false}, hello_{false};
    std::thread thread_;
};

TEST_F(SecureCli, TruncatedHandshakeAndSilentPeerEndInBoundedTime) {
    struct Case {
        bool answer_initiate;
        const char* says;
    };
    for (const Case c : {Case{true, "TLS handshake broken off"}, Case{false, "no answer to the session initiate"}}) {
        FakeDevice fake(c.answer_initiate);
        const auto start = Clock::now();
        const auto run = qvrtest::run_ddhost(device("hartips", fake.port()) + client(key) + " identify");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));  // liveness, as above
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(lines(run.err), 1) << run.err;
        if (c.answer_initiate) {
            EXPECT_TRUE(fake.saw_client_hello());
        }
    }
}

bool have_openssl() { return qvrtest::on_path("openssl"); }

// OpenSSL's client completes a PSK handshake with the simulator, TLS first as some clients do it.
TEST_F(SecureCli, OpensslClientCompletesAHandshake) {
    if (!have_openssl()) GTEST_SKIP() << "the openssl program is not installed";
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--psk-file", keys});
    ASSERT_NE(sim.port(), 0) << sim.line();
    for (const char* version : {"-tls1_2", "-dtls1_2"}) {
        const auto [status, out] =
            qvrtest::run_command("timeout 10 openssl s_client -connect 127.0.0.1:" + std::to_string(sim.port()) + " " +
                                 version + " -psk " + kKey + " -psk_identity " + kIdentity + " </dev/null 2>&1");
        EXPECT_EQ(status, 0) << version << "\n" << out;
        EXPECT_THAT(out, HasSubstr("Cipher    : PSK-AES128-")) << version << "\n" << out;
    }
    const auto [status, out] =
        qvrtest::run_command("timeout 10 openssl s_client -connect 127.0.0.1:" + std::to_string(sim.port()) +
                             " -tls1_2 -psk " + kOtherKey + " -psk_identity " + kIdentity + " </dev/null 2>&1");
    EXPECT_NE(status, 0) << out;
}

// Our client against OpenSSL's server. s_server speaks TLS from the first byte, so a relay plays the device's
// part in the clear (the version 2 initiate and its reply) and then joins the client to s_server; s_server prints
// what it decrypts, which must be our HART-IP request.
TEST_F(SecureCli, ClientCompletesAHandshakeWithOpensslServer) {
    if (!have_openssl()) GTEST_SKIP() << "the openssl program is not installed";
    // On a port the system gives it, which it names; one connection, then it ends. Its standard input stays open
    // while it runs: an end of it would stop s_server.
    qvrtest::ChildProcess server(
        {"openssl", "s_server", "-nocert", "-naccept", "1", "-tls1_2", "-accept", "127.0.0.1:0", "-psk", kKey}, "",
        true);
    const auto accepting = server.line_after("ACCEPT 127.0.0.1:");
    ASSERT_TRUE(accepting) << server.line();
    const auto tls_port = static_cast<uint16_t>(std::stoi(*accepting));
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<uint8_t> initiate, after;
    std::thread relay([&] {
        // Bounds are liveness only: the exchange takes milliseconds, tests run beside others under sanitizers.
        pollfd incoming{listener, POLLIN, 0};
        if (::poll(&incoming, 1, 30000) != 1) return;
        const int c = ::accept(listener, nullptr, nullptr);
        uint8_t buf[4096];
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n > 0) initiate.assign(buf, buf + n);
        const uint8_t reply[] = {2, 1, 0,    0,   n > 5 ? buf[4] : uint8_t(0), n > 5 ? buf[5] : uint8_t(0), 0, 13, 1,
                                 0, 0, 0x75, 0x30};
        ::send(c, reply, sizeof reply, MSG_NOSIGNAL);
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = a;
        to.sin_port = htons(tls_port);
        const bool joined = ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;  // s_server listens
        for (const auto end = Clock::now() + std::chrono::seconds(30); joined && Clock::now() < end;) {
            pollfd p[2] = {{c, POLLIN, 0}, {s, POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0) continue;
            if (p[0].revents) {
                if ((n = ::recv(c, buf, sizeof buf, 0)) <= 0) break;
                if (after.empty()) after.assign(buf, buf + n);
                ::send(s, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
            if (p[1].revents) {
                if ((n = ::recv(s, buf, sizeof buf, 0)) <= 0) break;
                ::send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
        }
        ::close(s);
        ::close(c);
    });
    const auto run = qvrtest::run_ddhost(device("hartips", ntohs(a.sin_port)) + client(key) + " identify");
    relay.join();
    ::close(listener);
    // The initiate went first, in the clear, as version 2; the next bytes were a TLS handshake record.
    ASSERT_EQ(initiate.size(), 13u);
    EXPECT_EQ(initiate[0], 2);
    EXPECT_EQ(initiate[2], 0);
    ASSERT_FALSE(after.empty()) << run.err;
    EXPECT_EQ(after[0], 0x16);
    // s_server cannot answer HART-IP: the request goes unanswered, in one line.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(lines(run.err), 1) << run.err;
    // Its one connection over, s_server ends; all it printed has come by then.
    EXPECT_EQ(server.wait_exit(), 0) << server.line();
    const std::string& said = server.line();
    EXPECT_THAT(said, HasSubstr("CIPHER is PSK-AES128-GCM-SHA256")) << said;
    // The decrypted request: a version 2 pass-through (message id 3) request header.
    EXPECT_THAT(said, HasSubstr(std::string("\x02\x00\x03\x00", 4))) << said;
}

// A capture of a session over TLS, decrypted by tshark with the key, holds our HART-IP messages; in the clear
// there is only the version 2 initiate and its reply.
TEST_F(SecureCli, TsharkDecryptsTheSession) {
    if (auto why = qvrtest::capture_unavailable()) GTEST_SKIP() << *why;
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--psk-file", keys});
    ASSERT_NE(sim.port(), 0) << sim.line();
    qvrtest::LoopbackCapture capture(dir.path() / "tls.pcapng", sim.port());
    ASSERT_TRUE(capture.capturing());
    const auto run = qvrtest::run_ddhost(device("hartips", sim.port()) + client(key) + " identify");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    capture.stop();
    const std::string p = std::to_string(sim.port());
    const auto [status, out] = qvrtest::run_command("tshark -n -r '" + capture.file().string() + "' -d tcp.port==" + p +
                                                    ",tls -o tls.psk:" + kKey + " -x 2>/dev/null");
    ASSERT_EQ(status, 0);
    // Each decrypted record comes as "Decrypted TLS (N bytes):" and its hex lines.
    std::vector<std::string> decrypted;
    for (size_t at = out.find("Decrypted TLS"); at != std::string::npos; at = out.find("Decrypted TLS", at + 1)) {
        const size_t line = out.find('\n', at) + 1;
        decrypted.push_back(out.substr(line, out.find('\n', line) - line));
    }
    ASSERT_FALSE(decrypted.empty()) << out;
    const auto starts = [&](const std::string& header) {
        return std::any_of(decrypted.begin(), decrypted.end(),
                           [&](const std::string& l) { return l.find("0000  " + header) == 0; });
    };
    EXPECT_TRUE(starts("02 00 03 00")) << out;   // a pass-through request
    EXPECT_TRUE(starts("02 01 03 00")) << out;   // its response
    EXPECT_TRUE(starts("02 00 01 00")) << out;   // the session close
    EXPECT_FALSE(starts("02 00 00 00")) << out;  // the initiate went in the clear, before TLS
}

}  // namespace
