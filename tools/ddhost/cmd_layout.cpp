/*
 * Refuses the layout subcommand with a usage error; nothing is computed.
 */
#include "ddhost.h"

namespace ddhost {

int cmd_layout(const Options&) { throw UsageError{"layout: not available yet"}; }

}  // namespace ddhost
