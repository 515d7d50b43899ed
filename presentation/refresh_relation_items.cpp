// The 12 refresh relations in registration order.
#include "shell/items.h"

namespace qvr::module {

std::span<const RefreshRelationItem> refresh_relation_items() {
    static constexpr RefreshRelationItem items[] = {
        {u"dry_calibration_unit_refresh", nullptr},
        {u"pressure_unit_edit_refresh", nullptr},
        {u"displayed_unit_edit_before_lin_refresh", nullptr},
        {u"displayed_unit_edit_after_lin_refresh", nullptr},
        {u"temperature_unit_refresh", nullptr},
        {u"reset_refresh", nullptr},
        {u"calibration_refresh", nullptr},
        {u"lintab_refresh", nullptr},
        {u"security_locking_refresh", nullptr},
        {u"format_refresh", nullptr},
        {u"Simulation_refresh", nullptr},
        {u"locking_refresh", nullptr},
    };
    return items;
}

}  // namespace qvr::module
