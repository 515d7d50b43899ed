#include <qvr/hart/serial_transport.h>

#include <qvr/hart/frame.h>
#include <qvr/hart/line_timing.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvr::hart {

namespace {

constexpr std::string_view serial_scheme = "serial:";

std::string os_error(int code) { return std::strerror(code); }

// The characters of one frame follow each other closely (about 9 ms apart at 1200 bit/s, in clumps from a USB
// adapter): a line this long without a byte is between frames.
constexpr std::chrono::milliseconds frame_gap{50};

// Linux's Unix98 pseudo-terminal slaves (majors 136-143). Their driver clears PARENB, as no bits travel that a
// parity could guard, so there the rest of the settings is all that can be checked.
bool pseudo_terminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

}  // namespace

Result<SerialOptions> parse_serial_url(std::string_view url) {
    if (url.substr(0, serial_scheme.size()) != serial_scheme) return fail("not a serial:PATH URL");
    SerialOptions options;
    options.path = std::string(url.substr(serial_scheme.size()));
    if (options.path.empty()) return fail("serial: needs a device path, e.g. serial:/dev/ttyUSB0");
    if (options.path.find('\0') != std::string::npos) return fail("serial: the path holds a NUL byte");
    return options;
}

Result<std::unique_ptr<SerialTransport>> SerialTransport::open(const SerialOptions& options) {
    const std::string where = "serial port " + options.path + ": ";
    const auto port_fault = [&](Fault fault, const std::string& why) {
        Error e = fail(fault, {}, where + why);
        e.place = std::string(serial_scheme) + options.path;
        return e;
    };
    // Non-blocking so that a modem without carrier does not hold the open; reads use poll() anyway.
    const int fd = ::open(options.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT) return port_fault(Fault::port_missing, "no such device");
        if (e == EACCES || e == EPERM) return port_fault(Fault::port_denied, "permission denied");
        if (e == EBUSY) return port_fault(Fault::port_busy, "busy (in use by another program)");
        return fail(where + "cannot open: " + os_error(e));
    }
    auto close_with = [fd](Error e) {
        ::close(fd);
        return e;
    };
    if (!::isatty(fd)) return close_with(fail(where + "not a terminal (a serial port or pseudo-terminal is needed)"));
    // Two masters on one modem would garble each other's frames: hold the port alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return close_with(errno == EWOULDBLOCK ? port_fault(Fault::port_busy, "busy (in use by another program)")
                                               : fail(where + "cannot lock: " + os_error(errno)));
    ::ioctl(fd, TIOCEXCL);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return close_with(fail(where + "cannot read its settings: " + os_error(errno)));
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | PARENB | PARODD | CLOCAL | CREAD;
    // A character with a parity error is dropped; the frame's checksum then fails and the request is repeated.
    tio.c_iflag |= INPCK | IGNPAR;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const bool pty = pseudo_terminal(fd);
    if (::cfsetispeed(&tio, B1200) != 0 || ::cfsetospeed(&tio, B1200) != 0)
        return close_with(fail(where + "cannot set 1200 bit/s 8O1: " + os_error(errno)));
    // The C library reports a dropped PARENB as EINVAL; on a pseudo-terminal that is expected.
    if (::tcsetattr(fd, TCSANOW, &tio) != 0 && !(pty && errno == EINVAL))
        return close_with(fail(where + "cannot set 1200 bit/s 8O1: " + os_error(errno)));
    termios check{};
    if (::tcgetattr(fd, &check) != 0 || ::cfgetospeed(&check) != B1200 || (check.c_cflag & CSIZE) != CS8 ||
        (!pty && !(check.c_cflag & PARENB)) || !(check.c_cflag & PARODD) || (check.c_cflag & CSTOPB))
        return close_with(fail(where + "does not take 1200 bit/s 8O1"));
    ::tcflush(fd, TCIOFLUSH);

    auto transport = std::unique_ptr<SerialTransport>(new SerialTransport(options, fd));
    transport->options_.request_preambles = std::clamp<size_t>(options.request_preambles, 5, 20);
    transport->set_rts(false);
    return transport;
}

SerialTransport::~SerialTransport() { ::close(fd_); }

std::string SerialTransport::describe() const { return "serial:" + options_.path; }

std::vector<std::vector<uint8_t>> SerialTransport::take_published() {
    // Bursts that came while nobody listened are on the line already.
    if (read_line(Clock::now())) (void)take_frames(false);
    return published_.take();
}

bool SerialTransport::wait_published(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    for (;;) {
        (void)take_frames(false);
        if (!published_.empty()) return true;
        if (Clock::now() >= deadline || !read_line(deadline)) return false;
    }
}

void SerialTransport::set_rts(bool on) {
    if (!options_.key_rts || !modem_control_) return;
    int bits = TIOCM_RTS;
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0 && (errno == ENOTTY || errno == EINVAL))
        modem_control_ = false;  // a pseudo-terminal: no modem lines to key
}

Result<void> SerialTransport::send(std::span<const uint8_t> bytes) {
    set_rts(true);
    size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            const int e = errno;
            set_rts(false);
            return fail(describe() + ": write failed: " + os_error(e));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            set_rts(false);
            return fail(describe() + ": the port takes no more output");
        }
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
    // The carrier must stay up until the last bit has left the UART.
    ::tcdrain(fd_);
    set_rts(false);
    return {};
}

Result<void> SerialTransport::read_line(Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(wait, 0, 60000)));
        if (ready < 0 && errno != EINTR) return fail(describe() + ": " + os_error(errno));
        if (ready <= 0) {
            if (Clock::now() >= deadline) return {};
            continue;
        }
        uint8_t chunk[512];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            last_byte_ = Clock::now();
            buffer_.insert(buffer_.end(), chunk, chunk + n);
            // Noise without frames cannot grow the buffer past one frame and its preambles.
            if (buffer_.size() > 4 * max_frame_size)
                buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(2 * max_frame_size));
            return {};
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return fail(describe() + ": read failed: " + os_error(errno));
        if (n == 0 || (p.revents & POLLHUP)) {
            // The far side of a pseudo-terminal is closed: nothing will come before the deadline.
            ::usleep(10000);
            if (Clock::now() >= deadline) return {};
        }
    }
}

std::optional<std::vector<uint8_t>> SerialTransport::take_frames(bool reply_wanted) {
    while (!buffer_.empty()) {
        const ScanResult scan = scan_frame(buffer_);
        buffer_.erase(buffer_.begin(),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(std::min(scan.consumed, buffer_.size())));
        if (scan.outcome == ScanResult::Outcome::need_more) break;
        if (scan.outcome == ScanResult::Outcome::bad_frame) {
            last_error_ = scan.error;
            continue;
        }
        auto bytes = encode_frame(*scan.frame);
        if (!bytes) continue;
        if (scan.frame->type == FrameType::back)
            published_.push(std::move(bytes.value()));
        else if (scan.frame->type == FrameType::ack && reply_wanted)
            return std::move(bytes.value());
        // An ACK while no request is out answers an earlier one, too late; an STX frame is our own request
        // echoed by the modem, or another master's: neither is a reply now.
    }
    return std::nullopt;
}

void SerialTransport::settle(Clock::time_point deadline) {
    if (!read_line(Clock::now())) return;
    (void)take_frames(false);
    // A frame still arriving is let finish, so that our request does not talk over it (and a burst is kept).
    while (!buffer_.empty() && Clock::now() - last_byte_ < frame_gap && Clock::now() < deadline) {
        if (!read_line(std::min(deadline, last_byte_ + frame_gap))) break;
        (void)take_frames(false);
    }
    // What is left after a quiet spell is noise or a cut frame.
    buffer_.clear();
}

Result<std::vector<uint8_t>> SerialTransport::receive(Clock::time_point deadline) {
    last_error_.clear();
    // A reply that has begun is let finish at the line's speed, up to the longest frame: a slow line is not
    // a dead device. A line that goes quiet for a frame gap ends the wait.
    const auto latest = deadline + line_time(20 + max_frame_size, modem_baud);
    for (;;) {
        if (auto reply = take_frames(true)) return std::move(*reply);
        const auto now = Clock::now();
        const bool arriving = !buffer_.empty() && now - last_byte_ < frame_gap;
        if (now >= deadline && arriving && now < latest) deadline = std::min(latest, last_byte_ + frame_gap);
        if (Clock::now() >= deadline)
            return at(describe(), fail(Fault::no_reply, {},
                                       "no reply" + (last_error_.empty() ? "" : " (last frame: " + last_error_ + ")")));
        if (auto read = read_line(deadline); !read) return read.take_error();
    }
}

Result<std::vector<uint8_t>> SerialTransport::transact(std::span<const uint8_t> frame,
                                                       std::chrono::milliseconds timeout) {
    std::vector<uint8_t> out(options_.request_preambles, preamble_byte);
    out.insert(out.end(), frame.begin(), frame.end());
    const int attempts = 1 + std::max(0, options_.retries);
    const auto each = timeout / attempts;
    Error error;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // What the line holds now is no answer to this request: bursts are queued, a late reply dropped.
        settle(Clock::now() + each);
        const auto sending = Clock::now();
        if (auto sent = send(out); !sent) return sent.take_error();
        // The wait for the answer starts once the request is through: a UART has drained it by now, a
        // pseudo-terminal took it at once though a line at the modem's speed carries it for its line time.
        const auto through = std::max(Clock::now(), sending + line_time(out.size(), modem_baud));
        auto reply = receive(through + each);
        if (!reply) {
            error = reply.take_error();
            continue;
        }
        // Command 0's reply says how many preambles the device wants (HART 5: data byte 3 after the status).
        auto decoded = decode_frame(reply.value());
        if (decoded && decoded->command == 0 && decoded->data.size() >= 6 && !(decoded->data[0] & 0x80) &&
            decoded->data[0] == 0)
            options_.request_preambles = std::clamp<size_t>(decoded->data[5], 5, 20);
        return reply;
    }
    error.text += " after " + std::to_string(attempts) + " attempts";
    if (error.fault == Fault::no_reply) error.args = {std::to_string(attempts)};
    return error;
}

}  // namespace qvr::hart
