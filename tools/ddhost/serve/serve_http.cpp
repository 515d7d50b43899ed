#include "serve/serve_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ddhost {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool close_after = false;

int wait_for(int fd, short events, Clock::duration timeout) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    pollfd p{fd, events, 0};
    int n;
    do n = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(ms, 0, 60'000)));
    while (n < 0 && errno == EINTR);
    return n > 0 ? p.revents : 0;
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if ((peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
              : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

// A connection whose reads end at the request's deadline as well as after each read's own timeout. Buffered:
// the library reads a request a byte at a time.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int fd, Clock::duration read_timeout, Clock::duration write_timeout)
        : fd_(fd), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

    // Waits up to `idle` for the next request to begin.
    bool next_request(Clock::duration idle) {
        deadline_ = Clock::time_point::max();
        return pos_ < len_ || (wait_for(fd_, POLLIN, idle) & (POLLIN | POLLHUP | POLLERR));
    }
    void read_within(Clock::duration bound) { deadline_ = Clock::now() + bound; }
    void reading_done() { deadline_ = Clock::time_point::max(); }

    bool is_readable() const override { return pos_ < len_ || (wait_for(fd_, POLLIN, read_wait()) & POLLIN); }
    bool is_writable() const override {
        return (wait_for(fd_, POLLOUT, write_timeout_) & POLLOUT) && !(wait_for(fd_, POLLIN, {}) & (POLLHUP | POLLERR));
    }
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == len_) {
            if (!(wait_for(fd_, POLLIN, read_wait()) & (POLLIN | POLLHUP | POLLERR))) return -1;
            ssize_t n;
            do n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            pos_ = 0;
            len_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, len_ - pos_);
        std::memcpy(ptr, buffer_ + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!(wait_for(fd_, POLLOUT, write_timeout_) & POLLOUT)) return -1;
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    Clock::duration read_wait() const {
        if (deadline_ == Clock::time_point::max()) return read_timeout_;
        return std::min(read_timeout_, std::max(Clock::duration::zero(), deadline_ - Clock::now()));
    }

    int fd_;
    Clock::duration read_timeout_, write_timeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
    char buffer_[4096];
    size_t pos_ = 0, len_ = 0;
};

// After an answer sent before the request was read through, what the client still sends is read and dropped
// for a moment: closing with unread data would reset the connection and could lose the answer on its way.
void drain_briefly(int fd) {
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    char sink[4096];
    for (size_t total = 0; total < (1u << 20);) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero() || !(wait_for(fd, POLLIN, left) & (POLLIN | POLLHUP | POLLERR))) return;
        const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n <= 0) return;
        total += static_cast<size_t>(n);
    }
}

}  // namespace

void BoundedServer::close_after_response() { close_after = true; }

bool BoundedServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(sock, std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
                          std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
    bool ok = false;
    close_after = false;
    for (size_t left = keep_alive_max_count_; left > 0 && is_running() && stream.next_request(idle_); --left) {
        stream.read_within(request_read_);
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        stream.reading_done();
        if (!ok || closed || close_after) break;
    }
    ::shutdown(sock, SHUT_WR);
    if (close_after) drain_briefly(sock);
    close_after = false;
    ::close(sock);
    return ok;
}

}  // namespace ddhost
