// The fourteen (value, type, text) response codes that every command of the device draws from.
#pragma once

#include <cstdint>

namespace qvr::module {

// Response-code types, in the standard order of the description language.
enum ResponseType : int32_t {
    RC_SUCCESS = 0,
    RC_MISC_WARNING = 1,
    RC_DATA_ENTRY_WARNING = 2,
    RC_DATA_ENTRY_ERROR = 3,
    RC_MODE_ERROR = 4,
    RC_PROCESS_ERROR = 5,
    RC_MISC_ERROR = 6,
};

// One catalogue entry each; value 8 has four.
enum class Rc : uint8_t {
    NoError,                // 0
    InvalidSelection,       // 2
    TooHigh,                // 3
    TooLow,                 // 4
    TooFewBytes,            // 5
    DeviceSpecific,         // 6
    WriteProtected,         // 7
    NearestValueWarning,    // 8, MISC_WARNING, multi-language
    NearestValueEntry,      // 8, DATA_ENTRY_WARNING, English only
    UpdateInProgress,       // 8
    UpdateFail,             // 8
    InvalidValueSelection,  // 9
    Multidrop,              // 11
    AccessRestricted,       // 16
};

struct ResponseCodeEntry {
    int32_t value;
    int32_t type;
    const char16_t* description;
};

const ResponseCodeEntry& catalogue(Rc code);

}  // namespace qvr::module
