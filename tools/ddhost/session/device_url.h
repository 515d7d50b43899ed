// Where ddhost finds the device: --device URL and --poll-address N.
#pragma once

#include "ddhost.h"
#include "format/tool_texts.h"

#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/serial_transport.h>
#include <qvr/hart/transport.h>

#include <memory>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

struct DeviceUrl {
    std::string text;                                // as given
    std::optional<qvr::hart::HartIpOptions> ip;      // absent for the in-process simulation
    std::optional<qvr::hart::SerialOptions> serial;  // a HART modem (serial:PATH)
    std::optional<std::string> file;                 // a saved configuration opened without a wire (file:PATH)
    int poll_address = 0;                            // the short address command 0 goes to
    bool simulation() const { return !ip && !serial && !file; }
};

// The device is --device, else $QVR_DEVICE, else "device" of the settings file (settings_path), else `sim`:
// `sim` (the in-process simulation), `hartip://HOST[:PORT]` (TCP), `hartip+udp://HOST[:PORT]`,
// `serial:PATH` (with --no-rts for a modem that keys itself) or `file:CONFIG.json`, and a polling address 0-15.
// A malformed URL or poll address is a UsageError.
DeviceUrl device_url(const Options& opt);

// The settings file: $XDG_CONFIG_HOME/qvr/ddhost.json, else ~/.config/qvr/ddhost.json; empty when neither
// variable is set. A JSON object; its "device" is the default device URL.
std::string settings_path();

// The text of a file that holds keys (`what` names it): an OperationError saying how to fix it when other users
// may read or change it, or it cannot be read.
std::string read_private_file(const std::string& path, const std::string& what);
// Bytes of an even number of hex digits; nullopt for anything else.
std::optional<std::vector<uint8_t>> hex_key(std::string_view hex);

// What a command says on standard error, once, when it talks to the in-process simulation.
void announce_simulation(std::string_view lang);

// For what needs a device that answers (watch, scan, download, a method run): an OperationError when the
// device is a saved configuration, "COMMAND: PATH is a saved configuration, not a device: WHY" in `lang`.
void refuse_offline(const DeviceUrl& url, const std::string& command, Tx why, std::string_view lang);

// Connects to the device's place (not the in-process simulation); OperationError naming it, in `lang`, when
// that fails.
std::unique_ptr<qvr::hart::Transport> open_transport(const DeviceUrl& url, std::string_view lang);

}  // namespace ddhost
