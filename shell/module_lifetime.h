// The module's counts of live objects and of server locks: the one mutable state, read by DllCanUnloadNow;
// and where the module file lies.
#pragma once

#include <qvr/com.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace qvr::module {

std::atomic<int32_t>& live_count();

// IClassFactory.LockServer: a lock holds the module loaded; an unlock without a lock held changes nothing.
void lock_server(bool lock);
bool server_locked();

// The real path of this module file, wherever it was loaded from.
HRESULT own_path(char (&path)[PATH_MAX]);

// A member of every object the module hands out: the module stays loaded while one exists.
class LiveObject {
public:
    LiveObject() { ++live_count(); }
    LiveObject(const LiveObject&) : LiveObject() {}
    LiveObject& operator=(const LiveObject&) = default;
    ~LiveObject() { --live_count(); }
};

}  // namespace qvr::module
