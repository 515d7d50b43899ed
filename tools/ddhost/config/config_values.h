// What a configuration file holds of a device, and how its values compare with the device's.
#pragma once

#include "config/config_file.h"
#include "session/device_session.h"

#include <string>
#include <vector>

namespace ddhost {

// The variables an upload reads, in its order: the items of the module's upload_menu and upload_variables
// first (marked), then every other variable a read command carries. The status bytes are left out.
struct UploadItem {
    std::u16string name;
    bool upload = false;
};
std::vector<UploadItem> upload_items(DeviceSession& session);

// A setting: some write command carries it and the module does not class it as a measured value (dynamic),
// a diagnosis or a device reset, which a configuration must never write back.
bool is_setting(DeviceSession& session, std::u16string_view name);

// The module's own identity: manufacturer, device and local version as IKernelInformation gives them.
void module_identity(const LoadedModule& module, Configuration& config);

// What makes a configuration not one for this module: a device type the module does not describe, a variable
// it does not register, a "setting" that no write command carries. "PATH: why", or empty when it is one.
std::string configuration_refusal(qvr::refhost::HostModel& model, qvr::hart::CommandEngine& engine,
                                  const Configuration& config, const std::string& path);

// Whether a file's value is the value the model holds, at the precision the wire carries (floats as floats).
bool same_value(const VARIANT& held, const nlohmann::json& value);

}  // namespace ddhost
