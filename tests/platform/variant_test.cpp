/*
 * Tests how VARIANTs are copied, cleared and compared. Strings and arrays are copied deeply, and
 * interfaces gain a reference on copy and lose it on clear. By-reference values are copied as
 * pointers and never freed, and unknown kinds are refused. The equality tests run
 * qvr::VariantEquals over numeric kinds, strings, empty, null, followed references, objects and
 * arrays, always calling it both ways round. The Probe's reference count and shared alive counter
 * let each lifetime test check that an object is destroyed once.
 */
#include "support.h"

#include <gtest/gtest.h>

namespace {

using qvr::Variant;
using qvr::test::Probe;

TEST(VariantLifetime, StringsAreCopiedDeeplyAndFreedOnClear) {
    Variant a = Variant::str(u"pressure");
    Variant b;
    ASSERT_EQ(VariantCopy(b.get(), a.get()), S_OK);
    ASSERT_EQ(b->vt, VT_BSTR);
    // The copy gets its own BSTR, so changing a's first character leaves b reading "pressure".
    EXPECT_NE(b->bstrVal, a->bstrVal);
    a.get()->bstrVal[0] = u'P';
    EXPECT_EQ(qvr::to_utf8({b->bstrVal, SysStringLen(b->bstrVal)}), "pressure");
    EXPECT_EQ(VariantClear(b.get()), S_OK);
    // Clearing frees the string and resets the kind to VT_EMPTY.
    EXPECT_EQ(b->vt, VT_EMPTY);
}

TEST(VariantLifetime, InterfacesAreCountedOnCopyAndReleasedOnClear) {
    int alive = 0;
    Probe* probe = Probe::create(&alive);
    {
        VARIANT a, b;
        VariantInit(&a);
        VariantInit(&b);
        a.vt = VT_UNKNOWN;
        a.punkVal = probe;  // a takes the creation reference
        ASSERT_EQ(VariantCopy(&b, &a), S_OK);
        EXPECT_EQ(b.punkVal, probe);
        // The copy added one reference, so a's and b's make 2.
        EXPECT_EQ(probe->refs(), 2u);
        VariantClear(&a);
        EXPECT_EQ(probe->refs(), 1u);
        VariantClear(&b);
    }
    // Clearing b dropped the last reference, so the probe was destroyed and alive is back at 0.
    EXPECT_EQ(alive, 0);
}

TEST(VariantLifetime, ArraysAreCopiedDeeply) {
    // Covers a plain numeric element, a VARIANT element that holds a string, and a byte element.
    for (VARTYPE element : {VT_I4, VT_VARIANT, VT_UI1}) {
        VARIANT a;
        VariantInit(&a);
        a.vt = VT_ARRAY | element;
        a.parray = SafeArrayCreateVector(element, 0, 2);
        ASSERT_NE(a.parray, nullptr);
        if (element == VT_VARIANT) {
            Variant s = Variant::str(u"deep");
            int32_t i = 1;
            // Put copies the string into slot 1, so s can free its own string when the block ends.
            ASSERT_EQ(SafeArrayPutElement(a.parray, &i, s.get()), S_OK);
        }
        VARIANT b;
        VariantInit(&b);
        ASSERT_EQ(VariantCopy(&b, &a), S_OK);
        EXPECT_EQ(b.vt, a.vt);
        EXPECT_NE(b.parray, a.parray);
        if (element == VT_VARIANT) {
            const auto* elems = static_cast<VARIANT*>(b.parray->pvData);
            ASSERT_EQ(elems[1].vt, VT_BSTR);
            // The string nested in the element is copied too, not only the array around it.
            EXPECT_NE(elems[1].bstrVal, static_cast<VARIANT*>(a.parray->pvData)[1].bstrVal);
        }
        VariantClear(&a);
        // The copy owns separate storage, so clearing both variants frees each array and string
        // once.
        VariantClear(&b);  // both arrays, and the string inside each, are freed exactly once
    }
}

TEST(VariantLifetime, ReferencesAreCopiedAsPointersAndNeverFreed) {
    int alive = 0;
    auto probe = qvr::ComPtr<Probe>::adopt(Probe::create(&alive));
    IUnknown* target = probe.get();
    Variant live = Variant::str(u"live");
    int32_t number = 7;

    // The three by-reference kinds point at the test's own int, Variant and interface pointer.
    VARIANT refs[3];
    VariantInit(&refs[0]);
    refs[0].vt = VT_BYREF | VT_I4;
    refs[0].plVal = &number;
    VariantInit(&refs[1]);
    refs[1].vt = VT_BYREF | VT_VARIANT;
    refs[1].pvarVal = live.get();
    VariantInit(&refs[2]);
    refs[2].vt = VT_BYREF | VT_UNKNOWN;
    refs[2].ppunkVal = &target;

    for (VARIANT& ref : refs) {
        VARIANT copy;
        VariantInit(&copy);
        ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);
        EXPECT_EQ(copy.vt, ref.vt);
        // A by-reference copy keeps the very same pointer.
        EXPECT_EQ(copy.byref, ref.byref);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(VariantClear(&ref), S_OK);
    }
    // Neither copy nor clear touched what the references point at. The probe holds only the test's
    // reference, and live still holds its 4-character string.
    EXPECT_EQ(probe->refs(), 1u);
    EXPECT_EQ(live->vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(live->bstrVal), 4u);
}

TEST(VariantLifetime, CopyIntoAnOccupiedVariantReleasesTheOldValue) {
    int alive = 0;
    VARIANT dest;
    VariantInit(&dest);
    dest.vt = VT_UNKNOWN;
    // dest takes the creation reference of this probe.
    dest.punkVal = Probe::create(&alive);
    Variant src = Variant::i4(5);
    ASSERT_EQ(VariantCopy(&dest, src.get()), S_OK);
    // The copy released the old interface before storing the number, so the probe is already gone.
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(dest.vt, VT_I4);
    EXPECT_EQ(dest.lVal, 5);
}

TEST(VariantLifetime, CopyFromAVariantOwnedByTheDestination) {
    // The source lives inside the array that the destination owns and frees during the copy.
    VARIANT dest;
    VariantInit(&dest);
    dest.vt = VT_ARRAY | VT_VARIANT;
    dest.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    Variant s = Variant::str(u"inner");
    int32_t i = 0;
    ASSERT_EQ(SafeArrayPutElement(dest.parray, &i, s.get()), S_OK);
    const VARIANT* inner = static_cast<const VARIANT*>(dest.parray->pvData);
    // The string has to be taken out of the source before dest's old array is freed. Only then can
    // the result still read "inner".
    ASSERT_EQ(VariantCopy(&dest, inner), S_OK);
    ASSERT_EQ(dest.vt, VT_BSTR);
    EXPECT_EQ(qvr::to_utf8({dest.bstrVal, SysStringLen(dest.bstrVal)}), "inner");
    VariantClear(&dest);
}

TEST(VariantLifetime, UnknownKindsAreRefused) {
    VARIANT odd;
    VariantInit(&odd);
    // An unknown kind, which both VariantCopy and VariantClear refuse with DISP_E_BADVARTYPE.
    odd.vt = 0x0FFF;
    VARIANT dest;
    VariantInit(&dest);
    EXPECT_EQ(VariantCopy(&dest, &odd), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
    odd.vt = VT_VARIANT;  // a Variant holds another only by reference
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
    // A null destination gives E_POINTER.
    EXPECT_EQ(VariantCopy(nullptr, &dest), E_POINTER);
}

// ---- equality ------------------------------------------------------------------------------

VARIANT make(VARTYPE vt) {
    // Initialises a VARIANT and sets only its kind; the caller fills in the value field.
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

TEST(VariantEquality, NumericKindsCompareByValue) {
    Variant empty;
    // The same number 738 as I2, I4 and R8, plus 738.5, which must not match the integer forms.
    const Variant i2 = Variant::i2(738), i4 = Variant::i4(738), r8 = Variant::r8(738.0), r8_frac = Variant::r8(738.5);
    const Variant zero_i4 = Variant::i4(0), zero_r8 = Variant::r8(0.0), minus_one = Variant::i4(-1);
    const Variant yes = Variant::boolean(true), no = Variant::boolean(false);
    const Variant text = Variant::str(u"738"), other_text = Variant::str(u"739"), same_text = Variant::str(u"738");
    const Variant empty_text = Variant::str(u"");
    VARIANT r4 = make(VT_R4);
    r4.fltVal = 738.0f;
    VARIANT ui1 = make(VT_UI1);
    ui1.bVal = 0;
    VARIANT null_v = make(VT_NULL);

    struct Case {
        const VARIANT* a;
        const VARIANT* b;
        bool equal;
        const char* what;
    };
    // Empty counts as 0 against numbers, true as -1 and false as 0. An empty string is not equal
    // to empty, and VT_NULL equals nothing, not even itself.
    const Case cases[] = {
        {i2.get(), i4.get(), true, "I2 vs I4"},
        {i4.get(), r8.get(), true, "I4 vs R8"},
        {&r4, i2.get(), true, "R4 vs I2"},
        {i4.get(), r8_frac.get(), false, "I4 vs R8 with a fraction"},
        {empty.get(), zero_i4.get(), true, "empty counts as 0"},
        {empty.get(), zero_r8.get(), true, "empty vs R8 0"},
        {empty.get(), &ui1, true, "empty vs UI1 0"},
        {empty.get(), empty.get(), true, "empty vs empty"},
        {empty.get(), i4.get(), false, "empty vs 738"},
        {yes.get(), minus_one.get(), true, "true is -1"},
        {no.get(), empty.get(), true, "false is 0"},
        {text.get(), same_text.get(), true, "equal strings"},
        {text.get(), other_text.get(), false, "different strings"},
        {text.get(), i4.get(), false, "string vs number"},
        {empty_text.get(), empty.get(), false, "empty string vs empty"},
        {&null_v, zero_i4.get(), false, "null is not 0"},
        {&null_v, &null_v, false, "null is never equal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvr::VariantEquals(*c.a, *c.b), c.equal) << c.what;
        EXPECT_EQ(qvr::VariantEquals(*c.b, *c.a), c.equal) << c.what << " (swapped)";
    }
}

TEST(VariantEquality, ReferencesAreFollowed) {
    int32_t lock = 738;
    VARIANT by_long = make(VT_BYREF | VT_I4);
    by_long.plVal = &lock;
    Variant held = Variant::r8(738.0);
    VARIANT by_variant = make(VT_BYREF | VT_VARIANT);
    by_variant.pvarVal = held.get();
    VARIANT chained = make(VT_BYREF | VT_VARIANT);
    chained.pvarVal = &by_variant;
    BSTR s = SysAllocString(u"on");
    VARIANT by_string = make(VT_BYREF | VT_BSTR);
    by_string.pbstrVal = &s;
    const Variant on = Variant::str(u"on");
    VARIANT dangling = make(VT_BYREF | VT_I4);
    // self points at itself and dangling has a null reference. Both must come out unequal.
    VARIANT self = make(VT_BYREF | VT_VARIANT);
    self.pvarVal = &self;

    const Variant code = Variant::i4(738);
    EXPECT_TRUE(qvr::VariantEquals(by_long, *code));
    EXPECT_TRUE(qvr::VariantEquals(by_variant, *code));
    // chained follows two references down to 738.0 and still equals by_long, a reference to an I4.
    EXPECT_TRUE(qvr::VariantEquals(chained, by_long));
    EXPECT_TRUE(qvr::VariantEquals(by_string, *on));
    lock = 739;  // the reference sees the live value
    EXPECT_FALSE(qvr::VariantEquals(by_long, *code));
    EXPECT_FALSE(qvr::VariantEquals(dangling, dangling));
    EXPECT_FALSE(qvr::VariantEquals(self, *code));
    SysFreeString(s);
}

TEST(VariantEquality, ObjectsAndArraysAreNeverEqual) {
    int alive = 0;
    auto probe = qvr::ComPtr<Probe>::adopt(Probe::create(&alive));
    VARIANT obj = make(VT_UNKNOWN);
    obj.punkVal = probe.get();
    VARIANT arr = make(VT_ARRAY | VT_I4);
    arr.parray = SafeArrayCreateVector(VT_I4, 0, 0);
    // An object or an array is unequal even to itself.
    EXPECT_FALSE(qvr::VariantEquals(obj, obj));
    EXPECT_FALSE(qvr::VariantEquals(arr, arr));
    // obj was never given a reference of its own, so it is not cleared; probe releases the object.
    SafeArrayDestroy(arr.parray);
}

}  // namespace
