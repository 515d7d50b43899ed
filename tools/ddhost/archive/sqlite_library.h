// The SQLite functions the archive calls, from Debian's libsqlite3 loaded when an archive is first opened: the
// subcommands that keep no snapshot start without it (binding its symbols costs each start about 1.1 M
// instructions, a third of ddhost's own start).
#pragma once

#include <sqlite3.h>

#include <string>

namespace ddhost {

// clang-format off
#define DDHOST_SQLITE_FUNCTIONS(F)                                                                  \
    F(bind_int64) F(bind_null) F(bind_text) F(busy_timeout) F(clear_bindings) F(close) F(column_int) \
    F(column_int64) F(column_text) F(column_type) F(errcode) F(errmsg) F(exec) F(extended_errcode)   \
    F(finalize) F(open_v2) F(prepare_v2) F(reset) F(step)
// clang-format on

struct SqliteLibrary {
#define DDHOST_SQLITE_POINTER(name) decltype(&::sqlite3_##name) name = nullptr;
    DDHOST_SQLITE_FUNCTIONS(DDHOST_SQLITE_POINTER)
#undef DDHOST_SQLITE_POINTER
};

// The library, loaded on the first call and kept for the rest of the process; null with `why` set when it
// cannot be loaded.
const SqliteLibrary* sqlite_library(std::string& why);

}  // namespace ddhost
