#include <qvr/hart/pty_server.h>

#include <qvr/hart/frame.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

namespace qvr::hart {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes left unread on the host's side beyond which nobody is reading the line (no host has it open).
constexpr int unread_limit = 1024;

}  // namespace

struct PtyServer::Impl {
    FrameHandler handler;
    Preambles preambles;
    LineTiming line;
    std::minstd_rand turnaround_draw{std::random_device{}()};
    // On a paced line: when the host's characters read so far have all come down the line.
    Clock::time_point received_until{};
    int master = -1;
    int slave = -1;  // held open so the master sees no hang-up while no host has the line open
    int wake[2] = {-1, -1};
    std::string path;
    std::vector<uint8_t> buffer;
    std::atomic<bool> stopping{false};
    Clock::time_point last_traffic = Clock::now();
    std::mutex burst_mutex;
    std::optional<std::vector<uint8_t>> burst;  // waiting for a quiet line

    ~Impl() {
        for (int fd : {master, slave, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    void write_all(std::span<const uint8_t> bytes) {
        size_t done = 0;
        int stalls = 0;
        while (done < bytes.size() && stalls < 100) {
            const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            // Nobody reads the line: give up on this reply after about a second.
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, 10);
            ++stalls;
        }
    }

    void answer_buffered() {
        while (!buffer.empty()) {
            const ScanResult scan = scan_frame(buffer);
            buffer.erase(buffer.begin(),
                         buffer.begin() + static_cast<std::ptrdiff_t>(std::min(scan.consumed, buffer.size())));
            if (scan.outcome == ScanResult::Outcome::need_more) return;
            if (scan.outcome != ScanResult::Outcome::frame || scan.frame->type != FrameType::stx) continue;
            auto request = encode_frame(*scan.frame);
            if (!request) continue;
            auto reply = handler(request.value());
            if (!reply) continue;
            // The device answers once the request has come down the line and it has turned the line round.
            if (line.paced() && !pause_until(received_until + turnaround())) return;
            send_frame(*reply);
        }
    }

    // A read of `n` characters: on a paced line they arrive one after another from now, or from the end of
    // those still arriving.
    void received(size_t n) {
        const auto now = Clock::now();
        last_traffic = now;
        if (line.paced()) received_until = std::max(received_until, now) + line_time(n, line.baud);
    }

    std::chrono::milliseconds turnaround() {
        const auto low = std::min(line.turnaround_min, line.turnaround_max);
        std::uniform_int_distribution<long long> draw(low.count(), line.turnaround_max.count());
        return std::chrono::milliseconds(draw(turnaround_draw));
    }

    // Waits until `when`, or returns false at once when the server is stopping. A burst queued meanwhile only
    // wakes the wait, which goes on.
    bool pause_until(Clock::time_point when) {
        for (;;) {
            if (stopping.load()) return false;
            const auto left = when - Clock::now();
            if (left <= Clock::duration::zero()) return true;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec wait{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
            pollfd p{wake[0], POLLIN, 0};
            if (::ppoll(&p, 1, &wait, nullptr) > 0) drain_wake();
        }
    }

    void send_frame(std::span<const uint8_t> frame) {
        std::vector<uint8_t> out(std::clamp<size_t>(preambles ? preambles() : 5, 5, 20), preamble_byte);
        out.insert(out.end(), frame.begin(), frame.end());
        if (!line.paced()) {
            write_all(out);
        } else {
            // Character by character at the line's speed, each once its last bit is through; those due together
            // (after a late wake) go together.
            const auto start = Clock::now();
            for (size_t sent = 0; sent < out.size();) {
                if (!pause_until(start + line_time(sent + 1, line.baud))) return;
                size_t due = sent + 1;
                while (due < out.size() && start + line_time(due + 1, line.baud) <= Clock::now()) ++due;
                write_all(std::span(out).subspan(sent, due - sent));
                sent = due;
            }
        }
        last_traffic = Clock::now();
    }

    Clock::time_point quiet_from() const { return last_traffic + burst_gap; }

    // The waiting burst, once the line has been quiet for the gap; called on the serving thread only, so it
    // never cuts into a request being read or answered.
    void send_burst_if_quiet() {
        if (Clock::now() < quiet_from()) return;
        std::optional<std::vector<uint8_t>> frame;
        {
            std::lock_guard lock(burst_mutex);
            frame.swap(burst);
        }
        if (!frame) return;
        int unread = 0;
        if (::ioctl(slave, FIONREAD, &unread) == 0 && unread > unread_limit) return;
        send_frame(*frame);
    }

    bool burst_waiting() {
        std::lock_guard lock(burst_mutex);
        return burst.has_value();
    }

    void drain_wake() {
        char bytes[64];
        while (::read(wake[0], bytes, sizeof bytes) > 0) {}
    }
};

Result<std::unique_ptr<PtyServer>> PtyServer::open(FrameHandler handler, Preambles preambles, LineTiming line) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    impl->preambles = std::move(preambles);
    impl->line = line;
    impl->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (impl->master < 0) return fail(std::string("pseudo-terminal: posix_openpt: ") + std::strerror(errno));
    if (::grantpt(impl->master) != 0 || ::unlockpt(impl->master) != 0)
        return fail(std::string("pseudo-terminal: grantpt/unlockpt: ") + std::strerror(errno));
    char name[128];
    if (::ptsname_r(impl->master, name, sizeof name) != 0)
        return fail(std::string("pseudo-terminal: ptsname: ") + std::strerror(errno));
    impl->path = name;
    impl->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (impl->slave < 0) return fail("pseudo-terminal " + impl->path + ": " + std::strerror(errno));
    // Raw: no echo, no line editing, no CR/LF translation of frame bytes.
    termios tio{};
    if (::tcgetattr(impl->slave, &tio) != 0)
        return fail(std::string("pseudo-terminal: tcgetattr: ") + std::strerror(errno));
    ::cfmakeraw(&tio);
    if (::tcsetattr(impl->slave, TCSANOW, &tio) != 0)
        return fail(std::string("pseudo-terminal: tcsetattr: ") + std::strerror(errno));
    ::fcntl(impl->master, F_SETFL, ::fcntl(impl->master, F_GETFL) | O_NONBLOCK);
    if (::pipe2(impl->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(std::string("pseudo-terminal: pipe: ") + std::strerror(errno));
    return std::unique_ptr<PtyServer>(new PtyServer(std::move(impl)));
}

PtyServer::PtyServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PtyServer::~PtyServer() = default;

const std::string& PtyServer::path() const { return impl_->path; }

void PtyServer::stop() {
    impl_->stopping.store(true);
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(impl_->wake[1], &byte, 1);
}

void PtyServer::publish(std::span<const uint8_t> frame) {
    {
        std::lock_guard lock(impl_->burst_mutex);
        impl_->burst.emplace(frame.begin(), frame.end());
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(impl_->wake[1], &byte, 1);
}

void PtyServer::run() {
    Impl& d = *impl_;
    while (!d.stopping.load()) {
        int timeout = -1;
        if (d.burst_waiting()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(d.quiet_from() - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd p[2] = {{d.master, POLLIN, 0}, {d.wake[0], POLLIN, 0}};
        if (::poll(p, 2, timeout) < 0 && errno != EINTR) return;
        if (p[1].revents) d.drain_wake();
        if (d.stopping.load()) return;
        if (p[0].revents & POLLIN) {
            uint8_t chunk[512];
            const ssize_t n = ::read(d.master, chunk, sizeof chunk);
            if (n > 0) {
                d.received(static_cast<size_t>(n));
                d.buffer.insert(d.buffer.end(), chunk, chunk + n);
                if (d.buffer.size() > 4 * max_frame_size)
                    d.buffer.erase(d.buffer.begin(), d.buffer.end() - static_cast<std::ptrdiff_t>(2 * max_frame_size));
                d.answer_buffered();
            }
        }
        d.send_burst_if_quiet();
    }
}

}  // namespace qvr::hart
