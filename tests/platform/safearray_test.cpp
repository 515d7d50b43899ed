/*
 * Tests the SAFEARRAY functions: vector creation and what it refuses, bounds, element access by
 * index, and the locking rule on destroy. They also check how strings, interfaces and variants are
 * copied in and out as elements are stored, read, copied and destroyed. The Probe from support.h
 * reports its reference count, so a test can check that each reference an array takes is given
 * back when the array goes away.
 */
#include "support.h"

#include <gtest/gtest.h>

namespace {

using qvr::test::Probe;

TEST(SafeArrays, BoundsFollowTheLowerBound) {
    // A vector with lower bound 1 and 3 elements covers indices 1 to 3, because the upper bound is
    // lbound + count - 1 = 3.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 1, 3);
    ASSERT_NE(sa, nullptr);
    int32_t lo = 0, hi = 0;
    ASSERT_EQ(SafeArrayGetLBound(sa, 1, &lo), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(sa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    // A vector has only dimension 1, so dimension 2 is a bad index.
    EXPECT_EQ(SafeArrayGetLBound(sa, 2, &lo), DISP_E_BADINDEX);

    struct Case {
        int32_t index;
        HRESULT expected;
    };
    // Indices 0 and 4 sit just outside 1..3. INT32_MIN and INT32_MAX must be refused as well.
    const Case cases[] = {
        {0, DISP_E_BADINDEX},        {1, S_OK}, {3, S_OK}, {4, DISP_E_BADINDEX}, {INT32_MIN, DISP_E_BADINDEX},
        {INT32_MAX, DISP_E_BADINDEX}};
    for (const Case& c : cases) {
        // Each accepted index stores a value of its own; for example, index 3 stores 703. After a
        // refused put or get, out must still hold -1.
        const int32_t value = 700 + c.index % 100;
        EXPECT_EQ(SafeArrayPutElement(sa, &c.index, &value), c.expected) << c.index;
        int32_t out = -1;
        EXPECT_EQ(SafeArrayGetElement(sa, &c.index, &out), c.expected) << c.index;
        EXPECT_EQ(out, c.expected == S_OK ? value : -1) << c.index;
    }
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST(SafeArrays, EmptyVectorHasUpperBoundBelowLowerBound) {
    // An empty vector with lower bound 0 reports an upper bound of 0 + 0 - 1 = -1, so index 0 lies
    // outside it.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    ASSERT_NE(sa, nullptr);
    int32_t hi = 0;
    ASSERT_EQ(SafeArrayGetUBound(sa, 1, &hi), S_OK);
    EXPECT_EQ(hi, -1);
    const int32_t zero = 0;
    VARIANT v;
    EXPECT_EQ(SafeArrayGetElement(sa, &zero, &v), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST(SafeArrays, UnsupportedElementKindsAndImpossibleBoundsAreRefused) {
    // Refused cases: a VT_EMPTY element kind, an array-of-array kind, and lower bound INT32_MAX
    // with 2 elements, whose upper bound INT32_MAX + 1 does not fit in 32 bits.
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_ARRAY | VT_I4, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, INT32_MAX, 2), nullptr);
}

TEST(SafeArrays, StringElementsAreCopiedInAndOut) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, 2);
    BSTR in = SysAllocString(u"rc");
    const int32_t i = 1;
    ASSERT_EQ(SafeArrayPutElement(sa, &i, in), S_OK);
    in[0] = u'X';  // the array holds its own copy
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(sa, &i, &out), S_OK);
    EXPECT_EQ(std::u16string_view(out, SysStringLen(out)), u"rc");
    // The read gives back yet another copy, not the pointer stored in slot 1.
    EXPECT_NE(out, static_cast<BSTR*>(sa->pvData)[1]);
    // Replacing an element frees the one it replaces (ASan reports it otherwise).
    ASSERT_EQ(SafeArrayPutElement(sa, &i, out), S_OK);
    // Put copies, so the test still owns both in and out and frees them itself.
    SysFreeString(in);
    SysFreeString(out);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST(SafeArrays, InterfaceAndVariantElementsKeepTheirReferences) {
    int alive = 0;
    auto probe = qvr::ComPtr<Probe>::adopt(Probe::create(&alive));
    SAFEARRAY* units = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    SAFEARRAY* vars = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    const int32_t i = 0;
    ASSERT_EQ(SafeArrayPutElement(units, &i, static_cast<IUnknown*>(probe.get())), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = probe.get();
    ASSERT_EQ(SafeArrayPutElement(vars, &i, &v), S_OK);
    // One reference belongs to the test, one to the VT_UNKNOWN array and one to the VARIANT
    // element, which makes 3.
    EXPECT_EQ(probe->refs(), 3u);

    IUnknown* got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(units, &i, &got), S_OK);
    EXPECT_EQ(got, probe.get());
    // Reading an interface element adds a reference for the caller, and Release gives it back.
    EXPECT_EQ(probe->refs(), 4u);
    got->Release();

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(vars, &copy), S_OK);
    // Copying the variant array adds a reference for the interface in its copied element: 3 + 1 =
    // 4.
    EXPECT_EQ(probe->refs(), 4u);
    SafeArrayDestroy(copy);
    SafeArrayDestroy(vars);
    SafeArrayDestroy(units);
    // Destroying the copy and both arrays drops one reference each, which leaves only the test's
    // own.
    EXPECT_EQ(probe->refs(), 1u);
    probe = nullptr;
    EXPECT_EQ(alive, 0);
}

TEST(SafeArrays, LockedArrayIsNotDestroyed) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I2, 0, 1);
    // Setting cLocks by hand makes the array look locked. Destroy refuses until the count is back
    // at 0.
    sa->cLocks = 1;
    EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
    sa->cLocks = 0;
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

}  // namespace
