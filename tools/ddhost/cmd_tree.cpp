#include "ddhost.h"

namespace ddhost {

int cmd_tree(const Options&) { throw UsageError{"tree: not available yet"}; }

}  // namespace ddhost
