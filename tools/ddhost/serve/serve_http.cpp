#include "serve/serve_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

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
// the library reads a request a byte at a time, and the gathering thread has already received the request.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int fd, Clock::duration read_timeout, Clock::duration write_timeout, std::string received,
                   Clock::time_point deadline)
        : fd_(fd),
          read_timeout_(read_timeout),
          write_timeout_(write_timeout),
          deadline_(deadline),
          buffer_(std::move(received)) {}

    // What came after the request just answered (a pipelined request), and from now on no deadline.
    std::string unread() {
        deadline_ = Clock::time_point::max();
        return buffer_.substr(pos_);
    }

    bool is_readable() const override { return pos_ < buffer_.size() || (wait_for(fd_, POLLIN, read_wait()) & POLLIN); }
    bool is_writable() const override {
        return (wait_for(fd_, POLLOUT, write_timeout_) & POLLOUT) && !(wait_for(fd_, POLLIN, {}) & (POLLHUP | POLLERR));
    }
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == buffer_.size()) {
            if (!(wait_for(fd_, POLLIN, read_wait()) & (POLLIN | POLLHUP | POLLERR))) return -1;
            char chunk[4096];
            ssize_t n;
            do n = ::recv(fd_, chunk, sizeof chunk, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            buffer_.assign(chunk, static_cast<size_t>(n));
            pos_ = 0;
        }
        const size_t n = std::min(size, buffer_.size() - pos_);
        std::memcpy(ptr, buffer_.data() + pos_, n);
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
    Clock::time_point deadline_;
    std::string buffer_;
    size_t pos_ = 0;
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

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Whether `received` holds a whole request for a worker: its headers and the body their Content-Length names.
// A request the handlers refuse without its body (no plain length, one beyond `max_body`) is whole at its
// headers' end, and headers beyond any sane size are handed on for the library to refuse.
bool whole_request(const std::string& received, size_t max_body) {
    const size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos) return received.size() > 64 * 1024;
    size_t length = 0;
    for (size_t line = received.find("\r\n") + 2; line < end;) {
        const size_t next = received.find("\r\n", line);
        const std::string_view header(received.data() + line, next - line);
        line = next + 2;
        const size_t colon = header.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = header.substr(0, colon);
        std::string_view value = header.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (iequals(name, "Transfer-Encoding")) return true;
        if (!iequals(name, "Content-Length")) continue;
        if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string_view::npos)
            return true;
        length = std::stoul(std::string(value));
        if (length > max_body) return true;
    }
    return received.size() >= end + 4 + length;
}

// Connections gathered at once; beyond it the one idle longest (else the slowest) gives way to a new one.
constexpr size_t max_gathered = 512;

}  // namespace

struct BoundedServer::Connection {
    int fd = -1;
    std::string received;     // not yet handed to a worker
    Clock::time_point since;  // the request's first byte, or the end of the last answer
    bool reading = false;     // a request has begun
    bool ended = false;       // the peer closed its side after sending part of a request
    size_t answered = 0;
};

// The gathering thread and the workers. The library's accept loop hands each new connection in (its task queue
// runs the hand-over at once) and shuts the gate down when the server stops.
struct BoundedServer::Gate : httplib::TaskQueue {
    Gate(BoundedServer& server, size_t workers) : server_(server), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        gatherer_ = std::thread([this] { gather(); });
        for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Gate() override { shutdown(); }

    void enqueue(std::function<void()> fn) override { fn(); }

    void shutdown() override {
        {
            std::lock_guard lock(m_);
            if (stopping_) return;
            stopping_ = true;
        }
        wake();
        work_.notify_all();
        gatherer_.join();
        for (std::thread& t : workers_) t.join();
        for (Connection& c : ready_) ::close(c.fd);
        for (Connection& c : arriving_) ::close(c.fd);
        ready_.clear();
        arriving_.clear();
        ::close(wake_);
        server_.gate_ = nullptr;
    }

    // A new connection, or one answered and kept open, back to wait for its next request.
    void admit(Connection c) {
        {
            std::lock_guard lock(m_);
            if (stopping_) {
                ::close(c.fd);
                return;
            }
            arriving_.push_back(std::move(c));
        }
        wake();
    }

private:
    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    void hand_over(Connection c) {
        {
            std::lock_guard lock(m_);
            ready_.push_back(std::move(c));
        }
        work_.notify_one();
    }

    // Receives what has come; false when the peer is gone (or failed) and nothing of a request is left to answer.
    static bool receive(Connection& c, size_t max_body) {
        char chunk[16384];
        while (!whole_request(c.received, max_body)) {
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                c.received.append(chunk, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR)) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            // What was sent before the peer closed its side is still answered, at once.
            c.ended = n == 0;
            return c.ended && !c.received.empty();
        }
        return true;
    }

    // Removes `c` from `conns`, the last one taking its place.
    static void remove(std::vector<Connection>& conns, Connection& c) {
        if (&c != &conns.back()) c = std::move(conns.back());
        conns.pop_back();
    }

    void gather() {
        std::vector<Connection> conns;
        std::vector<pollfd> fds;
        const auto idle = server_.idle_;
        const auto bound = server_.request_read_;
        const size_t max_body = server_.payload_max_length_;
        for (;;) {
            {
                std::lock_guard lock(m_);
                if (stopping_) break;
                for (Connection& c : arriving_) conns.push_back(std::move(c));
                arriving_.clear();
            }
            uint64_t count;
            while (::read(wake_, &count, sizeof count) > 0) {}
            // Whole requests and those out of time go to the workers; idle connections past their bound close.
            auto now = Clock::now();
            auto next = now + std::chrono::seconds(1);
            for (size_t i = 0; i < conns.size();) {
                Connection& c = conns[i];
                const bool whole = c.reading && (c.ended || whole_request(c.received, max_body));
                if (whole || (c.reading && now >= c.since + bound)) {
                    hand_over(std::move(c));
                } else if (!c.reading && now >= c.since + idle) {
                    ::close(c.fd);
                } else {
                    next = std::min(next, c.since + (c.reading ? bound : idle));
                    ++i;
                    continue;
                }
                remove(conns, c);
            }
            while (conns.size() > max_gathered) {
                auto oldest = std::min_element(conns.begin(), conns.end(), [](const auto& a, const auto& b) {
                    return a.reading != b.reading ? !a.reading : a.since < b.since;
                });
                ::close(oldest->fd);
                remove(conns, *oldest);
            }
            fds.assign(1, pollfd{wake_, POLLIN, 0});
            for (const Connection& c : conns) fds.push_back(pollfd{c.fd, POLLIN, 0});
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            if (::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 1000))) <= 0) continue;
            now = Clock::now();
            // Backwards, so that a connection removed is replaced by one already looked at.
            for (size_t i = conns.size(); i-- > 0;) {
                Connection& c = conns[i];
                if (!fds[i + 1].revents) continue;
                if (!receive(c, max_body)) {
                    ::close(c.fd);
                    remove(conns, c);
                    continue;
                }
                if (!c.reading && !c.received.empty()) {
                    c.reading = true;
                    c.since = now;
                }
            }
        }
        for (Connection& c : conns) ::close(c.fd);
    }

    void work() {
        for (;;) {
            Connection c;
            {
                std::unique_lock lock(m_);
                work_.wait(lock, [&] { return stopping_ || !ready_.empty(); });
                if (stopping_) return;
                c = std::move(ready_.front());
                ready_.pop_front();
            }
            if (server_.answer(c)) admit(std::move(c));
        }
    }

    BoundedServer& server_;
    std::mutex m_;
    std::condition_variable work_;
    std::deque<Connection> ready_;
    std::vector<Connection> arriving_;
    bool stopping_ = false;
    int wake_;
    std::thread gatherer_;
    std::vector<std::thread> workers_;
};

BoundedServer::BoundedServer(std::chrono::milliseconds idle, std::chrono::milliseconds request_read, size_t workers)
    : idle_(idle), request_read_(request_read) {
    new_task_queue = [this, workers] {
        auto* gate = new Gate(*this, workers);
        gate_ = gate;
        return gate;
    };
}

BoundedServer::~BoundedServer() = default;

void BoundedServer::close_after_response() { close_after = true; }

bool BoundedServer::process_and_close_socket(socket_t sock) {
    Gate* gate = gate_;
    if (!gate) {
        ::close(sock);
        return false;
    }
    Connection c;
    c.fd = sock;
    c.since = Clock::now();
    gate->admit(std::move(c));
    return true;
}

bool BoundedServer::answer(Connection& c) {
    DeadlineStream stream(c.fd, std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
                          std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_),
                          std::move(c.received), c.since + request_read_);
    close_after = false;
    bool closed = false;
    const bool last = ++c.answered >= keep_alive_max_count_;
    const bool ok = process_request(stream, last, closed, nullptr);
    if (ok && !closed && !close_after && !last && is_running()) {
        c.received = stream.unread();
        c.reading = !c.received.empty();
        c.since = Clock::now();
        return true;
    }
    ::shutdown(c.fd, SHUT_WR);
    if (close_after) drain_briefly(c.fd);
    close_after = false;
    ::close(c.fd);
    return false;
}

}  // namespace ddhost
