// The variables a menu of the module lists.
#pragma once

#include <qvr/refhost/model.h>

#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

// The variables in the menu's order, submenus opened in place (each once); empty for an unknown menu.
std::vector<std::u16string> menu_variables(qvr::refhost::HostModel& model, std::u16string_view menu_name);

}  // namespace ddhost
