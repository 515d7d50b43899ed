// Enumerations and bit enumerations: largest values, texts copied from the standard tables at run time, the
// device-specific status texts, and what the standard tables leave alone.
#include "support.h"

#include <algorithm>

namespace vartest {
namespace {

using EnumerationTest = VariableTest;

// With calibration_mode 0, every variable with enumeration values must have keys equal to each
// value's own number, along with a description and help. Its largest_enum_value must equal the
// maximum key, for example 239 for keys {1, 0, 239}, and its code must be 4. Bit enumerations
// follow the same rule for the maximum but need empty help and code 5.
TEST_F(EnumerationTest, LargestIsTheMaximumOfEveryValueListed) {
    set(u"calibration_mode", 0);  // every conditional value present
    for (const auto& name : variable_names(*host)) {
        auto var = compute(name);
        const HostVarType* t = type(*var);
        ASSERT_TRUE(t) << utf8(name);
        if (!t->enum_values.empty()) {
            // The search starts at INT32_MIN so that a list of only negative keys still yields its
            // true maximum.
            int32_t largest = INT32_MIN;
            for (const auto& e : t->enum_values) {
                largest = std::max(largest, e.key);
                EXPECT_EQ(e.value->value, e.key) << utf8(name);
                EXPECT_TRUE(e.value->description && e.value->help) << utf8(name) << " " << e.key;
            }
            EXPECT_EQ(t->largest_enum_value, largest) << utf8(name);
            EXPECT_EQ(t->code, 4) << utf8(name);
        }
        if (!t->bit_values.empty()) {
            int32_t largest = INT32_MIN;
            for (const auto& b : t->bit_values) {
                largest = std::max(largest, b.key);
                EXPECT_EQ(b.value->value, b.key) << utf8(name);
                EXPECT_EQ(b.value->help, u"") << utf8(name);
            }
            EXPECT_EQ(t->largest_bit_value, largest) << utf8(name);
            EXPECT_EQ(t->code, 5) << utf8(name);
        }
    }
}

TEST_F(EnumerationTest, OutOfOrderValuesKeepTheirOrder) {
    // Keys must come back in the order listed, not sorted. For example, {252, 0, 1} stays as it
    // is.
    const std::pair<std::u16string, std::vector<int32_t>> cases[] = {
        {u"__QVR__InterfaceVersion", {252, 0, 1}},
        {u"__QVR__RefreshOnConnect", {1, 0}},
        {u"burst_mode_select", {1, 0}},
        {u"alarm_selection_code_1", {1, 0, 239}},
        {u"unique_device_type_code", {0, 253, 254}},
        {u"operating_mode_code", {0}},
        {u"nul_unit", {250}},
    };
    for (const auto& [name, keys] : cases) EXPECT_EQ(enum_keys(*compute(name)), keys) << utf8(name);
}

// The host computes a registered variable again on every refresh; its type must not grow a second copy of
// each value (memory without bound, and every set status bit or unit shown twice).
TEST_F(EnumerationTest, ComputingARegisteredVariableAgainListsEachValueOnce) {
    const std::pair<std::u16string, size_t> cases[] = {
        {u"xmtr_specific_status_0", 8},  // bit enumeration
        {u"device_status", 8},
        {u"displayed_unit", enum_keys(*compute(u"displayed_unit")).size()},  // enumeration
        {u"burst_mode_select_local", 6},                                     // copied texts
    };
    for (const auto& [name, count] : cases) {
        // Three rounds through host->compute_variable. Any value appended again on each round
        // makes the count grow past its first value.
        for (int round = 0; round < 3; ++round) {
            auto var = host->compute_variable(name);
            ASSERT_TRUE(var) << utf8(name);
            const HostVarType* t = type(*var);
            ASSERT_TRUE(t) << utf8(name);
            EXPECT_EQ(t->enum_values.size() + t->bit_values.size(), count) << utf8(name) << " round " << round;
        }
    }
    EXPECT_GT(enum_keys(*compute(u"displayed_unit")).size(), 1u);
}

// A value listed under a condition is gone once the condition no longer holds, as on a fresh object.
TEST_F(EnumerationTest, ComputingAgainDropsAValueWhoseConditionEnded) {
    set(u"calibration_mode", 0);
    // The same registered object is computed twice. The second result must lose keys 3 and 4, just
    // as a fresh object would at calibration 3.
    auto var = host->compute_variable(u"simulation_mode");
    ASSERT_TRUE(var);
    EXPECT_EQ(enum_keys(*var), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    set(u"calibration_mode", 3);  // pressure calibration: no level simulation
    var = host->compute_variable(u"simulation_mode");
    ASSERT_TRUE(var);
    EXPECT_EQ(enum_keys(*var), (std::vector<int32_t>{0, 1, 2}));
}

// Variables whose value texts are the host's texts of a standard table at the moment of computation.
struct Copy {
    std::u16string variable;
    // The standard table whose descriptions are copied, and the leading keys expected in the order
    // they appear.
    std::u16string table;
    std::vector<int32_t> values;
    // True when the values are bit enumeration values, which also carry action and class fields.
    bool bits;
};

// Builds keys 1 to 74, then 100, then 250 to 253, which makes 79 codes in ascending order.
std::vector<int32_t> distributor_codes() {
    std::vector<int32_t> codes;
    for (int32_t v = 1; v <= 74; ++v) codes.push_back(v);
    codes.push_back(100);
    for (int32_t v = 250; v <= 253; ++v) codes.push_back(v);
    return codes;
}

const Copy kCopies[] = {
    {u"physical_signaling_code", u"physical_signaling_codes", {0, 1, 2}, false},
    {u"write_protect", u"write_protect_code", {0, 1, 250, 251, 252, 253}, false},
    {u"private_label_distributor", u"company_identification_code", distributor_codes(), false},
    {u"burst_mode_select_local", u"burst_mode_control_code", {0, 1, 250, 251, 252, 253}, false},
    {u"output_transfer_function", u"transfer_function_code", {0}, false},
    {u"device_flags", u"flag_assignment", {1, 2, 4}, true},
};

// The source table's value objects as the host holds them, computed by the host as the kernel would.
std::vector<ComPtr<HostEnumValue>> table_values(HostModel& host, const std::u16string& table) {
    // EXPECT is used here because gtest's ASSERT needs a void function. If the variable or its
    // type is missing, the result is an empty vector, which the caller rejects.
    EXPECT_EQ(host.ensure_computed(HOST_KIND_VARIABLE, table), S_OK);
    std::vector<ComPtr<HostEnumValue>> values;
    auto var = host.find<HostVariable>(table);
    if (const HostVarType* t = var ? type(*var) : nullptr)
        for (const auto& e : t->enum_values) values.push_back(e.value);
    return values;
}

TEST_F(EnumerationTest, CopiedTextsFollowTheHostsCurrentTableWithoutHelp) {
    for (const Copy& c : kCopies) {
        auto source = table_values(*host, c.table);
        ASSERT_FALSE(source.empty()) << utf8(c.table);
        // Between the two rounds every source description gets the prefix "changed ". The second
        // round must show the new text, which shows the texts are read when the variable is
        // computed rather than kept from an earlier computation.
        for (int round = 0; round < 2; ++round) {
            auto var = compute(c.variable);
            const HostVarType* t = type(*var);
            ASSERT_TRUE(t) << utf8(c.variable);
            std::vector<int32_t> keys;
            for (const auto& e : t->enum_values) keys.push_back(e.key);
            for (const auto& b : t->bit_values) keys.push_back(b.key);
            // output_transfer_function adds its own values after the copied one.
            keys.resize(std::min(keys.size(), c.values.size()));
            EXPECT_EQ(keys, c.values) << utf8(c.variable);
            for (size_t i = 0; i < keys.size(); ++i) {
                auto from =
                    std::find_if(source.begin(), source.end(), [&](const auto& v) { return v->value == keys[i]; });
                ASSERT_NE(from, source.end()) << utf8(c.variable) << " " << keys[i];
                const auto& text = (*from)->description;
                if (c.bits) {
                    const auto& b = *t->bit_values[i].value;
                    EXPECT_EQ(b.description, text) << utf8(c.variable) << " " << keys[i];
                    EXPECT_EQ(b.help, u"");
                    // No action, no class set and no status-class set at all.
                    ASSERT_TRUE(b.action && b.classes && b.status_classes) << keys[i];
                    EXPECT_FALSE(*b.action || *b.classes || *b.status_classes) << keys[i];
                } else {
                    const auto& e = *t->enum_values[i].value;
                    EXPECT_EQ(e.description, text) << utf8(c.variable) << " " << keys[i];
                    EXPECT_EQ(e.help, u"") << utf8(c.variable) << " " << keys[i];
                }
            }
            // The host changes its texts: the next computation shows the new ones.
            for (auto& v : source) v->description = u"changed " + v->description.value_or(u"");
        }
    }
}

TEST_F(EnumerationTest, MissingSourceValueEndsTheComputationWithTheHostsError) {
    auto source = host->find<HostVariable>(u"write_protect_code");
    ASSERT_EQ(host->ensure_computed(HOST_KIND_VARIABLE, u"write_protect_code"), S_OK);
    // The host's own write_protect_code list is edited in place, so key 250 is gone when
    // write_protect copies from it.
    auto& values = (**source->type).enum_values;
    values.erase(std::remove_if(values.begin(), values.end(), [](const auto& e) { return e.key == 250; }),
                 values.end());

    auto var = new_variable();
    const HRESULT hr = run(u"write_protect", var.get());
    // DISP_E_BADINDEX from the host ends the run at the missing key. By then largest_enum_value
    // 253 had already been written, along with keys 0 and 1.
    EXPECT_EQ(hr, DISP_E_BADINDEX);
    // What was written before stays: the label, the type and the two values before the missing one.
    EXPECT_TRUE(var->label.has_value());
    EXPECT_EQ(type(*var)->largest_enum_value, 253);
    EXPECT_EQ(enum_keys(*var), (std::vector<int32_t>{0, 1}));
}

using StatusTest = VariableTest;

TEST_F(StatusTest, DeviceSpecificTextsKeepTheirDisplayLayout) {
    // Status bytes 0 to 5 each hold 8 bits, with keys running down from 128 to 1.
    for (int byte = 0; byte < 6; ++byte) {
        const std::u16string name = u"xmtr_specific_status_" + std::u16string(1, char16_t(u'0' + byte));
        auto var = compute(name);
        const HostVarType* t = type(*var);
        ASSERT_TRUE(t) << byte;
        ASSERT_EQ(t->bit_values.size(), 8u) << byte;
        int32_t expected_bit = 128;
        for (const auto& entry : t->bit_values) {
            const HostBitEnumValue& b = *entry.value;
            const std::string where = utf8(name) + " bit " + std::to_string(entry.key);
            EXPECT_EQ(entry.key, expected_bit) << where;
            expected_bit /= 2;
            ASSERT_TRUE(b.description && b.status_classes && *b.status_classes) << where;
            const HostStatusClassSet& status = **b.status_classes;
            ASSERT_TRUE(status.output_classes && *status.output_classes) << where;
            EXPECT_TRUE((*status.output_classes)->items.empty()) << where;
            // A description that is nothing but the seam carries the single status flag 15.
            if (*b.description == u"|049") {
                EXPECT_EQ(status.flags, (std::map<int32_t, bool>{{15, true}})) << where;
                continue;
            }
            const auto seam = b.description->find(u"|049");
            ASSERT_NE(seam, std::u16string::npos) << where;
            const std::u16string english = b.description->substr(0, seam);
            const std::u16string german = b.description->substr(seam + 4);
            // Each text half is padded to exactly 83 characters, and both halves end with the same
            // three-character error number, such as 112.
            EXPECT_EQ(english.size(), 83u) << where;
            EXPECT_EQ(german.size(), 83u) << where;
            // The error or warning number closes both texts.
            EXPECT_EQ(english.substr(english.size() - 3), german.substr(german.size() - 3)) << where;
            EXPECT_EQ(status.flags.size(), 2u) << where;
            // No š (U+0161) may remain in the German half.
            EXPECT_EQ(german.find(u'\u0161'), std::u16string::npos) << where;
        }
    }
}

// The device's own texts pass unchanged, odd spellings included; only the corrupted "PRšFEN" of error 112 is
// mended to "PRÜFEN".
TEST_F(StatusTest, DeviceSpecificTextsAreVerbatim) {
    // The listed device texts include the spellings CALIBRAION and PRUEFEN, which must come back
    // exactly as given.
    struct Case {
        std::u16string variable;
        int32_t bit;
        std::u16string description;
    };
    const Case cases[] = {
        {u"xmtr_specific_status_0", 128,
         u"CHECK SENSOR AND     SENSOR WIRING        REFER INSTR. MANUAL  ERROR NO.        112"
         u"|049SENSORANSCHLUSS      UND SENSOR PR\u00DCFEN    S. BETRIEBSANLEITUNG FEHLER NR.       112"},
        {u"xmtr_specific_status_1", 64,
         u"CALIBRAION           EMPTY = FULL;CHECK   EMPTY/FULL CALIBR.   ERROR NR.        610"
         u"|049GRUNDABGLEICH        LEER = VOLL; PRUEFEN LEER/VOLLABGLEICH    FEHLER NR.       610"},
        {u"xmtr_specific_status_2", 1,
         u"MANUAL CURVE         NO. OF LINEARIZATION POINTS < 2           WARNING NR.      604"
         u"|049MANUELLE LIN. KURVE  ANZAHL der LINEARI-  SIERUNGSPUNKTE < 2   WARNUNG NR.      604"},
    };
    for (const Case& c : cases) {
        auto var = compute(c.variable);
        const HostVarType* t = type(*var);
        ASSERT_TRUE(t) << utf8(c.variable);
        auto it = std::find_if(t->bit_values.begin(), t->bit_values.end(),
                               [&](const auto& entry) { return entry.key == c.bit; });
        ASSERT_NE(it, t->bit_values.end()) << utf8(c.variable) << " bit " << c.bit;
        EXPECT_EQ(it->value->description, c.description) << utf8(c.variable) << " bit " << c.bit;
    }
}

TEST_F(StatusTest, OnlyDeviceStatusCarriesOutputClasses) {
    struct Output {
        int32_t output;
        std::map<int32_t, bool> flags;
    };
    // Keyed by bit. Bits 1, 2, 4 and 8 each carry one output class with the listed output and
    // flags, and no status flags. Every other bit of device_status carries no output classes.
    const std::map<int32_t, Output> expected = {
        {1, {0, {{0, false}, {1, true}}}},
        {2, {0, {{0, false}, {1, true}}}},
        {4, {2, {{0, false}, {1, true}}}},
        {8, {2, {{0, true}, {1, false}}}},
    };
    auto var = compute(u"device_status");
    ASSERT_TRUE(type(*var));
    ASSERT_EQ(type(*var)->bit_values.size(), 8u);
    for (const auto& entry : type(*var)->bit_values) {
        // Both optionals are dereferenced without a check, so this assumes every device_status bit
        // has status classes.
        const auto& status = **entry.value->status_classes;
        const auto& outputs = (*status.output_classes)->items;
        auto it = expected.find(entry.key);
        if (it == expected.end()) {
            EXPECT_TRUE(outputs.empty()) << entry.key;
            continue;
        }
        ASSERT_EQ(outputs.size(), 1u) << entry.key;
        EXPECT_EQ(outputs[0]->output, it->second.output) << entry.key;
        EXPECT_EQ(outputs[0]->flags, it->second.flags) << entry.key;
        EXPECT_TRUE(status.flags.empty()) << entry.key;
    }
}

using StandardTableTest = VariableTest;

TEST_F(StandardTableTest, TablesWriteTypeValuesAndClassOnly) {
    // unique_device_type_code expects class 7 and operating_mode_code class 8. All the other
    // tables expect 12.
    const std::pair<std::u16string, int> tables[] = {
        {u"unique_device_type_code", 7},
        {u"rosemount_model_code", 12},
        {u"rosemount_analytical_model_code", 12},
        {u"kayray_model_code", 12},
        {u"micro_motion_model_code", 12},
        {u"units_code", 12},
        {u"transfer_function_code", 12},
        {u"material_code", 12},
        {u"alarm_selection_code", 12},
        {u"write_protect_code", 12},
        {u"company_identification_code", 12},
        {u"burst_mode_control_code", 12},
        {u"physical_signaling_codes", 12},
        {u"flag_assignment", 12},
        {u"operating_mode_code", 8},
        {u"analog_output_numbers_code", 12},
    };
    for (const auto& [name, member] : tables) {
        auto var = new_variable();
        // Handling is preset to {true, false}. It must come back unchanged, which shows a standard
        // table does not write handling.
        var->handling = {true, false};
        ASSERT_EQ(run(name, var.get()), S_OK) << utf8(name);
        EXPECT_FALSE(var->label || var->help) << utf8(name);
        EXPECT_EQ(handling(*var), (Handling{true, false})) << utf8(name);
        EXPECT_EQ(classes(*var), std::vector<int>{member}) << utf8(name);
        const auto keys = enum_keys(*var);
        // Keys must be non-empty and in ascending order, and the type size must be 1.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()) && !keys.empty()) << utf8(name);
        EXPECT_EQ(type(*var)->size, 1) << utf8(name);
    }
}

}  // namespace
}  // namespace vartest
