// Attributes that follow the current values of the steering variables: write lock, validity, the
// linearization table, simulation and the measured value's format.
#include "support.h"

#include <map>
#include <set>

namespace vartest {
namespace {

// Names whose handling must follow security_locking. For each one, LockTest expects the first
// Handling flag to match the lock state and the second flag to stay true.
const std::u16string kLockDependent[] = {
    u"pressure_unit_edit",
    u"temperature_units_edit",
    u"dry_calibration_unit",
    u"calibration_mode",
    u"empty_value",
    u"full_value",
    u"density_factor",
    u"zero_offset",
    u"level_damping",
    u"display_value_at_04_mA",
    u"display_value_at_20_mA",
    u"current_low_limit",
    u"alarm_selection_code_1",
    u"xy_table_index_1",
    u"simulation_mode",
    u"simulation_value",
    u"last_diagnostic",
    u"temperature_value_max",
    u"sensor_pressure_max",
    u"default_values",
    u"tag",
};

using LockTest = VariableTest;

// Only the exact integer 738 unlocks these variables. The near miss 737, the fraction 738.5, a
// lock of 0 and a lock never written all leave them read-only.
TEST_F(LockTest, WriteOnlyWithTheUnlockCode) {
    struct Case {
        const char* what;
        std::optional<Variant> lock;
        bool writable;
    };
    const Case cases[] = {
        {"unlock code", Variant::i4(738), true}, {"locked", Variant::i4(0), false},
        {"never read", std::nullopt, false},     {"near miss", Variant::i4(737), false},
        {"fraction", Variant::r8(738.5), false},
    };
    for (const Case& c : cases) {
        // Each case rebuilds the fixture, so a lock set by an earlier case cannot carry over. The
        // "never read" case depends on this, because security_locking must still be empty there.
        SetUp();
        if (c.lock) set(u"security_locking", *c.lock);
        for (const auto& name : kLockDependent) {
            auto var = compute(name);
            ASSERT_TRUE(var);
            // The case text and variable name go to the failure message so a wrong row can be
            // pinned to one name under one lock state.
            EXPECT_EQ(handling(*var), (Handling{c.writable, true})) << c.what << ": " << utf8(name);
        }
        // The lock itself stays writable whatever it holds.
        EXPECT_EQ(handling(*compute(u"security_locking")), (Handling{true, true})) << c.what;
    }
}

// The registered object starts with both flags true. Afterwards, device_type must read {false,
// true} and the two WRITE rows {true, false}. Rows whose computation sets no handling must keep
// {true, true}, which shows that a missing handling attribute writes nothing.
TEST_F(LockTest, ExplicitHandlingReplacesWhatTheObjectHeldAndAbsentHandlingKeepsIt) {
    struct Case {
        const char* name;
        Handling expected;
    };
    const Case cases[] = {
        {"device_type", {false, true}},      // READ
        {"polling_address", {true, false}},  // WRITE
        {"burst_mode_select", {true, false}},
        {"message", {true, true}},  // not set: the host's flags stay
        {"date", {true, true}},
        {"units_code", {true, true}},
        {"variable_array_index", {true, true}},
    };
    for (const Case& c : cases) {
        std::u16string name = qvr::from_utf8(c.name);
        // The registered object is the one the kernel hands out; computing on it is what the host does.
        auto registered = host->find<HostVariable>(name);
        ASSERT_TRUE(registered) << c.name;
        // Both flags are set to true before the run, so any flag that comes back false was written
        // by the computation.
        registered->handling = {true, true};
        ASSERT_EQ(run(name, registered.get()), S_OK) << c.name;
        EXPECT_EQ(handling(*registered), c.expected) << c.name;
    }
}

// The variables with a validity rule and when each is valid.
struct Rule {
    std::u16string name;
    // Takes the current calibration_mode and simulation_mode and returns whether the named
    // variable should be valid.
    bool (*valid)(int calibration_mode, int simulation_mode);
};
// Valid only at calibration_mode 0.
bool level(int c, int) { return c == 0; }
// Valid in every calibration_mode except 3.
bool not_pressure(int c, int) { return c != 3; }
// Valid only when calibration_mode is neither 0 nor 3, so 1, 2 and 4 pass.
bool dry(int c, int) { return c != 0 && c != 3; }
// Valid for any simulation_mode other than 0.
bool simulating(int, int s) { return s != 0; }

// Every variable listed here has a validity rule. VariablesWithoutRuleKeepTheObjectsValidity
// treats any name not listed as one whose validity must pass through untouched.
const Rule kRules[] = {
    {u"calibration_unit", level},
    {u"empty_value", level},
    {u"displayed_unit_edit_before_lin", level},
    {u"calibration_unit2", not_pressure},
    {u"level_unit", not_pressure},
    {u"full_value", not_pressure},
    {u"density_factor", not_pressure},
    {u"zero_offset", not_pressure},
    {u"fill_height", not_pressure},
    {u"linearization_mode", not_pressure},
    {u"xy_table_index_1", not_pressure},
    {u"xy_table_X", not_pressure},
    {u"xy_table_Y", not_pressure},
    {u"displayed_unit_edit_after_lin", not_pressure},
    {u"dry_calibration_unit", dry},
    {u"sim_unit", simulating},
    {u"simulation_value", simulating},
};

class ValidityTest : public VariableTest {
protected:
    // Whatever validity the object holds comes back, and the only call is the dispatcher's final read of it.
    void expect_validity_untouched(const std::u16string& name) {
        // Both starting values are tried. The output starts as the opposite of what the object
        // holds, so a run that never writes it fails the check that follows.
        for (bool held : {false, true}) {
            auto var = new_variable();
            var->validity = held;
            bool valid = !held;
            const auto calls = traced([&] { ASSERT_EQ(run_validity(name, var.get(), &valid), S_OK); });
            EXPECT_EQ(valid, held) << utf8(name);
            // The trace must hold exactly one call. Any variable read before the final Validity()
            // would show up here.
            EXPECT_EQ(calls, std::vector<std::string>{"IHostVariable.Validity()"}) << utf8(name);
        }
    }
};

// Sweeps calibration_mode 0 to 4 against simulation_mode 0, 1 and 3. Each rule is checked both
// through the validity-only run and through a full attribute computation. For example, calibration
// 2 with simulation 0 makes dry_calibration_unit valid but empty_value and sim_unit invalid.
TEST_F(ValidityTest, RulesFollowCalibrationAndSimulationModes) {
    for (int calibration = 0; calibration <= 4; ++calibration) {
        for (int simulation : {0, 1, 3}) {
            set(u"calibration_mode", calibration);
            set(u"simulation_mode", simulation);
            for (const Rule& r : kRules) {
                const bool expected = r.valid(calibration, simulation);
                const std::string where = utf8(r.name) + " calibration_mode " + std::to_string(calibration) +
                                          " simulation_mode " + std::to_string(simulation);
                auto by_validity = validity(r.name);
                ASSERT_TRUE(by_validity.has_value()) << where;
                EXPECT_EQ(*by_validity, expected) << where;
                auto by_attributes = compute(r.name);
                ASSERT_TRUE(by_attributes && by_attributes->validity.has_value()) << where;
                EXPECT_EQ(*by_attributes->validity, expected) << where;
            }
        }
    }
}

// Nothing is set here, so both modes are empty and the results must equal valid(0, 0). level and
// not_pressure come out true, dry and simulating false.
TEST_F(ValidityTest, EmptyModesCompareAsZero) {
    for (const Rule& r : kRules) {
        auto valid = validity(r.name);
        ASSERT_TRUE(valid.has_value()) << utf8(r.name);
        EXPECT_EQ(*valid, r.valid(0, 0)) << utf8(r.name);
    }
}

TEST_F(ValidityTest, VariablesWithoutRuleKeepTheObjectsValidity) {
    std::set<std::u16string> ruled;
    for (const Rule& r : kRules) ruled.insert(r.name);
    set(u"calibration_mode", 3);
    const auto names = variable_names(*host);
    // The model is expected to hold exactly 107 variable names. A variable added or removed
    // changes this count and fails here.
    ASSERT_EQ(names.size(), 107u);
    for (const auto& name : names) {
        if (!ruled.count(name)) expect_validity_untouched(name);
    }
}

TEST_F(ValidityTest, NameOfAnotherKindRunsNothing) {
    set(u"calibration_mode", 3);
    // A menu name, another kind of name, different case, a trailing space and the empty string.
    // Matching is exact, so none of these reaches a rule.
    for (const char16_t* name : {u"root_menu", u"read_pv", u"TAG", u"empty_value ", u""})
        expect_validity_untouched(name);
}

// A condition reads a variable anew for every time it names it, and a SELECT reads it once.
TEST_F(ValidityTest, ConditionsReadEachOccurrenceAfresh) {
    struct Case {
        std::u16string name;
        bool validity_only;
        int calibration_mode;
        std::map<std::string, int> reads;
    };
    // Expected reads per variable. In the validity-only run, dry_calibration_unit reads
    // calibration_mode twice, once for each comparison. measured_parameter reads format once, as a
    // SELECT, even though format 5 matches no case. security_locking reads nothing.
    const Case cases[] = {
        {u"dry_calibration_unit", true, 0, {{"calibration_mode", 2}}},
        {u"dry_calibration_unit", false, 3, {{"calibration_mode", 2}, {"security_locking", 1}}},
        {u"xy_table_Y", false, 3, {{"calibration_mode", 2}, {"linearization_mode", 2}}},
        {u"xy_table_X", false, 3, {{"calibration_mode", 3}, {"linearization_mode", 1}}},
        {u"xy_table_X", false, 0, {{"calibration_mode", 3}, {"linearization_mode", 2}}},
        {u"simulation_mode", false, 0, {{"security_locking", 1}, {"calibration_mode", 1}}},
        {u"simulation_value", false, 0, {{"simulation_mode", 2}, {"security_locking", 1}}},
        {u"measured_parameter", false, 0, {{"format", 1}}},  // format 5: no case matches
        {u"tag", false, 0, {{"security_locking", 1}}},
        {u"security_locking", false, 0, {}},
    };
    set(u"format", 5);
    for (const Case& c : cases) {
        set(u"calibration_mode", c.calibration_mode);
        compute(c.name);  // the kernel computes what the procedure reads once, before the counted run
        // A fresh object is used, so any attribute found on it after the traced run can only come
        // from this run.
        auto var = new_variable();
        bool valid = false;
        const auto calls = traced([&] {
            if (c.validity_only)
                EXPECT_EQ(run_validity(c.name, var.get(), &valid), S_OK);
            else
                EXPECT_EQ(run(c.name, var.get()), S_OK);
        });
        std::map<std::string, int> reads;
        // Only reads are counted. For example, IHostItemRef.Set("calibration_mode", 0) adds one
        // read for calibration_mode. The prefix and the trailing five characters are cut away to
        // leave the name, and calls with any other second argument are ignored.
        for (const auto& line : calls) {
            const std::string prefix = "IHostItemRef.Set(\"";
            if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + 5 &&
                line.compare(line.size() - 5, 5, "\", 0)") == 0)
                ++reads[line.substr(prefix.size(), line.size() - prefix.size() - 5)];
        }
        EXPECT_EQ(reads, c.reads) << utf8(c.name) << " calibration_mode " << c.calibration_mode;
    }
}

using LinearizationTableTest = VariableTest;

TEST_F(LinearizationTableTest, LevelClassAndHandlingFollowCalibrationAndLinearization) {
    struct Case {
        int calibration;
        int linearization;
        std::vector<int> classes;
        bool writable;
    };
    // At calibration 3 the class is {1} for every linearization. Otherwise only linearization 242
    // yields {0, 9}. Writability comes only with 241 outside calibration 3.
    const Case cases[] = {
        {0, 0, {}, false},       {0, 241, {}, true}, {0, 242, {0, 9}, false}, {0, 243, {}, false},  {1, 241, {}, true},
        {2, 242, {0, 9}, false}, {3, 0, {1}, false}, {3, 241, {1}, false},    {3, 242, {1}, false},
    };
    // Each case table runs once locked and once unlocked with the same expectations. This shows
    // that security_locking has no effect on xy_table_X.
    for (bool unlocked : {false, true}) {
        set(u"security_locking", unlocked ? 738 : 0);
        for (const Case& c : cases) {
            set(u"calibration_mode", c.calibration);
            set(u"linearization_mode", c.linearization);
            auto var = compute(u"xy_table_X");
            ASSERT_TRUE(var);
            const std::string where = std::to_string(c.calibration) + "/" + std::to_string(c.linearization);
            EXPECT_EQ(classes(*var), c.classes) << where;
            EXPECT_EQ(handling(*var), (Handling{c.writable, true})) << where;
        }
    }
}

TEST_F(LinearizationTableTest, VolumeWritableInManualAndSemiautomaticEntry) {
    struct Case {
        int calibration;
        int linearization;
        bool writable;
    };
    // xy_table_Y is writable with linearization 241 or 242 in calibration modes other than 3. With
    // 0, 4 or 243 it stays read-only. Its class stays {8} throughout.
    const Case cases[] = {
        {0, 0, false},  {0, 4, false},   {0, 241, true},  {0, 242, true}, {0, 243, false},
        {2, 242, true}, {3, 241, false}, {3, 242, false}, {4, 241, true},
    };
    for (bool unlocked : {false, true}) {
        set(u"security_locking", unlocked ? 738 : 0);
        for (const Case& c : cases) {
            set(u"calibration_mode", c.calibration);
            set(u"linearization_mode", c.linearization);
            auto var = compute(u"xy_table_Y");
            ASSERT_TRUE(var);
            const std::string where = std::to_string(c.calibration) + "/" + std::to_string(c.linearization);
            EXPECT_EQ(handling(*var), (Handling{c.writable, true})) << where;
            EXPECT_EQ(classes(*var), std::vector<int>{8}) << where;
        }
    }
}

using SimulationTest = VariableTest;

TEST_F(SimulationTest, LevelAndVolumeSimulationOnlyOutsidePressureCalibration) {
    // At calibration 3 simulation_mode offers only keys 0 to 2. Yet largest_enum_value stays 4 in
    // every mode, so the dropped entries do not lower it.
    for (int calibration : {0, 1, 2, 3, 4}) {
        set(u"calibration_mode", calibration);
        auto var = compute(u"simulation_mode");
        ASSERT_TRUE(var && type(*var));
        const std::vector<int32_t> expected =
            calibration == 3 ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{0, 1, 2, 3, 4};
        EXPECT_EQ(enum_keys(*var), expected) << calibration;
        EXPECT_EQ(type(*var)->largest_enum_value, 4) << calibration;
    }
}

TEST_F(SimulationTest, SimulationValueFormatsAndRangeFollowTheMode) {
    struct Case {
        std::optional<int> mode;
        std::u16string format;
        Variant min;
        Variant max;
    };
    // Mode 1 gives format 6.2f with bounds 3.6 (a double) to 22 (a 16-bit integer). Every other
    // mode, and an empty one, gives 7.3f and ±19999.
    const Case cases[] = {
        {1, u"6.2f", Variant::r8(3.6), Variant::i2(22)},
        {0, u"7.3f", Variant::i2(-19999), Variant::i2(19999)},
        {2, u"7.3f", Variant::i2(-19999), Variant::i2(19999)},
        {4, u"7.3f", Variant::i2(-19999), Variant::i2(19999)},
        {std::nullopt, u"7.3f", Variant::i2(-19999), Variant::i2(19999)},
    };
    for (const Case& c : cases) {
        // SetUp() runs again so the nullopt case sees a simulation_mode that was never written.
        SetUp();
        if (c.mode) set(u"simulation_mode", *c.mode);
        auto var = compute(u"simulation_value");
        ASSERT_TRUE(var && type(*var));
        const HostVarType& t = *type(*var);
        const std::string where = c.mode ? std::to_string(*c.mode) : "empty";
        EXPECT_EQ(t.display_format, c.format) << where;
        EXPECT_EQ(t.edit_format, c.format) << where;
        ASSERT_EQ(t.min_values.count(0), 1u) << where;
        ASSERT_EQ(t.max_values.count(0), 1u) << where;
        // Same Variant type and value: an integral bound is a 16-bit integer, a fractional one a double.
        EXPECT_EQ(t.min_values.at(0)->vt, c.min->vt) << where;
        EXPECT_TRUE(qvr::VariantEquals(*t.min_values.at(0), *c.min)) << where;
        EXPECT_EQ(t.max_values.at(0)->vt, c.max->vt) << where;
        EXPECT_TRUE(qvr::VariantEquals(*t.max_values.at(0), *c.max)) << where;
        // Together with the two count(0) checks, this shows there is exactly one minimum and one
        // maximum, both at index 0.
        EXPECT_EQ(t.min_values.size() + t.max_values.size(), 2u) << where;
    }
}

using MeasuredValueTest = VariableTest;

TEST_F(MeasuredValueTest, DisplayFormatFollowsFormat) {
    // Formats 1 to 3 give 7.1f, 7.2f and 7.3f, and 4 repeats 7.3f. Both 5 and -1 fall back to
    // 6.0f, like 0. The edit format is %G in every case.
    const std::pair<int, std::u16string> cases[] = {
        {0, u"6.0f"}, {1, u"7.1f"}, {2, u"7.2f"}, {3, u"7.3f"}, {4, u"7.3f"}, {5, u"6.0f"}, {-1, u"6.0f"},
    };
    for (const auto& [format, display] : cases) {
        set(u"format", format);
        auto var = compute(u"measured_parameter");
        ASSERT_TRUE(var && type(*var));
        EXPECT_EQ(type(*var)->display_format, display) << format;
        EXPECT_EQ(type(*var)->edit_format, u"%G") << format;
    }
}

}  // namespace
}  // namespace vartest
