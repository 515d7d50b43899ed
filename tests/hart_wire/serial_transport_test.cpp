// The serial transport against a pseudo-terminal whose master side the test plays as the device: the line
// settings, the bytes of a request (preambles, delimiter, checksum), a reply found past noise, preambles taken
// from command 0's reply, retries, burst frames kept apart from replies, and ports that cannot be opened; and
// against a device served at a modem's pace, a long reply waited for as long as the line needs to carry it.
#include <qvr/hart/frame.h>
#include <qvr/hart/line_timing.h>
#include <qvr/hart/pty_server.h>
#include <qvr/hart/serial_transport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace qvr::hart;
using namespace std::chrono_literals;

class DeviceSide : public ::testing::Test {
protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        path = ptsname(master);
        // The line is raw from the start, as ddhost simulate --pty leaves it.
        const int slave = open(path.c_str(), O_RDWR | O_NOCTTY);
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        close(slave);
    }
    void TearDown() override { close(master); }

    std::unique_ptr<SerialTransport> open_port(int retries = 2) {
        SerialOptions options;
        options.path = path;
        options.retries = retries;
        auto port = SerialTransport::open(options);
        EXPECT_TRUE(port) << port.error();
        return port ? std::move(port.value()) : nullptr;
    }

    // Everything the host sent (waiting up to `first` ms for its first byte) until it has been quiet for 100 ms.
    // What must come is waited for long: tests run under sanitizers beside others on two cores.
    std::vector<uint8_t> received(int first = 10000) {
        std::vector<uint8_t> out;
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, out.empty() ? first : 100) > 0) {
            uint8_t buf[256];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    // Waits until the port's side of the line holds `count` bytes not yet read (the terminal driver passes what
    // was written on after a moment); false when they do not come within ten seconds.
    bool on_the_line(size_t count) {
        const int peek = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        int queued = 0;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
            if (ioctl(peek, FIONREAD, &queued) == 0 && static_cast<size_t>(queued) >= count) break;
        close(peek);
        return static_cast<size_t>(queued) >= count;
    }
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    int master = -1;
    std::string path;
};

std::vector<uint8_t> frame_bytes(const Frame& f) { return encode_frame(f).value(); }

// Command 0's HART 5 reply asking for `preambles` request preambles.
Frame command0_reply(uint8_t preambles) {
    return {FrameType::ack, Address::polling(0), 0, {0, 0, 254, 17, 0x5E, preambles, 5, 1, 3, 1, 0, 0x04, 0xA8, 0x24}};
}

TEST_F(DeviceSide, LineIsSetTo1200BitsOddParityOneStopBit) {
    auto port = open_port();
    ASSERT_TRUE(port);
    termios tio{};
    const int slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    close(slave);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B1200));
    EXPECT_EQ(cfgetispeed(&tio), speed_t(B1200));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(tio.c_cflag & PARODD);
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
    // Linux's pseudo-terminal driver clears PARENB whatever is asked; PARODD and the rest stay as set.
}

TEST_F(DeviceSide, RequestCarriesPreamblesAndChecksumAndReplyIsFoundPastNoise) {
    auto port = open_port();
    ASSERT_TRUE(port);
    const Frame request{FrameType::stx, Address::polling(0), 0, {}};
    std::vector<uint8_t> wire;
    std::thread device([&] {
        wire = received();
        // Line noise, a stray broken frame, then preambles and the reply.
        std::vector<uint8_t> reply = {0x00, 0x37, 0x06, 0x80, 0x00, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const auto body = frame_bytes(command0_reply(7));
        reply.insert(reply.end(), body.begin(), body.end());
        send(reply);
    });
    auto reply = port->transact(frame_bytes(request), 10000ms);
    device.join();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply.value(), frame_bytes(command0_reply(7)));
    // 5 preambles before command 0 is known, then 02 80 00 00 and the XOR of them.
    EXPECT_EQ(wire, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82}));
    EXPECT_FALSE(port->modem_control()) << "a pseudo-terminal has no RTS line";

    // The device asked for 7: the next request carries 7.
    EXPECT_EQ(port->request_preambles(), 7u);
    const Frame next{FrameType::stx, Address::unique(17, 0x5E, 0x04A824), 13, {}};
    std::thread quiet([&] { wire = received(); });
    EXPECT_FALSE(port->transact(frame_bytes(next), 300ms));
    quiet.join();
    ASSERT_GE(wire.size(), 7u);
    EXPECT_EQ(std::count(wire.begin(), wire.begin() + 7, 0xFF), 7);
    EXPECT_EQ(wire[7], 0x82);
}

TEST_F(DeviceSide, RequestWithoutValidReplyIsRepeated) {
    const Frame request{FrameType::stx, Address::polling(0), 0, {}};
    const auto bytes = frame_bytes(request);
    struct Case {
        int answer_on;  // the attempt the device answers (0 = never)
        bool ok;
        int attempts;
    } cases[] = {{1, true, 1}, {3, true, 3}, {0, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer_on);
        auto port = open_port(2);
        ASSERT_TRUE(port);
        int seen = 0;
        std::thread device([&] {
            for (int attempt = 1; attempt <= 3; ++attempt) {
                if (received().empty()) return;
                ++seen;
                if (attempt == c.answer_on) {
                    send(frame_bytes(command0_reply(5)));
                    return;
                }
                // A reply with a bad checksum is no reply.
                auto bad = frame_bytes(command0_reply(5));
                bad.back() ^= 0x55;
                send(bad);
            }
        });
        auto reply = port->transact(bytes, 1800ms);
        device.join();
        EXPECT_EQ(reply.ok(), c.ok) << (reply ? "" : reply.error());
        EXPECT_EQ(seen, c.attempts);
        if (!reply) {
            EXPECT_NE(reply.error().find("after 3 attempts"), std::string::npos) << reply.error();
            EXPECT_EQ(reply.take_error().fault, Fault::no_reply);
            EXPECT_EQ(reply.take_error().args, std::vector<std::string>{"3"});
        }
    }
}

// Burst frames of the device at its long address, each with other measured values.
std::vector<uint8_t> burst_bytes(uint8_t value) {
    return frame_bytes({FrameType::back,
                        Address::unique(17, 0x5E, 0x04A824).with_burst_mode(true),
                        1,
                        {0, 0, 0x2D, 0x40, value, 0x00, 0x00}});
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(DeviceSide, BurstsBeforeAndAmongRepliesAreQueuedNeverTakenForTheReply) {
    auto port = open_port();
    ASSERT_TRUE(port);
    const std::vector<uint8_t> preambles(5, 0xFF), noise{0x00, 0x37, 0x55, 0x10};
    // On the line before the request: a burst behind noise, and a late reply to an earlier request.
    send(joined({noise, preambles, burst_bytes(1), noise, preambles, frame_bytes(command0_reply(9))}));
    ASSERT_TRUE(port->wait_published(10000ms)) << "the bytes have reached the port";
    std::vector<uint8_t> wire;
    std::thread device([&] {
        wire = received();
        // A burst between the preambles and the reply, noise, the reply, and a burst right behind it.
        send(joined(
            {preambles, burst_bytes(2), noise, preambles, frame_bytes(command0_reply(7)), preambles, burst_bytes(3)}));
    });
    auto reply = port->transact(frame_bytes({FrameType::stx, Address::polling(0), 0, {}}), 10000ms);
    device.join();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply.value(), frame_bytes(command0_reply(7)));
    EXPECT_EQ(wire, joined({preambles, {0x02, 0x80, 0x00, 0x00, 0x82}})) << "the request went out alone";
    EXPECT_EQ(port->take_published(),
              (std::vector<std::vector<uint8_t>>{burst_bytes(1), burst_bytes(2), burst_bytes(3)}));
    EXPECT_TRUE(port->take_published().empty());
}

TEST_F(DeviceSide, ABurstFloodKeepsTheNewestFramesOnly) {
    auto port = open_port();
    ASSERT_TRUE(port);
    // Twenty bursts of one command, all on the line (one read's worth) before anything is taken.
    std::vector<uint8_t> flood;
    for (uint8_t i = 1; i <= 20; ++i) flood = joined({flood, {0xFF, 0xFF}, burst_bytes(i)});
    ASSERT_LT(flood.size(), 512u);
    send(flood);
    ASSERT_TRUE(on_the_line(flood.size()));
    EXPECT_EQ(port->take_published(),
              (std::vector<std::vector<uint8_t>>{burst_bytes(17), burst_bytes(18), burst_bytes(19), burst_bytes(20)}));
}

TEST_F(DeviceSide, WaitsForABurstWithoutSendingAnything) {
    auto port = open_port();
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->wait_published(150ms)) << "a quiet line";
    std::thread device([&] {
        std::this_thread::sleep_for(100ms);
        // A late reply is no burst: the wait goes on until the burst behind it.
        send(joined({{0x00, 0x13}, frame_bytes(command0_reply(5)), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, burst_bytes(4)}));
    });
    const bool got = port->wait_published(10000ms);
    device.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(port->take_published(), std::vector<std::vector<uint8_t>>{burst_bytes(4)});
    EXPECT_TRUE(received(100).empty()) << "listening sends nothing";
}

TEST(SerialTransport, PortsThatCannotBeUsedAreNamedWithTheCause) {
    const std::string plain = ::testing::TempDir() + std::to_string(getpid()) + "_plain_port";
    std::ofstream(plain) << "x";
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    const std::string pts = ptsname(master);
    SerialOptions first;
    first.path = pts;
    auto holder = SerialTransport::open(first);
    ASSERT_TRUE(holder) << holder.error();

    const struct {
        std::string path, words;
        Fault fault;
    } cases[] = {{"/dev/no-such-port", "no such device", Fault::port_missing},
                 {plain, "not a terminal", Fault::other},
                 {pts, "busy", Fault::port_busy}};
    for (const auto& c : cases) {
        SerialOptions options;
        options.path = c.path;
        auto port = SerialTransport::open(options);
        ASSERT_FALSE(port) << c.path;
        EXPECT_EQ(port.error().rfind("serial port " + c.path + ": ", 0), 0u) << port.error();
        EXPECT_NE(port.error().find(c.words), std::string::npos) << port.error();
        EXPECT_EQ(port.take_error().fault, c.fault) << port.error();
    }
    EXPECT_FALSE(parse_serial_url("serial:"));
    EXPECT_FALSE(parse_serial_url("hartip://x"));
    EXPECT_EQ(parse_serial_url("serial:/dev/ttyUSB0")->path, "/dev/ttyUSB0");
    holder.value().reset();
    close(master);
    unlink(plain.c_str());
}

// A reply of 200 data bytes at 1200 bit/s keeps the line about 2.1 s, longer than the second each of the three
// attempts gets: the server holds it to the line's pace, and the transport, seeing it arrive, lets it finish
// rather than send the request again.
TEST(SerialTransport, ALongReplyOnAPacedLineIsWaitedForAsItArrives) {
    const Address device = Address::unique(17, 0x5E, 0x04A824);
    std::atomic<int> requests{0};
    auto server = PtyServer::open(
        [&](std::span<const uint8_t> request) -> std::optional<std::vector<uint8_t>> {
            ++requests;
            auto frame = decode_frame(request);
            if (!frame) return std::nullopt;
            return encode_frame({FrameType::ack, frame->address, frame->command, std::vector<uint8_t>(200, 0)}).value();
        },
        [] { return size_t{5}; }, LineTiming{modem_baud, 20ms, 20ms});
    ASSERT_TRUE(server) << server.error();
    std::thread serving([&] { (*server)->run(); });
    SerialOptions options;
    options.path = (*server)->path();
    auto port = SerialTransport::open(options);
    ASSERT_TRUE(port) << port.error();

    const auto request = encode_frame({FrameType::stx, device.with_primary_master(true), 13, {}}).value();
    const auto start = std::chrono::steady_clock::now();
    auto reply = (*port)->transact(request, 3000ms);
    const auto took = std::chrono::steady_clock::now() - start;
    (*server)->stop();
    serving.join();

    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->size(), 209u);
    EXPECT_EQ(requests.load(), 1) << "sent again while the reply was arriving";
    EXPECT_GE(took, line_time(5 + request.size(), modem_baud) + 20ms + line_time(5 + 209, modem_baud));
}

}  // namespace
