// Reading the component registry file, shared by activation and the registration functions.
#pragma once

#include <qvr/com.h>

#include <string>
#include <string_view>
#include <vector>

namespace qvr::detail {

struct ClassRecord {
    std::string progid;
    CLSID clsid{};
    std::string module;
    std::string threading_model;
    GUID typelib{};
};

struct TypeLibRecord {
    GUID libid{};
    std::string name;
    uint16_t major = 0;
    uint16_t minor = 0;
    std::string module;
};

struct RegistryDoc {
    std::vector<ClassRecord> classes;
    std::vector<TypeLibRecord> typelibs;
};

// A missing file is an empty registry; an unreadable or malformed one is REGDB_E_READREGDB, its cause
// left for RegistryError().
HRESULT read_registry(const std::string& path, RegistryDoc* doc);

// ProgIDs compare as the registry compares keys: ASCII letters without regard to case.
bool same_progid(std::string_view a, std::string_view b);

}  // namespace qvr::detail
