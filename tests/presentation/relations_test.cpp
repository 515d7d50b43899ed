// Unit and refresh relations: their constant content, fresh lists on every call, and names of the other kind.
#include "support.h"

#include <qvr/refhost/trace.h>

namespace prestest {
namespace {

using RelationTest = PresentationTest;

// Each unit relation is checked for its unit variable and its dependent variables, in order.
TEST_F(RelationTest, UnitRelationsNameTheirUnitVariableAndDependents) {
    struct Case {
        std::u16string name;
        std::string unit;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {u"temperature_units_relation", "temperature_units/0", vars({"temperature_value", "temperature_value_max"})},
        {u"level_unit_relation", "level_unit/0", vars({"fill_height", "xy_table_X"})},
        {u"zero_offset_unit_relation", "zero_offset_unit/0", vars({"zero_offset"})},
        {u"measured_parameter_relation", "displayed_unit/0",
         vars({"measured_parameter", "display_value_at_04_mA", "display_value_at_20_mA"})},
        {u"xy_table_Y_unit_relation", "displayed_unit_edit_after_lin/0", vars({"xy_table_Y"})},
        {u"pressure_unit_relation", "pressure_unit/0",
         vars({"sensor_pressure", "sensor_lower_limit", "sensor_upper_limit", "sensor_pressure_max"})},
        {u"calibration_unit_relation", "calibration_unit/0", vars({"empty_value"})},
        {u"calibration_unit2_relation", "calibration_unit2/0", vars({"full_value"})},
        {u"simulation_unit_relation", "sim_unit/0", vars({"simulation_value"})},
    };
    for (const auto& c : cases) {
        auto relation = host->compute_unit_relation(c.name);
        ASSERT_TRUE(relation) << utf8(c.name);
        EXPECT_EQ(ref_text(relation->unit_variable), c.unit) << utf8(c.name);
        EXPECT_EQ(ref_texts(relation->items), c.items) << utf8(c.name);
    }
}

// Each refresh relation is checked for its refreshed list and its watched list, both in order.
TEST_F(RelationTest, RefreshRelationsListRefreshedAndWatchedItems) {
    struct Case {
        std::u16string name;
        std::vector<std::string> refreshed;
        std::vector<std::string> watched;
    };
    const auto reset_items = vars({"empty_value",
                                   "full_value",
                                   "current_low_limit",
                                   "level_damping",
                                   "display_value_at_04_mA",
                                   "display_value_at_20_mA",
                                   "alarm_selection_code_1",
                                   "linearization_mode",
                                   "xy_table_index_1",
                                   "xy_table_X",
                                   "xy_table_Y",
                                   "calibration_mode",
                                   "dry_calibration_unit",
                                   "density_factor",
                                   "zero_offset",
                                   "pressure_unit_edit",
                                   "temperature_units_edit",
                                   "sensor_pressure_max",
                                   "temperature_value",
                                   "temperature_value_max",
                                   "last_diagnostic",
                                   "default_values",
                                   "simulation_mode",
                                   "simulation_value",
                                   "security_locking",
                                   "displayed_unit_edit_before_lin",
                                   "displayed_unit_edit_after_lin",
                                   "format"});
    const auto calibration_items =
        vars({"empty_value", "full_value", "linearization_mode", "xy_table_index_1", "xy_table_X", "xy_table_Y",
              "calibration_mode", "dry_calibration_unit", "density_factor", "zero_offset",
              "displayed_unit_edit_before_lin", "displayed_unit_edit_after_lin", "format"});
    // Count checks on the two long lists. The 13 calibration items match the size expected in the
    // fresh-list test below.
    ASSERT_EQ(reset_items.size(), 28u);
    ASSERT_EQ(calibration_items.size(), 13u);
    const std::vector<Case> cases = {
        {u"dry_calibration_unit_refresh",
         vars({"calibration_unit", "calibration_unit2", "level_unit", "zero_offset", "zero_offset_unit"}),
         vars({"dry_calibration_unit", "pressure_unit_edit"})},
        {u"pressure_unit_edit_refresh", vars({"pressure_unit", "displayed_unit"}), vars({"pressure_unit_edit"})},
        {u"displayed_unit_edit_before_lin_refresh", vars({"calibration_unit", "calibration_unit2", "level_unit"}),
         vars({"displayed_unit_edit_before_lin"})},
        {u"displayed_unit_edit_after_lin_refresh", vars({"displayed_unit", "xy_table_Y"}),
         vars({"displayed_unit_edit_after_lin"})},
        {u"temperature_unit_refresh", vars({"temperature_units"}), vars({"temperature_units_edit"})},
        {u"reset_refresh", reset_items, vars({"default_values"})},
        {u"calibration_refresh", calibration_items, vars({"calibration_mode"})},
        {u"lintab_refresh", vars({"linearization_mode", "xy_table_X", "xy_table_Y"}),
         vars({"linearization_mode", "xy_table_index_1"})},
        {u"security_locking_refresh", vars({"write_protect"}), vars({"security_locking"})},
        {u"format_refresh", vars({"format"}), vars({"display_value_at_04_mA", "display_value_at_20_mA"})},
        {u"Simulation_refresh", vars({"simulation_value", "sim_unit"}), vars({"simulation_mode"})},
        {u"locking_refresh", vars({"write_protect"}), vars({"security_locking"})},
    };
    for (const auto& c : cases) {
        auto relation = host->compute_refresh_relation(c.name);
        ASSERT_TRUE(relation) << utf8(c.name);
        EXPECT_EQ(ref_texts(relation->refreshed_items), c.refreshed) << utf8(c.name);
        EXPECT_EQ(ref_texts(relation->watched_items), c.watched) << utf8(c.name);
    }
}

// The same calibration_refresh object is recomputed three times. Each call must install new list
// objects, and their sizes must stay at 13 and 1, so content is never appended to what an earlier
// call left.
TEST_F(RelationTest, EveryCallHandsOverFreshListsWithTheFullContentOnce) {
    auto relation = host->compute_refresh_relation(u"calibration_refresh");
    ASSERT_TRUE(relation && relation->refreshed_items && relation->watched_items);
    for (int call = 0; call < 3; ++call) {
        // Holding the previous lists keeps them alive, so the new lists cannot reuse their
        // addresses and the inequality checks stay valid.
        const auto refreshed = *relation->refreshed_items;
        const auto watched = *relation->watched_items;
        host->compute_refresh_relation(u"calibration_refresh");
        EXPECT_NE(*relation->refreshed_items, refreshed);
        EXPECT_NE(*relation->watched_items, watched);
        EXPECT_EQ((*relation->refreshed_items)->items.size(), 13u);
        EXPECT_EQ((*relation->watched_items)->items.size(), 1u);
    }
    auto unit = host->compute_unit_relation(u"pressure_unit_relation");
    ASSERT_TRUE(unit && unit->items);
    const auto items = *unit->items;
    host->compute_unit_relation(u"pressure_unit_relation");
    EXPECT_NE(*unit->items, items);
    // pressure_unit_relation's four dependents, again without the previous call's items.
    EXPECT_EQ((*unit->items)->items.size(), 4u);
}

// The unit variable's reference is built and assigned first. Then a list is created and set. For
// each of the two dependents, a reference is built, the list is read back through Items, and the
// reference is added to it.
TEST_F(RelationTest, UnitDependentsGoToTheListReadBackFromTheRelation) {
    const auto lines = traced([&] { host->compute_unit_relation(u"level_unit_relation"); });
    const std::vector<std::string> expected = {
        "IHostItemRef.Set",
        "IHostUnitRelation.UnitVariable",
        "IClassFactory.CreateInstance",
        "IHostUnitRelation.Items",
        "IHostItemRef.Set",
        "IHostUnitRelation.Items",
        "IHostRefItemList.Add",
        "IHostItemRef.Set",
        "IHostUnitRelation.Items",
        "IHostRefItemList.Add",
    };
    // Only the creation of references is filtered out, so the list's own CreateInstance stays in
    // the expected sequence.
    EXPECT_EQ(operations(lines, {"IClassFactory.CreateInstance(\"HostItemRef\")"}), expected)
        << ::testing::PrintToString(lines);
}

// Both lists are set and filled in turn: the refreshed list with its two items, then the watched
// list with its one item.
TEST_F(RelationTest, RefreshedListIsSetAndFilledBeforeTheWatchedList) {
    const auto lines = traced([&] { host->compute_refresh_relation(u"pressure_unit_edit_refresh"); });
    const std::vector<std::string> expected = {
        "IHostRefreshRelation.RefreshedItems", "IHostRefItemList.Add", "IHostRefItemList.Add",
        "IHostRefreshRelation.WatchedItems",   "IHostRefItemList.Add",
    };
    // Creations and reference Set calls are dropped, so only the relation and list calls are
    // compared.
    EXPECT_EQ(operations(lines, {kCreate, kRefSet}), expected) << ::testing::PrintToString(lines);
}

TEST_F(RelationTest, NamesOfTheOtherKindOrUnknownNamesChangeNothing) {
    // A refresh relation's name, a case variant, an empty name and a menu name leave a fresh unit
    // relation untouched, with no traced calls.
    for (auto name : {u"reset_refresh", u"Level_unit_relation", u"", u"root_menu"}) {
        const auto lines = traced([&] {
            auto unit = host->compute_unit_relation(name, HostModel::Target::fresh);
            ASSERT_TRUE(unit);
            EXPECT_FALSE(unit->unit_variable);
            EXPECT_FALSE(unit->items);
        });
        EXPECT_TRUE(lines.empty()) << utf8(name) << ::testing::PrintToString(lines);
    }
    // "simulation_refresh" differs only in case from the registered "Simulation_refresh", and
    // still changes nothing.
    for (auto name : {u"level_unit_relation", u"simulation_refresh", u""}) {
        const auto lines = traced([&] {
            auto refresh = host->compute_refresh_relation(name, HostModel::Target::fresh);
            ASSERT_TRUE(refresh);
            EXPECT_FALSE(refresh->refreshed_items);
            EXPECT_FALSE(refresh->watched_items);
        });
        EXPECT_TRUE(lines.empty()) << utf8(name) << ::testing::PrintToString(lines);
    }
}

// For any name, including an unknown one, the module returns S_OK. It hands back the object passed
// in, leaves that in/out pointer as it was, makes no traced calls and sets no reference on the
// object.
TEST_F(RelationTest, WriteAsOneSpecifierReturnsItsObjectAndCallsNothing) {
    for (auto name : {u"locking_refresh", u"level_unit_relation", u"anything"}) {
        auto relation = ComPtr<HostWriteAsOneRelation>::adopt(HostWriteAsOneRelation::create());
        qvr::Bstr bname(name);
        BSTR raw = bname.get();
        IHostWriteAsOneRelation* obj = relation.get();
        IHostWriteAsOneRelation* result = nullptr;
        HRESULT hr = E_FAIL;
        const auto lines = traced([&] {
            ModuleCall call(*host);
            // The name goes in as a pointer to the BSTR, and the relation as a pointer to the
            // interface pointer.
            hr = module->ComputeWriteAsOneSpecifier(host->kernel(), host->component_model(), &raw, &obj, &result);
        });
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(obj, relation.get());
        EXPECT_EQ(result, relation.get());
        // The returned pointer carries a reference that the test must release. The local ComPtr
        // keeps its own reference.
        if (result) result->Release();
        EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
        EXPECT_FALSE(relation->ref);
    }
}

}  // namespace
}  // namespace prestest
