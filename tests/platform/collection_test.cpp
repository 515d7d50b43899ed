/*
 * Tests the collection object made through CLSID_QvrCollection: items are added with an optional
 * string key and found either by that key, compared without ASCII case, or by a 1-based position.
 * Removing an item shifts the later positions down and frees its key, and failures come back as
 * DISP_E codes. Two tests look at what an item holds: a VT_BYREF item keeps pointing at the
 * caller's variable, and a VT_UNKNOWN item keeps its object alive until it is removed or the
 * collection is released. The helpers record failures through EXPECT and carry on, so one bad call
 * also fails the comparisons after it.
 */
#include "support.h"

#include <qvr/objects.h>

#include <gtest/gtest.h>

namespace {

using qvr::Variant;

qvr::ComPtr<IQvrCollection> new_collection() {
    qvr::ComPtr<IQvrCollection> c;
    EXPECT_EQ(CoCreateInstance(CLSID_QvrCollection, nullptr, qvr::uuidof<IQvrCollection>(), c.put_void()), S_OK);
    return c;
}

int32_t count_of(IQvrCollection* c) {
    // Starts at -1 so a count that was never written cannot pass as an empty collection.
    int32_t n = -1;
    EXPECT_EQ(c->get_Count(&n), S_OK);
    return n;
}

std::u16string key_at(IQvrCollection* c, int32_t position) {
    qvr::Bstr key;
    EXPECT_EQ(c->get_Key(position, key.put()), S_OK);
    return std::u16string(key.view());
}

int32_t long_item(IQvrCollection* c, const Variant& index) {
    Variant out;
    EXPECT_EQ(c->get_Item(index.get(), out.put()), S_OK);
    // The type is checked first because lVal only holds the value for VT_I4.
    EXPECT_EQ(out->vt, VT_I4);
    return out->lVal;
}

TEST(Collection, EachCreationIsANewEmptyObject) {
    auto a = new_collection();
    auto b = new_collection();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(count_of(a.get()), 0);
    qvr::ComPtr<IDispatch> as_dispatch;
    EXPECT_EQ(a.as(&as_dispatch), S_OK);
    void* none = nullptr;
    // Passing a as the outer object asks for aggregation, which the class refuses.
    EXPECT_EQ(CoCreateInstance(CLSID_QvrCollection, a.get(), qvr::uuidof<IQvrCollection>(), &none),
              CLASS_E_NOAGGREGATION);
}

TEST(Collection, ItemsByKeyAndByPosition) {
    auto c = new_collection();
    // A string key, a null key pointer and an empty Variant are all accepted; the last two give
    // the item no key, which get_Key reports as an empty string.
    ASSERT_EQ(c->Add(Variant::i4(10).get(), Variant::str(u"rc").get()), S_OK);
    ASSERT_EQ(c->Add(Variant::i4(20).get(), nullptr), S_OK);
    ASSERT_EQ(c->Add(Variant::i4(30).get(), Variant().get()), S_OK);
    ASSERT_EQ(c->Add(Variant::i4(40).get(), Variant::str(u"Status").get()), S_OK);
    EXPECT_EQ(count_of(c.get()), 4);

    EXPECT_EQ(long_item(c.get(), Variant::str(u"RC")), 10) << "keys ignore ASCII case";
    EXPECT_EQ(long_item(c.get(), Variant::str(u"status")), 40);
    // Positions count from 1 and may come as VT_I4, VT_I2 or a VT_BYREF pointing at an int32, as
    // the next lines build by hand.
    EXPECT_EQ(long_item(c.get(), Variant::i4(2)), 20);
    EXPECT_EQ(long_item(c.get(), Variant::i2(3)), 30);
    int32_t position = 4;
    VARIANT by_ref;
    VariantInit(&by_ref);
    by_ref.vt = VT_BYREF | VT_I4;
    by_ref.plVal = &position;
    Variant out;
    ASSERT_EQ(c->get_Item(&by_ref, out.put()), S_OK);
    EXPECT_EQ(out->lVal, 40);

    EXPECT_EQ(key_at(c.get(), 1), u"rc");
    EXPECT_EQ(key_at(c.get(), 2), u"");
    EXPECT_EQ(key_at(c.get(), 4), u"Status");
}

TEST(Collection, UnknownIndexesAndDuplicateKeysFail) {
    auto c = new_collection();
    ASSERT_EQ(c->Add(Variant::i4(1).get(), Variant::str(u"varid").get()), S_OK);
    // "VARID" collides with "varid" because case is ignored, and a numeric key is a type mismatch;
    // neither failure adds an item, so the count stays 1.
    EXPECT_EQ(c->Add(Variant::i4(2).get(), Variant::str(u"VARID").get()), E_INVALIDARG);
    EXPECT_EQ(c->Add(Variant::i4(2).get(), Variant::i4(5).get()), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(count_of(c.get()), 1);

    // Positions 0, 2 and -1 are out of range for one item, "rc" was never added, and the trailing
    // space in "varid " shows that keys are compared exactly apart from ASCII case.
    const Variant bad_indexes[] = {Variant::i4(0), Variant::i4(2), Variant::i4(-1), Variant::str(u"rc"),
                                   Variant::str(u"varid ")};
    for (const Variant& index : bad_indexes) {
        Variant out;
        EXPECT_EQ(c->get_Item(index.get(), out.put()), DISP_E_BADINDEX);
        EXPECT_EQ(out->vt, VT_EMPTY);
        EXPECT_EQ(c->Remove(index.get()), DISP_E_BADINDEX);
    }
    Variant out;
    // A double is refused as an index rather than being used as a position.
    EXPECT_EQ(c->get_Item(Variant::r8(1.0).get(), out.put()), DISP_E_TYPEMISMATCH);
    BSTR key = nullptr;
    EXPECT_EQ(c->get_Key(2, &key), DISP_E_BADINDEX);
    EXPECT_EQ(c->get_Key(0, &key), DISP_E_BADINDEX);
    EXPECT_EQ(c->get_Count(nullptr), E_POINTER);
}

TEST(Collection, RemoveShiftsPositionsAndFreesTheKey) {
    auto c = new_collection();
    // Each item's value and key are the same letter, so positions can be read back through
    // get_Key.
    for (const char16_t* k : {u"a", u"b", u"c"}) ASSERT_EQ(c->Add(Variant::str(k).get(), Variant::str(k).get()), S_OK);
    // Removing "B" leaves a and c, so c moves from position 3 to 2; removing position 1 then
    // leaves c alone at position 1.
    ASSERT_EQ(c->Remove(Variant::str(u"B").get()), S_OK);
    EXPECT_EQ(count_of(c.get()), 2);
    EXPECT_EQ(key_at(c.get(), 2), u"c");
    ASSERT_EQ(c->Remove(Variant::i4(1).get()), S_OK);
    EXPECT_EQ(key_at(c.get(), 1), u"c");
    // The removed keys are free for reuse.
    EXPECT_EQ(c->Add(Variant::i4(1).get(), Variant::str(u"b").get()), S_OK);
    EXPECT_EQ(c->Add(Variant::i4(1).get(), Variant::str(u"a").get()), S_OK);
}

TEST(Collection, ReferenceItemsStayLinkedToTheLiveValue) {
    auto c = new_collection();
    Variant rc = Variant::i4(0);
    VARIANT ref;
    VariantInit(&ref);
    // The item is a VT_BYREF|VT_VARIANT pointing into rc, so rc has to outlive every read through
    // the collection.
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = rc.get();
    ASSERT_EQ(c->Add(&ref, Variant::str(u"rc").get()), S_OK);

    rc.get()->lVal = 64;  // the method changes its local after handing over the collection
    Variant out;
    ASSERT_EQ(c->get_Item(Variant::str(u"rc").get(), out.put()), S_OK);
    ASSERT_EQ(out->vt, VT_BYREF | VT_VARIANT);
    EXPECT_EQ(out->pvarVal, rc.get());
    // VariantEquals follows the reference and compares the 64 now stored in rc, not the 0 it held
    // when added.
    EXPECT_TRUE(qvr::VariantEquals(*out, *Variant::i4(64)));
}

TEST(Collection, ObjectItemsAreHeldUntilRemovedOrReleased) {
    int alive = 0;
    {
        auto c = new_collection();
        for (int i = 0; i < 2; ++i) {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_UNKNOWN;
            // create's reference belongs to v and VariantClear drops it after Add, so the alive
            // counts below rest only on the references the collection took.
            v.punkVal = qvr::test::Probe::create(&alive);
            ASSERT_EQ(c->Add(&v, nullptr), S_OK);
            VariantClear(&v);
        }
        EXPECT_EQ(alive, 2);
        ASSERT_EQ(c->Remove(Variant::i4(1).get()), S_OK);
        EXPECT_EQ(alive, 1);
    }
    // Leaving the block releases c, and with it the object still stored at position 1.
    EXPECT_EQ(alive, 0);
}

}  // namespace
