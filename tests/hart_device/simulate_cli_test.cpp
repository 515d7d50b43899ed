// `ddhost simulate` as a process: it says where it serves, answers over TCP and UDP, survives hostile peers,
// and stops on SIGTERM.
#include <qvr/hart/frame.h>
#include <qvr/hart/hart_ip.h>
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/master.h>

#include "hart_device/support.h"
#include "support/ddhost_cli.h"
#include "support/simulator_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace hartdev {
namespace {

using namespace std::chrono_literals;
using qvr::hart::Address;

using qvrtest::SimulatorProcess;

// Builds an IPv4 loopback address with the port in network byte order; port 0 lets the kernel
// choose a free port when the address is bound.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Command 0 by short frame, then command 13 by long address, over one client session.
void identify(uint16_t port, qvr::hart::IpProtocol protocol) {
    // One client session carries both requests, so the Master reuses the connection that connect
    // opened over the chosen protocol.
    qvr::hart::HartIpOptions options;
    options.port = port;
    options.protocol = protocol;
    auto client = qvr::hart::HartIpClient::connect(options);
    ASSERT_TRUE(client.ok()) << client.error();
    // Allows each request up to ten seconds before the Master gives up.
    qvr::hart::Master master(**client, 10000ms);
    const auto zero = master.send(Address::polling(0), 0);
    ASSERT_TRUE(zero.ok()) << zero.error();
    EXPECT_EQ(hex(zero->data), "FE 11 5E 05 05 01 03 08 00 04 A8 24");
    const auto tag = master.send(Address::unique(17, 0x5E, 305188), 13);
    ASSERT_TRUE(tag.ok()) << tag.error();
    // The tag takes 6 bytes, the descriptor 12 and the date 3, so 6 + 12 + 3 = 21 bytes; the
    // status bytes are not part of the data the Master returns.
    ASSERT_EQ(tag->data.size(), 21u);
    // Six packed-ASCII bytes hold 8 characters of 6 bits each, so the tag comes back padded with a
    // space to 8 characters.
    EXPECT_EQ(*qvr::hart::decode_packed_ascii(std::span(tag->data).first(6)), "NIVO-01 ");
}

TEST(SimulateCli, ServesOverTcpAndUdpAndStopsOnSigterm) {
    // Listening on port 0 makes the simulator take a port from the kernel, which it reports in its
    // first output line.
    SimulatorProcess sim({"--listen", "127.0.0.1:0"});
    // A port of 0 means that line could not be read; printing it shows what the process said
    // instead.
    ASSERT_NE(sim.port(), 0) << sim.line();
    EXPECT_NE(sim.line().find("serving HART-IP on 127.0.0.1:"), std::string::npos) << sim.line();
    // The same port must answer over TCP and then over UDP.
    identify(sim.port(), qvr::hart::IpProtocol::tcp);
    identify(sim.port(), qvr::hart::IpProtocol::udp);
    // An exit code of 0 means the process stopped cleanly on SIGTERM.
    EXPECT_EQ(sim.terminate(), 0);
}

// A raw socket, no client library: session initiate, then command 0 at polling address 2.
TEST(SimulateCli, AnswersARawFrameAtItsPollingAddress) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--poll-address", "2"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = loopback(sim.port());
    ASSERT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const std::vector<uint8_t> session{0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0D, 0x01, 0x00, 0x00, 0x75, 0x30};
    const std::vector<uint8_t> command0{0x01, 0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x0D, 0x02, 0x82, 0x00, 0x00, 0x80};
    // Both requests go out back to back without waiting, so the server must handle two messages
    // that may arrive in one read.
    ASSERT_EQ(send(s, session.data(), session.size(), 0), ssize_t(session.size()));
    ASSERT_EQ(send(s, command0.data(), command0.size(), 0), ssize_t(command0.size()));
    std::vector<uint8_t> got;
    qvr::hart::ip::StreamSplitter splitter;
    std::vector<qvr::hart::ip::Message> messages;
    const auto deadline = std::chrono::steady_clock::now() + 30s;  // liveness: the answers take milliseconds
    // The loop waits for exactly two messages: the session initiate reply and then the command
    // reply.
    while (messages.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{s, POLLIN, 0};
        // The 100 ms poll timeout makes the loop recheck the deadline even when nothing arrives.
        if (poll(&p, 1, 100) <= 0) continue;
        uint8_t buf[512];
        const ssize_t n = recv(s, buf, sizeof buf, 0);
        // A closed or failed socket ends the loop, and the count check after it reports the
        // shortfall.
        if (n <= 0) break;
        // TCP may split or merge messages, so bytes go to the splitter rather than being taken as
        // whole messages.
        splitter.feed(std::span(buf, static_cast<size_t>(n)));
        while (true) {
            // Each call returns an error, an empty result when more bytes are needed, or one
            // complete message; the inner loop drains every complete message before reading again.
            auto next = splitter.next();
            ASSERT_TRUE(next.ok()) << next.error();
            if (!*next) break;
            messages.push_back(std::move(**next));
        }
    }
    close(s);
    ASSERT_EQ(messages.size(), 2u);
    // The command reply must carry the same sequence number as the request it answers.
    EXPECT_EQ(messages[1].header.sequence, 2);
    const auto reply = qvr::hart::decode_frame(messages[1].body);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(hex(reply->address.bytes()), "82");
    // Multidrop at polling address 2: the loop current is fixed (status 0x08).
    EXPECT_EQ(hex(reply->data), "00 08 FE 11 5E 05 05 01 03 08 00 04 A8 24");
    EXPECT_EQ(sim.terminate(), 0);
}

TEST(SimulateCli, SurvivesGarbageOversizedMessagesAndManySessions) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    const sockaddr_in to = loopback(sim.port());
    std::vector<uint8_t> garbage(3000);
    // Gives a repeating byte pattern, for example i = 0 gives 11 and i = 7 gives 270 mod 256 = 14.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    // A header that claims 60000 bytes, then a few of them.
    std::vector<uint8_t> oversized{0x01, 0x00, 0x03, 0x00, 0x00, 0x01, 0xEA, 0x60};
    // Keeps the 8-byte header, then fills with 0xFF up to 2000 bytes, far fewer than the 60000 the
    // header claims.
    oversized.resize(2000, 0xFF);
    std::vector<int> open_sockets;
    for (int i = 0; i < 40; ++i) {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(tcp, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        // Odd i sends garbage and even i sends the oversized header.
        const auto& junk = i % 2 ? garbage : oversized;
        (void)send(tcp, junk.data(), junk.size(), MSG_NOSIGNAL);
        // i = 0, 4, ..., 36 keeps 10 sockets open, all of them holding an unfinished oversized
        // message.
        if (i % 4 == 0)
            open_sockets.push_back(tcp);  // some stay open, some go at once
        else
            close(tcp);
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        (void)sendto(udp, junk.data(), std::min<size_t>(junk.size(), 1400), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
        close(udp);
    }
    // Many real sessions at once, each answered.
    std::vector<std::unique_ptr<qvr::hart::HartIpClient>> clients;
    for (int i = 0; i < 20; ++i) {
        qvr::hart::HartIpOptions options;
        options.port = sim.port();
        // Even i uses TCP and odd i uses UDP, giving 10 sessions of each.
        options.protocol = i % 2 ? qvr::hart::IpProtocol::udp : qvr::hart::IpProtocol::tcp;
        auto client = qvr::hart::HartIpClient::connect(options);
        ASSERT_TRUE(client.ok()) << client.error();
        clients.push_back(std::move(*client));
    }
    // All 20 sessions are open before any request, so the server must serve them all at once.
    for (auto& client : clients) {
        qvr::hart::Master master(*client, 10000ms);
        EXPECT_TRUE(master.send(Address::unique(17, 0x5E, 305188), 1).ok());
    }
    // Destroying the clients ends their sessions before the held sockets are closed.
    clients.clear();
    for (int s : open_sockets) close(s);
    // A fresh session must still be answered after all the abuse.
    identify(sim.port(), qvr::hart::IpProtocol::tcp);
    EXPECT_EQ(sim.terminate(), 0);
}

TEST(SimulateCli, RefusesBadOptionsAndABusyPort) {
    struct Case {
        const char* args;
        int exit_code;
        const char* error;
    } cases[] = {
        {"simulate --listen nowhere", 2, "--listen wants ADDR:PORT"},
        {"simulate --listen 127.0.0.1:70000", 2, "--listen wants a port from 0 to 65535, got \"70000\""},
        {"simulate --poll-address 16", 2, "--poll-address wants a whole number from 0 to 15, got \"16\""},
        {"--poll-address 16 simulate", 2, "the transmitter is a HART 5 device; --foreign N puts a HART 7 device"},
        {"simulate extra", 2, "simulate takes no arguments"},
        {"simulate --baud 1200", 2, "--baud and --turnaround pace the serial line: add --pty"},
        {"simulate --pty --turnaround 30", 2, "--turnaround needs --baud"},
        {"simulate --pty --baud 9", 2, "--baud wants a whole number from 300 to 115200, got \"9\""},
        {"simulate --pty --baud 1200 --turnaround 2000", 2,
         "--turnaround wants a whole number from 0 to 1000, got \"2000\""},
        {"simulate --listen nohost.invalid:5094", 1, "cannot resolve \"nohost.invalid\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Each case runs the command line in its own process; usage errors are expected to exit
        // with 2, and failures to resolve a host or bind a port with 1.
        const auto run = qvrtest::run_ddhost(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // The error must fit on exactly one line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    SimulatorProcess first({"--listen", "127.0.0.1:0"});
    ASSERT_NE(first.port(), 0);
    // Asks for the TCP and UDP port the first simulator already holds.
    const auto busy = qvrtest::run_ddhost("simulate --listen 127.0.0.1:" + std::to_string(first.port()));
    EXPECT_EQ(busy.exit_code, 1);
    EXPECT_EQ(std::count(busy.err.begin(), busy.err.end(), '\n'), 1) << busy.err;
    EXPECT_EQ(first.terminate(), 0);
    // A port another program holds for UDP alone is not shared either.
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = loopback(0);
    // Binding to port 0 takes a free port for UDP only.
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t len = sizeof any;
    // Reads back the port the kernel assigned.
    getsockname(udp, reinterpret_cast<sockaddr*>(&any), &len);
    const auto udp_busy = qvrtest::run_ddhost("simulate --listen 127.0.0.1:" + std::to_string(ntohs(any.sin_port)));
    // The UDP socket stays bound until the simulator run has finished.
    close(udp);
    EXPECT_EQ(udp_busy.exit_code, 1);
    // The error must name UDP, the protocol whose port was taken.
    EXPECT_NE(udp_busy.err.find("UDP"), std::string::npos) << udp_busy.err;
    EXPECT_EQ(std::count(udp_busy.err.begin(), udp_busy.err.end(), '\n'), 1) << udp_busy.err;
}

TEST(SimulateCli, ListensOnAHostName) {
    // The listen host is given as a name and must resolve before the simulator can bind.
    SimulatorProcess sim({"--listen", "localhost:0"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    identify(sim.port(), qvr::hart::IpProtocol::tcp);
    EXPECT_EQ(sim.terminate(), 0);
}

TEST(SimulateCli, IdleConnectionsKeepNoClientOut) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    const sockaddr_in to = loopback(sim.port());
    std::vector<int> idle;
    // Opens 64 TCP connections that never send anything.
    for (int i = 0; i < 64; ++i) {
        idle.push_back(socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_EQ(connect(idle.back(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    }
    // A client is served while the idle connections still hold their places, not once their initiate timeout
    // (seconds) has freed them.
    identify(sim.port(), qvr::hart::IpProtocol::tcp);
    // A timeout of 0 only checks, without waiting, whether the server has already closed the last
    // idle connection; a close would make the socket readable with end of file.
    pollfd last{idle.back(), POLLIN, 0};
    EXPECT_EQ(poll(&last, 1, 0), 0) << "served only after the idle connections were closed";
    // A second client, the command line's read tag, must also be served while the idle connections
    // remain.
    const auto read = qvrtest::run_ddhost("read tag --device hartip://127.0.0.1:" + std::to_string(sim.port()));
    EXPECT_EQ(read.exit_code, 0) << read.err;
    EXPECT_NE(read.out.find("NIVO-01"), std::string::npos) << read.out;
    for (int s : idle) close(s);
    EXPECT_EQ(sim.terminate(), 0);
}

}  // namespace
}  // namespace hartdev
