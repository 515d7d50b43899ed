// The module's count of live objects and server locks: the one mutable global, read by DllCanUnloadNow;
// and where the module file lies.
#pragma once

#include <qvr/com.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace qvr::module {

std::atomic<int32_t>& live_count();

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
