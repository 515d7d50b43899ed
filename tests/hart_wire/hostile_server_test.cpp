// Our client against a fake HART-IP server that answers wrongly: every fault gives one clear error within the
// timeout, never a hang or a reply taken for good.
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
using ip::MessageType;

enum class Misbehaviour {
    truncated,
    wrong_count,
    bad_checksum,
    wrong_sequence,
    wrong_address,
    wrong_command,
    closes,
    silent,
    refuses_session,
    silent_session,
    floods
};

// The reply a device would give: ACK to the same address and command, status bytes 0 0, data 0x2A. Requests
// come long-framed: delimiter, 5 address bytes, command at 6, byte count at 7.
Bytes good_reply(std::span<const uint8_t> request) {
    auto frame = decode_frame(request);
    if (!frame) return {};
    return *encode_frame({FrameType::ack, frame->address, frame->command, {0x00, 0x00, 0x2A}});
}

// One peer at a time over TCP, or datagrams over UDP, answered with the fault; stops with the object.
class FakeServer {
public:
    FakeServer(IpProtocol protocol, Misbehaviour fault) : protocol_(protocol), fault_(fault) {
        listen_ = ::socket(AF_INET, protocol == IpProtocol::tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (protocol == IpProtocol::tcp) ::listen(listen_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }
    // Whether a flood has run its 5 s.
    bool flood_over() const { return flood_over_; }

private:
    bool wait_readable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) return true;
        }
        return false;
    }

    // The answer to one request; nullopt for none. Sets `hang_up` to close the connection instead.
    std::optional<Bytes> answer(const ip::Message& m, bool& hang_up) {
        const auto& h = m.header;
        auto reply = [&](uint8_t status, const Bytes& body, uint16_t sequence) {
            return *ip::encode_message(MessageType::response, h.id, status, sequence, body);
        };
        if (h.id == MessageId::session_initiate) {
            if (fault_ == Misbehaviour::silent_session) return std::nullopt;
            return reply(fault_ == Misbehaviour::refuses_session ? 15 : 0, m.body, h.sequence);
        }
        if (h.id != MessageId::pass_through) return reply(0, {}, h.sequence);
        Bytes frame = good_reply(m.body);
        uint16_t sequence = h.sequence;
        switch (fault_) {
            case Misbehaviour::truncated:
                frame.resize(frame.size() - 2);
                break;
            case Misbehaviour::wrong_count:  // says one data byte fewer than sent, with a checksum that fits the count
                frame[7] -= 1;
                frame[frame.size() - 2] = checksum(std::span<const uint8_t>(frame).first(frame.size() - 2));
                break;
            case Misbehaviour::bad_checksum:
                frame.back() ^= 0x01;
                break;
            case Misbehaviour::wrong_sequence:
                sequence += 1;
                break;
            case Misbehaviour::wrong_address:
                frame[1] ^= 0x01;
                frame.back() ^= 0x01;
                break;
            case Misbehaviour::wrong_command:
                frame[6] ^= 0x01;
                frame.back() ^= 0x01;
                break;
            case Misbehaviour::closes:
                hang_up = true;
                return std::nullopt;
            case Misbehaviour::silent:
                return std::nullopt;
            default:
                break;
        }
        return reply(0, frame, sequence);
    }

    // Publish messages without pause for up to 5 s (until the server stops): burst frames of every command
    // number, and bodies of 1000 bytes that are no frame, never the reply.
    template <class Send>
    void flood(Send&& send) {
        const Address from = Address::unique(17, 0x5E, 0x04A824).with_burst_mode(true);
        const Bytes junk(1000, 0x5A);  // as much as a message of the default largest size holds
        const auto end = std::chrono::steady_clock::now() + 5s;
        for (unsigned i = 0; !stop_ && std::chrono::steady_clock::now() < end; ++i) {
            const Bytes body =
                i % 2 ? junk : *encode_frame({FrameType::back, from, uint8_t(i / 2), {0, 0, uint8_t(i)}});
            const Bytes m = *ip::encode_message(MessageType::publish, MessageId::pass_through, 0, uint16_t(i), body);
            if (!send(m)) std::this_thread::sleep_for(1ms);
            // Empty publish messages in between, many to a send, so that the reader never finds the line quiet.
            const Bytes empty = *ip::encode_message(MessageType::publish, MessageId::pass_through, 0, uint16_t(i), {});
            Bytes many;
            for (int k = 0; k < 64; ++k) many.insert(many.end(), empty.begin(), empty.end());
            if (!send(protocol_ == IpProtocol::tcp ? many : empty)) std::this_thread::sleep_for(1ms);
        }
        flood_over_ = true;
    }

    void serve() {
        if (protocol_ == IpProtocol::udp) {
            while (wait_readable(listen_)) {
                Bytes buf(2048);
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n =
                    ::recvfrom(listen_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                auto m = ip::decode_message(std::span<const uint8_t>(buf.data(), n > 0 ? size_t(n) : 0));
                bool hang_up = false;
                if (!m) continue;
                if (fault_ == Misbehaviour::floods && m->header.id == MessageId::pass_through) {
                    flood([&](const Bytes& b) {
                        return ::sendto(listen_, b.data(), b.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                        len) > 0;
                    });
                    continue;
                }
                if (auto a = answer(*m, hang_up))
                    ::sendto(listen_, a->data(), a->size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
            return;
        }
        while (wait_readable(listen_)) {
            const int conn = ::accept(listen_, nullptr, nullptr);
            ip::StreamSplitter splitter;
            bool hang_up = false;
            while (!hang_up && wait_readable(conn)) {
                uint8_t buf[2048];
                const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
                if (n <= 0) break;
                splitter.feed(std::span<const uint8_t>(buf, size_t(n)));
                for (auto m = splitter.next(); m && *m && !hang_up; m = splitter.next()) {
                    if (fault_ == Misbehaviour::floods && (**m).header.id == MessageId::pass_through) {
                        // Whole messages only, so that the stream stays readable.
                        flood([&](const Bytes& b) {
                            for (size_t done = 0; done < b.size();) {
                                pollfd p{conn, POLLOUT, 0};
                                if (stop_ || ::poll(&p, 1, 10) < 0) return false;
                                const ssize_t n =
                                    ::send(conn, b.data() + done, b.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
                                if (n < 0 && errno != EAGAIN) return false;
                                if (n > 0) done += size_t(n);
                            }
                            return true;
                        });
                        continue;
                    }
                    if (auto a = answer(**m, hang_up)) ::send(conn, a->data(), a->size(), MSG_NOSIGNAL);
                }
            }
            ::close(conn);
        }
    }

    IpProtocol protocol_;
    Misbehaviour fault_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> flood_over_{false};
    std::thread thread_;
};

// A session's start is waited for long (liveness, for a loaded machine) unless the test waits for it to time out.
HartIpOptions options(IpProtocol protocol, uint16_t port, std::chrono::milliseconds connect_timeout = 10000ms) {
    return qvrtest::loopback_client(protocol, port, connect_timeout);
}

class HostileServer : public ::testing::TestWithParam<IpProtocol> {};

TEST_P(HostileServer, EveryFaultyReplyIsAClearErrorWithinItsTimeout) {
    const struct {
        Misbehaviour fault;
        const char* error;
    } cases[] = {
        {Misbehaviour::truncated, "truncated frame"},
        {Misbehaviour::wrong_count, "wrong byte count"},
        {Misbehaviour::bad_checksum, "bad checksum"},
        {Misbehaviour::wrong_sequence, "ignored a reply with sequence number"},
        {Misbehaviour::wrong_address, "from another address: long 90 5E 04 A8 24"},
        {Misbehaviour::wrong_command, "reply for command 2, expected command 3"},
        {Misbehaviour::closes, "the server closed the connection before answering the pass-through"},
        {Misbehaviour::silent, "no answer to the pass-through"},
    };
    const auto timeout = 300ms;
    for (const auto& c : cases) {
        if (c.fault == Misbehaviour::closes && GetParam() == IpProtocol::udp) continue;
        SCOPED_TRACE(c.error);
        FakeServer server(GetParam(), c.fault);
        auto client = HartIpClient::connect(options(GetParam(), server.port()));
        ASSERT_TRUE(client.ok()) << client.error();
        const auto start = std::chrono::steady_clock::now();
        auto reply = Master(**client, timeout).send(Address::unique(17, 0x5E, 0x04A824), 3);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(reply.ok());
        EXPECT_NE(reply.error().find(c.error), std::string::npos) << reply.error();
        EXPECT_EQ(reply.error().find('\n'), std::string::npos);
        // No hang past the timeout; the bound is liveness only, generous for a loaded machine under a sanitizer.
        EXPECT_LT(took, timeout + 10s);
    }
}

TEST_P(HostileServer, APublishFloodNeitherHoldsTheReplyTimeoutNorFillsMemory) {
    FakeServer server(GetParam(), Misbehaviour::floods);
    auto client = HartIpClient::connect(options(GetParam(), server.port()));
    ASSERT_TRUE(client.ok()) << client.error();
    const auto timeout = 300ms;
    auto reply = Master(**client, timeout).send(Address::unique(17, 0x5E, 0x04A824), 3);
    ASSERT_FALSE(reply.ok());
    EXPECT_NE(reply.error().find("no answer to the pass-through"), std::string::npos) << reply.error();
    // The timeout ended the wait, not the end of the flood (5 s of it).
    EXPECT_FALSE(server.flood_over()) << "the reply timeout was held until the flood ended";
    const auto published = (*client)->take_published();
    EXPECT_GT(published.size(), 0u);
    EXPECT_LE(published.size(), PublishedQueue::total);
}

TEST_P(HostileServer, SessionsThatCannotStart) {
    {
        FakeServer server(GetParam(), Misbehaviour::refuses_session);
        auto client = HartIpClient::connect(options(GetParam(), server.port()));
        ASSERT_FALSE(client.ok());
        EXPECT_NE(client.error().find("session initiate refused: all available sessions in use (15)"),
                  std::string::npos)
            << client.error();
        EXPECT_EQ(client.take_error().fault, Fault::other);
    }
    {
        FakeServer server(GetParam(), Misbehaviour::silent_session);
        auto client = HartIpClient::connect(options(GetParam(), server.port(), 300ms));
        ASSERT_FALSE(client.ok());
        EXPECT_NE(client.error().find("no answer to the session initiate"), std::string::npos) << client.error();
        // What a caller words in its own language: the fault, its values and the place apart from the text.
        const Error e = client.take_error();
        EXPECT_EQ(e.fault, Fault::no_answer);
        EXPECT_EQ(e.args, std::vector<std::string>{"300"});
        EXPECT_EQ(e.place, (GetParam() == IpProtocol::tcp ? "hartip://127.0.0.1:" : "hartip+udp://127.0.0.1:") +
                               std::to_string(server.port()));
    }
    // Nobody there: a port that was just free.
    uint16_t port;
    { port = FakeServer(GetParam(), Misbehaviour::silent).port(); }
    auto client = HartIpClient::connect(options(GetParam(), port));
    ASSERT_FALSE(client.ok());
    EXPECT_NE(client.error().find(GetParam() == IpProtocol::tcp ? "Connection refused" : "connection refused"),
              std::string::npos)
        << client.error();
    EXPECT_EQ(client.take_error().fault, Fault::no_server);
}

INSTANTIATE_TEST_SUITE_P(Protocols, HostileServer, ::testing::Values(IpProtocol::tcp, IpProtocol::udp),
                         [](const auto& info) { return info.param == IpProtocol::tcp ? "Tcp" : "Udp"; });

}  // namespace
}  // namespace qvr::hart
