// Reading variables from the device through the read plan: the fewest exchanges that carry them, command 0 once
// a session; what a view shows and what its display depends on; what identifies a device.
#pragma once

#include "model/std_menus.h"
#include "session/device_session.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ddhost {

class ValueTexts;

// Sends the fewest read commands (with their index values) whose replies carry the variables, each once, and
// returns the device status of the last reply (of the last one the session had when none was needed).
// Variables no read command carries are skipped. A reply with an error code is an OperationError with its text.
int read_from_device(DeviceSession& session, const std::vector<std::u16string>& variables, const std::string& lang);

// The variables the module looks up while it computes the item's attributes (and a variable's or a method's
// validity): the values its conditions test (a display format chosen by a setting, a validity, a menu item
// read-only while locked). Not what those lookups compute in turn.
std::vector<std::u16string> condition_variables(qvr::refhost::HostModel& model, std::u16string_view name,
                                                int32_t kind = HOST_KIND_VARIABLE);

// Reads what a view shows: the variables, the unit variables of their unit relations, and the values the
// module's conditions on them (and on the menus and methods `others` names) test, again while those conditions come to test others. The
// device status of the last reply.
int read_shown(DeviceSession& session, const ValueTexts& texts, const std::vector<std::u16string>& variables,
               const std::string& lang, const std::vector<ShownItem>& others = {});

// The variables among these that the device changes by itself (the module's dynamic class): what a refresh
// reads again. All of them when none is.
std::vector<std::u16string> changing_variables(qvr::refhost::HostModel& model,
                                               const std::vector<std::u16string>& variables);
// The class-set member that marks a value the device produces.
inline constexpr int kDynamicClass = 9;

// The commands whose replies identify a device.
inline constexpr int32_t kIdentityCommands[] = {0, 12, 13, 16};
// The variables the replies of `commands` carry, in reply order, without the status bytes every reply has.
std::vector<std::u16string> identity_variables(qvr::hart::CommandEngine& engine,
                                               std::span<const int32_t> commands = kIdentityCommands);

}  // namespace ddhost
