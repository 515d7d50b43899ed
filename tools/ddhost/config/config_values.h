// A configuration file against the module: whose it is, and whether a file's value is the one the model holds.
#pragma once

#include "config/config_file.h"
#include "model/loaded_model.h"

#include <qvr/hart/command_engine.h>
#include <qvr/refhost/model.h>

#include <string>
#include <string_view>

namespace ddhost {

// The module's own identity: manufacturer, device and local version as IKernelInformation gives them.
void module_identity(const LoadedModule& module, Configuration& config);

// What makes a configuration not one for this module: a device type the module does not describe, a variable
// it does not register, a "setting" that no write command carries. "PATH: why" in `lang`, or empty when it is
// one.
std::string configuration_refusal(qvr::refhost::HostModel& model, qvr::hart::CommandEngine& engine,
                                  const Configuration& config, const std::string& path, std::string_view lang = "en");

// Whether a file's value is the value the model holds, at the precision the wire carries (floats as floats).
bool same_value(const VARIANT& held, const nlohmann::json& value);

}  // namespace ddhost
