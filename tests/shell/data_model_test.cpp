// DDDataModel against the reference host: registration, name dispatch, pointer rules and failures.
#include <qvr/refhost/dump.h>
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace {

using qvr::Bstr;
using qvr::ComPtr;
using namespace qvr::refhost;

// Error code that fail_call makes a chosen host call return; the tests expect exactly this value
// back, which shows the module passes a host failure through rather than replacing it with an
// error of its own.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A11u);

// Loads the module under test from QVR_MODULE_PATH; on failure the loader's message is reported
// through the expectation and a null pointer is returned.
std::unique_ptr<ModuleFile> load_module() {
    std::string error;
    auto module = ModuleFile::load(QVR_MODULE_PATH, &error);
    EXPECT_TRUE(module) << error;
    return module;
}

// Makes a new host object of class C and adopts the reference that C::create hands back, so the
// returned ComPtr owns it.
template <class C>
ComPtr<C> fresh() {
    return ComPtr<C>::adopt(C::create());
}

// Pointer to an attribute operation of IDDDataModel: kernel, component model, the name by
// reference, the object by reference and an out result of the same interface I.
template <class I>
using AttrOp = HRESULT (IDDDataModel::*)(IHostKernel*, IHostComponentModel*, BSTR*, I**, I**);
// Same shape as AttrOp, but the last argument receives a VARIANT_BOOL validity instead of an
// object.
template <class I>
using ValidityOp = HRESULT (IDDDataModel::*)(IHostKernel*, IHostComponentModel*, BSTR*, I**, VARIANT_BOOL*);

// Ends every line with a newline, so an empty trace gives "" and a one-line trace ends in "\n",
// which is how expected traces are written.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// Members initialise in declaration order: the file is loaded before data_model() uses it, and
// module exists before new_host() hands it to HostModel, so these three fields must keep this
// order.
class DataModelTest : public ::testing::Test {
protected:
    std::unique_ptr<ModuleFile> file = load_module();
    ComPtr<IDDDataModel> module = data_model();
    std::unique_ptr<HostModel> host = new_host();

    // Asks the loaded module file for a new IDDDataModel; a failure is recorded but the possibly
    // empty pointer is still returned.
    ComPtr<IDDDataModel> data_model() {
        ComPtr<IDDDataModel> m;
        EXPECT_EQ(file->create_data_model(&m), S_OK);
        return m;
    }
    // Each call gives an independent host around the same module object, so a test that needs an
    // empty registry or a fresh call count makes one per case.
    std::unique_ptr<HostModel> new_host() { return std::make_unique<HostModel>(module); }

    // One attribute operation as the host calls it, traced from a clean trace: Obj goes in by reference.
    template <class I>
    HRESULT attr(AttrOp<I> op, std::u16string_view name, I** obj, ComPtr<I>* result, IHostKernel* kernel = nullptr) {
        // The operation takes the name as a pointer to a BSTR slot; text owns the string and slot
        // only borrows it, so text must outlive the call.
        Bstr text(name);
        BSTR slot = text.get();
        // Clearing before enabling leaves in the trace only the host calls made by this one
        // operation.
        host->clear_trace();
        host->enable_trace(true);
        // Every module call in these tests is made while a ModuleCall for the host is alive; its
        // scope ends with the return.
        ModuleCall call(*host);
        // Falls back to the host's own kernel, so only a test that needs a particular kernel
        // passes one; result->put() supplies the out slot for the returned object.
        return (module.get()->*op)(kernel ? kernel : host->kernel(), host->component_model(), &slot, obj,
                                   result->put());
    }
    template <class I>
    HRESULT validity(ValidityOp<I> op, std::u16string_view name, I** obj, VARIANT_BOOL* valid) {
        // Mirrors attr, except that the operation writes the VARIANT_BOOL instead of an object and
        // the kernel is always the host's own.
        Bstr text(name);
        BSTR slot = text.get();
        host->clear_trace();
        host->enable_trace(true);
        ModuleCall call(*host);
        return (module.get()->*op)(host->kernel(), host->component_model(), &slot, obj, valid);
    }

    // For a name without an item of the kind: no call at all, and the very object comes back.
    template <class C, class I>
    void expect_untouched(AttrOp<I> op, std::u16string_view name) {
        auto object = fresh<C>();
        I* slot = object.get();
        ComPtr<I> result;
        // The call must succeed, leave *Obj pointing at the same object and return that very
        // object as result.
        EXPECT_EQ(attr(op, name, &slot, &result), S_OK);
        EXPECT_EQ(slot, static_cast<I*>(object.get()));
        EXPECT_EQ(result.get(), static_cast<I*>(object.get()));
        // An empty trace means no host call was made at all; the name is printed so a failing
        // spelling can be identified.
        EXPECT_EQ(joined(host->trace_lines()), "") << qvr::to_utf8(name);
    }

    // A validity operation for such a name reads the validity the object holds, and nothing else.
    template <class C, class I>
    void expect_validity_read_only(ValidityOp<I> op, std::u16string_view name) {
        // Both held values are tried, so a reply that is always true or always false cannot pass.
        for (bool held : {false, true}) {
            auto object = fresh<C>();
            object->validity = held;
            I* slot = object.get();
            // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that never wrote valid fails
            // the next check.
            VARIANT_BOOL valid = 7;
            EXPECT_EQ(validity(op, name, &slot, &valid), S_OK);
            EXPECT_EQ(valid, held ? VARIANT_TRUE : VARIANT_FALSE);
            // Counting lines rather than matching their text keeps the check independent of how
            // the read is spelled in the trace.
            EXPECT_EQ(host->trace_lines().size(), 1u) << joined(host->trace_lines());
            // The object's own validity must come out as it went in.
            EXPECT_EQ(object->validity, held);
        }
    }
};

TEST_F(DataModelTest, RegistersEveryItemInSlotAndDescriptionOrder) {
    // Runs every Init operation through the host and checks the entries as a whole.
    ASSERT_EQ(host->init(), S_OK);

    // Kinds come in the order of the Init slots; unit relations precede refresh relations.
    std::vector<std::pair<int32_t, int>> runs;
    // Collapses the entries into (kind, count) runs: an entry of the same kind as the one before
    // extends the last run, so 107 variables followed by 26 commands give {VARIABLE, 107},
    // {COMMAND, 26}; a kind split by another would give two runs and fail.
    for (const auto& entry : host->entries()) {
        const int32_t kind = entry->item().item_kind;
        if (runs.empty() || runs.back().first != kind)
            runs.emplace_back(kind, 1);
        else
            ++runs.back().second;
    }
    // The counts add up to the 199 items checked below: 107 + 26 + 4 + 21 + 15 + 9 + 12 + 5 = 199.
    const std::vector<std::pair<int32_t, int>> expected = {
        {HOST_KIND_VARIABLE, 107}, {HOST_KIND_COMMAND, 26},      {HOST_KIND_COLLECTION, 4},        {HOST_KIND_MENU, 21},
        {HOST_KIND_METHOD, 15},    {HOST_KIND_UNIT_RELATION, 9}, {HOST_KIND_REFRESH_RELATION, 12}, {HOST_KIND_ARRAY, 5},
    };
    EXPECT_EQ(runs, expected);

    const auto variables = host->registered<HostVariable>();
    ASSERT_EQ(variables.size(), 107u);
    // The first and last bound names pin both ends of the variable sequence.
    EXPECT_EQ(variables.front()->bound_name(), u"__QVR__DynAvailTime");
    EXPECT_EQ(variables.back()->bound_name(), u"response_preambles_local");

    // Every item has an object and a reference of its own, bound under its name and kind; commands and
    // relations bind with (0, 0) and the very reference they were bound with is in the host's list.
    std::set<const void*> refs;
    std::vector<const HostItemRef*> bound_commands, bound_relations;
    for (const auto& entry : host->entries()) {
        HostItem& item = entry->item();
        ASSERT_TRUE(item.ref);
        // insert reports false for a reference already seen, so this fails if two items share one
        // reference object.
        EXPECT_TRUE(refs.insert(item.ref.get()).second);
        EXPECT_EQ(item.ref->kind, item.item_kind);
        EXPECT_EQ(item.ref->name, item.bound_name());
        // Only commands and the two relation kinds are bound with the extra (0, 0) arguments; the
        // others bind with none, which register_args records as an empty optional.
        const bool listed = item.item_kind == HOST_KIND_COMMAND || item.item_kind == HOST_KIND_UNIT_RELATION ||
                            item.item_kind == HOST_KIND_REFRESH_RELATION;
        if (listed) {
            EXPECT_EQ(item.register_args, (std::array<int32_t, 2>{0, 0})) << qvr::to_utf8(item.bound_name());
            (item.item_kind == HOST_KIND_COMMAND ? bound_commands : bound_relations).push_back(item.ref.get());
        } else {
            EXPECT_FALSE(item.register_args.has_value());
        }
    }
    // As many distinct references as the 199 entries counted above: one for each item.
    EXPECT_EQ(refs.size(), 199u);
    std::vector<const HostItemRef*> command_list, relation_list;
    for (const auto& ref : host->command_list().items) command_list.push_back(ref.get());
    for (const auto& ref : host->relation_list().items) relation_list.push_back(ref.get());
    // The lists must hold the very same pointers in the same order as the binding loop met them,
    // not merely equal names.
    EXPECT_EQ(command_list, bound_commands);
    EXPECT_EQ(relation_list, bound_relations);
}

// Each Init operation alone: what it registers, and which list it touches.
TEST_F(DataModelTest, InitOperationsTouchOnlyTheirKindAndList) {
    // One Init operation and the sizes expected after running it alone on a fresh host: registry
    // entries, command list and relation list.
    struct Case {
        HRESULT (IDDDataModel::*op)(IHostComponentModel*, IHostRefList*, IHostRefList*);
        size_t entries;
        size_t commands;
        size_t relations;
    };
    // InitEditDisplays registers nothing; InitRelations registers 9 unit and 12 refresh relations,
    // 21 in all, and every one goes to the relation list.
    const Case cases[] = {
        {&IDDDataModel::InitVariables, 107, 0, 0},  {&IDDDataModel::InitCommands, 26, 26, 0},
        {&IDDDataModel::InitCollections, 4, 0, 0},  {&IDDDataModel::InitMenus, 21, 0, 0},
        {&IDDDataModel::InitEditDisplays, 0, 0, 0}, {&IDDDataModel::InitMethods, 15, 0, 0},
        {&IDDDataModel::InitRelations, 21, 0, 21},  {&IDDDataModel::InitArrays, 5, 0, 0},
    };
    for (const Case& c : cases) {
        // A new host for each case, so counts from earlier operations do not add up.
        auto model = new_host();
        model->enable_trace(true);
        {
            // The inner scope keeps the ModuleCall to the Init call alone, before the sizes are
            // read.
            ModuleCall call(*model);
            ASSERT_EQ((module.get()->*c.op)(model->component_model(), &model->command_list(), &model->relation_list()),
                      S_OK);
        }
        EXPECT_EQ(model->entries().size(), c.entries);
        EXPECT_EQ(model->command_list().items.size(), c.commands);
        EXPECT_EQ(model->relation_list().items.size(), c.relations);
        // With nothing registered, the operation must also have made no host call.
        if (c.entries == 0) {
            EXPECT_EQ(joined(model->trace_lines()), "");
        }
    }
}

// Every item is registered with the same calls in the same order: object, reference, Set, the list Add
// (commands and relations) before the bind, the bind, Entry, then the registry's Add.
TEST_F(DataModelTest, EachItemIsRegisteredWithTheCallsInOrder) {
    struct Case {
        HRESULT (IDDDataModel::*op)(IHostComponentModel*, IHostRefList*, IHostRefList*);
        const char* cls;    // the host class created for the item
        const char* iface;  // its interface
        bool listed;        // reference added to a list, and bound with (ref, 0, 0)
    };
    const Case cases[] = {
        {&IDDDataModel::InitVariables, "HostVariable", "IHostVariable", false},
        {&IDDDataModel::InitCommands, "HostCommand", "IHostCommand", true},
        {&IDDDataModel::InitCollections, "HostCollection", "IHostCollection", false},
        {&IDDDataModel::InitMenus, "HostMenu", "IHostMenu", false},
        {&IDDDataModel::InitMethods, "HostMethod", "IHostMethod", false},
        {&IDDDataModel::InitArrays, "HostArray", "IHostArray", false},
    };
    // Expected trace for the n-th item: two CreateInstance calls (item class, then HostItemRef),
    // Set with the quoted name and kind, the list Add for listed items, Register with ", 0, 0"
    // when listed, then Entry, Registry and the registry Add; n numbers the objects in the trace,
    // so the third item is <IHostItemRef#3> and <IHostItemEntry#3>.
    auto expected_calls = [](const Case& c, const std::u16string& name, int32_t kind, int n) {
        const std::string ref = "<IHostItemRef#" + std::to_string(n) + ">";
        std::string text = "IClassFactory.CreateInstance(\"" + std::string(c.cls) + "\")\n" +
                           "IClassFactory.CreateInstance(\"HostItemRef\")\n" + "IHostItemRef.Set(" + json_quote(name) +
                           ", " + std::to_string(kind) + ")\n";
        if (c.listed) text += "IHostRefList.Add(" + ref + ")\n";
        text += std::string(c.iface) + ".Register(" + ref + (c.listed ? ", 0, 0" : "") + ")\n";
        text += std::string(c.iface) + ".Entry()\n" + "IHostComponentModel.Registry()\n" +
                "IHostItemRegistry.Add(<IHostItemEntry#" + std::to_string(n) + ">)\n";
        return text;
    };
    // Runs one Init operation on the given host with tracing on; the ModuleCall lives until the
    // operation returns.
    auto run = [&](const Case& c, HostModel& model) {
        model.enable_trace(true);
        ModuleCall call(model);
        return (module.get()->*c.op)(model.component_model(), &model.command_list(), &model.relation_list());
    };
    for (const Case& c : cases) {
        auto model = new_host();
        ASSERT_EQ(run(c, *model), S_OK) << c.iface;
        std::string expected;
        int n = 0;
        // The expected text is built from the registered entries themselves, so every item's call
        // sequence is checked without listing its name here.
        for (const auto& entry : model->entries())
            expected += expected_calls(c, entry->item().bound_name(), entry->item().item_kind, ++n);
        EXPECT_EQ(joined(model->trace_lines()), expected) << c.iface;
    }

    // Relations: the unit relations, then the refresh relations, all into the relation list.
    auto model = new_host();
    // Class and interface stay empty here because they depend on each entry's kind and are filled
    // in per entry below.
    const Case relations{&IDDDataModel::InitRelations, "", "", true};
    ASSERT_EQ(run(relations, *model), S_OK);
    std::string expected;
    int n = 0;
    for (const auto& entry : model->entries()) {
        // Unit and refresh relations differ only in class and interface names; both kinds are
        // listed.
        const bool unit = entry->item().item_kind == HOST_KIND_UNIT_RELATION;
        const Case c{relations.op, unit ? "HostUnitRelation" : "HostRefreshRelation",
                     unit ? "IHostUnitRelation" : "IHostRefreshRelation", true};
        expected += expected_calls(c, entry->item().bound_name(), entry->item().item_kind, ++n);
    }
    EXPECT_EQ(joined(model->trace_lines()), expected);
}

// A failure at any host call of registration ends it with that very error; what was registered stays.
TEST_F(DataModelTest, RegistrationFailureAtEveryCallPosition) {
    // A full successful Init is traced first; each trace line is one host call, and the count must
    // equal the host's own counter, so call n in fail_call is trace line n.
    host->enable_trace(true);
    ASSERT_EQ(host->init(), S_OK);
    const std::vector<std::string> calls = host->trace_lines();
    ASSERT_EQ(static_cast<int>(calls.size()), host->calls_counted());
    std::vector<std::u16string> all;
    for (const auto& entry : host->entries()) all.push_back(entry->item().bound_name());

    size_t added = 0;  // registry entries added before the failing call
    // For every call position, a fresh host fails that call; Init must return the injected error,
    // and exactly the entries whose registry Add came before it must remain, in the order of the
    // full run.
    for (size_t n = 1; n <= calls.size(); ++n) {
        auto model = new_host();
        model->fail_call(static_cast<int>(n), kInjected);
        ASSERT_EQ(model->init(), kInjected) << "call " << n << ": " << calls[n - 1];
        const auto entries = model->entries();
        ASSERT_EQ(entries.size(), added) << "call " << n << ": " << calls[n - 1];
        for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i]->item().bound_name(), all[i]);
        // The counter moves after the check, so a failing registry Add is not counted for its own
        // position: if the first Add is call 7, failing calls 1 to 7 leave no entry and failing
        // call 8 leaves one.
        if (calls[n - 1].rfind("IHostItemRegistry.Add(", 0) == 0) ++added;
    }
    // After the last position every successful Add has been counted, matching the full list of
    // names.
    EXPECT_EQ(added, all.size());
}

TEST_F(DataModelTest, NamesOfOtherSpellingOrKindRunNothing) {
    ASSERT_EQ(host->init(), S_OK);
    // Case, surrounding spaces, the empty name, a trailing NUL, and a one-letter change or
    // addition of a registered name; the length-4 string keeps its NUL, so a lookup that stopped
    // at the NUL would find tag and fail.
    const std::u16string unknown[] = {
        u"TAG",
        u"Tag",
        u"tag ",
        u" tag",
        u"",
        std::u16string(u"tag\0", 4),
        u"ROOT_MENU",
        u"Read_pv",
        u"__qvr__DynAvailTime",
        u"response_preambles_locale",
    };
    for (const auto& name : unknown) {
        expect_untouched<HostVariable>(&IDDDataModel::ComputeVarAttrs, name);
        expect_untouched<HostVariable>(&IDDDataModel::ComputeVarType, name);
        expect_untouched<HostCommand>(&IDDDataModel::ComputeCmdAttrs, name);
        expect_untouched<HostMenu>(&IDDDataModel::ComputeMenuAttrs, name);
        expect_untouched<HostMethod>(&IDDDataModel::ComputeMethodAttrs, name);
        expect_untouched<HostArray>(&IDDDataModel::ComputeArrayAttrs, name);
        expect_untouched<HostCollection>(&IDDDataModel::ComputeCollectionAttrs, name);
        expect_untouched<HostUnitRelation>(&IDDDataModel::ComputeUnitSpecifier, name);
        expect_untouched<HostRefreshRelation>(&IDDDataModel::ComputeRefreshSpecifier, name);
        expect_validity_read_only<HostVariable>(&IDDDataModel::ComputeVarValidity, name);
        expect_validity_read_only<HostMethod>(&IDDDataModel::ComputeMethodValidity, name);
    }
    // A name registered under another kind is unknown to this kind's operation.
    expect_untouched<HostVariable>(&IDDDataModel::ComputeVarAttrs, u"root_menu");
    expect_untouched<HostCommand>(&IDDDataModel::ComputeCmdAttrs, u"tag");
    expect_untouched<HostMenu>(&IDDDataModel::ComputeMenuAttrs, u"read_pv");
    expect_untouched<HostMethod>(&IDDDataModel::ComputeMethodAttrs, u"root_menu");
    expect_untouched<HostArray>(&IDDDataModel::ComputeArrayAttrs, u"temperature");
    expect_untouched<HostCollection>(&IDDDataModel::ComputeCollectionAttrs, u"hart_var");
    expect_untouched<HostUnitRelation>(&IDDDataModel::ComputeUnitSpecifier, u"pressure_unit_edit_refresh");
    expect_untouched<HostRefreshRelation>(&IDDDataModel::ComputeRefreshSpecifier, u"pressure_unit_relation");
    expect_validity_read_only<HostVariable>(&IDDDataModel::ComputeVarValidity, u"press_meth");
    expect_validity_read_only<HostMethod>(&IDDDataModel::ComputeMethodValidity, u"tag");

    // There are no edit displays and no write-as-one relations: every name leaves the object alone.
    for (const char16_t* name : {u"tag", u"root_menu", u"read_pv", u"TAG", u""}) {
        expect_untouched<HostEditDisplay>(&IDDDataModel::ComputeEditDisplayAttrs, name);
        expect_untouched<HostWriteAsOneRelation>(&IDDDataModel::ComputeWriteAsOneSpecifier, name);
    }

    // ExecuteMethodBody for an unknown name returns at once; InAbort is only read.
    Bstr name(u"PRESS_METH");
    BSTR slot = name.get();
    auto entry = host->find_entry(u"press_meth", HOST_KIND_METHOD);
    ASSERT_TRUE(entry);
    IHostItemEntry* obj = entry.get();
    // Set to true so that any write of false would show; it must still be true afterwards.
    VARIANT_BOOL in_abort = VARIANT_TRUE;
    host->clear_trace();
    {
        ModuleCall call(*host);
        EXPECT_EQ(module->ExecuteMethodBody(host->kernel(), host->component_model(), &slot, &obj, &in_abort), S_OK);
    }
    EXPECT_EQ(in_abort, VARIANT_TRUE);
    // The entry pointer must come back unchanged, with no host call traced.
    EXPECT_EQ(obj, entry.get());
    EXPECT_EQ(joined(host->trace_lines()), "");
}

// Every registered name finds its item and runs its procedure on the object given; the same name with one
// letter in the other case finds nothing.
TEST_F(DataModelTest, EveryRegisteredNameRunsItsProcedureExactSpellingOnly) {
    ASSERT_EQ(host->init(), S_OK);
    using Target = HostModel::Target;
    // Dispatches to the host helper for the item's kind with a fresh target object and returns the
    // host's last error from that computation.
    auto compute = [&](int32_t kind, std::u16string_view name) {
        switch (kind) {
            case HOST_KIND_VARIABLE:
                host->compute_variable(name, Target::fresh);
                break;
            case HOST_KIND_COMMAND:
                host->compute_command(name, Target::fresh);
                break;
            case HOST_KIND_MENU:
                host->compute_menu(name, Target::fresh);
                break;
            case HOST_KIND_METHOD:
                host->compute_method(name, Target::fresh);
                break;
            case HOST_KIND_ARRAY:
                host->compute_array(name, Target::fresh);
                break;
            case HOST_KIND_COLLECTION:
                host->compute_collection(name, Target::fresh);
                break;
            case HOST_KIND_UNIT_RELATION:
                host->compute_unit_relation(name, Target::fresh);
                break;
            case HOST_KIND_REFRESH_RELATION:
                host->compute_refresh_relation(name, Target::fresh);
                break;
        }
        return host->last_error();
    };
    for (const auto& entry : host->entries()) {
        const int32_t kind = entry->item().item_kind;
        const std::u16string exact = entry->item().bound_name();
        std::u16string other = exact;
        // Flips the case of the first ASCII letter only, since XOR with 0x20 swaps 'a'..'z' and
        // 'A'..'Z': __QVR__DynAvailTime becomes __qVR__DynAvailTime.
        for (char16_t& c : other)
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                c ^= 0x20;
                break;
            }
        for (const auto& name : {exact, other}) {
            host->clear_trace();
            host->enable_trace(true);
            // Whether the item's own procedure succeeds is its business; here it only has to run.
            const HRESULT hr = compute(kind, name);
            // Only the wrong spelling has a required result: it must succeed after doing nothing.
            if (name != exact) {
                EXPECT_EQ(hr, S_OK) << qvr::to_utf8(name);
            }
            // The exact spelling must make at least one host call; the other spelling must make
            // none.
            EXPECT_EQ(host->trace_lines().empty(), name != exact) << qvr::to_utf8(name);
        }
    }
}

// ComputeVarType does exactly the work of ComputeVarAttrs: the same calls, in the same order.
TEST_F(DataModelTest, VarTypeIsVarAttrs) {
    // Two hosts initialised alike, so both operations start from the same state and their traces
    // can be compared line by line.
    auto other = new_host();
    ASSERT_EQ(host->init(), S_OK);
    ASSERT_EQ(other->init(), S_OK);
    host->enable_trace(true);
    other->enable_trace(true);
    for (const auto& variable : host->registered<HostVariable>()) {
        const std::u16string name = variable->bound_name();
        host->clear_trace();
        other->clear_trace();
        host->compute_variable(name, HostModel::Target::fresh);
        other->compute_var_type(name, HostModel::Target::fresh);
        // The last errors must match too, so a variable whose procedure fails must fail the same
        // way through both operations.
        EXPECT_EQ(host->last_error(), other->last_error());
        EXPECT_EQ(joined(host->trace_lines()), joined(other->trace_lines())) << qvr::to_utf8(name);
    }
}

TEST_F(DataModelTest, NullArgumentsAreRefusedBeforeAnyCall) {
    ASSERT_EQ(host->init(), S_OK);
    auto variable = fresh<HostVariable>();
    IHostVariable* obj = variable.get();
    IHostVariable* none = nullptr;
    // tag is a registered variable and TAG is not; the cases marked "for an item" rely on the name
    // being known.
    Bstr tag(u"tag"), unknown(u"TAG");
    BSTR tag_slot = tag.get(), unknown_slot = unknown.get();
    IHostVariable* result = nullptr;
    VARIANT_BOOL valid = 0;
    IHostKernel* kernel = host->kernel();
    IHostComponentModel* model = host->component_model();
    IDDDataModel* m = module.get();

    struct Case {
        const char* what;
        std::function<HRESULT()> call;
    };
    // Each case passes one null where the module needs a pointer, and all must return E_POINTER
    // with no host call traced; some are refused only for a known name, while a null valid, *Obj
    // in validity or InAbort is refused whatever the name.
    const Case refused[] = {
        {"null Name", [&] { return m->ComputeVarAttrs(kernel, model, nullptr, &obj, &result); }},
        {"null Obj", [&] { return m->ComputeVarAttrs(kernel, model, &tag_slot, nullptr, &result); }},
        {"null result", [&] { return m->ComputeVarAttrs(kernel, model, &tag_slot, &obj, nullptr); }},
        {"null *Obj for an item", [&] { return m->ComputeVarAttrs(kernel, model, &tag_slot, &none, &result); }},
        {"null Kernel for an item", [&] { return m->ComputeVarAttrs(nullptr, model, &tag_slot, &obj, &result); }},
        {"null model for an item", [&] { return m->ComputeVarType(kernel, nullptr, &tag_slot, &obj, &result); }},
        {"validity, null valid", [&] { return m->ComputeVarValidity(kernel, model, &tag_slot, &obj, nullptr); }},
        {"validity, null *Obj", [&] { return m->ComputeVarValidity(kernel, model, &unknown_slot, &none, &valid); }},
        {"edit display, null Obj",
         [&] { return m->ComputeEditDisplayAttrs(kernel, model, &tag_slot, nullptr, nullptr); }},
        {"method body, null InAbort",
         [&] {
             // tag is not a method, yet the null InAbort is still refused.
             IHostItemEntry* entry = nullptr;
             return m->ExecuteMethodBody(kernel, model, &tag_slot, &entry, nullptr);
         }},
        {"method body, null entry for a method",
         [&] {
             Bstr method(u"press_meth");
             BSTR method_slot = method.get();
             IHostItemEntry* entry = nullptr;
             VARIANT_BOOL in_abort = 0;
             return m->ExecuteMethodBody(kernel, model, &method_slot, &entry, &in_abort);
         }},
        {"compiler attrs", [&] { return m->GetCompilerAttrs(nullptr); }},
        {"init, null model", [&] { return m->InitVariables(nullptr, &host->command_list(), &host->relation_list()); }},
        {"init commands, null CommandList", [&] { return m->InitCommands(model, nullptr, &host->relation_list()); }},
        {"init relations, null RelationList", [&] { return m->InitRelations(model, &host->command_list(), nullptr); }},
    };
    for (const Case& c : refused) {
        host->clear_trace();
        host->enable_trace(true);
        ModuleCall call(*host);
        EXPECT_EQ(c.call(), E_POINTER) << c.what;
        EXPECT_EQ(joined(host->trace_lines()), "") << c.what;
    }
    // None of the refused calls wrote to the object: its label is still unset.
    EXPECT_FALSE(variable->label.has_value());

    // Where nothing would use them, missing objects are no error: an unknown name hands back what came.
    ModuleCall call(*host);
    // result is preset to obj, so the next checks show the module overwrote it with *Obj, here
    // null.
    result = obj;
    EXPECT_EQ(m->ComputeVarAttrs(nullptr, nullptr, &unknown_slot, &none, &result), S_OK);
    EXPECT_EQ(result, nullptr);
    // InitEditDisplays registers nothing and accepts nulls throughout; InitVariables needs the
    // model but neither list.
    EXPECT_EQ(m->InitEditDisplays(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(m->InitVariables(model, nullptr, nullptr), S_OK);
}

TEST_F(DataModelTest, CompilerAttrsAreANewEmptyCollectionEachTime) {
    ComPtr<IQvrCollection> first, second;
    ASSERT_EQ(module->GetCompilerAttrs(first.put()), S_OK);
    ASSERT_EQ(module->GetCompilerAttrs(second.put()), S_OK);
    ASSERT_TRUE(first && second);
    // Two calls give two distinct objects.
    EXPECT_NE(first.get(), second.get());
    qvr::Variant item = qvr::Variant::i4(1);
    ASSERT_EQ(first->Add(item.get(), nullptr), S_OK);
    // Preset to -1 so an unwritten count fails; adding to the first collection must leave the
    // second at 0.
    int32_t count = -1;
    ASSERT_EQ(second->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// A host failure inside a computation is the operation's result, unchanged.
TEST_F(DataModelTest, ComputationFailureIsReturnedUnchanged) {
    ASSERT_EQ(host->init(), S_OK);
    // Restarting the count makes fail_call(1) hit the first host call of the next computation.
    host->reset_calls();
    host->fail_call(1, kInjected);
    // The failed menu computation yields no object, and the host's last error is the injected
    // code.
    EXPECT_EQ(host->compute_menu(u"root_menu", HostModel::Target::fresh), nullptr);
    EXPECT_EQ(host->last_error(), kInjected);

    auto variable = fresh<HostVariable>();
    // With an unknown and with a known variable name alike, failing the first host call of the
    // validity operation must be its result.
    for (const char16_t* name : {u"TAG", u"tag"}) {
        IHostVariable* obj = variable.get();
        VARIANT_BOOL valid = 0;
        host->reset_calls();
        host->fail_call(1, kInjected);
        EXPECT_EQ(validity(&IDDDataModel::ComputeVarValidity, name, &obj, &valid), kInjected) << qvr::to_utf8(name);
    }
}

}  // namespace
