// Host objects remember what was written and whether it was written at all.
#include "fake_module.h"

#include <gtest/gtest.h>

namespace refhost_test {
namespace {

// Each attribute holds whether it was written apart from its value. A freshly created variable has
// none of them written.
TEST(HostObjects, VariableAttributesStayAbsentUntilWritten) {
    auto var = ComPtr<HostVariable>::adopt(HostVariable::create());
    EXPECT_FALSE(var->label);
    EXPECT_FALSE(var->handling_written());
    EXPECT_FALSE(var->classes->written());
    EXPECT_FALSE(var->validity);
    // Unwritten flags read as their defaults: handling off, validity on.
    VARIANT_BOOL flag = 7;
    ASSERT_EQ(var->get_Handling(HOST_HANDLING_READ, &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    ASSERT_EQ(var->get_Validity(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);

    ASSERT_EQ(var->put_Label(Bstr(u"").get()), S_OK);
    ASSERT_EQ(var->put_Handling(HOST_HANDLING_WRITE, VARIANT_FALSE), S_OK);
    ComPtr<IHostClassSet> classes;
    ASSERT_EQ(var->get_Classes(classes.put()), S_OK);
    ASSERT_EQ(classes->put_Flag(3, VARIANT_FALSE), S_OK);

    // The label's optional holds an empty string here, which is different from absent.
    EXPECT_EQ(var->label, std::u16string());  // written, even though empty
    EXPECT_TRUE(var->handling_written());
    // Handling counts as written even though the value written was false. The read slot stays
    // false.
    EXPECT_EQ(var->handling[HOST_HANDLING_WRITE], false);
    EXPECT_FALSE(var->handling[HOST_HANDLING_READ]);
    EXPECT_TRUE(var->classes->written());
    // Handling accepts only its known slots and rejects 2. The class set takes flag 3 but rejects
    // 13, each with DISP_E_BADINDEX.
    EXPECT_EQ(var->put_Handling(2, VARIANT_TRUE), DISP_E_BADINDEX);
    EXPECT_EQ(classes->put_Flag(13, VARIANT_TRUE), DISP_E_BADINDEX);
}

// get_Type hands out a type object that already exists but reports itself unwritten. The first
// setter, here put_Size, marks it written.
TEST(HostObjects, NewVariableHoldsAnEmptyTypeThatCountsAsUnwritten) {
    auto var = ComPtr<HostVariable>::adopt(HostVariable::create());
    ComPtr<IHostVarType> type;
    ASSERT_EQ(var->get_Type(type.put()), S_OK);
    ASSERT_TRUE(type);
    EXPECT_FALSE((*var->type)->written());
    ASSERT_EQ(type->put_Size(2), S_OK);
    EXPECT_TRUE((*var->type)->written());
}

// ref has three states: absent, set to null, and set to an object. putref_Ref(nullptr) moves it
// from the first state to the second.
TEST(HostObjects, ReferenceAbsentDiffersFromSetToNothing) {
    auto item = ComPtr<HostDataItem>::adopt(HostDataItem::create());
    EXPECT_FALSE(item->ref.has_value());
    ASSERT_EQ(item->putref_Ref(nullptr), S_OK);
    ASSERT_TRUE(item->ref.has_value());
    EXPECT_FALSE(*item->ref);
    auto ref = make_ref(u"tag", HOST_KIND_VARIABLE);
    ASSERT_EQ(item->putref_Ref(ref.get()), S_OK);
    ASSERT_TRUE(item->ref && *item->ref);
    EXPECT_EQ((*item->ref)->name, u"tag");
}

// Position 0 appends. A position p from 1 to the count inserts before the p-th item, counting from
// 1. For example, with {0, 0, 2} items 0 and 1 are appended, then item 2 goes before item 1,
// giving 0, 2, 1. Count + 1 also appends.
TEST(HostObjects, ItemListInsertPositions) {
    struct Case {
        const char* what;
        std::vector<int32_t> positions;  // one Add per entry, items numbered 0, 1, 2, ... in order of adding
        std::vector<int> order;          // the resulting list, by item number
    };
    const Case cases[] = {
        {"append", {0, 0, 0}, {0, 1, 2}},
        {"insert before the first", {0, 0, 1}, {2, 0, 1}},
        {"every insert goes first", {1, 1, 1}, {2, 1, 0}},
        {"insert in the middle", {0, 0, 2}, {0, 2, 1}},
        {"count + 1 appends", {0, 2}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = ComPtr<HostDataItemList>::adopt(HostDataItemList::create());
        std::vector<ComPtr<HostDataItem>> made;
        for (int32_t pos : c.positions) {
            made.push_back(ComPtr<HostDataItem>::adopt(HostDataItem::create()));
            ASSERT_EQ(list->Add(made.back().get(), pos, 0), S_OK);
        }
        ASSERT_EQ(list->items.size(), c.order.size());
        for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(list->items[i], made[c.order[i]]) << "at " << i;
    }
    // On an empty list only 0 and 1 are valid positions, so 2 and -1 are refused. A null item is
    // refused with E_POINTER. None of the failed adds leaves anything in the list.
    auto list = ComPtr<HostDataItemList>::adopt(HostDataItemList::create());
    auto item = ComPtr<HostDataItem>::adopt(HostDataItem::create());
    EXPECT_EQ(list->Add(item.get(), 2, 0), DISP_E_BADINDEX);
    EXPECT_EQ(list->Add(item.get(), -1, 0), DISP_E_BADINDEX);
    EXPECT_EQ(list->Add(nullptr, 0, 0), E_POINTER);
    EXPECT_TRUE(list->items.empty());
}

// Value 5 is added twice and both adds succeed. The lookup returns the first one, "five".
TEST(HostObjects, EnumValueIsFoundByValueNotPosition) {
    auto type = ComPtr<HostVarType>::adopt(HostVarType::create());
    auto add = [&](int32_t value, const char16_t* text) {
        auto v = ComPtr<HostEnumValue>::adopt(HostEnumValue::create());
        v->put_Value(value);
        v->put_Description(Bstr(text).get());
        ASSERT_EQ(type->AddEnumValue(value, v.get()), S_OK);
    };
    add(5, u"five");
    add(2, u"two");
    add(5, u"five again");

    struct Case {
        int32_t value;
        HRESULT hr;
        const char16_t* description;
    };
    // 1 and 3 would be valid positions in a list of three, yet both fail because no entry has that
    // value.
    const Case cases[] = {
        {5, S_OK, u"five"}, {2, S_OK, u"two"}, {1, DISP_E_BADINDEX, nullptr}, {3, DISP_E_BADINDEX, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ComPtr<IHostEnumValue> found;
        ASSERT_EQ(type->get_EnumValue(c.value, found.put()), c.hr);
        if (!c.description) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        Bstr text;
        ASSERT_EQ(found->get_Description(text.put()), S_OK);
        EXPECT_EQ(text.view(), c.description);
    }
}

TEST(HostObjects, EveryCreatableClassMakesItsOwnObject) {
    struct Case {
        const char* name;
        CLSID clsid;
        IID iid;
    };
// Each case pairs the interface's spelled-out name with its creatable class id and its interface
// id.
#define QVR_CASE(I) \
    { #I, qvr::host::creatable < I> ::clsid, qvr::uuidof < I>() }
    const Case cases[] = {
        QVR_CASE(IHostItemRef),        QVR_CASE(IHostRefList),        QVR_CASE(IHostVariable),
        QVR_CASE(IHostVarType),        QVR_CASE(IHostEnumValue),      QVR_CASE(IHostBitEnumValue),
        QVR_CASE(IHostStatusClassSet), QVR_CASE(IHostOutputClassSet), QVR_CASE(IHostOutputClass),
        QVR_CASE(IHostIndexValueList), QVR_CASE(IHostCommand),        QVR_CASE(IHostTransaction),
        QVR_CASE(IHostDataItemList),   QVR_CASE(IHostDataItem),       QVR_CASE(IHostResponseCodeList),
        QVR_CASE(IHostResponseCode),   QVR_CASE(IHostMenu),           QVR_CASE(IHostMenuItemList),
        QVR_CASE(IHostMenuItem),       QVR_CASE(IHostArray),          QVR_CASE(IHostArrayElementList),
        QVR_CASE(IHostArrayElement),   QVR_CASE(IHostCollection),     QVR_CASE(IHostMemberList),
        QVR_CASE(IHostMember),         QVR_CASE(IHostUnitRelation),   QVR_CASE(IHostRefreshRelation),
        QVR_CASE(IHostRefItemList),    QVR_CASE(IHostMethod),         QVR_CASE(IHostCommStatus),
    };
#undef QVR_CASE
    // Each class is created twice and must give two distinct objects. Passing an outer object for
    // aggregation is refused with CLASS_E_NOAGGREGATION.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> a, b;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, c.iid, a.put_void()), S_OK);
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, c.iid, b.put_void()), S_OK);
        EXPECT_TRUE(a && b && a != b);
        ComPtr<IUnknown> outer;
        EXPECT_EQ(CoCreateInstance(c.clsid, a.get(), c.iid, outer.put_void()), CLASS_E_NOAGGREGATION);
    }
}

// The variable is registered and labelled inside the block; its own pointer is released when the
// block ends.
TEST(HostObjects, EntryLivesWithItsItemAndAnswersOnlyItsKind) {
    ComPtr<IHostItemEntry> entry;
    {
        auto var = ComPtr<HostVariable>::adopt(HostVariable::create());
        ASSERT_EQ(var->Register(make_ref(u"level", HOST_KIND_VARIABLE).get()), S_OK);
        var->put_Label(Bstr(u"Level").get());
        ASSERT_EQ(var->get_Entry(entry.put()), S_OK);
    }
    // The entry alone keeps the variable alive.
    ComPtr<IHostVariable> var;
    ASSERT_EQ(entry->get_Variable(var.put()), S_OK);
    EXPECT_EQ(concrete<HostVariable>(var.get())->label, u"Level");

    ComPtr<IHostArray> array;
    // The entry of a variable answers only as a variable. Asking for an array gives
    // DISP_E_TYPEMISMATCH and leaves the out pointer null.
    EXPECT_EQ(entry->get_AsArray(array.put()), DISP_E_TYPEMISMATCH);
    EXPECT_FALSE(array);

    ComPtr<IHostItemRef> a, b;
    // Each get_Ref builds a new reference object carrying the registered name and kind.
    ASSERT_EQ(entry->get_Ref(a.put()), S_OK);
    ASSERT_EQ(entry->get_Ref(b.put()), S_OK);
    EXPECT_NE(a, b);  // a new reference each time
    Bstr name;
    int32_t kind = -1;
    ASSERT_EQ(a->get_Name(name.put()), S_OK);
    ASSERT_EQ(a->get_Kind(&kind), S_OK);
    EXPECT_EQ(name.view(), u"level");
    EXPECT_EQ(kind, HOST_KIND_VARIABLE);
}

// Null out parameters are refused with E_POINTER before anything else.
TEST(HostObjects, NullOutParametersAreRefused) {
    auto var = ComPtr<HostVariable>::adopt(HostVariable::create());
    auto type = ComPtr<HostVarType>::adopt(HostVarType::create());
    auto status = ComPtr<HostCommStatus>::adopt(HostCommStatus::create());
    EXPECT_EQ(var->get_Value(nullptr), E_POINTER);
    EXPECT_EQ(var->get_Entry(nullptr), E_POINTER);
    EXPECT_EQ(type->get_EnumValue(0, nullptr), E_POINTER);
    EXPECT_EQ(status->get_Item(0, nullptr), E_POINTER);
    // A new comm status has no items, so index 0 is out of range. After put_Size(3), item 2 exists
    // and reads 0.
    uint8_t byte = 9;
    EXPECT_EQ(status->get_Item(0, &byte), DISP_E_BADINDEX);
    ASSERT_EQ(status->put_Size(3), S_OK);
    ASSERT_EQ(status->get_Item(2, &byte), S_OK);
    EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace refhost_test
