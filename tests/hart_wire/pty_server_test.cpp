// The device's end of a serial line on a pseudo-terminal, seen from the host's end: replies and burst frames
// behind the device's preambles, and a burst never ahead of or inside the answer to a request being handled.
#include <qvr/hart/frame.h>
#include <qvr/hart/pty_server.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace qvr::hart;
using namespace std::chrono_literals;

using Bytes = std::vector<uint8_t>;

const Address device = Address::unique(17, 0x5E, 0x04A824);

Bytes burst_bytes(uint8_t value) {
    return encode_frame({FrameType::back, device.with_burst_mode(true), 1, {0, 0, 0x2D, 0x40, value, 0, 0}}).value();
}

// A frame as it came on the line: how many preambles went before it, and its bytes.
struct OnLine {
    size_t preambles = 0;
    Bytes frame;
    bool operator==(const OnLine&) const = default;
};

// Splits what the host read into frames; anything that is not preambles and whole frames fails the test.
std::vector<OnLine> frames_on_line(const Bytes& bytes) {
    std::vector<OnLine> out;
    size_t at = 0;
    while (at < bytes.size()) {
        OnLine seen;
        while (at < bytes.size() && bytes[at] == preamble_byte) ++seen.preambles, ++at;
        const ScanResult scan = scan_frame(std::span(bytes).subspan(at));
        if (scan.outcome != ScanResult::Outcome::frame ||
            scan.consumed != scan.frame->data.size() + (scan.frame->address.is_long() ? 9 : 5)) {
            ADD_FAILURE() << "not a whole frame at byte " << at;
            return out;
        }
        seen.frame.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + scan.consumed));
        at += scan.consumed;
        out.push_back(std::move(seen));
    }
    return out;
}

class HostSide : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = PtyServer::open(
            [this](std::span<const uint8_t> request) -> std::optional<Bytes> {
                handling = true;
                std::this_thread::sleep_for(handler_delay.load());
                auto frame = decode_frame(request);
                handling = false;
                if (!frame) return std::nullopt;
                return encode_frame({FrameType::ack, frame->address, frame->command, {0, 0, 42}}).value();
            },
            [] { return size_t{7}; });
        ASSERT_TRUE(opened) << opened.error();
        server = std::move(opened.value());
        serving = std::thread([this] { server->run(); });
        host = ::open(server->path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(host, 0);
    }
    void TearDown() override {
        if (!server) return;
        server->stop();
        serving.join();
        if (host >= 0) ::close(host);
    }

    // What the device sent (waiting up to `first` for its first byte) until the line has been quiet for
    // well over the burst gap. What must come is waited for long: tests run under sanitizers beside others.
    Bytes received(std::chrono::milliseconds first = 10000ms) {
        Bytes out;
        pollfd p{host, POLLIN, 0};
        while (::poll(&p, 1, static_cast<int>((out.empty() ? first : 3 * PtyServer::burst_gap).count())) > 0) {
            uint8_t buf[256];
            const ssize_t n = ::read(host, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    std::unique_ptr<PtyServer> server;
    std::thread serving;
    int host = -1;
    std::atomic<bool> handling{false};
    std::atomic<std::chrono::milliseconds> handler_delay{0ms};
};

TEST_F(HostSide, BurstGoesOutBehindTheDevicesPreamblesOnAQuietLine) {
    server->publish(burst_bytes(1));
    EXPECT_EQ(frames_on_line(received()), (std::vector<OnLine>{{7, burst_bytes(1)}}));
}

TEST_F(HostSide, BurstWaitsUntilTheRequestIsAnswered) {
    handler_delay = 300ms;
    const Bytes request = encode_frame({FrameType::stx, device, 1, {}}, 5).value();
    ASSERT_EQ(::write(host, request.data(), request.size()), ssize_t(request.size()));
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         !handling && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(handling) << "the device took up the request";
    // Two bursts while the device is busy: the newer one goes, after the reply.
    server->publish(burst_bytes(2));
    server->publish(burst_bytes(3));
    const Bytes reply = encode_frame({FrameType::ack, device, 1, {0, 0, 42}}).value();
    EXPECT_EQ(frames_on_line(received()), (std::vector<OnLine>{{7, reply}, {7, burst_bytes(3)}}));
}

}  // namespace
