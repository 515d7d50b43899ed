// The entries of the commands of commands.def, defined by group: universal, common-practice and device-specific,
// and their numbers, so that methods sending a command name the number it is registered with.
#pragma once

#include "commands/command_model.h"

#include <cstdint>

namespace qvr::module {

#define QVR_COMMAND(number, tag) extern const CommandSpec tag##_spec;
#include "commands/commands.def"

namespace command_number {
#define QVR_COMMAND(number, tag) inline constexpr int16_t tag = number;
#include "commands/commands.def"
}  // namespace command_number

}  // namespace qvr::module
