// How an attribute procedure talks to the host: call order, fresh FLOAT descriptors, INDEX types, action
// lists, ComputeVarType, and failures of the host ending the computation.
#include "support.h"

#include <algorithm>

namespace vartest {
namespace {

// Trace lines with the long multi-language texts of labels, helps and descriptions elided ("" stays), and
// every object creation written as "new".
std::vector<std::string> shortened(const std::vector<std::string>& lines) {
    // Holds one line for each input line, in the same order, so the result compares position by
    // position with an expected trace.
    std::vector<std::string> out;
    for (const auto& line : lines) {
        // rfind from position 0 is a prefix test: every factory call becomes "new", whatever class
        // it names, so expected traces need not spell out creation details.
        if (line.rfind("IClassFactory.CreateInstance(", 0) == 0) {
            out.push_back("new");
            continue;
        }
        // Set only when one of the three setters is the call's own method, that is, its opening
        // parenthesis is the first in the line. A matching text inside an argument does not count.
        bool text = false;
        for (const char* op : {".Label(\"", ".Help(\"", ".Description(\""})
            text = text || (line.find(op) != std::string::npos && line.find(op) < line.find('('));
        // A call with an empty text keeps its literal form, so expected traces can still check
        // that a text is empty, as in "IHostEnumValue.Help(\"\")".
        text = text && line.find("(\"\")") == std::string::npos;
        // Keeps the object and method and drops the argument: "IHostVariable.Help(\"abc\")"
        // becomes "IHostVariable.Help(...)".
        out.push_back(text ? line.substr(0, line.find('(')) + "(...)" : line);
    }
    return out;
}

// The trace of a class write: reading the set, clearing flags 0 to 12 in order, then setting each
// given member true in the given order. class_lines({8}) gives 15 lines, ending with Flag(8,
// true).
std::vector<std::string> class_lines(std::initializer_list<int> members) {
    std::vector<std::string> lines{"IHostVariable.Classes()"};
    // 13 is also the number of flags classes() in support.h reads back.
    for (int i = 0; i < 13; ++i) lines.push_back("IHostClassSet.Flag(" + std::to_string(i) + ", false)");
    for (int m : members) lines.push_back("IHostClassSet.Flag(" + std::to_string(m) + ", true)");
    return lines;
}

// Joins expected trace pieces end to end, in the order given.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The type settings the arithmetic traces below show right after TypeCode and Size. In
// empty_value, its own DisplayFormat and EditFormat then follow and replace the "%G" ones.
const std::vector<std::string> kArithmeticDefaults = {
    "IHostVarType.ScalingFactor(I2 1)",
    "IHostVarType.DisplayFormat(\"%G\")",
    "IHostVarType.EditFormat(\"%G\")",
    "IHostVarType.NumericOption(0)",
};

// Reading another variable's value: create a reference, set it to the name with 0, resolve it
// through the kernel, read the value. ref is the ordinal the trace gives that reference, so a
// computation's second read passes 2.
std::vector<std::string> value_read(const std::string& variable, int ref) {
    return {
        "new",
        "IHostItemRef.Set(\"" + variable + "\", 0)",
        "IHostKernel.Variable(<IHostItemRef#" + std::to_string(ref) + ">)",
        "IHostVariable.Value()",
    };
}

class ProcedureTest : public VariableTest {
protected:
    // A computation's calls after the kernel has computed what it needs once, so that only the variable's own
    // procedure shows.
    std::vector<std::string> calls_of(std::u16string_view name) {
        // The first computation makes the kernel compute what this procedure depends on, so the
        // traced run shows only the variable's own calls; its object is dropped.
        compute(name);
        // A second new object, so the traced run does not start from what the first run wrote.
        auto var = new_variable();
        // The returned trace holds only the host calls made inside this one run.
        return traced([&] { EXPECT_EQ(run(name, var.get()), S_OK) << utf8(name); });
    }
};

TEST_F(ProcedureTest, AttributesAreWrittenInTheDescriptionsOrder) {
    set(u"security_locking", 738);
    set(u"calibration_mode", 0);
    // The comparison is exact, so one extra, missing or reordered call fails the case.
    struct Case {
        std::u16string name;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {u"empty_value",  // validity first, lock read between the reset and the flags, FLOAT's new descriptor
         concat({{"IHostVariable.Validity(true)"},
                 value_read("calibration_mode", 1),
                 {"IHostVariable.Validity(true)", "IHostVariable.Label(...)"},
                 class_lines({8}),
                 {"IHostVariable.Handling(0, false)", "IHostVariable.Handling(1, false)"},
                 value_read("security_locking", 2),
                 {"IHostVariable.Handling(1, true)", "IHostVariable.Handling(0, true)", "new",
                  "IHostVariable.Type(<IHostVarType#1>)", "IHostVarType.TypeCode(0)"},
                 kArithmeticDefaults,
                 {"IHostVarType.DisplayFormat(\".3f\")", "IHostVarType.EditFormat(\".3f\")",
                  "IHostVarType.MinValue(0, I2 -19999)", "IHostVarType.MaxValue(0, I2 19999)"}})},
        {u"response_preambles_local",  // help after label, WRITE only, action list last
         concat({{"IHostVariable.Label(...)", "IHostVariable.Help(...)"},
                 class_lines({12}),
                 {"IHostVariable.Handling(0, false)", "IHostVariable.Handling(1, false)",
                  "IHostVariable.Handling(0, true)", "IHostVariable.Type()", "IHostVarType.TypeCode(3)",
                  "IHostVarType.Size(1)"},
                 kArithmeticDefaults,
                 {"new", "new", "IHostItemRef.Set(\"method_set_response_preambles\", 4)",
                  "IHostRefList.Add(<IHostItemRef#1>)", "IHostVariable.PostEditActions(<IHostRefList#1>, 1, 0)"}})},
        {u"burst_mode_select",  // handling between class and type; values in the listed order
         concat({{"IHostVariable.Help(...)", "IHostVariable.Label(...)"},
                 class_lines({7}),
                 {"IHostVariable.Handling(0, false)", "IHostVariable.Handling(1, false)",
                  "IHostVariable.Handling(0, true)", "IHostVariable.Type()", "IHostVarType.TypeCode(4)",
                  "IHostVarType.Size(1)", "IHostVarType.LargestEnumValue(1)", "new", "IHostEnumValue.Value(1)",
                  "IHostEnumValue.Description(...)", "IHostEnumValue.Help(\"\")",
                  "IHostVarType.AddEnumValue(1, <IHostEnumValue#1>)", "new", "IHostEnumValue.Value(0)",
                  "IHostEnumValue.Description(...)", "IHostEnumValue.Help(\"\")",
                  "IHostVarType.AddEnumValue(0, <IHostEnumValue#2>)"}})},
        {u"operating_mode_code",  // a table: type, values, class
         concat(
             {{"IHostVariable.Type()", "IHostVarType.TypeCode(4)", "IHostVarType.Size(1)",
               "IHostVarType.LargestEnumValue(0)", "new", "IHostEnumValue.Value(0)", "IHostEnumValue.Description(...)",
               "IHostEnumValue.Help(\"\")", "IHostVarType.AddEnumValue(0, <IHostEnumValue#1>)"},
              class_lines({8})})},
        {u"format_table_index",  // INDEX: label, type over the array's elements, class last
         concat(
             {{"IHostVariable.Label(\"\")", "IHostVariable.Type()", "IHostVarType.TypeCode(6)", "IHostVarType.Size(1)",
               "new", "IHostItemRef.Set(\"format_table\", 8)", "IHostKernel.Array(<IHostItemRef#1>)",
               "IHostArray.Entry()", "IHostItemEntry.AsArray()", "IHostVarType.IndexedArray(<IHostArray#1>)", "new",
               "IHostVarType.IndexValues(<IHostIndexValueList#1>)", "IHostVarType.IndexedArray()",
               "IHostArray.Elements()", "IHostArrayElementList.Count()", "IHostArrayElementList.Item(1)",
               "IHostArrayElement.Index()", "IHostIndexValueList.Add(I2 0)"},
              class_lines({12})})},
    };
    // The two values set above decide what the traces show, such as the two value reads in
    // empty_value.
    for (const Case& c : cases) EXPECT_EQ(shortened(calls_of(c.name)), c.calls) << utf8(c.name);
}

TEST_F(ProcedureTest, BitsAreBuiltWithTheirOwnStatusAndOutputClassSets) {
    // The first bit: its text and empty help, no action and no classes, then a status class set
    // with one output class whose flag 1 is true, and finally the bit added under key 1.
    const std::vector<std::string> first_bit = {
        "new",
        "IHostBitEnumValue.Value(1)",
        "IHostBitEnumValue.Description(...)",
        "IHostBitEnumValue.Help(\"\")",
        "IHostBitEnumValue.Action(nothing)",
        "IHostBitEnumValue.Classes(nothing)",
        "new",
        "IHostBitEnumValue.StatusClasses(<IHostStatusClassSet#1>)",
        "new",
        "IHostStatusClassSet.OutputClasses(<IHostOutputClassSet#1>)",
        "new",
        "IHostOutputClass.Output(0)",
        "IHostOutputClass.Flag(0, false)",
        "IHostOutputClass.Flag(1, true)",
        "IHostOutputClassSet.Add(<IHostOutputClass#1>)",
        "IHostVarType.AddBitEnumValue(1, <IHostBitEnumValue#1>)",
    };
    const auto calls = shortened(calls_of(u"device_status"));
    // The bit values follow LargestBitValue(128); anchoring there means the calls before it are
    // not compared.
    auto start = std::find(calls.begin(), calls.end(), "IHostVarType.LargestBitValue(128)");
    ASSERT_NE(start, calls.end());
    // The anchor line plus all of first_bit must remain, so the range built below cannot run past
    // the end.
    ASSERT_GE(calls.end() - start, 1 + static_cast<long>(first_bit.size()));
    // Only the lines right after the anchor are compared; later bits are not checked.
    EXPECT_EQ(std::vector<std::string>(start + 1, start + 1 + first_bit.size()), first_bit);
}

TEST_F(ProcedureTest, ComputeVarTypeDoesExactlyWhatComputeVarAttrsDoes) {
    // Two rows of settings, so that every procedure depending on these variables runs under two
    // sets of values.
    const std::pair<const char16_t*, int32_t> settings[][4] = {
        {{u"security_locking", 738}, {u"calibration_mode", 0}, {u"simulation_mode", 1}, {u"format", 2}},
        {{u"security_locking", 0}, {u"calibration_mode", 3}, {u"linearization_mode", 242}, {u"simulation_mode", 0}},
    };
    for (const auto& values : settings) {
        for (const auto& [variable, value] : values) set(variable, value);
        // Every registered variable is checked, in registration order.
        for (const auto& name : variable_names(*host)) {
            // calls_of has already let the kernel compute the dependencies, so both traces below
            // start from the same state, each on a new object.
            const auto attrs = calls_of(name);
            auto var = new_variable();
            const auto type =
                traced([&] { EXPECT_EQ(run(name, var.get(), &IDDDataModel::ComputeVarType), S_OK) << utf8(name); });
            // Equal traces mean the same host calls with the same arguments in the same order.
            EXPECT_EQ(type, attrs) << utf8(name);
            // Two empty traces would be trivially equal, so at least one call is required.
            EXPECT_FALSE(attrs.empty()) << utf8(name);
        }
    }
}

TEST_F(ProcedureTest, FloatGetsANewDescriptorEveryComputationOthersKeepTheirs) {
    // The flag says whether the object's type descriptor must be replaced between the two runs.
    const std::pair<std::u16string, bool> cases[] = {
        {u"simulation_value", true},  {u"dummy_float", true}, {u"security_locking", false}, {u"tag", false},
        {u"calibration_mode", false},
    };
    // Each case computes the same object twice, with simulation_mode 1 and then 2, and compares
    // only whether the descriptor changed.
    for (const auto& [name, is_float] : cases) {
        auto var = new_variable();
        set(u"simulation_mode", 1);
        ASSERT_EQ(run(name, var.get()), S_OK) << utf8(name);
        // Held across the second run, so the pointer comparison below shows whether the type was
        // replaced.
        const ComPtr<HostVarType> first = *var->type;
        set(u"simulation_mode", 2);
        ASSERT_EQ(run(name, var.get()), S_OK) << utf8(name);
        const ComPtr<HostVarType> second = *var->type;
        // FLOAT variables must get a different descriptor; every other case must keep the same
        // one.
        EXPECT_EQ(first.get() != second.get(), is_float) << utf8(name);
    }
    // The second computation writes its own descriptor and leaves the first one as it was.
    auto var = new_variable();
    set(u"simulation_mode", 1);
    ASSERT_EQ(run(u"simulation_value", var.get()), S_OK);
    const ComPtr<HostVarType> current = *var->type;
    set(u"simulation_mode", 2);
    ASSERT_EQ(run(u"simulation_value", var.get()), S_OK);
    // The earlier descriptor still holds the format expected under simulation_mode 1, while the
    // object now carries the 7.3f one from simulation_mode 2.
    EXPECT_EQ(current->display_format, u"6.2f");
    EXPECT_EQ(type(*var)->display_format, u"7.3f");
}

TEST_F(ProcedureTest, GivenOnlyADisplayFormatTheEditFormatStaysDefault) {
    // dummy_float and request_preambles are expected to keep the "%G" default for both formats.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"percent_range", u"6.1f"},      {u"sensor_serial_number", u"7d"}, {u"instr_and_softw_no", u"4d"},
        {u"sensor_pressure_max", u".4f"}, {u"dummy_float", u"%G"},          {u"request_preambles", u"%G"},
    };
    for (const auto& [name, display] : cases) {
        // A new object, so the formats can only come from this run or the new descriptor's
        // defaults.
        auto var = compute(name);
        // Stops the case before a null descriptor is read.
        ASSERT_TRUE(type(*var)) << utf8(name);
        EXPECT_EQ(type(*var)->display_format, display) << utf8(name);
        EXPECT_EQ(type(*var)->edit_format, u"%G") << utf8(name);
    }
}

TEST_F(ProcedureTest, IndexValuesAreTheArraysElementIndexesInOrder) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"variable_array_index", u"variable_array_val"},
        {u"format_table_index", u"format_table"},
    };
    for (const auto& [name, array_name] : cases) {
        auto var = compute(name);
        // The array is computed first so that its element list exists to derive the expected
        // indexes from.
        ASSERT_EQ(host->ensure_computed(HOST_KIND_ARRAY, array_name), S_OK);
        auto array = host->find<HostArray>(array_name);
        ASSERT_TRUE(array && array->elements && *array->elements) << utf8(array_name);
        std::vector<int32_t> expected;
        // An element without an index counts as -1, so it still keeps its place in the expected
        // order.
        for (const auto& element : (*array->elements)->items) expected.push_back(element->index.value_or(-1));
        // An empty array would make both lists empty and equal.
        ASSERT_FALSE(expected.empty());

        const HostVarType* t = type(*var);
        ASSERT_TRUE(t && t->index_values && *t->index_values) << utf8(name);
        std::vector<int32_t> indexes;
        for (const auto& v : (*t->index_values)->values) {
            // Each index value must be a 16-bit VARIANT integer, read through iVal.
            EXPECT_EQ(v->vt, VT_I2) << utf8(name);
            indexes.push_back(v->iVal);
        }
        EXPECT_EQ(indexes, expected) << utf8(name);
        ASSERT_TRUE(t->indexed_array);
        // The descriptor must point at the very array object the host registered.
        EXPECT_EQ(t->indexed_array->get(), array.get()) << utf8(name);
        // The format_table_index trace above shows the same: a Label("") write and no Handling
        // call.
        EXPECT_FALSE(var->handling_written()) << utf8(name);
        EXPECT_EQ(var->label, u"") << utf8(name);
    }
}

TEST_F(ProcedureTest, EditActionListsHoldTheirOneMethod) {
    struct Case {
        std::u16string variable;
        std::u16string method;
        // Says whether the method belongs in the pre-edit list; the other list must stay unset.
        bool pre;
    };
    const Case cases[] = {
        {u"xy_table_index_1", u"post_edit_21", false},
        {u"xy_table_Y", u"post_edit_23", false},
        {u"response_preambles_local", u"method_set_response_preambles", false},
        {u"burst_mode_select_local", u"method_set_burst_mode_select", false},
        {u"burst_command_number_local", u"method_set_burst_command_number", false},
        {u"default_values", u"method_actualize_default_values", true},
    };
    // Every registered variable is checked, so any variable missing from cases must have neither
    // list.
    for (const auto& name : variable_names(*host)) {
        auto var = compute(name);
        auto it = std::find_if(std::begin(cases), std::end(cases), [&](const Case& c) { return c.variable == name; });
        if (it == std::end(cases)) {
            EXPECT_FALSE(var->pre_edit_actions || var->post_edit_actions) << utf8(name);
            continue;
        }
        const auto& list = it->pre ? var->pre_edit_actions : var->post_edit_actions;
        EXPECT_FALSE(it->pre ? var->post_edit_actions : var->pre_edit_actions) << utf8(name);
        ASSERT_TRUE(list && list->list) << utf8(name);
        // Every case writes 1 and 0 with its list, as the trace's
        // PostEditActions(<IHostRefList#1>, 1, 0) shows.
        EXPECT_EQ(list->a, 1);
        EXPECT_EQ(list->b, 0);
        ASSERT_EQ(list->list->items.size(), 1u) << utf8(name);
        EXPECT_EQ(list->list->items[0]->name, it->method) << utf8(name);
        // The reference must name a method, not some other kind of item.
        EXPECT_EQ(list->list->items[0]->kind, HOST_KIND_METHOD) << utf8(name);
    }
}

// The n-th call of a computation fails: the computation ends there with that error, every call before it
// was made exactly as without the failure, and the object keeps what they wrote.
TEST_F(ProcedureTest, HostFailureEndsTheComputationWithTheHostsError) {
    // The error the failing call returns; the run must return exactly this value.
    constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A11u);
    struct Case {
        std::u16string name;
        std::string failing;  // the first call that starts with this fails
    };
    const Case cases[] = {
        {u"tag", "IHostKernel.Variable("},                                // the lock read
        {u"empty_value", "IHostKernel.Variable("},                        // the validity read
        {u"simulation_value", "IHostKernel.Variable(<IHostItemRef#2>)"},  // the format condition
        {u"measured_parameter", "IHostKernel.Variable("},                 // the SELECT read
        {u"write_protect", "IHostKernel.Variable("},                      // the copied text's source
        {u"write_protect", "IHostVarType.EnumValue("},                    // the source's value lookup
        {u"device_flags", "IHostEnumValue.Description()"},                // reading the source text
        {u"variable_array_index", "IHostKernel.Array("},                  // the indexed array
        {u"device_status", "IHostVarType.AddBitEnumValue("},              // appending a bit
        {u"security_locking", "IHostClassSet.Flag("},                     // the class reset
    };
    for (const Case& c : cases) {
        // The trace without the failure gives the position of the call that is made to fail.
        const auto calls = calls_of(c.name);
        // The first line that starts with the text is chosen.
        auto at = std::find_if(calls.begin(), calls.end(), [&](const auto& l) { return l.rfind(c.failing, 0) == 0; });
        ASSERT_NE(at, calls.end()) << utf8(c.name) << " " << c.failing;
        // fail_call counts from 1: if the failing call is the fifth line, at - begin is 4 and n is
        // 5.
        const int n = static_cast<int>(at - calls.begin()) + 1;

        auto var = new_variable();
        // Starts false, so the empty_value check below can see that the procedure's Validity(true)
        // survives the later failure.
        var->validity = false;
        // The call count starts from zero for this run, so n points at the same call as in the
        // trace.
        host->reset_calls();
        host->fail_call(n, kInjected);
        std::vector<std::string> failed = traced([&] { EXPECT_EQ(run(c.name, var.get()), kInjected) << utf8(c.name); });
        // Cleared right away so that later cases run without the injected failure.
        host->reset_calls();
        // The failed run's trace must be exactly the prefix up to and including the failing call:
        // nothing different before, nothing after.
        EXPECT_EQ(failed, std::vector<std::string>(calls.begin(), at + 1)) << utf8(c.name) << " " << c.failing;
        if (c.name == u"tag") {
            // Label and class stay, and the handling reset happened before the read.
            EXPECT_EQ(var->label, u"SET TAG NUMBER|049MESSTELLE");
            EXPECT_EQ(classes(*var), std::vector<int>{8});
            EXPECT_EQ(handling(*var), (Handling{false, false}));
        }
        if (c.name == u"empty_value") {
            EXPECT_EQ(var->validity, true);  // valid until the rule says otherwise
        }
    }
}

TEST_F(ProcedureTest, ValidityFailureLeavesTheVariableValid) {
    constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A12u);
    for (const char16_t* name : {u"calibration_unit", u"dry_calibration_unit", u"sim_unit"}) {
        auto var = new_variable();
        // Starts false, so true afterwards shows that Validity(true), the first call, was written
        // before the read failed.
        var->validity = false;
        host->reset_calls();
        host->fail_call(4, kInjected);  // Validity(true), CreateInstance, Set, then the kernel's Variable
        bool valid = false;
        // valid is not checked; only the HRESULT and the object's stored validity are.
        EXPECT_EQ(run_validity(name, var.get(), &valid), kInjected) << utf8(name);
        host->reset_calls();
        EXPECT_EQ(var->validity, true) << utf8(name);
    }
}

}  // namespace
}  // namespace vartest
