// The component registry file's records, text form and reading, shared by activation and the registration
// functions.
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

// The document in its file's text form. Reading fails with the cause, one line that says where and why the
// text is not a registry (the byte where the JSON breaks, or the entry that is wrong).
bool registry_from_text(std::string_view text, RegistryDoc* doc, std::string* cause);
std::string registry_to_text(const RegistryDoc& doc);

// Whether a text can go into the file: the reader takes only UTF-8, as JSON has it.
bool storable(std::string_view text);

// A missing file is an empty registry; an unreadable or malformed one is REGDB_E_READREGDB, its cause
// left for RegistryError().
HRESULT read_registry(const std::string& path, RegistryDoc* doc);

// ProgIDs compare as the registry compares keys: ASCII letters without regard to case.
bool same_progid(std::string_view a, std::string_view b);

}  // namespace qvr::detail
