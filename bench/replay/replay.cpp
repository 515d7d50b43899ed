// The bare replay of bench/callgrind-ops: what an operation's exchanges cost without the host's own work.
//
//   qvr_replay record UPSTREAM_PORT FILE   a loopback proxy for one HART-IP TCP connection to UPSTREAM_PORT; it
//                                          prints its port on the first line, passes the connection through and
//                                          writes every message the client sent to FILE; it ends with the
//                                          connection (or after 60 s without one)
//   qvr_replay play PORT FILE              sends FILE's messages to 127.0.0.1:PORT in turn, each after the reply
//                                          to the one before it, and ends
//
// Plain system calls and no C++ library: the process itself should cost next to nothing beside its exchanges.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeader = 8;         // HART-IP header; its bytes 6-7 count the whole message
constexpr size_t kMost = 65535;       // the most a byte count can say
constexpr size_t kCapture = 1 << 20;  // what one recorded operation may send

unsigned char buffer[kMost];
unsigned char capture[kCapture];

bool read_all(int fd, unsigned char* to, size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, to, n);
        if (got <= 0) return false;
        to += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool write_all(int fd, const unsigned char* from, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, from, n);
        if (put <= 0) return false;
        from += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// One whole HART-IP message from fd into buffer; its length, 0 at the end of the stream or on a broken header.
size_t read_message(int fd) {
    if (!read_all(fd, buffer, kHeader)) return 0;
    const size_t length = (size_t(buffer[6]) << 8) | buffer[7];
    if (length < kHeader) return 0;
    return read_all(fd, buffer + kHeader, length - kHeader) ? length : 0;
}

int loopback(uint16_t port, bool listening) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto* sa = reinterpret_cast<const sockaddr*>(&a);
    if (listening ? ::bind(fd, sa, sizeof a) != 0 || ::listen(fd, 1) != 0 : ::connect(fd, sa, sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int record(uint16_t upstream_port, const char* file) {
    const int server = loopback(0, true);
    if (server < 0) return std::perror("qvr_replay: listen"), 1;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    std::printf("%u\n", unsigned(ntohs(a.sin_port)));
    std::fflush(stdout);
    pollfd waiting{server, POLLIN, 0};
    if (::poll(&waiting, 1, 60000) != 1) return std::fputs("qvr_replay: no client came\n", stderr), 1;
    const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    const int device = loopback(upstream_port, false);
    if (client < 0 || device < 0) return std::perror("qvr_replay: connect"), 1;
    size_t captured = 0;
    pollfd fds[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, 60000) <= 0) break;
        if (fds[0].revents) {
            const size_t n = read_message(client);
            if (n == 0) break;
            if (captured + n > kCapture) return std::fputs("qvr_replay: too much to record\n", stderr), 1;
            std::memcpy(capture + captured, buffer, n);
            captured += n;
            if (!write_all(device, buffer, n)) break;
        }
        if (fds[1].revents) {
            const size_t n = read_message(device);
            if (n == 0 || !write_all(client, buffer, n)) break;
        }
    }
    const int out = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || !write_all(out, capture, captured) || ::close(out) != 0) return std::perror("qvr_replay: write"), 1;
    return 0;
}

int play(uint16_t port, const char* file) {
    const int in = ::open(file, O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::perror("qvr_replay: open"), 1;
    const ssize_t size = ::read(in, capture, kCapture);
    ::close(in);
    if (size <= 0) return std::fputs("qvr_replay: nothing recorded\n", stderr), 1;
    const int device = loopback(port, false);
    if (device < 0) return std::perror("qvr_replay: connect"), 1;
    for (size_t at = 0; at + kHeader <= size_t(size);) {
        const size_t n = (size_t(capture[at + 6]) << 8) | capture[at + 7];
        if (n < kHeader || at + n > size_t(size)) return std::fputs("qvr_replay: a broken record\n", stderr), 1;
        if (!write_all(device, capture + at, n) || read_message(device) == 0)
            return std::fputs("qvr_replay: the device did not answer\n", stderr), 1;
        at += n;
    }
    ::close(device);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool recording = argc == 4 && std::strcmp(argv[1], "record") == 0;
    const bool playing = argc == 4 && std::strcmp(argv[1], "play") == 0;
    const long port = argc == 4 ? std::strtol(argv[2], nullptr, 10) : 0;
    if ((!recording && !playing) || port <= 0 || port > 65535) {
        std::fputs("usage: qvr_replay record UPSTREAM_PORT FILE | play PORT FILE\n", stderr);
        return 2;
    }
    return recording ? record(uint16_t(port), argv[3]) : play(uint16_t(port), argv[3]);
}
