// Where the built module, ddhost and the sources are. Set in one source file (tests/test_paths.cpp) alone, so
// that no other test source depends on where the tree was built and a compiler cache serves every clone.
#pragma once

namespace qvrtest::paths {
extern const char* const module;
extern const char* const ddhost;
extern const char* const source;
}  // namespace qvrtest::paths

#define QVR_MODULE_PATH (::qvrtest::paths::module)
#define QVR_DDHOST_PATH (::qvrtest::paths::ddhost)
#define QVR_SOURCE_DIR (::qvrtest::paths::source)
