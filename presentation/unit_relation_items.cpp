// The 9 unit relations in registration order: each unit variable and the variables expressed in its unit.
#include "shell/items.h"

#include <initializer_list>

namespace qvr::module {

namespace {

struct UnitRelationRow {
    const char16_t* unit_variable;
    std::initializer_list<const char16_t*> items;
};

// Each dependent goes to the list as the relation holds it, read back after the fresh list was set.
template <const UnitRelationRow& Row>
void fill_unit_relation(const Ctx&, IHostUnitRelation* relation) {
    check(relation->putref_UnitVariable(make_ref(Row.unit_variable, HOST_KIND_VARIABLE).get()));
    check(relation->putref_Items(create<IHostRefItemList>().get()));
    for (const char16_t* name : Row.items) {
        auto ref = make_ref(name, HOST_KIND_VARIABLE);
        ComPtr<IHostRefItemList> items;
        check(relation->get_Items(items.put()));
        check(use(items)->Add(ref.get()));
    }
}

constexpr UnitRelationRow temperature_units_relation{u"temperature_units",
                                                     {u"temperature_value", u"temperature_value_max"}};
constexpr UnitRelationRow level_unit_relation{u"level_unit", {u"fill_height", u"xy_table_X"}};
constexpr UnitRelationRow zero_offset_unit_relation{u"zero_offset_unit", {u"zero_offset"}};
constexpr UnitRelationRow measured_parameter_relation{
    u"displayed_unit", {u"measured_parameter", u"display_value_at_04_mA", u"display_value_at_20_mA"}};
constexpr UnitRelationRow xy_table_Y_unit_relation{u"displayed_unit_edit_after_lin", {u"xy_table_Y"}};
constexpr UnitRelationRow pressure_unit_relation{
    u"pressure_unit", {u"sensor_pressure", u"sensor_lower_limit", u"sensor_upper_limit", u"sensor_pressure_max"}};
constexpr UnitRelationRow calibration_unit_relation{u"calibration_unit", {u"empty_value"}};
constexpr UnitRelationRow calibration_unit2_relation{u"calibration_unit2", {u"full_value"}};
constexpr UnitRelationRow simulation_unit_relation{u"sim_unit", {u"simulation_value"}};

}  // namespace

std::span<const UnitRelationItem> unit_relation_items() {
    static constexpr UnitRelationItem items[] = {
        {u"temperature_units_relation", fill_unit_relation<temperature_units_relation>},
        {u"level_unit_relation", fill_unit_relation<level_unit_relation>},
        {u"zero_offset_unit_relation", fill_unit_relation<zero_offset_unit_relation>},
        {u"measured_parameter_relation", fill_unit_relation<measured_parameter_relation>},
        {u"xy_table_Y_unit_relation", fill_unit_relation<xy_table_Y_unit_relation>},
        {u"pressure_unit_relation", fill_unit_relation<pressure_unit_relation>},
        {u"calibration_unit_relation", fill_unit_relation<calibration_unit_relation>},
        {u"calibration_unit2_relation", fill_unit_relation<calibration_unit2_relation>},
        {u"simulation_unit_relation", fill_unit_relation<simulation_unit_relation>},
    };
    return items;
}

}  // namespace qvr::module
