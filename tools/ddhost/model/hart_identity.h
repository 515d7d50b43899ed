// The HART identity a module describes: manufacturer, device type and the device revision it is written for, as
// the module's own variables state them (their enumerations and ranges).
#pragma once

#include "model/loaded_model.h"

#include <string>
#include <utility>
#include <vector>

namespace ddhost {

// Rows of (what, text) for `info`, e.g. ("manufacturer id", "17 (0x11) Korvendalmatic"); a variable the module does
// not register, or whose type fails to compute, says so in its row.
std::vector<std::pair<std::string, std::string>> hart_identity(const LoadedModule& module);

}  // namespace ddhost
