#include "device_url.h"

namespace ddhost {

DeviceUrl device_url(const Options& opt) {
    DeviceUrl out;
    out.text = opt.last("--device", "sim");
    const std::string poll = opt.last("--poll-address", "0");
    // HART 5 devices answer command 0 at polling addresses 0 to 15.
    if (poll.empty() || poll.size() > 2 || poll.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(poll) > 15)
        throw UsageError{"--poll-address wants a number from 0 to 15, got \"" + poll + "\""};
    out.poll_address = std::stoi(poll);
    if (out.text == "sim") return out;
    auto ip = qvr::hart::parse_hart_ip_url(out.text);
    if (!ip) throw UsageError{"--device: " + ip.error() + "; or sim for the in-process simulation"};
    out.ip = std::move(ip.value());
    return out;
}

}  // namespace ddhost
