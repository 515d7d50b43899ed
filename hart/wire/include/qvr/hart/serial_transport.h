// A HART modem on a serial port (a USB modem, or a pseudo-terminal a simulator serves): 1200 bit/s, 8 data bits,
// odd parity, 1 stop bit. Each request goes out behind preambles with RTS keyed around it for half-duplex modems;
// the reply is found in the byte stream by its own byte count, past preambles and line noise, and a request
// that gets no valid reply is sent again. BACK frames a bursting device sends unasked, before, between or
// among replies, are queued for take_published (the newest few of each command) and never taken for a reply;
// noise between frames is dropped.
// The port is held exclusively while the transport lives.
#pragma once

#include <qvr/hart/published_queue.h>
#include <qvr/hart/transport.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qvr::hart {

struct SerialOptions {
    std::string path;              // a character device, e.g. /dev/ttyUSB0
    bool key_rts = true;           // false for modems that key their carrier themselves
    int retries = 2;               // repeats of a request that got no valid reply
    size_t request_preambles = 5;  // until command 0's reply says how many the device wants
};

// "serial:PATH"; errors name what is wrong.
Result<SerialOptions> parse_serial_url(std::string_view url);

class SerialTransport : public Transport {
public:
    // Opens, locks and configures the port; one error line naming the port and the cause (missing, busy,
    // permission, not a terminal, settings refused).
    static Result<std::unique_ptr<SerialTransport>> open(const SerialOptions& options);
    ~SerialTransport() override;
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    // The whole timeout is split over 1 + retries attempts. A successful reply to command 0 sets the number of
    // request preambles to the one the device asks for (5 to 20).
    Result<std::vector<uint8_t>> transact(std::span<const uint8_t> frame, std::chrono::milliseconds timeout) override;
    // Burst frames (BACK) as they came, oldest first, including those on the line now.
    std::vector<std::vector<uint8_t>> take_published() override;
    // Listens without sending anything until a burst frame is queued or `duration` has passed.
    bool wait_published(std::chrono::milliseconds duration) override;
    std::string describe() const override;

    size_t request_preambles() const { return options_.request_preambles; }
    // False when the line has no modem control lines (a pseudo-terminal): RTS is then left alone.
    bool modem_control() const { return modem_control_; }

private:
    using Clock = std::chrono::steady_clock;

    SerialTransport(SerialOptions options, int fd) : options_(std::move(options)), fd_(fd) {}
    Result<void> send(std::span<const uint8_t> bytes);
    void set_rts(bool on);
    // Adds what the line brings before `deadline` to the buffer; returns after the first bytes, or at the deadline.
    Result<void> read_line(Clock::time_point deadline);
    // Takes the whole frames off the buffer: bursts are queued, noise and other frames dropped. With
    // `reply_wanted` it stops at the first ACK frame and returns it.
    std::optional<std::vector<uint8_t>> take_frames(bool reply_wanted);
    // Before a request: what the line holds is taken in, a frame still arriving let finish, the rest dropped.
    void settle(Clock::time_point deadline);
    Result<std::vector<uint8_t>> receive(Clock::time_point deadline);

    SerialOptions options_;
    int fd_;
    bool modem_control_ = true;
    std::vector<uint8_t> buffer_;
    Clock::time_point last_byte_{};
    std::string last_error_;  // the last broken frame seen while waiting for a reply
    PublishedQueue published_;
};

}  // namespace qvr::hart
