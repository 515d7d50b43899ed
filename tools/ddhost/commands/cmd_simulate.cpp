// ddhost simulate: the simulated transmitter served over HART-IP (TCP and UDP), and with --pty on a serial line
// (a pseudo-terminal) as well, one loop behind both, until SIGINT or SIGTERM; in burst mode its burst frame is
// published to every HART-IP session and sent on the serial line; with --state the devices are kept in a file.
// --poll-address 0,3,7 puts a transmitter at each address (multidrop), each its own device; --foreign N adds a
// HART 7 device of another make at polling address N. With --psk-file it serves HART-IP version 2 over TLS and
// DTLS, and version 1 only with --allow-v1. --level holds the process level of every transmitter, --fault gives
// each the sensor fault named.
#include "format/tool_texts.h"
#include "config/sim_state.h"
#include "ddhost.h"
#include "model/loaded_model.h"
#include "session/device_url.h"

#include <qvr/hart/burst_publisher.h>
#include <qvr/hart/hart_ip_server.h>
#include <qvr/hart/foreign_transmitter.h>
#include <qvr/hart/line_timing.h>
#include <qvr/hart/pty_server.h>
#include <qvr/hart/simulated_loop.h>
#include <qvr/hart/simulated_transmitter.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ddhost {

namespace {

// The keys of --psk-file: lines "IDENTITY HEXKEY" (16 to 64 bytes), blank lines and # comments.
std::map<std::string, std::vector<uint8_t>> read_psk_file(const std::string& path) {
    std::istringstream in(read_private_file(path, "key file"));
    std::map<std::string, std::vector<uint8_t>> keys;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string identity, hex, extra;
        if (!(words >> identity) || identity.starts_with('#')) continue;
        const auto key = (words >> hex) ? hex_key(hex) : std::nullopt;
        if (!key || key->size() < 16 || key->size() > 64 || (words >> extra))
            throw OperationError{path + ":" + std::to_string(number) +
                                 ": want \"IDENTITY HEXKEY\", a key of 32 to 128 hex digits"};
        if (identity.size() > 128)
            throw OperationError{path + ":" + std::to_string(number) + ": an identity has at most 128 characters"};
        keys[identity] = *key;
    }
    if (keys.empty()) throw OperationError{path + ": no \"IDENTITY HEXKEY\" line"};
    return keys;
}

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

// --poll-address N or N,N,...: one transmitter at each, every address once; --foreign N, each address free.
std::vector<int> address_list(const Options& opt) {
    std::vector<int> out(opt.simulate.poll_addresses.begin(), opt.simulate.poll_addresses.end());
    if (out.empty()) out.push_back(opt.poll_address);  // given before the subcommand, or the default
    // The module's transmitter is a HART 5 device: it answers at 0 to 15 only.
    for (int address : out)
        if (address > 15)
            throw UsageError{"--poll-address wants a whole number from 0 to 15, got \"" + std::to_string(address) +
                             "\" (the transmitter is a HART 5 device; --foreign N puts a HART 7 device at 16-63)"};
    std::set<int> seen;
    for (int address : out)
        if (!seen.insert(address).second)
            throw UsageError{"--poll-address: polling address " + std::to_string(address) +
                             " is given twice; each device on the loop needs its own"};
    for (int address : opt.simulate.foreign)
        if (!seen.insert(address).second)
            throw UsageError{"--foreign " + std::to_string(address) + ": polling address " + std::to_string(address) +
                             " is taken; each device on the loop needs its own"};
    return out;
}

uint32_t device_id_of(const std::array<uint8_t, 5>& address) {
    return (unsigned(address[2]) << 16) | (unsigned(address[3]) << 8) | address[4];
}

// The first line: which devices serve (the polling addresses as they are now: a loaded state may have moved them).
std::string loop_text(const std::vector<std::unique_ptr<qvr::hart::SimulatedTransmitter>>& devices,
                      const std::vector<std::unique_ptr<qvr::hart::ForeignTransmitter>>& foreign) {
    if (devices.size() == 1 && foreign.empty())
        return "simulated transmitter (device id " + std::to_string(device_id_of(devices[0]->long_address())) +
               ", polling address " + std::to_string(devices[0]->polling_address()) + ")";
    std::string out = "simulated loop of " + std::to_string(devices.size() + foreign.size()) + " devices (";
    for (size_t i = 0; i < devices.size(); ++i)
        out += (i ? "; " : "") + std::string("transmitter device id ") +
               std::to_string(device_id_of(devices[i]->long_address())) + " at polling address " +
               std::to_string(devices[i]->polling_address());
    for (const auto& d : foreign)
        out += "; foreign HART 7 device id " + std::to_string(d->device_id()) + " at polling address " +
               std::to_string(d->polling_address());
    return out + ")";
}

}  // namespace

int cmd_simulate(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::takes_no_arguments, opt.lang, {"simulate"})};
    qvr::hart::HartIpServerOptions server_options;
    server_options.port = static_cast<uint16_t>(opt.simulate.listen.port);
    const std::vector<int> poll_addresses = address_list(opt);
    const std::vector<int32_t>& foreign_addresses = opt.simulate.foreign;
    server_options.address = ipv4_address(opt.simulate.listen.host);
    if (opt.simulate.allow_v1 && !opt.simulate.psk_file)
        throw UsageError{"simulate: --allow-v1 goes with --psk-file (without keys only version 1 is served)"};
    if (opt.simulate.psk_file) {
        if (opt.simulate.psk_file->empty()) throw UsageError{"simulate: --psk-file wants a file"};
        server_options.keys = [keys = read_psk_file(*opt.simulate.psk_file)](const std::string& identity) {
            const auto it = keys.find(identity);
            return it == keys.end() ? std::nullopt : std::optional<std::vector<uint8_t>>(it->second);
        };
        server_options.allow_v1 = opt.simulate.allow_v1;
    }
    // A serial line at a modem's speed: replies held back as the line would hold them.
    qvr::hart::LineTiming line;
    if (opt.simulate.baud || opt.simulate.turnaround) {
        if (!opt.simulate.pty) throw UsageError{"simulate: --baud and --turnaround pace the serial line: add --pty"};
        if (!opt.simulate.baud) throw UsageError{"simulate: --turnaround needs --baud"};
        line.baud = static_cast<unsigned>(*opt.simulate.baud);
        if (opt.simulate.turnaround)
            line.turnaround_min = line.turnaround_max = std::chrono::milliseconds(*opt.simulate.turnaround);
    }

    const LoadedModule loaded = load_module(opt);
    // Each transmitter its own device: the first is the seeded one, the others count its device id and tag on.
    std::vector<std::unique_ptr<qvr::hart::SimulatedTransmitter>> devices;
    for (size_t i = 0; i < poll_addresses.size(); ++i) {
        auto device = std::make_unique<qvr::hart::SimulatedTransmitter>(loaded.data_model, poll_addresses[i]);
        if (i > 0) {
            const uint32_t seeded = device_id_of(devices.front()->long_address());
            device->set_value(u"device_id", qvr::Variant::i4(static_cast<int32_t>(seeded + i)));
            char tag[32];
            std::snprintf(tag, sizeof tag, "NIVO-%02zu", i + 1);
            device->set_value(u"tag", qvr::Variant::str(qvr::from_utf8(tag)));
        }
        devices.push_back(std::move(device));
    }
    std::vector<std::unique_ptr<qvr::hart::ForeignTransmitter>> foreign;
    for (size_t i = 0; i < foreign_addresses.size(); ++i)
        foreign.push_back(std::make_unique<qvr::hart::ForeignTransmitter>(
            foreign_addresses[i], static_cast<uint32_t>(qvr::hart::ForeignTransmitter::default_device_id + i)));
    std::optional<SimulatorState> state;
    if (opt.simulate.state) {
        const std::string& path = *opt.simulate.state;
        if (path.empty()) throw UsageError{"simulate: --state wants a file"};
        std::vector<qvr::hart::SimulatedTransmitter*> kept;
        for (auto& d : devices) kept.push_back(d.get());
        std::vector<qvr::hart::ForeignTransmitter*> kept_foreign;
        for (auto& d : foreign) kept_foreign.push_back(d.get());
        state.emplace(path, std::move(kept), std::move(kept_foreign), loaded);
        state->load_or_create();
    }
    for (auto& d : devices) {
        d->hold_level(opt.simulate.level);
        if (!opt.simulate.fault.empty() && !d->set_fault(opt.simulate.fault))
            throw OperationError{"simulate: --fault " + opt.simulate.fault +
                                 ": the module's status table has no such error; give another --module"};
        d->settle();
    }
    // Both links answer from the one loop; each device keeps its state itself.
    qvr::hart::SimulatedLoop loop;
    for (auto& d : devices) loop.add(*d);
    for (auto& d : foreign) loop.add(*d);
    auto answer = [&loop](std::span<const uint8_t> frame) { return loop.answer(frame); };
    // Version 2 sessions: Direct PDU reaches the first transmitter (the HART-IP device itself) through the loop
    // as its frames do, and the audit log counts its configuration changes.
    qvr::hart::SimulatedTransmitter& own = *devices.front();
    server_options.direct = [&own, answer](std::span<const qvr::hart::ip::DirectCommand> commands) {
        const auto to =
            qvr::hart::ip::direct_over_frames(answer, qvr::hart::Address::from_bytes(own.long_address()),
                                              qvr::hart::Address::polling(static_cast<uint8_t>(own.polling_address())));
        return to(commands);
    };
    server_options.change_counter = [&own] { return static_cast<uint16_t>(own.changes()); };
    server_options.refusal_note = [](const std::string& line) {
        std::fprintf(stderr, "ddhost: simulate: %s\n", line.c_str());
    };
    auto server = qvr::hart::HartIpServer::open(server_options, answer);
    if (!server) {
        std::fprintf(stderr, "ddhost: simulate: %s\n", server.error().c_str());
        return 1;
    }

    std::unique_ptr<qvr::hart::PtyServer> pty;
    if (opt.simulate.pty) {
        auto opened = qvr::hart::PtyServer::open(
            answer, [&loop] { return loop.response_preambles(); }, line);
        if (!opened) {
            std::fprintf(stderr, "ddhost: simulate: %s\n", opened.error().c_str());
            return 1;
        }
        pty = std::move(opened.value());
    }

    std::vector<qvr::hart::BurstSink*> burst_links{server->get()};
    if (pty) burst_links.push_back(pty.get());
    std::vector<std::unique_ptr<qvr::hart::BurstPublisher>> bursts;
    for (auto& d : devices) bursts.push_back(std::make_unique<qvr::hart::BurstPublisher>(*d, burst_links));
    running_server = server->get();
    running_pty = pty.get();
    struct sigaction action {};
    action.sa_handler = stop_serving;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const char* versions = !opt.simulate.psk_file  ? ""
                           : opt.simulate.allow_v1 ? " (version 2 over TLS and DTLS, version 1 in the clear)"
                                                   : " (version 2 only, over TLS and DTLS)";
    std::printf("%s serving HART-IP on %s:%u, TCP and UDP%s\n", loop_text(devices, foreign).c_str(),
                (*server)->address().c_str(), unsigned((*server)->port()), versions);
    if (pty)
        std::printf("serial line on %s%s (--device serial:%s)\n", pty->path().c_str(),
                    line.paced() ? (" at " + std::to_string(line.baud) + " bit/s").c_str() : "", pty->path().c_str());
    std::fflush(stdout);
    std::thread serial;
    if (pty) serial = std::thread([&pty] { pty->run(); });
    (*server)->run();
    bursts.clear();
    if (pty) {
        pty->stop();
        serial.join();
    }
    running_server = nullptr;
    running_pty = nullptr;
    return 0;
}

}  // namespace ddhost
