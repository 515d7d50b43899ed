// A HART-IP proxy on loopback for bench/publish-flood: it passes one TCP connection at a time to a device and,
// after every message the device sends, puts FLOOD valid publish messages (burst frames of commands 1 and 3 of
// the device's own address, as a device in burst mode sends them) into the stream to the client. It prints its
// port on the first line and stops by itself after SECONDS.
//
// usage: qvr_flood_proxy UPSTREAM_PORT FLOOD SECONDS
#include <qvr/hart/frame.h>
#include <qvr/hart/hart_ip.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using namespace qvr::hart;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

int loopback_socket(uint16_t port, bool listen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listen) {
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) return -1;
    } else if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        return -1;
    }
    return fd;
}

bool send_all(int fd, const Bytes& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The burst frames a device at `address` would publish: command 1 (unit, primary value) and command 3.
Bytes burst(const Address& address, uint8_t command, uint16_t count) {
    Bytes data{0x00, 0x00, 0x2D, 0x40, 0x20, uint8_t(count >> 8), uint8_t(count)};
    if (command == 3) data.resize(26, 0x41);
    auto frame = encode_frame({FrameType::back, address.with_burst_mode(true), command, data});
    return frame ? *frame : Bytes{};
}

// Passes one client connection until either side closes or the time is up.
void relay(int client, uint16_t upstream_port, int flood, Clock::time_point end) {
    const int device = loopback_socket(upstream_port, false);
    if (device < 0) return;
    ip::StreamSplitter from_device;
    std::optional<Address> address;  // the device's long address, learnt from the client's requests
    uint16_t publish_sequence = 0;
    uint8_t buf[65536];
    while (Clock::now() < end) {
        pollfd p[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0) continue;
        if (p[0].revents) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0 || !send_all(device, Bytes(buf, buf + n))) break;
            // A long-framed request names the device: delimiter 0x82, then five address bytes.
            if (n >= 8 + 6 && buf[8] == 0x82) address = Address::from_bytes(std::span<const uint8_t>(buf + 9, 5));
        }
        if (p[1].revents) {
            const ssize_t n = ::recv(device, buf, sizeof buf, 0);
            if (n <= 0) break;
            from_device.feed(std::span<const uint8_t>(buf, static_cast<size_t>(n)));
            Bytes out;
            for (;;) {
                auto next = from_device.next();
                if (!next || !*next) break;
                auto again = ip::encode_message((*next)->header.type, (*next)->header.id, (*next)->header.status,
                                                (*next)->header.sequence, (*next)->body, (*next)->header.version);
                if (again) out.insert(out.end(), again->begin(), again->end());
                for (int i = 0; address && i < flood; ++i) {
                    auto m = ip::encode_message(ip::MessageType::publish, ip::MessageId::pass_through, 0,
                                                publish_sequence++, burst(*address, i % 2 ? 3 : 1, uint16_t(i)));
                    if (m) out.insert(out.end(), m->begin(), m->end());
                }
            }
            if (!send_all(client, out)) break;
        }
    }
    ::close(device);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qvr_flood_proxy UPSTREAM_PORT FLOOD SECONDS\n");
        return 2;
    }
    const auto upstream = static_cast<uint16_t>(std::atoi(argv[1]));
    const int flood = std::atoi(argv[2]);
    const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    const int listener = loopback_socket(0, true);
    if (listener < 0) return 1;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::printf("%u\n", unsigned(ntohs(a.sin_port)));
    std::fflush(stdout);
    while (Clock::now() < end) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        relay(client, upstream, flood, end);
        ::close(client);
    }
    return 0;
}
