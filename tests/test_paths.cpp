/*
 * Defines the three path constants from macros the build supplies for this one source file.
 */
#include "support/test_paths.h"

namespace qvrtest::paths {
const char* const module = QVR_BUILT_MODULE;
const char* const ddhost = QVR_BUILT_DDHOST;
const char* const source = QVR_SOURCE_ROOT;
}  // namespace qvrtest::paths
