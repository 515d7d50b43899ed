// The module's standard menus (observe, diagnosis, root, ...) by number, and the variables a menu lists.
#pragma once

#include "model/loaded_model.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ddhost {

enum StdMenu : int32_t {
    kUploadMenu = 1,
    kOfflineRootMenu = 2,
    kRootMenu = 3,
    kObserveMenu = 4,
    kDiagnosisMenu = 6,
    kSimulationMenu = 11,
};

// The views a host builds from the standard menus, in the order it shows them: the trees, the diagnosis and
// simulation views, the observed live values. A saved configuration has the offline tree only; every other
// view needs a device that answers. The configurator's panes are these, so the page and ddhost agree.
struct StdView {
    int32_t number;
    const char* view;
    bool offline;  // the view of a saved configuration rather than of a device
};
inline constexpr StdView kStdViews[] = {
    {kRootMenu, "online", false},           {kOfflineRootMenu, "offline", true}, {kDiagnosisMenu, "diagnosis", false},
    {kSimulationMenu, "simulation", false}, {kObserveMenu, "observe", false},
};

// The name of standard menu `number`; empty when the module names none for it.
std::u16string std_menu_name(const LoadedModule& module, int32_t number);

// An item a view shows besides its variables (a menu, a method).
struct ShownItem {
    int32_t kind = HOST_KIND_MENU;
    std::u16string name;
};

// The variables a menu lists, in its order (submenus opened in place, each once); with `others`, also the menus
// opened (itself first) and the methods listed.
std::vector<std::u16string> menu_variables(qvr::refhost::HostModel& model, std::u16string_view menu_name,
                                           std::vector<ShownItem>* others = nullptr);

}  // namespace ddhost

namespace ddhost {

class ValueTexts;

// A standard menu as a view opens it: its name, the variables it lists and its label in the chosen language.
struct MenuView {
    std::u16string name;
    std::vector<std::u16string> items;
    std::string title;
};
// OperationError "COMMAND: the module names no WHAT" when the module has no such standard menu.
MenuView open_std_menu(const LoadedModule& module, qvr::refhost::HostModel& model, const ValueTexts& texts,
                       int32_t number, const std::string& command, const std::string& what);

// One menu variable as a view shows it: "  LABEL: VALUE UNIT" on a line, or the JSON object with "name",
// "label", "value", "unit" (to which a view may add its own).
std::string item_line(ValueTexts& texts, qvr::refhost::HostModel& model, std::u16string_view name);
nlohmann::ordered_json item_fields(ValueTexts& texts, qvr::refhost::HostModel& model, std::u16string_view name);

// The device status of a reply from a saved configuration: no device gave one.
constexpr int kNoDeviceStatus = -1;

// The device status byte of the last reply in words: "  device status: 0x.." and a line for each set bit, or
// the JSON fields "device_status" and "status" (the set bits' texts); null and none for a saved configuration.
std::string status_lines(ValueTexts& texts, qvr::refhost::HostModel& model, int status);
nlohmann::ordered_json status_fields(ValueTexts& texts, qvr::refhost::HostModel& model, int status);

}  // namespace ddhost
