// Reading variables from the device through the module's read commands, each command sent once.
#pragma once

#include "device_session.h"

#include <string>
#include <vector>

namespace ddhost {

// Sends, once each, the read commands (with their index values) whose replies carry the variables, and
// returns the device status of the last reply. Variables no read command carries are skipped. A reply with
// an error code is an OperationError with its text.
int read_from_device(DeviceSession& session, const std::vector<std::u16string>& variables, const std::string& lang);

}  // namespace ddhost
