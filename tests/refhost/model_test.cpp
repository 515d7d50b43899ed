// The kernel, compute-once, call tracing and fault injection, over a data model written in the test.
#include "fake_module.h"

#include <gtest/gtest.h>

namespace refhost_test {
namespace {

// Variables "level" and "unit", a collection "values" with member "PV" -> level, an array "table" with
// elements 1 -> unit and 2 -> values, and a method "m".
class KernelTest : public ::testing::Test {
protected:
    // The module's item list and procs are filled before host.start(). The registration test then
    // sees exactly these six items as entries. "level", "unit", "m" and "read" get no proc here.
    void SetUp() override {
        auto& f = *host.module;
        f.items = {{HOST_KIND_VARIABLE, u"level"}, {HOST_KIND_VARIABLE, u"unit"}, {HOST_KIND_COLLECTION, u"values"},
                   {HOST_KIND_ARRAY, u"table"},    {HOST_KIND_METHOD, u"m"},      {HOST_KIND_COMMAND, u"read"}};
        // The collection's proc builds a member list with a single member "PV" that refers to the
        // variable "level". It hands that list to the collection and returns the HRESULT of that
        // last call.
        f.procs[{HOST_KIND_COLLECTION, u"values"}] = [](IHostKernel*, IHostComponentModel*, IUnknown* obj) {
            auto members = make<IHostMemberList>();
            auto member = make<IHostMember>();
            member->put_Name(Bstr(u"PV").get());
            member->putref_Ref(make_ref(u"level", HOST_KIND_VARIABLE).get());
            members->Add(member.get());
            return as<IHostCollection>(obj)->putref_Members(members.get());
        };
        f.procs[{HOST_KIND_ARRAY, u"table"}] = [](IHostKernel*, IHostComponentModel*, IUnknown* obj) {
            auto elements = make<IHostArrayElementList>();
            // Row 3 names "missing", which is not among the registered items. The element case
            // "element naming an unregistered item" relies on this row to get no entry.
            const std::pair<int32_t, ComPtr<IHostItemRef>> rows[] = {{1, make_ref(u"unit", HOST_KIND_VARIABLE)},
                                                                     {2, make_ref(u"values", HOST_KIND_COLLECTION)},
                                                                     {3, make_ref(u"missing", HOST_KIND_VARIABLE)}};
            for (const auto& [index, ref] : rows) {
                auto e = make<IHostArrayElement>();
                e->put_Index(index);
                e->putref_Ref(ref.get());
                elements->Add(e.get(), 0, 0);
            }
            return as<IHostArray>(obj)->putref_Elements(elements.get());
        };
        host.start();
    }

    // Records a test failure unless ArrayElement answers S_OK, but still returns whatever entry
    // came back. So an index with no element is expected to give S_OK with a null entry, not an
    // error code.
    ComPtr<IHostItemEntry> element(IHostArray* array, const Variant& index) {
        ComPtr<IHostItemEntry> entry;
        EXPECT_EQ(host.model->kernel()->ArrayElement(array, *index, entry.put()), S_OK);
        return entry;
    }

    FakeHost host;
};

// Items are listed as level, unit, values, table, m, read, yet entries come back grouped by kind
// slot. For example, "read" (a command, listed last) comes third and "table" (an array, listed
// fourth) comes last.
TEST_F(KernelTest, RegistrationKeepsOrderAndFillsTheCommandList) {
    const auto entries = host.model->entries();
    ASSERT_EQ(entries.size(), 6u);
    // Init operations run in slot order: variables, commands, collections, menus, edit displays, methods, ...
    const char16_t* expected[] = {u"level", u"unit", u"read", u"values", u"m", u"table"};
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i]->item().bound_name(), expected[i]);
    // Only the one command registered lands in the command list. No relation was registered, so
    // the relation list stays empty.
    ASSERT_EQ(host.model->command_list().items.size(), 1u);
    EXPECT_EQ(host.model->command_list().items[0]->name, u"read");
    EXPECT_TRUE(host.model->relation_list().items.empty());
}

// Two kernel lookups of the same reference hand back the very object the model holds for "level".
// Its proc is counted as run once.
TEST_F(KernelTest, VariableIsComputedOnFirstRequestOnly) {
    auto ref = make_ref(u"level", HOST_KIND_VARIABLE);
    ComPtr<IHostVariable> a, b;
    ASSERT_EQ(host.model->kernel()->Variable(ref.get(), a.put()), S_OK);
    ASSERT_EQ(host.model->kernel()->Variable(ref.get(), b.put()), S_OK);
    // Both lookups yield the same interface pointer, not two equal copies.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.get(), static_cast<IHostVariable*>(host.model->find<HostVariable>(u"level").get()));
    EXPECT_EQ(host.runs(HOST_KIND_VARIABLE, u"level"), 1);

    // Asking explicitly computes again; forgetting lets the kernel compute once more.
    host.model->compute_variable(u"level");
    // compute_variable reruns the proc even though "level" was already computed. forget_computed
    // then clears the computed mark so the next kernel lookup runs it a third time.
    EXPECT_EQ(host.runs(HOST_KIND_VARIABLE, u"level"), 2);
    host.model->forget_computed();
    ASSERT_EQ(host.model->kernel()->Variable(ref.get(), a.put()), S_OK);
    EXPECT_EQ(host.runs(HOST_KIND_VARIABLE, u"level"), 3);
}

// Lookup is by exact name and by kind. "LEVEL" differs only in case and fails, and "values" exists
// but as a collection, so asking for it as a variable fails too. Both leave the out pointer null.
TEST_F(KernelTest, UnregisteredItemsFailButMissingElementsAndMembersAreNothing) {
    ComPtr<IHostVariable> var;
    EXPECT_EQ(host.model->kernel()->Variable(make_ref(u"LEVEL", HOST_KIND_VARIABLE).get(), var.put()),
              QVR_E_NOT_REGISTERED);
    EXPECT_EQ(host.model->kernel()->Variable(make_ref(u"values", HOST_KIND_VARIABLE).get(), var.put()),
              QVR_E_NOT_REGISTERED);
    EXPECT_FALSE(var);

    ComPtr<IHostArray> table;
    ASSERT_EQ(host.model->kernel()->Array(make_ref(u"table", HOST_KIND_ARRAY).get(), table.put()), S_OK);
    struct Case {
        const char* what;
        Variant index;
        const char16_t* item;  // null: no entry
    };
    // Numeric indexes of I4, I2 and R8 type all reach the same elements; R8 1.0 finds element 1.
    // The empty variant acts as index 0, and no element 0 exists. The text "1" is not converted to
    // a number. Indexes that lead nowhere give no entry, not an error.
    const Case cases[] = {
        {"I4 index", Variant::i4(1), u"unit"},     {"I2 index", Variant::i2(2), u"values"},
        {"R8 index", Variant::r8(1.0), u"unit"},   {"no such element", Variant::i4(4), nullptr},
        {"empty counts as 0", Variant(), nullptr}, {"element naming an unregistered item", Variant::i4(3), nullptr},
        {"text", Variant::str(u"1"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto entry = element(table.get(), c.index);
        if (!c.item) {
            EXPECT_FALSE(entry);
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_EQ(concrete<HostItemEntry>(entry.get())->item().bound_name(), c.item);
    }
}

// Reaching "values" through element 2 and viewing the entry as a collection does not run the
// collection's proc; runs stays 0 there.
TEST_F(KernelTest, MemberOfACollectionReachedThroughAnElementIsComputedOnDemand) {
    ComPtr<IHostArray> table;
    ASSERT_EQ(host.model->kernel()->Array(make_ref(u"table", HOST_KIND_ARRAY).get(), table.put()), S_OK);
    auto entry = element(table.get(), Variant::i4(2));
    ASSERT_TRUE(entry);
    ComPtr<IHostCollection> values;
    ASSERT_EQ(entry->get_AsCollection(values.put()), S_OK);
    EXPECT_EQ(host.runs(HOST_KIND_COLLECTION, u"values"), 0);

    struct Case {
        const char16_t* member;
        const char16_t* item;
    };
    // Member names match exactly. A different case, a trailing space or an empty name each give
    // S_OK with a null entry.
    const Case cases[] = {{u"PV", u"level"}, {u"pv", nullptr}, {u"PV ", nullptr}, {u"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qvr::to_utf8(c.member));
        ComPtr<IHostItemEntry> member;
        ASSERT_EQ(host.model->kernel()->CollectionMember(values.get(), Bstr(c.member).get(), member.put()), S_OK);
        if (!c.item) {
            EXPECT_FALSE(member);
            continue;
        }
        ASSERT_TRUE(member);
        EXPECT_EQ(concrete<HostItemEntry>(member.get())->item().bound_name(), c.item);
    }
    // The first CollectionMember call computes "values" on demand. The other three lookups reuse
    // that result, so the proc ran exactly once.
    EXPECT_EQ(host.runs(HOST_KIND_COLLECTION, u"values"), 1);
}

// With no hook set, get_MethodContext answers E_NOTIMPL. It receives the entry as a pointer to a
// pointer, hence &raw.
TEST_F(KernelTest, MethodContextAnswersNotImplementedUntilAHookIsSet) {
    auto entry = host.model->find_entry(u"m", HOST_KIND_METHOD);
    IHostItemEntry* raw = entry.get();
    ComPtr<IHostMethodContext> context;
    EXPECT_EQ(host.model->component_model()->get_MethodContext(&raw, Bstr(u"m").get(), context.put()), E_NOTIMPL);

    IHostItemEntry* seen_entry = nullptr;
    std::u16string seen_name;
    // The hook must write *out itself. Whatever HRESULT it returns is what get_MethodContext
    // answers, shown here with E_ABORT.
    host.model->set_method_context_hook([&](HostModel&, IHostItemEntry* e, BSTR name, IHostMethodContext** out) {
        seen_entry = e;
        seen_name = name_of(&name);
        *out = nullptr;
        return E_ABORT;
    });
    EXPECT_EQ(host.model->component_model()->get_MethodContext(&raw, Bstr(u"m").get(), context.put()), E_ABORT);
    // The hook sees the same entry that was passed in through &raw, and the method's name.
    EXPECT_EQ(seen_entry, entry.get());
    EXPECT_EQ(seen_name, u"m");
}

// ---- tracing and fault injection ----

class TraceTest : public ::testing::Test {
protected:
    // Two variables are registered; "level" looks "mode" up while it is being computed.
    void SetUp() override {
        auto& f = *host.module;
        f.items = {{HOST_KIND_VARIABLE, u"level"}, {HOST_KIND_VARIABLE, u"mode"}};
        // Each step returns at its first failure, so a call made to fail ends the proc right
        // there. EveryCallPositionCanBeMadeToFail depends on this. The steps are: write the label,
        // create and set a reference to "mode", look it up through the kernel, read its value,
        // then write handling and the type's bounds.
        f.procs[{HOST_KIND_VARIABLE, u"level"}] = [](IHostKernel* kernel, IHostComponentModel*, IUnknown* obj) {
            auto var = as<IHostVariable>(obj);
            if (HRESULT hr = var->put_Label(Bstr(u"Level \"m\"").get()); FAILED(hr)) return hr;
            ComPtr<IHostItemRef> ref;
            if (HRESULT hr = CoCreateInstance(CLSID_HostItemRef, nullptr, qvr::uuidof<IHostItemRef>(), ref.put_void());
                FAILED(hr))
                return hr;
            if (HRESULT hr = ref->Set(Bstr(u"mode").get(), HOST_KIND_VARIABLE); FAILED(hr)) return hr;
            ComPtr<IHostVariable> mode;
            if (HRESULT hr = kernel->Variable(ref.get(), mode.put()); FAILED(hr)) return hr;
            Variant value;
            if (HRESULT hr = mode->get_Value(value.put()); FAILED(hr)) return hr;
            // Write handling is on when "mode" has any value. In RecordsEveryModuleCall "mode" is
            // set to I4 3, so the flag is VARIANT_TRUE and the trace shows "true".
            if (HRESULT hr =
                    var->put_Handling(HOST_HANDLING_WRITE, value->vt == VT_EMPTY ? VARIANT_FALSE : VARIANT_TRUE);
                FAILED(hr))
                return hr;
            ComPtr<IHostVarType> type;
            if (HRESULT hr = var->get_Type(type.put()); FAILED(hr)) return hr;
            // The bounds are written as an R8 and an I2 so the trace shows each value with its
            // variant type.
            if (HRESULT hr = type->put_MinValue(0, *Variant::r8(0.01)); FAILED(hr)) return hr;
            return type->put_MaxValue(0, *Variant::i2(-5));
        };
        // "mode" only writes an empty help text, which gives a short, recognisable line when it is
        // computed inside the kernel call.
        f.procs[{HOST_KIND_VARIABLE, u"mode"}] = [](IHostKernel*, IHostComponentModel*, IUnknown* obj) {
            return as<IHostVariable>(obj)->put_Help(Bstr(u"").get());
        };
        host.start();
    }
    FakeHost host;
};

TEST_F(TraceTest, RecordsEveryModuleCallInOrderIncludingNestedComputations) {
    // The value is set before tracing starts, so set_value leaves no line. The kernel call later
    // sees a non-empty value.
    ASSERT_EQ(host.model->set_value(u"mode", *Variant::i4(3)), S_OK);
    host.model->enable_trace(true);
    ASSERT_TRUE(host.model->compute_variable(u"level"));
    // The reference created by the factory is the first IHostItemRef object seen, so it prints as
    // #1. The lines of the nested "mode" computation sit between the kernel call and the next call
    // "level" makes.
    const std::vector<std::string> expected = {
        R"(IHostVariable.Label("Level \"m\""))",
        R"(IClassFactory.CreateInstance("HostItemRef"))",
        R"(IHostItemRef.Set("mode", 0))",
        R"(IHostKernel.Variable(<IHostItemRef#1>))",
        R"(IHostVariable.Help(""))",  // "mode" computed on demand, inside the kernel call
        R"(IHostVariable.Value())",
        R"(IHostVariable.Handling(0, true))",
        R"(IHostVariable.Type())",
        R"(IHostVarType.MinValue(0, R8 0.01))",
        R"(IHostVarType.MaxValue(0, I2 -5))",
    };
    EXPECT_EQ(host.model->trace_lines(), expected);

    // The host's own calls are not the module's: nothing is added.
    auto level = host.model->find<HostVariable>(u"level");
    level->put_Label(Bstr(u"x").get());
    Variant v;
    level->get_Value(v.put());
    // The trace is still as long as the expected list, since these two calls made directly on the
    // host object are not recorded.
    EXPECT_EQ(host.model->trace_lines().size(), expected.size());
}

// The proc for "mode" is replaced after start, and compute_variable runs the new one. Procs are
// therefore looked up when an item is computed, not copied at start.
TEST_F(TraceTest, ObjectsKeepTheirNumberAndNullPrintsAsNothing) {
    host.module->procs[{HOST_KIND_VARIABLE, u"mode"}] = [](IHostKernel*, IHostComponentModel*, IUnknown* obj) {
        auto list = make<IHostRefList>();
        auto first = make_ref(u"a", HOST_KIND_METHOD);
        auto second = make_ref(u"b", HOST_KIND_METHOD);
        list->Add(first.get());
        list->Add(second.get());
        list->Add(first.get());
        as<IHostVariable>(obj)->PostEditActions(list.get(), 1, 0);
        return as<IHostVariable>(obj)->putref_Type(nullptr);
    };
    host.model->enable_trace(true);
    host.model->compute_variable(u"mode");
    std::vector<std::string> adds;
    for (const auto& line : host.model->trace_lines())
        if (line.rfind("IHostRefList.Add", 0) == 0 || line.rfind("IHostVariable.", 0) == 0) adds.push_back(line);
    // Adding the first reference again prints its first number #1 again. The list is numbered
    // apart from the references, so it is #1 of its own interface. A null argument prints as
    // "nothing".
    const std::vector<std::string> expected = {
        "IHostRefList.Add(<IHostItemRef#1>)", "IHostRefList.Add(<IHostItemRef#2>)",
        "IHostRefList.Add(<IHostItemRef#1>)", "IHostVariable.PostEditActions(<IHostRefList#1>, 1, 0)",
        "IHostVariable.Type(nothing)",
    };
    EXPECT_EQ(adds, expected);
}

// A clean run is first made with the counter reset, to learn how many calls "level" makes. That
// count covers the nested computation of "mode".
TEST_F(TraceTest, EveryCallPositionCanBeMadeToFail) {
    host.model->reset_calls();
    ASSERT_TRUE(host.model->compute_variable(u"level"));
    const int calls = host.model->calls_counted();
    ASSERT_GT(calls, 5);
    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(n);
        // A new host is used for each position so that no earlier run's computed variables,
        // written label or counter carry over. It copies the items and procs, reset_calls is made
        // before fail_call, and the run is then made to fail at call n.
        FakeHost fresh;
        fresh.module->items = host.module->items;
        fresh.module->procs = host.module->procs;
        fresh.start();
        fresh.model->reset_calls();
        fresh.model->enable_trace(true);
        fresh.model->fail_call(n, E_ACCESSDENIED);
        EXPECT_FALSE(fresh.model->compute_variable(u"level"));
        EXPECT_EQ(fresh.model->last_error(), E_ACCESSDENIED);
        // The failing call was the last one: the module stopped there.
        EXPECT_EQ(fresh.model->calls_counted(), n);
        // It did nothing: when it is the label, no label is written; later calls always come after it.
        const auto level = fresh.model->find<HostVariable>(u"level");
        // Call 1 is the label write. When it fails the label stays absent; for every later n it
        // was written before the failure.
        EXPECT_EQ(level->label.has_value(), n > 1);
    }
}

TEST_F(TraceTest, FailingObjectCreationEndsTheOperation) {
    host.model->reset_calls();
    host.model->enable_trace(true);
    host.model->fail_call(2, E_OUTOFMEMORY);  // call 1 is the label, call 2 creates the reference
    EXPECT_FALSE(host.model->compute_variable(u"level"));
    EXPECT_EQ(host.model->last_error(), E_OUTOFMEMORY);
    // The failed call is still traced and nothing follows it. The proc gave up at the object
    // creation.
    EXPECT_EQ(host.model->trace_lines().back(), R"(IClassFactory.CreateInstance("HostItemRef"))");
}

// The lookups read back from a trace: a variable `probe` whose computation makes the calls a case lists, on a
// new reference at each Set.
class TracedLookupsTest : public ::testing::Test {
protected:
    // Each Op is one step the probe's proc plays. set replaces the current reference with a new
    // one, and the lookups use whatever reference was set last.
    enum Op { set, variable, array, element, method };
    struct Step {
        Op op;
        std::u16string name = {};
        // Steps default to the variable kind, so {set, u"b"} is a variable reference and
        // {variable} needs no name.
        int32_t kind = HOST_KIND_VARIABLE;
    };

    void SetUp() override {
        auto& f = *host.module;
        f.items = {{HOST_KIND_VARIABLE, u"probe"},  {HOST_KIND_VARIABLE, u"a"}, {HOST_KIND_VARIABLE, u"b"},
                   {HOST_KIND_VARIABLE, u"nested"}, {HOST_KIND_ARRAY, u"t"},    {HOST_KIND_METHOD, u"m"}};
        // The lambda captures this, so "probe" plays whatever is in steps when it is computed.
        // Each case assigns steps before computing.
        f.procs[{HOST_KIND_VARIABLE, u"probe"}] = [this](IHostKernel* kernel, IHostComponentModel*, IUnknown*) {
            return play(kernel, steps);
        };
        // Looking `nested` up computes it, and it looks `b` up on the way.
        f.procs[{HOST_KIND_VARIABLE, u"nested"}] = [](IHostKernel* kernel, IHostComponentModel*, IUnknown*) {
            return play(kernel, {{set, u"b"}, {variable}});
        };
        host.start();
    }

    // Whether a lookup finds its item does not matter: the call is recorded either way.
    static HRESULT play(IHostKernel* kernel, const std::vector<Step>& steps) {
        ComPtr<IHostItemRef> ref;
        ComPtr<IHostArray> last_array;
        for (const Step& s : steps) {
            ComPtr<IHostVariable> v;
            ComPtr<IHostArray> a;
            ComPtr<IHostMethod> m;
            ComPtr<IHostItemEntry> e;
            switch (s.op) {
                case set:
                    ref = make_ref(s.name, s.kind);
                    break;
                case variable:
                    kernel->Variable(ref.get(), v.put());
                    break;
                case array:
                    if (SUCCEEDED(kernel->Array(ref.get(), a.put()))) last_array = a;
                    break;
                case element:
                    // Element always asks for index 1 of the last array found. Before any array is
                    // found it passes a null array.
                    kernel->ArrayElement(last_array.get(), *Variant::i4(1), e.put());
                    break;
                case method:
                    kernel->Method(ref.get(), m.put());
                    break;
            }
        }
        return S_OK;
    }

    FakeHost host;
    std::vector<Step> steps;
};

// traced_lookups names, for one kernel call, the items it was asked for through the reference set
// before it. Each name appears once, in the order first asked, whether or not it was found. The
// optional kind keeps only references of that kind.
TEST_F(TracedLookupsTest, NamesWhatEachKernelCallLookedUpThroughTheReferenceSetBeforeIt) {
    using Names = std::vector<std::u16string>;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Names variables;  // traced_lookups("Variable", HOST_KIND_VARIABLE)
        Names any_kind;   // traced_lookups("Variable")
        Names arrays;     // traced_lookups("Array")
    };
    // In the last case the call for "nested" computes it, and its own lookup of "b" follows in the
    // trace, so "b" is named after "nested".
    const Case cases[] = {
        {"each once, in the order first looked up, found or not",
         {{set, u"b"}, {variable}, {set, u"a"}, {variable}, {set, u"b"}, {variable}, {set, u"gone"}, {variable}},
         {u"b", u"a", u"gone"},
         {u"b", u"a", u"gone"},
         {}},
        {"a reference set and not looked up names nothing",
         {{set, u"a"}, {set, u"t", HOST_KIND_ARRAY}, {array}},
         {},
         {},
         {u"t"}},
        {"a reference of another kind counts only without a kind",
         {{set, u"a"}, {variable}, {set, u"m", HOST_KIND_METHOD}, {variable}},
         {u"a"},
         {u"a", u"m"},
         {}},
        {"another kernel call is not this one, though its name starts alike",
         {{set, u"t", HOST_KIND_ARRAY}, {array}, {set, u"a"}, {element}, {set, u"m", HOST_KIND_METHOD}, {method}},
         {},
         {},
         {u"t"}},
        {"an item computed on demand shows its own lookups after it",
         {{set, u"nested"}, {variable}},
         {u"nested", u"b"},
         {u"nested", u"b"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps = c.steps;
        // forget_computed makes "probe" (and "nested") run again for each case. clear_trace drops
        // the previous case's lines, so only this case's calls are examined.
        host.model->forget_computed();
        host.model->clear_trace();
        host.model->enable_trace(true);
        ASSERT_TRUE(host.model->compute_variable(u"probe"));
        host.model->enable_trace(false);
        EXPECT_EQ(host.model->traced_lookups("Variable", HOST_KIND_VARIABLE), c.variables);
        EXPECT_EQ(host.model->traced_lookups("Variable"), c.any_kind);
        EXPECT_EQ(host.model->traced_lookups("Array"), c.arrays);
    }
    // Only the current trace counts.
    host.model->clear_trace();
    EXPECT_TRUE(host.model->traced_lookups("Variable").empty());
}

}  // namespace
}  // namespace refhost_test
