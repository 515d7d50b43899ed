// The unit relations of unit_relations.def: each unit variable and the variables expressed in its unit.
#include "shell/items.h"
#include "shell/item_names.h"

#include <initializer_list>

namespace qvr::module {

namespace {

// A unit variable and the variables expressed in its unit; every name becomes a variable
// reference.
struct UnitRelationRow {
    const char16_t* unit_variable;
    std::initializer_list<const char16_t*> items;
};

// Each dependent goes to the list as the relation holds it, read back after the fresh list was set.
template <const UnitRelationRow& Row>
void fill_unit_relation(const Ctx&, IHostUnitRelation* relation) {
    // The unit variable is set before the list, and each computation starts from a freshly
    // created, empty list.
    check(relation->putref_UnitVariable(make_ref(Row.unit_variable, HOST_KIND_VARIABLE).get()));
    check(relation->putref_Items(create<IHostRefItemList>().get()));
    // Items go in row order, and an empty items list leaves the relation with an empty list.
    for (const char16_t* name : Row.items) {
        auto ref = make_ref(name, HOST_KIND_VARIABLE);
        ComPtr<IHostRefItemList> items;
        check(relation->get_Items(items.put()));
        check(use(items)->Add(ref.get()));
    }
}

constexpr UnitRelationRow temperature_units_relation{.unit_variable = name::temperature_units,
                                                     .items = {name::temperature_value, name::temperature_value_max}};
constexpr UnitRelationRow level_unit_relation{.unit_variable = name::level_unit,
                                              .items = {name::fill_height, name::xy_table_X}};
constexpr UnitRelationRow zero_offset_unit_relation{.unit_variable = name::zero_offset_unit,
                                                    .items = {name::zero_offset}};
// The tag is named after measured_parameter, but the unit variable is displayed_unit. The display
// values at 4 and 20 mA share that unit, as they do in the parameter table.
constexpr UnitRelationRow measured_parameter_relation{
    .unit_variable = name::displayed_unit,
    .items = {name::measured_parameter, name::display_value_at_04_mA, name::display_value_at_20_mA}};
constexpr UnitRelationRow xy_table_Y_unit_relation{.unit_variable = name::displayed_unit_edit_after_lin,
                                                   .items = {name::xy_table_Y}};
// Matches the parameter table, which gives sensor_pressure and sensor_pressure_max the unit
// pressure_unit.
constexpr UnitRelationRow pressure_unit_relation{
    .unit_variable = name::pressure_unit,
    .items = {name::sensor_pressure, name::sensor_lower_limit, name::sensor_upper_limit, name::sensor_pressure_max}};
constexpr UnitRelationRow calibration_unit_relation{.unit_variable = name::calibration_unit,
                                                    .items = {name::empty_value}};
constexpr UnitRelationRow calibration_unit2_relation{.unit_variable = name::calibration_unit2,
                                                     .items = {name::full_value}};
// simulation_value pairs with sim_unit here, as it does in the parameter table.
constexpr UnitRelationRow simulation_unit_relation{.unit_variable = name::sim_unit, .items = {name::simulation_value}};

}  // namespace

std::span<const UnitRelationItem> unit_relation_items() {
    // Each QVR_UNIT_RELATION(tag) in unit_relations.def pairs an item name with
    // fill_unit_relation<tag>, so a tag must name one of the rows above.
    static constexpr UnitRelationItem items[] = {
#define QVR_UNIT_RELATION(tag) {QVR_ITEM_NAME(tag), fill_unit_relation<tag>},
#include "presentation/unit_relations.def"
    };
    return items;
}

}  // namespace qvr::module
