/*
 * Turns the --device and --poll-address options into a DeviceUrl and opens a transport for it.
 * device_url picks the kind by prefix: the in-process simulation, a saved configuration file, a
 * serial modem or a HART-IP place. open_transport connects only to the serial or HART-IP kinds.
 * refuse_offline lets a command stop early when the URL names a saved file.
 */
#include "device_url.h"

namespace ddhost {

DeviceUrl device_url(const Options& opt) {
    DeviceUrl out;
    out.text = opt.last("--device", "sim");
    // The poll text is checked before stoi runs, so stoi only ever sees one or two digits: "7"
    // gives 7, while "16", "015" and "-1" are usage errors.
    const std::string poll = opt.last("--poll-address", "0");
    // HART 5 devices answer command 0 at polling addresses 0 to 15.
    if (poll.empty() || poll.size() > 2 || poll.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(poll) > 15)
        throw UsageError{"--poll-address wants a number from 0 to 15, got \"" + poll + "\""};
    out.poll_address = std::stoi(poll);
    // This is checked before the sim return, so --no-rts with sim or file: is refused too.
    if (opt.has("--no-rts") && out.text.rfind("serial:", 0) != 0)
        throw UsageError{"--no-rts is for --device serial:PATH"};
    if (out.text == "sim") return out;
    if (out.text.rfind("file:", 0) == 0) {
        out.file = out.text.substr(5);
        if (out.file->empty()) throw UsageError{"--device file: wants a configuration file, file:CONFIG.json"};
        return out;
    }
    if (out.text.rfind("serial:", 0) == 0) {
        auto serial = qvr::hart::parse_serial_url(out.text);
        if (!serial) throw UsageError{"--device: " + serial.error()};
        serial->key_rts = !opt.has("--no-rts");
        out.serial = std::move(serial.value());
        return out;
    }
    auto ip = qvr::hart::parse_hart_ip_url(out.text);
    if (!ip) throw UsageError{"--device: " + ip.error() + "; or serial:PATH, file:CONFIG.json, or sim for the in-process simulation"};
    out.ip = std::move(ip.value());
    return out;
}

void refuse_offline(const DeviceUrl& url, const std::string& command, const std::string& what) {
    if (url.file)
        throw OperationError{command + ": " + *url.file + " is a saved configuration, not a device: " + what};
}

}  // namespace ddhost

namespace ddhost {

std::unique_ptr<qvr::hart::Transport> open_transport(const DeviceUrl& url) {
    if (url.serial) {
        auto port = qvr::hart::SerialTransport::open(*url.serial);
        if (!port) throw OperationError{port.error()};  // it names the port
        return std::move(port.value());
    }
    if (!url.ip) throw OperationError{"no device place to connect to"};
    auto client = qvr::hart::HartIpClient::connect(*url.ip);
    if (!client) throw OperationError{client.error()};  // it names the place
    return std::move(client.value());
}

}  // namespace ddhost
