// The HART identity a module describes: manufacturer, device type and the device revision it is written for, as
// the module's own variables state them (their enumerations and ranges).
#pragma once

#include "model/loaded_model.h"

#include <qvr/hart/wire_device.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ddhost {

// Rows of (what, text) for `info`, e.g. ("manufacturer id", "17 (0x11) Korvendalmatic"); a variable the module does
// not register, or whose type fails to compute, says so in its row.
std::vector<std::pair<std::string, std::string>> hart_identity(const LoadedModule& module);

// A device's make and type in `lang`, "manufacturer 17 (name), device type 0x5E", with the module's names.
std::string identity_words(qvr::refhost::HostModel& model, const qvr::hart::DeviceIdentity& device,
                           std::string_view lang);
// Why the module does not describe the device, in `lang` (the library's own line in English); empty when it does.
std::string mismatch_words(qvr::hart::CommandEngine& engine, const qvr::hart::DeviceIdentity& device,
                           std::string_view lang);

}  // namespace ddhost
