// Our HART-IP client against our server on loopback, over TCP and UDP: sessions, pass-through, keep-alive,
// session timeouts, publish messages, and a server that survives garbage.
#include "support/hart_server.h"

#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/master.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qvr::hart {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using ip::MessageId;

// Answers every well-formed request with response code 0, device status 0 and the request's data reversed;
// a request with data 0xEE gets no answer.
std::optional<Bytes> reversing_device(std::span<const uint8_t> request) {
    auto frame = decode_frame(request);
    if (!frame || frame->type != FrameType::stx) return std::nullopt;
    if (frame->data == Bytes{0xEE}) return std::nullopt;
    Frame reply{FrameType::ack, frame->address, frame->command, {0x00, 0x00}};
    reply.data.insert(reply.data.end(), frame->data.rbegin(), frame->data.rend());
    auto bytes = encode_frame(reply);
    return bytes ? std::optional<Bytes>(*bytes) : std::nullopt;
}

// What must come (a reply, a session's end) is waited for this long at most: far beyond loopback's milliseconds,
// since tests run under sanitizers beside others on two cores; only a hang takes longer.
constexpr auto kLiveness = 10000ms;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 3 * kLiveness) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

HartIpOptions options_for(IpProtocol protocol, uint16_t port) {
    return qvrtest::loopback_client(protocol, port, kLiveness);
}

class HartIpSession : public ::testing::TestWithParam<IpProtocol> {
protected:
    std::unique_ptr<HartIpClient> connect(HartIpOptions o) {
        auto c = HartIpClient::connect(o);
        EXPECT_TRUE(c.ok()) << c.error();
        return c ? std::move(*c) : nullptr;
    }
    std::unique_ptr<HartIpClient> connect() { return connect(options_for(GetParam(), server.port())); }

    HartIpServerOptions server_options() {
        HartIpServerOptions o;
        o.min_inactivity_timer = 50ms;
        o.max_inactivity_timer = 60000ms;
        return o;
    }
    qvrtest::RunningHartIpServer server{reversing_device, server_options()};
};

TEST_P(HartIpSession, CommandsGoThroughAndComeBackChecked) {
    auto client = connect();
    ASSERT_TRUE(client);
    EXPECT_EQ(server.server().session_count(), 1u);
    Master master(*client, kLiveness);
    auto zero = master.send(Address::polling(0), 0);
    ASSERT_TRUE(zero.ok()) << zero.error();
    EXPECT_EQ(zero->response_code(), 0);
    EXPECT_TRUE(zero->data.empty());
    const Bytes data = {1, 2, 3, 4, 5};
    for (int i = 0; i < 20; ++i) {
        auto reply = master.send(Address::unique(17, 0x5E, 0x04A824), 144, data);
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ(reply->data, (Bytes{5, 4, 3, 2, 1}));
    }
    client.reset();  // session close
    EXPECT_TRUE(eventually([&] { return server.server().session_count() == 0; }));
}

TEST_P(HartIpSession, NoAnswerFromTheDeviceIsATimeoutNotAHang) {
    auto client = connect();
    ASSERT_TRUE(client);
    Master master(*client, 200ms);
    auto reply = master.send(Address::polling(0), 0, Bytes{0xEE});
    ASSERT_FALSE(reply.ok());
    EXPECT_NE(reply.error().find("no answer to the pass-through"), std::string::npos) << reply.error();
    // The session is still good for the next command.
    EXPECT_TRUE(Master(*client, kLiveness).send(Address::polling(0), 0).ok());
}

TEST_P(HartIpSession, ManySessionsAtOnce) {
    std::vector<std::unique_ptr<HartIpClient>> clients;
    for (int i = 0; i < 12; ++i) clients.push_back(connect());
    EXPECT_EQ(server.server().session_count(), 12u);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (auto& c : clients) {
        threads.emplace_back([&good, client = c.get()] {
            Master master(*client, kLiveness);
            for (int i = 0; i < 10; ++i) good += master.send(Address::polling(0), 1, Bytes{7, 8}).ok();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 120);
    clients.clear();
    EXPECT_TRUE(eventually([&] { return server.server().session_count() == 0; }));
}

TEST_P(HartIpSession, PauseKeepsTheSessionAlive) {
    auto o = options_for(GetParam(), server.port());
    o.inactivity_timer = 150ms;
    auto client = connect(o);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->inactivity_timer(), 150ms);
    ASSERT_TRUE(client->pause(600ms).ok());
    // Without keep-alives the server would have closed it three times over.
    EXPECT_EQ(server.server().session_count(), 1u);
    EXPECT_TRUE(Master(*client, kLiveness).send(Address::polling(0), 0).ok());
}

TEST_P(HartIpSession, ALongIdleSessionIsReopenedBeforeTheNextRequest) {
    auto o = options_for(GetParam(), server.port());
    o.inactivity_timer = 100ms;
    auto client = connect(o);
    ASSERT_TRUE(client);
    // The server closes the idle session by its timer ...
    EXPECT_TRUE(eventually([&] { return server.server().session_count() == 0; }));
    // ... and the next command still goes through, in a new session.
    auto reply = Master(*client, kLiveness).send(Address::polling(0), 0);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(server.server().session_count(), 1u);
}

TEST_P(HartIpSession, ServerChangesATimerOutsideItsBounds) {
    auto o = options_for(GetParam(), server.port());
    o.inactivity_timer = std::chrono::hours(10);
    auto client = connect(o);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->inactivity_timer(), 60000ms);
}

TEST_P(HartIpSession, PublishedFramesAreQueuedNotTakenForReplies) {
    auto client = connect();
    ASSERT_TRUE(client);
    const Bytes burst = *encode_frame({FrameType::back, Address::polling(0).with_burst_mode(true), 1, {0, 0, 9}});
    server.server().publish(burst);
    server.server().publish(burst);
    // A command right after still gets its own reply.
    auto reply = Master(*client, kLiveness).send(Address::polling(0), 3, Bytes{1, 2});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->data, (Bytes{2, 1}));
    std::vector<Bytes> got;
    EXPECT_TRUE(eventually([&] {
        for (auto& f : client->take_published()) got.push_back(f);
        return got.size() >= 2;
    }));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], burst);
}

// Publish messages flooding in among the replies: every command still gets its own reply, and what is kept of
// the flood stays bounded (the newest of each burst command).
TEST_P(HartIpSession, APublishFloodAmongRepliesKeepsRepliesRightAndTheQueueBounded) {
    auto client = connect();
    ASSERT_TRUE(client);
    const auto burst = [](int i) {
        return *encode_frame({FrameType::back,
                              Address::polling(0).with_burst_mode(true),
                              uint8_t(i % 2 ? 3 : 1),
                              {0, 0, uint8_t(i >> 8), uint8_t(i)}});
    };
    for (int i = 0; i < 5000; ++i) server.server().publish(burst(i));  // waiting before the first reply
    std::atomic<bool> done{false};
    std::thread flood([&] {
        // Bounded (within what the socket buffers hold), and it stops with the reads.
        for (int i = 0; i < 40000 && !done; ++i) {
            server.server().publish(burst(i));
            if (i % 64 == 0) std::this_thread::yield();
        }
    });
    Master master(*client, 2000ms);
    for (uint8_t i = 0; i < 40; ++i) {
        auto reply = master.send(Address::polling(0), 3, Bytes{i, 2});
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ(reply->data, (Bytes{2, i}));
        EXPECT_LE(client->take_published().size(), PublishedQueue::total);
    }
    done = true;
    flood.join();
}

INSTANTIATE_TEST_SUITE_P(Protocols, HartIpSession, ::testing::Values(IpProtocol::tcp, IpProtocol::udp),
                         [](const auto& info) { return info.param == IpProtocol::tcp ? "Tcp" : "Udp"; });

// Raw sockets: what a hostile or broken client can throw at the server, from 127.0.0.1 or another loopback
// address.
class RawPeer {
public:
    RawPeer(int type, uint16_t port, const char* from = nullptr) : fd_(::socket(AF_INET, type, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (from) {
            ::inet_pton(AF_INET, from, &a.sin_addr);
            EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        }
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~RawPeer() { ::close(fd_); }
    void send(const Bytes& b) { EXPECT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size())); }
    // What arrives within the wait; "closed" once the peer hung up.
    Bytes receive(std::chrono::milliseconds wait, bool* closed = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
        Bytes buf(70000);
        const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
        if (closed) *closed = n == 0;
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }
    // Whether the server hangs up within `wait`, while `poke` (unless empty) is sent every 100 ms or so.
    bool hung_up_within(std::chrono::milliseconds wait, const Bytes& poke = {}) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            if (!poke.empty() && ::send(fd_, poke.data(), poke.size(), MSG_NOSIGNAL) < 0) return true;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            uint8_t buf[512];
            if (::recv(fd_, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }

private:
    int fd_;
};

Bytes request(MessageId id, uint16_t sequence, const Bytes& body) {
    return *ip::encode_message(ip::MessageType::request, id, 0, sequence, body);
}

TEST(HartIpServer, GarbageAndOversizedStreamsCloseOnlyThatConnection) {
    qvrtest::RunningHartIpServer server(reversing_device);
    const Bytes garbage[] = {
        Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'},
        Bytes{0x01, 0x00, 0x03, 0x00, 0x00, 0x01, 0xFF, 0xFF},  // 65535 bytes announced
        Bytes{0x01, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x02},  // byte count below the header
    };
    for (const auto& g : garbage) {
        RawPeer peer(SOCK_STREAM, server.port());
        peer.send(g);
        bool closed = false;
        peer.receive(kLiveness, &closed);
        EXPECT_TRUE(closed);
    }
    // UDP garbage is dropped without an answer.
    RawPeer udp(SOCK_DGRAM, server.port());
    udp.send(Bytes(3000, 0x01));
    udp.send(Bytes{0x01});
    EXPECT_TRUE(udp.receive(100ms).empty());
    // Everyone else is still served.
    auto client = HartIpClient::connect(options_for(IpProtocol::tcp, server.port()));
    ASSERT_TRUE(client.ok()) << client.error();
    EXPECT_TRUE(Master(**client, kLiveness).send(Address::polling(0), 0).ok());
}

TEST(HartIpServer, RequestsWithoutASessionAreAnsweredNoSession) {
    qvrtest::RunningHartIpServer server(reversing_device);
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        RawPeer peer(type, server.port());
        peer.send(request(MessageId::pass_through, 7, {0x02, 0x80, 0x00, 0x00, 0x82}));
        auto answer = ip::decode_message(peer.receive(kLiveness));
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer->header.type, ip::MessageType::response);
        EXPECT_EQ(answer->header.status, ip::status_access_restricted);
        EXPECT_TRUE(answer->body.empty());
        EXPECT_EQ(answer->header.sequence, 7);
        // A bad session initiate body gets an answer too, and no session.
        peer.send(request(MessageId::session_initiate, 8, {0x01}));
        answer = ip::decode_message(peer.receive(kLiveness));
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer->header.type, ip::MessageType::response);
        EXPECT_NE(answer->header.status, 0);
        EXPECT_EQ(server.server().session_count(), 0u);
    }
}

// A session initiate (primary master, `timer_ms`) and its answer; an empty message when none came.
ip::Message initiate(RawPeer& peer, uint32_t timer_ms) {
    peer.send(
        request(MessageId::session_initiate, 1, ip::encode_session_body({true, std::chrono::milliseconds(timer_ms)})));
    auto answer = ip::decode_message(peer.receive(kLiveness));
    return answer ? *answer : ip::Message{};
}

TEST(HartIpServer, SessionsBeyondTheLimitAreRefused) {
    HartIpServerOptions o;
    o.max_sessions = 2;
    qvrtest::RunningHartIpServer server(reversing_device, o);
    auto a = HartIpClient::connect(options_for(IpProtocol::udp, server.port()));
    auto b = HartIpClient::connect(options_for(IpProtocol::udp, server.port()));
    ASSERT_TRUE(a.ok() && b.ok());
    auto c = HartIpClient::connect(options_for(IpProtocol::udp, server.port()));
    ASSERT_FALSE(c.ok());
    // The answer says why: all sessions are in use.
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        RawPeer peer(type, server.port());
        const auto refused = initiate(peer, 30000);
        EXPECT_EQ(refused.header.type, ip::MessageType::response);
        EXPECT_EQ(refused.header.status, ip::status_all_sessions_in_use);
    }
    EXPECT_EQ(server.server().session_count(), 2u);
}

// Floods from 127.0.0.2 that once kept every client out: idle connections, and sessions that ask for an hour.
TEST(HartIpServer, NoPeerKeepsOthersOut) {
    constexpr int kFlood = 70;  // beyond the 64 sessions the server allows
    enum class Flood { idle_connections, tcp_sessions, udp_sessions };
    for (Flood flood : {Flood::idle_connections, Flood::tcp_sessions, Flood::udp_sessions}) {
        SCOPED_TRACE(static_cast<int>(flood));
        qvrtest::RunningHartIpServer server(reversing_device);
        const HartIpServerOptions limits;
        std::vector<std::unique_ptr<RawPeer>> peers;
        int granted = 0, full = 0;
        for (int i = 0; i < kFlood; ++i) {
            peers.push_back(std::make_unique<RawPeer>(flood == Flood::udp_sessions ? SOCK_DGRAM : SOCK_STREAM,
                                                      server.port(), "127.0.0.2"));
            if (flood == Flood::idle_connections) continue;
            const auto answer = initiate(*peers.back(), 3600000);
            if (answer.header.status == ip::status_all_sessions_in_use) {
                ++full;
                continue;
            }
            // Granted, with the server's bound in place of the hour.
            ASSERT_EQ(answer.header.status, ip::status_timer_changed);
            auto body = ip::decode_session_body(answer.body);
            ASSERT_TRUE(body.ok());
            EXPECT_EQ(body->inactivity_timer, limits.max_inactivity_timer);
            ++granted;
        }
        if (flood != Flood::idle_connections) {
            // One address holds its share at most; a flood slower than the idle grace replaces its own sessions.
            EXPECT_GE(granted, static_cast<int>(limits.max_sessions_per_client));
            EXPECT_EQ(full, kFlood - granted);
            EXPECT_LE(server.server().session_count(), limits.max_sessions_per_client);
        }
        // Another client is served over either protocol while the flood still holds what it took: sessions for
        // an hour, connections until the initiate timeout (the last of them is still open after the client).
        for (IpProtocol protocol : {IpProtocol::tcp, IpProtocol::udp}) {
            auto client = HartIpClient::connect(options_for(protocol, server.port()));
            ASSERT_TRUE(client.ok()) << client.error();
            EXPECT_TRUE(Master(**client, kLiveness).send(Address::polling(0), 0).ok());
        }
        if (flood == Flood::idle_connections) {
            bool closed = false;
            peers.back()->receive(0ms, &closed);
            EXPECT_FALSE(closed) << "served only after the idle connections were closed";
        }
    }
}

// 64 sessions hoarded from two addresses (each asks an hour, then sends nothing) fill the server over TCP, UDP and
// TLS; a fresh client from a third address, and one from a hoarding address, still get a session: each in place
// of a session idle past the grace. The 5 s bound is the promise (the grace is 2 s), and generous under
// sanitizers.
TEST(HartIpServer, HoardedSessionsGiveWayToAFreshClient) {
    const tls::Psk psk{"hoard-test-client", Bytes(16, 0x5A)};
    enum class Kind { tcp, udp, tls };
    for (Kind kind : {Kind::tcp, Kind::udp, Kind::tls}) {
        SCOPED_TRACE(static_cast<int>(kind));
        HartIpServerOptions o;
        if (kind == Kind::tls)
            o.keys = [&](const std::string& id) { return id == psk.identity ? std::optional(psk.key) : std::nullopt; };
        qvrtest::RunningHartIpServer server(reversing_device, o);
        const auto client_options = [&](const char* from) {
            auto c = options_for(kind == Kind::udp ? IpProtocol::udp : IpProtocol::tcp, server.port());
            c.local_address = from;
            c.inactivity_timer = std::chrono::hours(1);
            if (kind == Kind::tls) {
                c.secure = true;
                c.psk = psk;
            }
            return c;
        };
        std::vector<std::unique_ptr<HartIpClient>> hoard;
        for (const char* from : {"127.0.0.2", "127.0.0.3"})
            for (size_t i = 0; i < o.max_sessions_per_client; ++i) {
                auto c = HartIpClient::connect(client_options(from));
                ASSERT_TRUE(c.ok()) << from << ": " << c.error();
                hoard.push_back(std::move(*c));
            }
        ASSERT_EQ(server.server().session_count(), o.max_sessions);
        for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
            SCOPED_TRACE(from);
            const auto started = std::chrono::steady_clock::now();
            std::unique_ptr<HartIpClient> fresh;
            std::string last;
            while (!fresh && std::chrono::steady_clock::now() - started < 5s) {
                auto c = HartIpClient::connect(client_options(from));
                if (c.ok()) {
                    fresh = std::move(*c);
                } else {
                    last = c.error();
                    std::this_thread::sleep_for(20ms);  // polling the server until a place is free
                }
            }
            ASSERT_TRUE(fresh) << last;
            if (!last.empty()) {
                EXPECT_NE(last.find("all available sessions in use"), std::string::npos) << last;
            }
            EXPECT_TRUE(Master(*fresh, 1000ms).send(Address::polling(0), 0).ok());
            EXPECT_LE(server.server().session_count(), o.max_sessions);
        }
    }
}

TEST(HartIpServer, AConnectionWithoutASessionIsClosedSoon) {
    HartIpServerOptions o;
    o.initiate_timeout = 300ms;
    qvrtest::RunningHartIpServer server(reversing_device, o);
    RawPeer busy(SOCK_STREAM, server.port());
    RawPeer quiet(SOCK_STREAM, server.port());
    // Requests without a session (each answered with an error) do not keep a connection open.
    EXPECT_TRUE(busy.hung_up_within(kLiveness, request(MessageId::keep_alive, 2, {})));
    EXPECT_TRUE(quiet.hung_up_within(kLiveness));
}

TEST(HartIpServer, StopEndsRunWithSessionsOpen) {
    auto server = std::make_unique<qvrtest::RunningHartIpServer>(reversing_device);
    auto client = HartIpClient::connect(options_for(IpProtocol::tcp, server->port()));
    ASSERT_TRUE(client.ok());
    server.reset();  // stop() and join: returns although a session is open
    auto reply = Master(**client, 300ms).send(Address::polling(0), 0);
    EXPECT_FALSE(reply.ok());
}

TEST(HartIpServer, RefusesAnAddressThatIsNotNumeric) {
    HartIpServerOptions o;
    o.address = "localhost";
    auto s = HartIpServer::open(o, reversing_device);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("not a numeric IPv4 address"), std::string::npos);
}

}  // namespace
}  // namespace qvr::hart
