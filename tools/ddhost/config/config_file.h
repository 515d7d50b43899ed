// The configuration file of `ddhost upload` / `download` (and of `simulate --state`): one JSON format, so that a
// saved configuration can be opened again as a device without a wire.
//
//   {"format": "qvr-configuration", "version": 1,
//    "module": {"manufacturer": ..., "device": ..., "version": ...},
//    "device": {"manufacturer_id": 17, "device_type": 94, "device_id": 305188, "tag": "NIVO-01"},
//    "variables": [{"name": ..., "value": ..., "unit": "m" | null, "kind": "setting" | "measurement",
//                   "upload": true | false}, ...]}
//
// Values as ddhost prints them: integers and floats as numbers, texts as strings, no value as null. "setting":
// some write command carries it; "upload": an item of the module's upload_menu or upload_variables.
#pragma once

#include <qvr/ptr.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

struct ConfigEntry {
    std::string name;
    nlohmann::json value;  // number, string or null
    std::optional<std::string> unit;
    bool setting = false;
    bool upload = false;
};

struct Configuration {
    std::string module_manufacturer, module_device, module_version;
    int64_t manufacturer_id = 0, device_type = 0, device_id = 0;
    std::string tag;
    std::vector<ConfigEntry> variables;
};

std::string configuration_json(const Configuration& config);
// Reads and checks a configuration file; OperationError "PATH: why" (in `lang`) when it cannot be read or is
// malformed.
Configuration read_configuration(const std::string& path, std::string_view lang = "en");
// The JSON document of a file ddhost keeps, read as read_configuration reads one; OperationError when it cannot
// be read or is not JSON.
nlohmann::json read_document(const std::string& path, std::string_view lang = "en");
// A configuration document already read; `where` begins each error line.
Configuration configuration_of(const nlohmann::json& doc, const std::string& where, std::string_view lang = "en");

// A JSON value as the model holds values (see configuration_json); VT_EMPTY for null.
qvr::Variant variant_of(const nlohmann::json& value);

// Writes `text` to `path` whole or not at all: a temporary file in the same folder, flushed to disk, then
// renamed over the old one, whose permissions it keeps. A symbolic link stays and its target is written. Refuses
// (OperationError naming the path) what is not a regular file, a file the user may not change, and any failed step.
void write_whole(const std::string& path, const std::string& text, std::string_view lang = "en");

}  // namespace ddhost
