// Reading variables from the device through the module's read commands, each command sent once; what identifies
// a device.
#pragma once

#include "session/device_session.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ddhost {

// Sends, once each, the read commands (with their index values) whose replies carry the variables, and
// returns the device status of the last reply. Variables no read command carries are skipped. A reply with
// an error code is an OperationError with its text.
int read_from_device(DeviceSession& session, const std::vector<std::u16string>& variables, const std::string& lang);

// The commands whose replies identify a device.
inline constexpr int32_t kIdentityCommands[] = {0, 12, 13, 16};
// The variables the replies of `commands` carry, in reply order, without the status bytes every reply has.
std::vector<std::u16string> identity_variables(qvr::hart::CommandEngine& engine,
                                               std::span<const int32_t> commands = kIdentityCommands);

}  // namespace ddhost
