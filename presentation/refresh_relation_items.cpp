// The refresh relations of refresh_relations.def: what the host reads again after a watched item changes.
#include "shell/items.h"

#include <initializer_list>

namespace qvr::module {

namespace {

using Names = std::initializer_list<const char16_t*>;

struct RefreshRelationRow {
    Names refreshed;
    Names watched;
};

void fill(IHostRefItemList* list, Names names) {
    for (const char16_t* name : names) check(list->Add(make_ref(name, HOST_KIND_VARIABLE).get()));
}

// Refreshed items first; each list is set on the relation while still empty, then filled.
template <const RefreshRelationRow& Row>
void fill_refresh_relation(const Ctx&, IHostRefreshRelation* relation) {
    auto refreshed = create<IHostRefItemList>();
    check(relation->putref_RefreshedItems(refreshed.get()));
    fill(refreshed.get(), Row.refreshed);
    auto watched = create<IHostRefItemList>();
    check(relation->putref_WatchedItems(watched.get()));
    fill(watched.get(), Row.watched);
}

constexpr RefreshRelationRow dry_calibration_unit_refresh{
    .refreshed = {u"calibration_unit", u"calibration_unit2", u"level_unit", u"zero_offset", u"zero_offset_unit"},
    .watched = {u"dry_calibration_unit", u"pressure_unit_edit"}};
constexpr RefreshRelationRow pressure_unit_edit_refresh{.refreshed = {u"pressure_unit", u"displayed_unit"},
                                                        .watched = {u"pressure_unit_edit"}};
constexpr RefreshRelationRow displayed_unit_edit_before_lin_refresh{
    .refreshed = {u"calibration_unit", u"calibration_unit2", u"level_unit"},
    .watched = {u"displayed_unit_edit_before_lin"}};
constexpr RefreshRelationRow displayed_unit_edit_after_lin_refresh{.refreshed = {u"displayed_unit", u"xy_table_Y"},
                                                                   .watched = {u"displayed_unit_edit_after_lin"}};
constexpr RefreshRelationRow temperature_unit_refresh{.refreshed = {u"temperature_units"},
                                                      .watched = {u"temperature_units_edit"}};
constexpr RefreshRelationRow reset_refresh{.refreshed = {u"empty_value",
                                                         u"full_value",
                                                         u"current_low_limit",
                                                         u"level_damping",
                                                         u"display_value_at_04_mA",
                                                         u"display_value_at_20_mA",
                                                         u"alarm_selection_code_1",
                                                         u"linearization_mode",
                                                         u"xy_table_index_1",
                                                         u"xy_table_X",
                                                         u"xy_table_Y",
                                                         u"calibration_mode",
                                                         u"dry_calibration_unit",
                                                         u"density_factor",
                                                         u"zero_offset",
                                                         u"pressure_unit_edit",
                                                         u"temperature_units_edit",
                                                         u"sensor_pressure_max",
                                                         u"temperature_value",
                                                         u"temperature_value_max",
                                                         u"last_diagnostic",
                                                         u"default_values",
                                                         u"simulation_mode",
                                                         u"simulation_value",
                                                         u"security_locking",
                                                         u"displayed_unit_edit_before_lin",
                                                         u"displayed_unit_edit_after_lin",
                                                         u"format"},
                                           .watched = {u"default_values"}};
constexpr RefreshRelationRow calibration_refresh{
    .refreshed = {u"empty_value", u"full_value", u"linearization_mode", u"xy_table_index_1", u"xy_table_X",
                  u"xy_table_Y", u"calibration_mode", u"dry_calibration_unit", u"density_factor", u"zero_offset",
                  u"displayed_unit_edit_before_lin", u"displayed_unit_edit_after_lin", u"format"},
    .watched = {u"calibration_mode"}};
constexpr RefreshRelationRow lintab_refresh{.refreshed = {u"linearization_mode", u"xy_table_X", u"xy_table_Y"},
                                            .watched = {u"linearization_mode", u"xy_table_index_1"}};
// Registered twice under two names with the same content; both are answered.
constexpr RefreshRelationRow locking_refresh{.refreshed = {u"write_protect"}, .watched = {u"security_locking"}};
constexpr const RefreshRelationRow& security_locking_refresh = locking_refresh;
constexpr RefreshRelationRow format_refresh{.refreshed = {u"format"},
                                            .watched = {u"display_value_at_04_mA", u"display_value_at_20_mA"}};
constexpr RefreshRelationRow Simulation_refresh{.refreshed = {u"simulation_value", u"sim_unit"},
                                                .watched = {u"simulation_mode"}};

}  // namespace

std::span<const RefreshRelationItem> refresh_relation_items() {
    static constexpr RefreshRelationItem items[] = {
#define QVR_REFRESH_RELATION(tag) {QVR_ITEM_NAME(tag), fill_refresh_relation<tag>},
#include "presentation/refresh_relations.def"
    };
    return items;
}

}  // namespace qvr::module
