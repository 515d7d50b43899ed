// Reference arrays and collections: every element and member, and how they are written.
#include "support.h"

#include <algorithm>
#include <tuple>

namespace prestest {
namespace {

// One array element as read back from the host model. The index is -1 if it was never written.
// Description and help are converted to UTF-8, or read "<unset>" if they were never written.
struct Element {
    int32_t index;
    std::string ref;  // "name/kind"
    std::string description;
    std::string help;
    bool operator==(const Element&) const = default;
};

void PrintTo(const Element& e, std::ostream* os) {
    *os << "{" << e.index << ", " << e.ref << ", \"" << e.description << "\", \"" << e.help << "\"}";
}

// Reads the elements of the array's current list in order. An array with no list, or with a null
// list, gives an empty vector.
std::vector<Element> elements_of(const HostArray& array) {
    std::vector<Element> out;
    if (!array.elements || !*array.elements) return out;
    for (const auto& e : (*array.elements)->items)
        out.push_back({e->index.value_or(-1), ref_text(e->ref), utf8(e->description.value_or(u"<unset>")),
                       utf8(e->help.value_or(u"<unset>"))});
    return out;
}

// Expected help texts of the two dynamic_variables elements, kept whole with all their |-separated
// parts.
const char* const pv_help =
    "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under normal operating modes.|fr|Variable primaire- Représentation numérique qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 1 (si elle existe).|de|Hauptvariable- digitaler Meßwert der den analogen Ausgang Nr.1 steuert (falls vorhanden), bei normaler Betriebsart.|kt|itizi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu.";
const char* const sv_help =
    "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number 2, under normal operating modes.|fr|Variable secondaire- Représentation numérique qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 2 (si elle existe).|de|Zweite Variable- digitaler Meßwert der den analogen Ausgang Nr.2 steuert (falls vorhanden), bei normaler Betriebsart.|kt|nizi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu.";

// The parameter access index, its value variable and its unit variable.
struct Parameter {
    int32_t index;
    const char* value;
    const char* unit;
};
// Listed in ascending index order, with gaps such as 9 to 32 and 153 to 162. Both
// variable_array_val and variable_array_unit must have exactly these indices.
const Parameter parameters[] = {
    {1, "empty_value", "calibration_unit"},
    {2, "full_value", "calibration_unit2"},
    {3, "current_low_limit", "nul_unit"},
    {4, "level_damping", "damping_unit"},
    {5, "display_value_at_04_mA", "displayed_unit"},
    {6, "display_value_at_20_mA", "displayed_unit"},
    {7, "alarm_selection_code_1", "nul_unit"},
    {8, "sensor_pressure", "pressure_unit"},
    {9, "fill_height", "level_unit"},
    {32, "linearization_mode", "nul_unit"},
    {33, "xy_table_index_1", "nul_unit"},
    {34, "xy_table_X", "level_unit"},
    {35, "xy_table_Y", "displayed_unit_edit_after_lin"},
    {48, "calibration_mode", "nul_unit"},
    {49, "dry_calibration_unit", "nul_unit"},
    {50, "density_factor", "nul_unit"},
    {51, "zero_offset", "zero_offset_unit"},
    {52, "pressure_unit_edit", "nul_unit"},
    {53, "temperature_units_edit", "nul_unit"},
    {114, "sensor_pressure_max", "pressure_unit"},
    {115, "temperature_value", "temperature_units"},
    {116, "temperature_value_max", "temperature_units"},
    {144, "diagnostic_code", "nul_unit"},
    {145, "last_diagnostic", "nul_unit"},
    {147, "instr_and_softw_no", "nul_unit"},
    {149, "default_values", "nul_unit"},
    {150, "simulation_mode", "nul_unit"},
    {151, "simulation_value", "sim_unit"},
    {153, "security_locking", "nul_unit"},
    {162, "displayed_unit_edit_before_lin", "nul_unit"},
    {163, "displayed_unit_edit_after_lin", "nul_unit"},
};

// Builds the expected elements for one column chosen by member pointer: each index with that
// column's name and kind 0, and description and help written as empty. For &Parameter::unit, index
// 3 gives {3, "nul_unit/0", "", ""}.
std::vector<Element> parameter_elements(const char* Parameter::*column) {
    std::vector<Element> out;
    for (const Parameter& p : parameters) out.push_back({p.index, std::string(p.*column) + "/0", "", ""});
    return out;
}

using ArrayTest = PresentationTest;

TEST_F(ArrayTest, EveryArrayHasItsElementsInOrder) {
    // An empty description or help here means the text was written as empty. A text that was never
    // written would read "<unset>" and fail to match.
    const std::vector<std::pair<std::u16string, std::vector<Element>>> cases = {
        {u"dynamic_variables",
         {{1, "var_collection_level_1/9", "PV|fr|VP|de|PV|kt|.b.PV.e.", pv_help},
          {2, "temperature/9", "SV|fr|SV|de|SV|kt|.b.SV.e.", sv_help}}},
        {u"hart_var",
         {{0, "tag/0", "Tag|fr|Référence|de|Instr.kennzeichen|kt|tagu", ""},
          {1, "device_id/0", "Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e.", ""}}},
        {u"variable_array_val", parameter_elements(&Parameter::value)},
        {u"variable_array_unit", parameter_elements(&Parameter::unit)},
        {u"format_table", {{0, "format/0", "", ""}}},
    };
    for (const auto& [name, expected] : cases) {
        // compute_array fills the host model's array object, and last_error must stay S_OK.
        auto array = host->compute_array(name);
        ASSERT_TRUE(array) << utf8(name);
        EXPECT_EQ(host->last_error(), S_OK);
        EXPECT_EQ(elements_of(*array), expected) << utf8(name);
    }
    // None of these computations may log a message.
    EXPECT_TRUE(messages().empty());
}

TEST_F(ArrayTest, KernelFindsNoElementBetweenTheListedIndices) {
    auto array = host->compute_array(u"variable_array_val");
    ASSERT_TRUE(array);
    // 0 lies before index 1, 10 falls in the gap after 9, 146 lies between 145 and 147, and 164
    // comes after 163. The kernel finds no element for any of them, yet still returns S_OK.
    for (int32_t index : {0, 10, 146, 164}) {
        ComPtr<IHostItemEntry> element;
        EXPECT_EQ(host->kernel()->ArrayElement(array.get(), *Variant::i4(index), element.put()), S_OK);
        EXPECT_FALSE(element) << index;
    }
    ComPtr<IHostItemEntry> element;
    // 147 is a listed index, and its element's reference names instr_and_softw_no with kind 0.
    ASSERT_EQ(host->kernel()->ArrayElement(array.get(), *Variant::i4(147), element.put()), S_OK);
    ASSERT_TRUE(element);
    ComPtr<IHostItemRef> ref;
    ASSERT_EQ(element->get_Ref(ref.put()), S_OK);
    EXPECT_EQ(ref_text(concrete<HostItemRef>(ref.get())), "instr_and_softw_no/0");
}

TEST_F(ArrayTest, EachComputationSetsAFreshListAndWritesIndexRefDescriptionHelpThenAdds) {
    auto first = host->compute_array(u"format_table");
    ASSERT_TRUE(first && first->elements);
    // Keeps the first list pointer so the test can show that the second computation sets a new
    // list instead of adding to the old one.
    const auto first_list = *first->elements;
    const auto lines = traced([&] { host->compute_array(u"format_table"); });
    ASSERT_TRUE(first->elements);
    EXPECT_NE(*first->elements, first_list);
    // The new list holds one element, not the two that adding to the old list would give.
    EXPECT_EQ((*first->elements)->items.size(), 1u);

    // Expected order: create the list and set it on the array. Then create the element and set its
    // index, create and set its item reference, and set ref, description and help. Only after all
    // that is the element added to the list.
    const std::vector<std::string> expected = {
        "IClassFactory.CreateInstance", "IHostArray.Elements",           "IClassFactory.CreateInstance",
        "IHostArrayElement.Index",      "IClassFactory.CreateInstance",  "IHostItemRef.Set",
        "IHostArrayElement.Ref",        "IHostArrayElement.Description", "IHostArrayElement.Help",
        "IHostArrayElementList.Add",
    };
    EXPECT_EQ(operations(lines, {}), expected) << ::testing::PrintToString(lines);
    // The final add passes the element, traced as #1, together with two zero arguments.
    EXPECT_EQ(lines.back(), "IHostArrayElementList.Add(<IHostArrayElement#1>, 0, 0)");
}

TEST_F(ArrayTest, UnknownNameLeavesTheObjectUntouched) {
    // Names that differ only in case or by a trailing space, the empty name, and a collection's
    // name are all unknown as arrays.
    for (auto name : {u"HART_VAR", u"hart_var ", u"", u"DTMData"}) {
        const auto lines = traced([&] {
            // With an unknown name the array gets no element list, and no host call is traced at
            // all.
            auto array = host->compute_array(name, HostModel::Target::fresh);
            ASSERT_TRUE(array);
            EXPECT_FALSE(array->elements);
        });
        EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    }
}

// One collection member as read back: name, reference text, description and help, each reading
// "<unset>" if it was never written.
struct Member {
    std::string name;
    std::string ref;
    std::string description;
    std::string help;
    bool operator==(const Member&) const = default;
};

void PrintTo(const Member& m, std::ostream* os) {
    *os << "{" << m.name << ", " << m.ref << ", \"" << m.description << "\", \"" << m.help << "\"}";
}

// Reads the members of the collection's current list in order. No list, or a null list, gives an
// empty vector.
std::vector<Member> members_of(const HostCollection& collection) {
    std::vector<Member> out;
    if (!collection.members || !*collection.members) return out;
    for (const auto& m : (*collection.members)->items)
        out.push_back({utf8(m->name.value_or(u"<unset>")), ref_text(m->ref), utf8(m->description.value_or(u"<unset>")),
                       utf8(m->help.value_or(u"<unset>"))});
    return out;
}

using CollectionTest = PresentationTest;

TEST_F(CollectionTest, EveryCollectionHasItsLabelAndMembersInOrder) {
    const std::string unit = "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni";
    struct Case {
        std::u16string name;
        std::optional<std::string> label;  // none: never written
        std::vector<Member> members;
    };
    // DTMData never gets a label, while the labels of the other collections are written. Several
    // members share a variable; for example, displayed_unit/0 appears three times in
    // var_collection_level_1 and dummy_float/0 twice.
    const std::vector<Case> cases = {
        {u"DTMData", std::nullopt, {{"TAG", "tag/0", "", ""}, {"ADDRESSNr", "polling_address/0", "", ""}}},
        {u"var_collection_level_1",
         "Lvl|fr|Niveau|de|Füllstand|kt|reberu",
         {{"DIGITAL_UNITS", "displayed_unit/0", unit, ""},
          {"DIGITAL_VALUE", "measured_parameter/0", "", ""},
          {"ANALOG_VALUE", "output_current/0", "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.", ""},
          {"PERCENT_RANGE", "percent_range/0", "%-RANGE", ""},
          {"SENSOR_UNITS", "displayed_unit/0", "Snsr unit|fr|Unité capt|de|Sensoreinheit|kt|sennsa-rimiltuto", ""},
          {"UPPER_SENSOR_LIMIT", "sensor_upper_limit/0", "USL|fr|MaxG|de|Ob.Meßb.grenze|kt|.b.USL.e.", ""},
          {"LOWER_SENSOR_LIMIT", "sensor_lower_limit/0", "LSL|fr|MinG|de|Unt.Meßb.grenze|kt|.b.LSL.e.", ""},
          {"MINIMUM_SPAN", "sensor_minimum_span/0", "Min span|fr|EMR mini|de|Min.Meßspanne|kt|saisyou supann", ""},
          {"SENSOR_SERIAL_NUMBER", "sensor_serial_number/0",
           "Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e.", ""},
          {"ALARM_CODE", "alarm_selection_code_1/0",
           "AO Alrm typ|fr|Type al SA|de|An.ausg.Alarmtyp|kt|.b.AO .e.ara-mutaipu", ""},
          {"TRANSFER_FUNCTION", "output_transfer_function/0",
           "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu", ""},
          {"RANGE_UNITS", "displayed_unit/0", "Rnge unit|fr|Unité échelle|de|Einheit|kt|rennzi tanni", ""},
          {"UPPER_RANGE_VALUE", "dummy_float/0", "URV|fr|VHE|de|Meßende|kt|.b.URV.e.", ""},
          {"LOWER_RANGE_VALUE", "dummy_float/0", "LRV|fr|VBE|de|Meßanfang|kt|.b.LRV.e.", ""},
          {"DAMPING_VALUE", "level_damping/0", "Damp|fr|Amort|de|Dämpfung|kt|dannpinngu", ""}}},
        {u"meas_val_unit",
         "MeasVal+Unit",
         {{"Units", "displayed_unit/0", unit, ""}, {"VALUE", "measured_parameter/0", "", ""}}},
        {u"temperature",
         "Snsr temp|fr|Temp capt|de|Sensortemperatur|kt|sennsa- onndo",
         {{"DIGITAL_UNITS", "temperature_units/0", unit, "temperature_digital_units_help"},
          {"DIGITAL_VALUE", "temperature_value/0", "", "temperature_digital_value_help"}}},
    };
    for (const auto& c : cases) {
        auto collection = host->compute_collection(c.name);
        ASSERT_TRUE(collection) << utf8(c.name);
        EXPECT_EQ(host->last_error(), S_OK);
        std::optional<std::string> label;
        // An unwritten label stays nullopt, so it can be told apart from one written as empty.
        if (collection->label) label = utf8(*collection->label);
        EXPECT_EQ(label, c.label) << utf8(c.name);
        EXPECT_EQ(members_of(*collection), c.members) << utf8(c.name);
    }
}

TEST_F(CollectionTest, MembersAreWrittenNameRefDescriptionHelpAndTheLabelNeverForDTMData) {
    const auto lines = traced([&] { host->compute_collection(u"DTMData"); });
    // Each member is written as name, ref, description and help, and then added.
    const std::vector<std::string> member = {"IHostMember.Name", "IHostMember.Ref", "IHostMember.Description",
                                             "IHostMember.Help", "IHostMemberList.Add"};
    // A single Members call sets the list. Two member sequences follow because DTMData has two
    // members.
    std::vector<std::string> expected = {"IHostCollection.Members"};
    expected.insert(expected.end(), member.begin(), member.end());
    expected.insert(expected.end(), member.begin(), member.end());
    // Create and item-ref set calls are filtered out. What remains shows only the member writes,
    // with no label call anywhere.
    EXPECT_EQ(operations(lines, {kCreate, kRefSet}), expected) << ::testing::PrintToString(lines);
}

TEST_F(CollectionTest, EachComputationSetsAFreshMemberList) {
    auto collection = host->compute_collection(u"temperature");
    ASSERT_TRUE(collection && collection->members);
    // A second computation must set a new list with the same 2 members rather than adding to the
    // first list.
    const auto first = *collection->members;
    host->compute_collection(u"temperature");
    ASSERT_TRUE(collection->members);
    EXPECT_NE(*collection->members, first);
    EXPECT_EQ((*collection->members)->items.size(), 2u);
}

}  // namespace
}  // namespace prestest
