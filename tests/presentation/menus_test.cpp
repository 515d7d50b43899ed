// Menus: labels and items in display order, resolved references, the lock-dependent qualifier, and what a
// failed resolution leaves behind.
#include "support.h"

#include <algorithm>
#include <functional>

namespace prestest {
namespace {

// "name/kind" plus " DV" and " RO" for the qualifiers written true; "<unset>" when no Ref call was made.
std::vector<std::string> items_of(const HostMenu& menu) {
    std::vector<std::string> out;
    // A list never set and a list set to nothing both yield an empty vector, so such a menu
    // compares equal to one with an empty item list.
    if (!menu.items || !*menu.items) return out;
    for (const auto& item : (*menu.items)->items) {
        // ref_text distinguishes an item whose Ref was never written ("<unset>") from one written
        // as nothing ("<nothing>"), which the failure tests below rely on.
        std::string text = ref_text(item->ref);
        // Qualifiers are appended in the container's iteration order. A flag written false shows "
        // false" whatever its index, and an index other than display-value or read-only shows "
        // ?", so either shows up as a mismatch.
        for (const auto& [index, flag] : item->qualifiers)
            text += !flag                              ? " false"
                    : index == HOST_QUAL_DISPLAY_VALUE ? " DV"
                    : index == HOST_QUAL_READ_ONLY     ? " RO"
                                                       : " ?";
        out.push_back(text);
    }
    return out;
}

// Expected text when a reference resolves to nothing. The hot_key cases expect this exact string,
// once per failed resolution.
constexpr const char* nothing_2075 = "7e\\\\2c\\\\0305\\\\Nivorap:2075, 30: reference evaluates to Nothing";
// Expected text when a reference resolves to a kind that is not allowed. The trailing space is
// part of the compared string.
constexpr const char* kind_2075 =
    "7e\\\\2c\\\\0305\\\\Nivorap:2075, 30: reference must evaluate to variables, menus, edit displays, or methods ";

using MenuTest = PresentationTest;

// Computes every registered menu by name, then compares its raw label, including the "|"-separated
// language segments, and its items as items_of renders them.
TEST_F(MenuTest, EveryMenuHasItsLabelAndItemsInDisplayOrder) {
    struct Case {
        std::u16string name;
        std::string label;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {u"__QVR__connection_menu",
         "Communication|de|Kommunikation",
         {"tag/0", "polling_address/0 RO", "__QVR__DynAvailTime/0", "__QVR__StaticAvailTime/0",
          "__QVR__RefreshOnConnect/0"}},
        {u"CALIBRATION", "CALIBRATION|049GRUNDABGLEICH",
         vars({"measured_parameter", "empty_value", "full_value", "current_low_limit", "level_damping",
               "display_value_at_04_mA", "display_value_at_20_mA", "alarm_selection_code_1", "sensor_pressure",
               "fill_height"})},
        {u"LINEARIZATION", "LINEARIZATION|049LINEARISIERUNG",
         vars({"linearization_mode", "xy_table_index_1", "xy_table_X", "xy_table_Y"})},
        {u"EXTENDED_CAL", "EXTENDED CAL.|049ERWEIT. ABGLEICH",
         vars({"calibration_mode", "dry_calibration_unit", "density_factor", "zero_offset", "pressure_unit_edit",
               "temperature_units_edit"})},
        {u"SENSOR_PARAMETER", "TRANSMITTER INFO|049TRANSMITTER INFO",
         vars({"sensor_lower_limit", "sensor_upper_limit", "sensor_pressure_max", "temperature_value",
               "temperature_value_max"})},
        {u"TRANSMITTER_INFO", "SERVICE/SIMULATION|049SERVICE/SIMULATION",
         vars({"diagnostic_code", "last_diagnostic", "instr_and_softw_no", "default_values", "simulation_mode",
               "simulation_value", "output_current", "security_locking"})},
        {u"USER_INFORMATION", "COMMUNICATION|049KOMMUNIKATION",
         vars({"tag", "displayed_unit_edit_before_lin", "displayed_unit_edit_after_lin", "device_id"})},
        {u"matrix_parameters",
         "MATRIX GROUP SEL.|049MATRIXGRUPPENWAHL",
         {"CALIBRATION/2", "LINEARIZATION/2", "EXTENDED_CAL/2", "SENSOR_PARAMETER/2", "TRANSMITTER_INFO/2",
          "USER_INFORMATION/2"}},
        {u"device_data", "DEVICE DATA|049GERAETE DATEN",
         vars({"tag", "descriptor", "message", "date", "device_id", "write_protect", "universal_revision",
               "transmitter_revision", "software_revision", "hardware_revision"})},
        {u"hart_specific", "HART OUTPUT|049HART OUTPUT",
         vars(
             {"polling_address", "response_preambles_local", "burst_mode_select_local", "burst_command_number_local"})},
        {u"root_menu", "Online|fr|Exploitation|de|Online|kt|onnrainn", {"matrix_parameters/2", "device_data/2"}},
        {u"offline_root_menu", "OFFLINE", {"__QVR__connection_menu/2", "device_data/2"}},
        {u"hot_key",
         "Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-",
         {"measured_parameter/0 DV", "fill_height/0"}},
        {u"upload_variables", "       ",
         vars({"current_low_limit", "level_damping", "display_value_at_04_mA", "display_value_at_20_mA",
               "alarm_selection_code_1", "pressure_unit_edit", "temperature_units_edit", "tag", "message", "descriptor",
               "date", "polling_address"})},
        {u"upload_menu",
         "       ",
         {"device_id/0 RO", "software_revision/0 RO", "tag/0", "write_protect/0 RO", "descriptor/0", "message/0",
          "date/0", "universal_revision/0 RO", "transmitter_revision/0 RO", "hardware_revision/0 RO"}},
        {u"UPLOAD_MENU_DTM", "Offline", vars({"tag", "descriptor", "message", "date"})},
        {u"observe_menu", "Observe",
         vars({"measured_parameter", "sensor_pressure", "fill_height", "temperature_value", "output_current"})},
        {u"simulation_menu", "Simulation", vars({"simulation_mode", "simulation_value"})},
        {u"diagnosis_menu",
         "Diagnosis",
         {"diagnostic_code/0", "last_diagnostic/0 RO", "xmtr_specific_status_0/0", "xmtr_specific_status_1/0",
          "xmtr_specific_status_2/0"}},
        {u"lock_menu", "LockUnlock", vars({"security_locking", "write_protect"})},
        {u"reset_menu", "Reset", vars({"default_values"})},
    };
    // Keeps the table complete: a menu registered without a matching case, or a case with no
    // registered menu, fails here before any computation.
    ASSERT_EQ(cases.size(), host->registered<HostMenu>().size());
    for (const auto& c : cases) {
        auto menu = host->compute_menu(c.name);
        ASSERT_TRUE(menu) << utf8(c.name);
        // A successful computation must leave the host's last error at S_OK.
        EXPECT_EQ(host->last_error(), S_OK) << utf8(c.name);
        // A label never written reads "<unset>". The blank labels of the upload menus are seven
        // spaces, not unset.
        EXPECT_EQ(utf8(menu->label.value_or(u"<unset>")), c.label) << utf8(c.name);
        EXPECT_EQ(items_of(*menu), c.items) << utf8(c.name);
    }
    // No computation in the whole loop may report a message.
    EXPECT_EQ(messages(), std::vector<std::string>{});
}

// Only 6158 gives the read-only qualifier: as i4 and as r8 6158.0 alike. 6159, 738, 0 and an empty
// Variant all leave the item unqualified.
TEST_F(MenuTest, SecurityLockingIsReadOnlyOnlyWhileItHoldsTheLockCode) {
    struct Case {
        Variant value;
        bool read_only;
    };
    const std::vector<Case> cases = {
        {Variant::i4(6158), true}, {Variant::r8(6158.0), true}, {Variant::i4(738), false},
        {Variant::i4(0), false},   {Variant(), false},          {Variant::i4(6159), false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(host->set_value(u"security_locking", *c.value), S_OK);
        // security_locking is the last of eight items in TRANSMITTER_INFO and the first of two in
        // lock_menu. The size checks below make back() and front() land on it.
        auto info = host->compute_menu(u"TRANSMITTER_INFO");
        auto lock = host->compute_menu(u"lock_menu");
        ASSERT_TRUE(info && lock);
        const std::string expected = c.read_only ? "security_locking/0 RO" : "security_locking/0";
        const auto info_items = items_of(*info);
        const auto lock_items = items_of(*lock);
        ASSERT_EQ(info_items.size(), 8u);
        ASSERT_EQ(lock_items.size(), 2u);
        EXPECT_EQ(info_items.back(), expected) << ::testing::PrintToString(*c.value);
        EXPECT_EQ(lock_items.front(), expected) << ::testing::PrintToString(*c.value);
        // write_protect stays unqualified whatever the lock value is.
        EXPECT_EQ(lock_items.back(), "write_protect/0");
        // Every other item of the two menus stays without a qualifier.
        EXPECT_TRUE(std::none_of(info_items.begin(), info_items.end() - 1,
                                 [](const std::string& s) { return s.find(' ') != std::string::npos; }));
    }
}

// Calls compute_menu twice and reads the result through the pointer from the first call. The
// second call updates the same menu object, so its return value can be ignored.
TEST_F(MenuTest, RecomputationReplacesTheItemListSoTheQualifierFollowsTheLock) {
    ASSERT_EQ(host->set_value(u"security_locking", *Variant::i4(6158)), S_OK);
    auto lock = host->compute_menu(u"lock_menu");
    ASSERT_TRUE(lock && lock->items);
    // Holding the old list keeps it alive. Its address then cannot be reused for the new list, and
    // the pointer comparison below means something.
    const auto locked_list = *lock->items;
    ASSERT_EQ(host->set_value(u"security_locking", *Variant::i4(738)), S_OK);
    host->compute_menu(u"lock_menu");
    // A different list object shows that recomputation replaces the list rather than clearing and
    // refilling it.
    EXPECT_NE(*lock->items, locked_list);
    EXPECT_EQ(items_of(*lock), vars({"security_locking", "write_protect"}));
    // The old list still carries the read-only qualifier, so it was not edited by the
    // recomputation.
    EXPECT_EQ(locked_list->items.front()->qualifiers.count(HOST_QUAL_READ_ONLY), 1u);
}

// Removing hart_var element 0 breaks device_data's first item (tag), and element 1 breaks its
// fifth (device_id). The item stays in place with no Ref written, the menu still succeeds, and one
// message gives the item's source position.
TEST_F(MenuTest, MissingHartVarElementIsReportedOnceAndItsItemGetsNoReference) {
    struct Case {
        int32_t dropped;
        std::vector<std::string> items;
        std::string message;
    };
    const std::vector<Case> cases = {
        {0,
         {"<unset>", "descriptor/0", "message/0", "date/0", "device_id/0", "write_protect/0", "universal_revision/0",
          "transmitter_revision/0", "software_revision/0", "hardware_revision/0"},
         "7e\\\\2c\\\\0305\\\\Nivorap:1983, 15: reference evaluates to Nothing"},
        {1,
         {"tag/0", "descriptor/0", "message/0", "date/0", "<unset>", "write_protect/0", "universal_revision/0",
          "transmitter_revision/0", "software_revision/0", "hardware_revision/0"},
         "7e\\\\2c\\\\0305\\\\Nivorap:1987, 15: reference evaluates to Nothing"},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh model, because drop_element changes the registered array for the
        // rest of the test.
        SetUp();
        drop_element(u"hart_var", c.dropped);
        auto menu = host->compute_menu(u"device_data");
        ASSERT_TRUE(menu);
        EXPECT_EQ(host->last_error(), S_OK);
        EXPECT_EQ(items_of(*menu), c.items);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    }
}

// hot_key's first item resolves through the DIGITAL_VALUE member of var_collection_level_1. Each
// case breaks or retargets that path. A missing element or member writes the Ref as nothing, and
// an array or command target does the same with the kind message. Menus (2), methods (4) and
// variables (0) resolve. In every case the item keeps its DV qualifier.
TEST_F(MenuTest, HotKeyItemAcceptsVariablesMenusEditDisplaysAndMethodsOnly) {
    using Members = std::vector<ComPtr<HostMember>>;
    struct Case {
        const char* what;
        std::function<void()> arrange;  // runs on a fresh model
        std::string first_item;
        std::vector<std::string> messages;
    };
    // The inner lambda copies name and kind, because it runs later inside the case loop, after
    // retarget has returned.
    auto retarget = [this](std::u16string name, int32_t kind) {
        return [this, name, kind] {
            change_member(u"var_collection_level_1", u"DIGITAL_VALUE",
                          [&](Members&, Members::iterator it) { (*it)->ref = new_ref(name, kind); });
        };
    };
    // A missing dynamic_variables element reports the nothing message twice. A missing member
    // reports it once.
    const std::vector<Case> cases = {
        {"no element 1",
         [this] { drop_element(u"dynamic_variables", 1); },
         "<nothing> DV",
         {nothing_2075, nothing_2075}},
        {"no such member",
         [this] {
             change_member(u"var_collection_level_1", u"DIGITAL_VALUE",
                           [](Members& m, Members::iterator it) { m.erase(it); });
         },
         "<nothing> DV",
         {nothing_2075}},
        {"an array", retarget(u"hart_var", HOST_KIND_ARRAY), "<nothing> DV", {kind_2075}},
        {"a command", retarget(u"read_pv", HOST_KIND_COMMAND), "<nothing> DV", {kind_2075}},
        {"a menu", retarget(u"observe_menu", HOST_KIND_MENU), "observe_menu/2 DV", {}},
        {"a method", retarget(u"press_meth", HOST_KIND_METHOD), "press_meth/4 DV", {}},
        {"a variable", retarget(u"fill_height", HOST_KIND_VARIABLE), "fill_height/0 DV", {}},
    };
    for (const auto& c : cases) {
        SetUp();
        c.arrange();
        auto menu = host->compute_menu(u"hot_key");
        ASSERT_TRUE(menu) << c.what;
        EXPECT_EQ(host->last_error(), S_OK) << c.what;
        // The second hot_key item, fill_height, is unaffected by every case.
        EXPECT_EQ(items_of(*menu), (std::vector<std::string>{c.first_item, "fill_height/0"})) << c.what;
        EXPECT_EQ(messages(), c.messages) << c.what;
    }
}

// Erasing ADDRESSNr from DTMData makes the computation stop with QVR_E_OBJECT_NOT_SET and return
// no menu.
TEST_F(MenuTest, MissingDTMDataMemberEndsTheComputationWithTheHostError) {
    change_member(u"DTMData", u"ADDRESSNr", [](auto& m, auto it) { m.erase(it); });
    auto menu = host->compute_menu(u"__QVR__connection_menu");
    EXPECT_FALSE(menu);
    EXPECT_EQ(host->last_error(), QVR_E_OBJECT_NOT_SET);
    // find reads the registered menu without computing it again. The item appended before the
    // failure, tag, is still there.
    auto registered = host->find<HostMenu>(u"__QVR__connection_menu");
    ASSERT_TRUE(registered);
    EXPECT_EQ(items_of(*registered), std::vector<std::string>{"tag/0"});
}

TEST_F(MenuTest, ItemsAreCreatedReferencedQualifiedThenAppended) {
    // upload_menu writes its label, then its item list. Each item then gets its Ref, any
    // qualifier, and is added, before the next item's Ref.
    const auto lines = traced([&] { host->compute_menu(u"upload_menu"); });
    // Object creations and the references' own Set calls are dropped, so only menu, item and list
    // calls remain.
    const auto ops = operations(lines, {kCreate, kRefSet});
    ASSERT_GE(ops.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 6),
              (std::vector<std::string>{"IHostMenu.Label", "IHostMenu.Items", "IHostMenuItem.Ref",
                                        "IHostMenuItem.Qualifier", "IHostMenuItemList.Add", "IHostMenuItem.Ref"}))
        << ::testing::PrintToString(lines);
    // Six qualifier writes, one for each item shown as RO in upload_menu's expected items above.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "IHostMenuItem.Qualifier(1, true)"), 6);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                // rfind at position 0 tests whether the line starts with that
                                // text. Ten matching Add lines, one for each of upload_menu's ten
                                // items.
                                return l.rfind("IHostMenuItemList.Add(", 0) == 0 && l.ends_with(", 0, 0)");
                            }),
              10);
}

TEST_F(MenuTest, UnknownNameLeavesTheMenuUntouched) {
    // Names that differ only in case or a trailing space, an empty name, and an array's name all
    // leave the fresh target unwritten and produce no traced calls.
    for (auto name : {u"ROOT_MENU", u"root_menu ", u"", u"hart_var"}) {
        const auto lines = traced([&] {
            auto menu = host->compute_menu(name, HostModel::Target::fresh);
            // An ASSERT inside the lambda returns only from the lambda. The trace check below
            // still runs.
            ASSERT_TRUE(menu);
            EXPECT_FALSE(menu->label);
            EXPECT_FALSE(menu->items);
        });
        EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    }
}

}  // namespace
}  // namespace prestest
