/*
 * Loads the system SQLite library at run time once per process and hands out its function table.
 * Function-local statics under a mutex let the first call decide the outcome: it remembers either
 * the loaded table or a failure message. Later calls return the same table, or repeat the same
 * reason, without trying again.
 */
#include "archive/sqlite_library.h"

#include <dlfcn.h>

#include <mutex>

namespace ddhost {

const SqliteLibrary* sqlite_library(std::string& why) {
    static std::mutex mutex;
    static SqliteLibrary library;
    static const SqliteLibrary* loaded = nullptr;
    static std::string failed;
    std::lock_guard lock(mutex);
    if (!loaded && failed.empty()) {
        // The soname the headers were built for; the package depends on the library that has it.
        if (void* handle = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL)) {
            bool whole = true;
#define DDHOST_SQLITE_LOAD(name)                                                                \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, "sqlite3_" #name)); \
    whole = whole && library.name != nullptr;
            // Every function in the list is looked up; one missing symbol makes the whole library
            // count as failed.
            DDHOST_SQLITE_FUNCTIONS(DDHOST_SQLITE_LOAD)
#undef DDHOST_SQLITE_LOAD
            if (whole)
                loaded = &library;
            else
                failed = "libsqlite3.so.0 lacks functions the archive needs";
        } else {
            const char* e = ::dlerror();
            failed = std::string(e ? e : "libsqlite3.so.0 cannot be loaded") + "; install libsqlite3-0";
        }
    }
    // `why` is written only on failure and is left untouched on success.
    if (!loaded) why = failed;
    return loaded;
}

}  // namespace ddhost
