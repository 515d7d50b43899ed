// The entries of the commands of commands.def, defined by group: universal, common-practice and device-specific.
#pragma once

#include "commands/command_model.h"
#include "commands/command_numbers.h"

namespace qvr::module {

#define QVR_COMMAND(tag) extern const CommandSpec tag##_spec;
#include "commands/commands.def"

}  // namespace qvr::module
