/*
 * Tests BSTR allocation and its length rules, the copying of the qvr::Bstr holder, and qvr's UTF-8
 * conversion in both directions. It also covers how malformed UTF-8 and unpaired UTF-16 surrogates
 * each turn into U+FFFD replacement characters.
 */
#include <qvr/ptr.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Strings, LengthComesFromThePrefixNotFromTheTerminator) {
    // The NUL at index 1 must not cut the length short, because the length comes from the stored
    // count.
    const char16_t with_nul[] = {u'a', u'\0', u'b', u'c'};
    BSTR s = SysAllocStringLen(with_nul, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(std::memcmp(s, with_nul, sizeof with_nul), 0);
    // A terminator is still written after the 4 counted characters.
    EXPECT_EQ(s[4], u'\0');
    uint32_t prefix;
    // The length word sits in the 4 bytes just before the pointer that is returned.
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    // Four UTF-16 characters take 4*2 = 8 bytes.
    EXPECT_EQ(prefix, 8u) << "the prefix counts bytes";
    SysFreeString(s);
}

TEST(Strings, EmptyNullAndTerminatedForms) {
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);

    // A null source gives a null BSTR. SysStringLen reads that as length 0, and SysFreeString
    // accepts it.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);

    BSTR word = SysAllocString(u"Level");
    EXPECT_EQ(SysStringLen(word), 5u);
    SysFreeString(word);

    // Without a source the characters are zero, ready to be filled in.
    BSTR blank = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank), 3u);
    // Index 3 is the terminator, so the three characters and the terminator must all be zero.
    EXPECT_EQ(blank[0] | blank[1] | blank[2] | blank[3], 0);
    SysFreeString(blank);
}

// 0xFFFFFFFF characters would need twice that many bytes, which the 32-bit byte prefix cannot
// hold.
TEST(Strings, LengthThatCannotBeStoredIsRefused) { EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr); }

TEST(Strings, BstrHolderCopiesKeepEmbeddedNuls) {
    const qvr::Bstr a(std::u16string_view(u"x\0y", 3));
    const qvr::Bstr b = a;
    // Copying a Bstr makes a new allocation and keeps all 3 characters, the NUL in the middle
    // included.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(b.view(), std::u16string_view(u"x\0y", 3));
}

TEST(Utf8, RoundTripsAcrossPlanes) {
    // Mixes one-, two-, three- and four-byte UTF-8 forms. The four-byte one comes from a surrogate
    // pair on the UTF-16 side.
    const std::u16string text = u"Level \u00e4\u00df \u20ac \U0001F600 end";
    const std::string utf8 = qvr::to_utf8(text);
    EXPECT_EQ(utf8, "Level \xC3\xA4\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80 end");
    EXPECT_EQ(qvr::from_utf8(utf8), text);
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string_view utf8;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},          // byte that never starts a sequence
        {"a\xC3", u"a\uFFFD"},  // truncated at the end
        {"\xC3"
         "b",
         u"\uFFFDb"},                     // continuation missing; the next byte survives
        {"\xC0\xAF", u"\uFFFD"},          // overlong form of '/'
        {"\xED\xA0\x80", u"\uFFFD"},      // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
    };
    // Each malformed run becomes exactly one replacement character, and the valid bytes around it
    // are kept.
    for (const Case& c : cases) EXPECT_EQ(qvr::from_utf8(c.utf8), c.expected) << c.utf8;
}

TEST(Utf8, UnpairedSurrogatesBecomeReplacementCharacters) {
    // A high surrogate with no low one after it, and a low surrogate on its own, each become the
    // three-byte UTF-8 replacement character while their neighbours are kept.
    const char16_t lone_high[] = {u'a', 0xD800, u'b'};
    const char16_t lone_low[] = {0xDC00};
    EXPECT_EQ(qvr::to_utf8(std::u16string_view(lone_high, 3)),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(qvr::to_utf8(std::u16string_view(lone_low, 1)), "\xEF\xBF\xBD");
}

}  // namespace
