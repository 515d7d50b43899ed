/*
 * Refuses the run subcommand with a usage error; no method runs.
 */
#include "ddhost.h"

namespace ddhost {

int cmd_run(const Options&) { throw UsageError{"run: not available yet"}; }

}  // namespace ddhost
