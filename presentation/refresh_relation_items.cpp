// The refresh relations of refresh_relations.def: what the host reads again after a watched item changes.
#include "shell/items.h"
#include "shell/item_names.h"

#include <initializer_list>

namespace qvr::module {

namespace {

using Names = std::initializer_list<const char16_t*>;

// The refreshed names come first, then the names whose change the relation watches; all are
// variable names.
struct RefreshRelationRow {
    Names refreshed;
    Names watched;
};

// Adds each name as a variable reference in list order. Duplicates are not filtered out, and an
// empty list adds nothing.
void fill(IHostRefItemList* list, Names names) {
    for (const char16_t* name : names) check(list->Add(make_ref(name, HOST_KIND_VARIABLE).get()));
}

// Refreshed items first; each list is set on the relation while still empty, then filled.
template <const RefreshRelationRow& Row>
void fill_refresh_relation(const Ctx&, IHostRefreshRelation* relation) {
    // The refreshed list is created, attached and filled before the watched list is even created.
    auto refreshed = create<IHostRefItemList>();
    check(relation->putref_RefreshedItems(refreshed.get()));
    fill(refreshed.get(), Row.refreshed);
    auto watched = create<IHostRefItemList>();
    check(relation->putref_WatchedItems(watched.get()));
    fill(watched.get(), Row.watched);
}

// pressure_unit_edit also appears in the watched list of pressure_unit_edit_refresh.
constexpr RefreshRelationRow dry_calibration_unit_refresh{
    .refreshed = {name::calibration_unit, name::calibration_unit2, name::level_unit, name::zero_offset,
                  name::zero_offset_unit},
    .watched = {name::dry_calibration_unit, name::pressure_unit_edit}};
// displayed_unit is also refreshed by displayed_unit_edit_after_lin_refresh.
constexpr RefreshRelationRow pressure_unit_edit_refresh{.refreshed = {name::pressure_unit, name::displayed_unit},
                                                        .watched = {name::pressure_unit_edit}};
// Refreshes the units that the parameter table pairs with empty_value, full_value and fill_height:
// calibration_unit, calibration_unit2 and level_unit.
constexpr RefreshRelationRow displayed_unit_edit_before_lin_refresh{
    .refreshed = {name::calibration_unit, name::calibration_unit2, name::level_unit},
    .watched = {name::displayed_unit_edit_before_lin}};
// xy_table_Y takes displayed_unit_edit_after_lin as its unit, both in the parameter table and in
// unit_relation_items.cpp.
constexpr RefreshRelationRow displayed_unit_edit_after_lin_refresh{
    .refreshed = {name::displayed_unit, name::xy_table_Y}, .watched = {name::displayed_unit_edit_after_lin}};
constexpr RefreshRelationRow temperature_unit_refresh{.refreshed = {name::temperature_units},
                                                      .watched = {name::temperature_units_edit}};
// Lists every parameter of the parameter table except sensor_pressure, fill_height,
// diagnostic_code and instr_and_softw_no, then format. default_values is both watched and
// refreshed.
constexpr RefreshRelationRow reset_refresh{.refreshed = {name::empty_value,
                                                         name::full_value,
                                                         name::current_low_limit,
                                                         name::level_damping,
                                                         name::display_value_at_04_mA,
                                                         name::display_value_at_20_mA,
                                                         name::alarm_selection_code_1,
                                                         name::linearization_mode,
                                                         name::xy_table_index_1,
                                                         name::xy_table_X,
                                                         name::xy_table_Y,
                                                         name::calibration_mode,
                                                         name::dry_calibration_unit,
                                                         name::density_factor,
                                                         name::zero_offset,
                                                         name::pressure_unit_edit,
                                                         name::temperature_units_edit,
                                                         name::sensor_pressure_max,
                                                         name::temperature_value,
                                                         name::temperature_value_max,
                                                         name::last_diagnostic,
                                                         name::default_values,
                                                         name::simulation_mode,
                                                         name::simulation_value,
                                                         name::security_locking,
                                                         name::displayed_unit_edit_before_lin,
                                                         name::displayed_unit_edit_after_lin,
                                                         name::format},
                                           .watched = {name::default_values}};
// calibration_mode is refreshed as well as watched, along with the calibration, linearization and
// unit-edit parameters and format.
constexpr RefreshRelationRow calibration_refresh{
    .refreshed = {name::empty_value, name::full_value, name::linearization_mode, name::xy_table_index_1,
                  name::xy_table_X, name::xy_table_Y, name::calibration_mode, name::dry_calibration_unit,
                  name::density_factor, name::zero_offset, name::displayed_unit_edit_before_lin,
                  name::displayed_unit_edit_after_lin, name::format},
    .watched = {name::calibration_mode}};
// linearization_mode appears in both lists, and a change of the table index refreshes the X and Y
// values.
constexpr RefreshRelationRow lintab_refresh{.refreshed = {name::linearization_mode, name::xy_table_X, name::xy_table_Y},
                                            .watched = {name::linearization_mode, name::xy_table_index_1}};
// Registered twice under two names with the same content; both are answered.
constexpr RefreshRelationRow locking_refresh{.refreshed = {name::write_protect}, .watched = {name::security_locking}};
// A reference to locking_refresh, so both tags fill from one row and any edit to locking_refresh
// changes both relations.
constexpr const RefreshRelationRow& security_locking_refresh = locking_refresh;
// Watches the two display values that the parameter table gives indexes 5 and 6.
constexpr RefreshRelationRow format_refresh{.refreshed = {name::format},
                                            .watched = {name::display_value_at_04_mA, name::display_value_at_20_mA}};
// sim_unit is the unit that the parameter table pairs with simulation_value, so both are read
// again after simulation_mode changes.
constexpr RefreshRelationRow Simulation_refresh{.refreshed = {name::simulation_value, name::sim_unit},
                                                .watched = {name::simulation_mode}};

}  // namespace

std::span<const RefreshRelationItem> refresh_relation_items() {
    // Each QVR_REFRESH_RELATION(tag) in refresh_relations.def pairs an item name with
    // fill_refresh_relation<tag>. A tag must name one of the rows above or the reference alias.
    static constexpr RefreshRelationItem items[] = {
#define QVR_REFRESH_RELATION(tag) {QVR_ITEM_NAME(tag), fill_refresh_relation<tag>},
#include "presentation/refresh_relations.def"
    };
    return items;
}

}  // namespace qvr::module
