// ddhost simulate: the simulated transmitter served over HART-IP (TCP and UDP), and with --pty on a serial line
// (a pseudo-terminal) as well, one device behind both, until SIGINT or SIGTERM; in burst mode its burst frame is
// published to every HART-IP session and sent on the serial line; with --state the device is kept in a file.
#include "config/sim_state.h"
#include "ddhost.h"
#include "model/loaded_model.h"

#include <qvr/hart/burst_publisher.h>
#include <qvr/hart/hart_ip_server.h>
#include <qvr/hart/pty_server.h>
#include <qvr/hart/simulated_transmitter.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace ddhost {

namespace {

qvr::hart::HartIpServer* running_server = nullptr;
qvr::hart::PtyServer* running_pty = nullptr;

extern "C" void stop_serving(int) {
    if (running_server) running_server->stop();
    if (running_pty) running_pty->stop();
}

// A numeric IPv4 address as it is, a host name as the IPv4 address it resolves to.
std::string ipv4_address(const std::string& host) {
    in_addr numeric{};
    if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || !found)
        throw OperationError{"simulate: --listen: cannot resolve \"" + host + "\" to an IPv4 address (" +
                             (rc != 0 ? ::gai_strerror(rc) : "no address") + "); give one such as 127.0.0.1"};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

}  // namespace

int cmd_simulate(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"simulate takes no arguments"};
    qvr::hart::HartIpServerOptions server_options;
    server_options.port = static_cast<uint16_t>(opt.simulate.listen.port);
    const int poll_address = opt.poll_address;
    server_options.address = ipv4_address(opt.simulate.listen.host);

    const LoadedModule loaded = load_module(opt);
    qvr::hart::SimulatedTransmitter device(loaded.data_model, poll_address);
    std::optional<SimulatorState> state;
    if (opt.simulate.state) {
        const std::string& path = *opt.simulate.state;
        if (path.empty()) throw UsageError{"simulate: --state wants a file"};
        state.emplace(path, device, loaded);
        state->load_or_create();
    }
    // Both links answer from the one device, which keeps its state itself.
    auto answer = [&device](std::span<const uint8_t> frame) { return device.answer(frame); };
    auto server = qvr::hart::HartIpServer::open(server_options, answer);
    if (!server) {
        std::fprintf(stderr, "ddhost: simulate: %s\n", server.error().c_str());
        return 1;
    }

    std::unique_ptr<qvr::hart::PtyServer> pty;
    if (opt.simulate.pty) {
        auto opened = qvr::hart::PtyServer::open(answer, [&device] {
            const qvr::Variant preambles = device.value(u"response_preambles");
            if (preambles->vt == VT_I4) return static_cast<size_t>(std::clamp<int32_t>(preambles->lVal, 5, 20));
            if (preambles->vt == VT_R8 && preambles->dblVal >= 5 && preambles->dblVal <= 20)
                return static_cast<size_t>(preambles->dblVal);
            return size_t{5};
        });
        if (!opened) {
            std::fprintf(stderr, "ddhost: simulate: %s\n", opened.error().c_str());
            return 1;
        }
        pty = std::move(opened.value());
    }

    std::vector<qvr::hart::BurstSink*> burst_links{server->get()};
    if (pty) burst_links.push_back(pty.get());
    qvr::hart::BurstPublisher burst(device, std::move(burst_links));
    running_server = server->get();
    running_pty = pty.get();
    struct sigaction action {};
    action.sa_handler = stop_serving;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const auto address = device.long_address();
    const int poll_now = device.polling_address();  // a loaded state may have moved it
    std::printf("simulated transmitter (device id %u, polling address %d) serving HART-IP on %s:%u, TCP and UDP\n",
                (unsigned(address[2]) << 16) | (unsigned(address[3]) << 8) | address[4], poll_now,
                (*server)->address().c_str(), unsigned((*server)->port()));
    if (pty) std::printf("serial line on %s (--device serial:%s)\n", pty->path().c_str(), pty->path().c_str());
    std::fflush(stdout);
    std::thread serial;
    if (pty) serial = std::thread([&pty] { pty->run(); });
    (*server)->run();
    if (pty) {
        pty->stop();
        serial.join();
    }
    running_server = nullptr;
    running_pty = nullptr;
    return 0;
}

}  // namespace ddhost
