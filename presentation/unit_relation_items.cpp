// The unit relations of unit_relations.def: each unit variable and the variables expressed in its unit.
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

constexpr UnitRelationRow temperature_units_relation{.unit_variable = u"temperature_units",
                                                     .items = {u"temperature_value", u"temperature_value_max"}};
constexpr UnitRelationRow level_unit_relation{.unit_variable = u"level_unit", .items = {u"fill_height", u"xy_table_X"}};
constexpr UnitRelationRow zero_offset_unit_relation{.unit_variable = u"zero_offset_unit", .items = {u"zero_offset"}};
constexpr UnitRelationRow measured_parameter_relation{
    .unit_variable = u"displayed_unit",
    .items = {u"measured_parameter", u"display_value_at_04_mA", u"display_value_at_20_mA"}};
constexpr UnitRelationRow xy_table_Y_unit_relation{.unit_variable = u"displayed_unit_edit_after_lin",
                                                   .items = {u"xy_table_Y"}};
constexpr UnitRelationRow pressure_unit_relation{
    .unit_variable = u"pressure_unit",
    .items = {u"sensor_pressure", u"sensor_lower_limit", u"sensor_upper_limit", u"sensor_pressure_max"}};
constexpr UnitRelationRow calibration_unit_relation{.unit_variable = u"calibration_unit", .items = {u"empty_value"}};
constexpr UnitRelationRow calibration_unit2_relation{.unit_variable = u"calibration_unit2", .items = {u"full_value"}};
constexpr UnitRelationRow simulation_unit_relation{.unit_variable = u"sim_unit", .items = {u"simulation_value"}};

}  // namespace

std::span<const UnitRelationItem> unit_relation_items() {
    static constexpr UnitRelationItem items[] = {
#define QVR_UNIT_RELATION(tag) {QVR_ITEM_NAME(tag), fill_unit_relation<tag>},
#include "presentation/unit_relations.def"
    };
    return items;
}

}  // namespace qvr::module
