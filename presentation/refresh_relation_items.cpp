// The 12 refresh relations in registration order: what the host reads again after a watched item changes.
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
    {u"calibration_unit", u"calibration_unit2", u"level_unit", u"zero_offset", u"zero_offset_unit"},
    {u"dry_calibration_unit", u"pressure_unit_edit"}};
constexpr RefreshRelationRow pressure_unit_edit_refresh{{u"pressure_unit", u"displayed_unit"},
                                                        {u"pressure_unit_edit"}};
constexpr RefreshRelationRow displayed_unit_edit_before_lin_refresh{
    {u"calibration_unit", u"calibration_unit2", u"level_unit"}, {u"displayed_unit_edit_before_lin"}};
constexpr RefreshRelationRow displayed_unit_edit_after_lin_refresh{{u"displayed_unit", u"xy_table_Y"},
                                                                   {u"displayed_unit_edit_after_lin"}};
constexpr RefreshRelationRow temperature_unit_refresh{{u"temperature_units"}, {u"temperature_units_edit"}};
constexpr RefreshRelationRow reset_refresh{
    {u"empty_value",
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
    {u"default_values"}};
constexpr RefreshRelationRow calibration_refresh{{u"empty_value",
                                                  u"full_value",
                                                  u"linearization_mode",
                                                  u"xy_table_index_1",
                                                  u"xy_table_X",
                                                  u"xy_table_Y",
                                                  u"calibration_mode",
                                                  u"dry_calibration_unit",
                                                  u"density_factor",
                                                  u"zero_offset",
                                                  u"displayed_unit_edit_before_lin",
                                                  u"displayed_unit_edit_after_lin",
                                                  u"format"},
                                                 {u"calibration_mode"}};
constexpr RefreshRelationRow lintab_refresh{{u"linearization_mode", u"xy_table_X", u"xy_table_Y"},
                                            {u"linearization_mode", u"xy_table_index_1"}};
// Registered twice under two names with the same content; both are answered.
constexpr RefreshRelationRow locking_refresh{{u"write_protect"}, {u"security_locking"}};
constexpr RefreshRelationRow format_refresh{{u"format"}, {u"display_value_at_04_mA", u"display_value_at_20_mA"}};
constexpr RefreshRelationRow simulation_refresh{{u"simulation_value", u"sim_unit"}, {u"simulation_mode"}};

}  // namespace

std::span<const RefreshRelationItem> refresh_relation_items() {
    static constexpr RefreshRelationItem items[] = {
        {u"dry_calibration_unit_refresh", fill_refresh_relation<dry_calibration_unit_refresh>},
        {u"pressure_unit_edit_refresh", fill_refresh_relation<pressure_unit_edit_refresh>},
        {u"displayed_unit_edit_before_lin_refresh", fill_refresh_relation<displayed_unit_edit_before_lin_refresh>},
        {u"displayed_unit_edit_after_lin_refresh", fill_refresh_relation<displayed_unit_edit_after_lin_refresh>},
        {u"temperature_unit_refresh", fill_refresh_relation<temperature_unit_refresh>},
        {u"reset_refresh", fill_refresh_relation<reset_refresh>},
        {u"calibration_refresh", fill_refresh_relation<calibration_refresh>},
        {u"lintab_refresh", fill_refresh_relation<lintab_refresh>},
        {u"security_locking_refresh", fill_refresh_relation<locking_refresh>},
        {u"format_refresh", fill_refresh_relation<format_refresh>},
        {u"Simulation_refresh", fill_refresh_relation<simulation_refresh>},
        {u"locking_refresh", fill_refresh_relation<locking_refresh>},
    };
    return items;
}

}  // namespace qvr::module
