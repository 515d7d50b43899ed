// The 21 menus in registration order.
#include "shell/items.h"

namespace qvr::module {

std::span<const MenuItem> menu_items() {
    static constexpr MenuItem items[] = {
        {u"__QVR__connection_menu", nullptr},
        {u"CALIBRATION", nullptr},
        {u"LINEARIZATION", nullptr},
        {u"EXTENDED_CAL", nullptr},
        {u"SENSOR_PARAMETER", nullptr},
        {u"TRANSMITTER_INFO", nullptr},
        {u"USER_INFORMATION", nullptr},
        {u"matrix_parameters", nullptr},
        {u"device_data", nullptr},
        {u"hart_specific", nullptr},
        {u"root_menu", nullptr},
        {u"offline_root_menu", nullptr},
        {u"hot_key", nullptr},
        {u"upload_variables", nullptr},
        {u"upload_menu", nullptr},
        {u"UPLOAD_MENU_DTM", nullptr},
        {u"observe_menu", nullptr},
        {u"simulation_menu", nullptr},
        {u"diagnosis_menu", nullptr},
        {u"lock_menu", nullptr},
        {u"reset_menu", nullptr},
    };
    return items;
}

}  // namespace qvr::module
