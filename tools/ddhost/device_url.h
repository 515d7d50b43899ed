// Where ddhost finds the device: --device URL and --poll-address N.
#pragma once

#include "ddhost.h"

#include <cstdint>
#include <string>

namespace ddhost {

struct DeviceUrl {
    enum class Kind { simulation, hartip_tcp, hartip_udp };
    Kind kind = Kind::simulation;
    std::string host;     // a host name or an IPv4/IPv6 address ("[::1]" given without brackets here)
    uint16_t port = 5094; // the HART-IP port
    int poll_address = 0; // the short address command 0 goes to
};

// `sim` (the in-process simulation, the default), `hartip://HOST[:PORT]` (TCP) or `hartip+udp://HOST[:PORT]`.
// A malformed URL or poll address is a UsageError.
DeviceUrl parse_device_url(const std::string& url, const std::string& poll_address = "0");

// The device the options name (--device, --poll-address).
DeviceUrl device_url(const Options& opt);

// "hartip://127.0.0.1:5094" and the like, for messages.
std::string describe(const DeviceUrl& url);

}  // namespace ddhost
