// Small pieces both HART-IP ends use: an owned file descriptor, errno in words, the monotonic clock.
#pragma once

#include <qvr/hart/result.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

namespace qvr::hart {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

inline std::string errno_text(int err) { return std::strerror(err); }

// Milliseconds left until `deadline`, for poll(); 0 once it has passed.
inline int poll_timeout(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left + 1);
}

}  // namespace qvr::hart
