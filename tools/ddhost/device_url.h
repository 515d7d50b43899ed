// Where ddhost finds the device: --device URL and --poll-address N.
#pragma once

#include "ddhost.h"

#include <qvr/hart/hart_ip_client.h>

#include <optional>
#include <string>

namespace ddhost {

struct DeviceUrl {
    std::string text;                          // as given
    std::optional<qvr::hart::HartIpOptions> ip; // absent for the in-process simulation
    int poll_address = 0;                      // the short address command 0 goes to
    bool simulation() const { return !ip; }
};

// `sim` (the in-process simulation, the default), `hartip://HOST[:PORT]` (TCP) or `hartip+udp://HOST[:PORT]`,
// and a polling address 0-15. A malformed URL or poll address is a UsageError.
DeviceUrl device_url(const Options& opt);

}  // namespace ddhost
