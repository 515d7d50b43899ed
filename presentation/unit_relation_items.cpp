// The 9 unit relations in registration order.
#include "shell/items.h"

namespace qvr::module {

std::span<const UnitRelationItem> unit_relation_items() {
    static constexpr UnitRelationItem items[] = {
        {u"temperature_units_relation", nullptr},
        {u"level_unit_relation", nullptr},
        {u"zero_offset_unit_relation", nullptr},
        {u"measured_parameter_relation", nullptr},
        {u"xy_table_Y_unit_relation", nullptr},
        {u"pressure_unit_relation", nullptr},
        {u"calibration_unit_relation", nullptr},
        {u"calibration_unit2_relation", nullptr},
        {u"simulation_unit_relation", nullptr},
    };
    return items;
}

}  // namespace qvr::module
