// ddhost simulate: the simulated transmitter served over HART-IP (TCP and UDP) until SIGINT or SIGTERM; in burst
// mode its burst frame is published to every session; with --state the device is kept in a file.
#include "ddhost.h"
#include "loaded_model.h"
#include "sim_state.h"

#include <qvr/hart/burst_publisher.h>
#include <qvr/hart/hart_ip_server.h>
#include <qvr/hart/simulated_transmitter.h>

#include <csignal>
#include <optional>
#include <cstdio>
#include <string>

namespace ddhost {

namespace {

// Read by the signal handler to stop serving. It is set only once the server is open and cleared
// after run returns.
qvr::hart::HartIpServer* running_server = nullptr;

// The handler does nothing but ask the server to stop; a signal before the server is set does
// nothing.
extern "C" void stop_serving(int) {
    if (running_server) running_server->stop();
}

// A whole decimal number in [min, max], else a usage error naming the option.
long whole(const std::string& option, const std::string& text, long min, long max) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{option + " wants a number, got \"" + text + "\""};
    const long v = std::stol(text);
    if (v < min || v > max)
        throw UsageError{option + " " + text + " is outside " + std::to_string(min) + "-" + std::to_string(max)};
    return v;
}

}  // namespace

int cmd_simulate(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{"simulate takes no arguments"};
    const std::string listen = opt.last("--listen", "127.0.0.1:5094");
    // Splitting at the last colon keeps any colons inside the address. A colon first means no
    // address and is refused, and a trailing colon leaves an empty port, which whole refuses.
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) throw UsageError{"--listen wants ADDR:PORT, got \"" + listen + "\""};
    qvr::hart::HartIpServerOptions server_options;
    server_options.address = listen.substr(0, colon);
    server_options.port = static_cast<uint16_t>(whole("--listen", listen.substr(colon + 1), 0, 65535));
    const int poll_address = static_cast<int>(whole("--poll-address", opt.last("--poll-address", "0"), 0, 15));

    const LoadedModule loaded = load_module(opt);
    qvr::hart::SimulatedTransmitter device(loaded.data_model, poll_address);
    std::optional<SimulatorState> state;
    if (opt.has("--state")) {
        const std::string path = opt.last("--state", "");
        if (path.empty()) throw UsageError{"simulate: --state wants a file"};
        // The saved state is loaded, or the file created, before the server opens, so the first
        // frame is answered from it.
        state.emplace(path, device, loaded);
        state->load_or_create();
    }
    auto server = qvr::hart::HartIpServer::open(server_options, [&](std::span<const uint8_t> frame) {
        auto reply = device.answer(frame);
        // After every answered frame the state is written back, but only when it changed.
        if (state) state->save_if_changed();
        return reply;
    });
    if (!server) {
        std::fprintf(stderr, "ddhost: simulate: %s\n", server.error().c_str());
        return 1;
    }

    // Ties bursts to this device and server; it must outlive run, which it does as a local of this
    // scope.
    qvr::hart::BurstPublisher burst(device, **server);
    running_server = server->get();
    // Both signals get the same handler with an empty mask and no flags.
    struct sigaction action {};
    action.sa_handler = stop_serving;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const auto address = device.long_address();
    const int poll_now = device.polling_address();  // a loaded state may have moved it
    // The device id printed is bytes 2 to 4 of the long address, most significant first.
    std::printf("simulated transmitter (device id %u, polling address %d) serving HART-IP on %s:%u, TCP and UDP\n",
                (unsigned(address[2]) << 16) | (unsigned(address[3]) << 8) | address[4], poll_now,
                (*server)->address().c_str(), unsigned((*server)->port()));
    std::fflush(stdout);
    (*server)->run();
    running_server = nullptr;
    return 0;
}

}  // namespace ddhost
