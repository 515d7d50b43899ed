// Where ddhost finds the device: --device URL and --poll-address N.
#pragma once

#include "ddhost.h"

#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/serial_transport.h>
#include <qvr/hart/transport.h>

#include <memory>

#include <optional>
#include <string>

namespace ddhost {

struct DeviceUrl {
    std::string text;                          // as given
    std::optional<qvr::hart::HartIpOptions> ip; // absent for the in-process simulation
    std::optional<qvr::hart::SerialOptions> serial;  // a HART modem (serial:PATH)
    int poll_address = 0;                      // the short address command 0 goes to
    bool simulation() const { return !ip && !serial; }
};

// `sim` (the in-process simulation, the default), `hartip://HOST[:PORT]` (TCP), `hartip+udp://HOST[:PORT]` or
// `serial:PATH` (with --no-rts for a modem that keys itself), and a polling address 0-15. A malformed URL or poll
// address is a UsageError.
DeviceUrl device_url(const Options& opt);

// Connects to the device's place (not the in-process simulation); OperationError naming it when that fails.
std::unique_ptr<qvr::hart::Transport> open_transport(const DeviceUrl& url);

}  // namespace ddhost
