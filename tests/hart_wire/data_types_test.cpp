// Wire data types against vectors worked out by hand, both ways, and their refusals.
#include <qvr/hart/data_types.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace qvr::hart {
namespace {

using Bytes = std::vector<uint8_t>;

// Each text packs four characters into three bytes, six bits each, the character's low six bits:
// '?' (0x3F) is 111111, '0' 110000, '9' 111001 and ' ' 100000, so "?09 " becomes FF 0E 60.
TEST(HartDataTypes, PackedAscii) {
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"NIVO-01 ", {0x38, 0x95, 0x8F, 0xB7, 0x0C, 0x60}},
        {"@AZ_", {0x00, 0x16, 0x9F}},  // both ends of the range: 0 -> '@', 0x1F -> '_'
        {"    ", {0x82, 0x08, 0x20}},
        {"?09 ", {0xFF, 0x0E, 0x60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The byte count sets the field width; text shorter than it fills with blanks.
        auto encoded = encode_packed_ascii(c.text, c.bytes.size());
        ASSERT_TRUE(encoded.ok()) << encoded.error();
        EXPECT_EQ(*encoded, c.bytes);
        auto decoded = decode_packed_ascii(c.bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        // Decoding gives back every character the bytes hold, so the trailing blanks in the
        // expected texts come back too.
        EXPECT_EQ(*decoded, c.text);
    }
    // Short text is padded with blanks, lower case taken as upper case.
    auto tag = encode_packed_ascii("nivo-01", 6);
    ASSERT_TRUE(tag.ok());
    EXPECT_EQ(*tag, (Bytes{0x38, 0x95, 0x8F, 0xB7, 0x0C, 0x60}));
}

TEST(HartDataTypes, PackedAsciiRefusals) {
    // Six bytes hold eight characters, so a ninth is refused.
    EXPECT_NE(encode_packed_ascii("NIVO-01 X", 6).error().find("at most 8 fit"), std::string::npos);
    // '~' has no six-bit code; the error names its value and its index.
    EXPECT_NE(encode_packed_ascii("A~", 6).error().find("character 0x7E at 1"), std::string::npos);
    EXPECT_NE(encode_packed_ascii("A\n", 6).error().find("character 0x0A"), std::string::npos);
    // Four bytes are not a whole number of three-byte groups, so even two characters are refused.
    EXPECT_FALSE(encode_packed_ascii("AB", 4).ok());
    EXPECT_NE(decode_packed_ascii(Bytes{0x38, 0x95}).error().find("groups of 3"), std::string::npos);
}

TEST(HartDataTypes, UnsignedAndFloat) {
    // Big-endian: 0x04·65536 + 0xA8·256 + 0x24 = 262144 + 43008 + 36 = 305188.
    auto id = decode_unsigned(Bytes{0x04, 0xA8, 0x24});
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(*id, 305188u);
    Bytes out;
    // Each call appends exactly the given width, most significant byte first, after what out
    // already holds.
    ASSERT_TRUE(append_unsigned(out, 305188, 3).ok());
    ASSERT_TRUE(append_unsigned(out, 0xBEEF, 2).ok());
    ASSERT_TRUE(append_unsigned(out, 0xFFFFFFFF, 4).ok());
    EXPECT_EQ(out, (Bytes{0x04, 0xA8, 0x24, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_NE(append_unsigned(out, 256, 1).error().find("does not fit in 1 bytes"), std::string::npos);
    // Widths run from 1 to 4 bytes: a width of 5 is refused here, and empty or five-byte input is
    // refused on decode.
    EXPECT_FALSE(append_unsigned(out, 1, 5).ok());
    EXPECT_FALSE(decode_unsigned(Bytes{}).ok());
    EXPECT_FALSE(decode_unsigned(Bytes(5, 0)).ok());

    // IEEE single precision, most significant byte first: 10.0 is 1.25·2^3, exponent 130, giving
    // bits 0 10000010 01… = 41 20 00 00.
    const struct {
        float value;
        Bytes bytes;
    } floats[] = {
        {10.0f, {0x41, 0x20, 0x00, 0x00}}, {-1.5f, {0xBF, 0xC0, 0x00, 0x00}}, {4.0f, {0x40, 0x80, 0x00, 0x00}}};
    for (const auto& f : floats) {
        Bytes b;
        append_float(b, f.value);
        EXPECT_EQ(b, f.bytes);
        auto back = decode_float(f.bytes);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, f.value);
    }
    // The customary "not a number" survives bit for bit.
    auto nan = decode_float(Bytes{0x7F, 0xA0, 0x00, 0x00});
    ASSERT_TRUE(nan.ok());
    EXPECT_TRUE(std::isnan(*nan));
    // The exact pattern is kept, not just some NaN, so the append below reproduces the same four
    // bytes.
    EXPECT_EQ(std::bit_cast<uint32_t>(*nan), not_a_number_bits);
    Bytes b;
    append_float(b, *nan);
    EXPECT_EQ(b, (Bytes{0x7F, 0xA0, 0x00, 0x00}));
    EXPECT_FALSE(decode_float(Bytes{0x41, 0x20, 0x00}).ok());
}

TEST(HartDataTypes, Slice) {
    const Bytes data = {1, 2, 3, 4, 5};
    // Offset 3, length 2 gives {4, 5}.
    auto s = slice(data, 3, 2);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ((*s)[1], 5);
    // The error gives the inclusive range asked for, 4 to 4+4−1 = 7, and the size held.
    EXPECT_EQ(slice(data, 4, 4).error(), "data too short: needs bytes 4-7, has 5");
    // Even a zero length is refused when its offset, 6, lies past the five bytes.
    EXPECT_FALSE(slice(data, 6, 0).ok());
    // 1 + SIZE_MAX wraps to 0 in size_t, so this refusal only holds if the length check does not
    // rest on that sum.
    EXPECT_FALSE(slice(data, 1, SIZE_MAX).ok());  // no wrap-around
}

TEST(HartDataTypes, Date) {
    // Day, month, then the year as an offset from 1900: 0x18 = 24, 0x0C = 12, 0x7E = 126 gives
    // 2026.
    auto d = decode_date(Bytes{0x18, 0x0C, 0x7E});
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(*d, (Date{24, 12, 2026}));
    EXPECT_EQ(format_date(*d), "24/12/2026");
    auto parsed = parse_date("01/02/1900");
    ASSERT_TRUE(parsed.ok());
    auto bytes = encode_date(*parsed);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, (std::array<uint8_t, 3>{0x01, 0x02, 0x00}));
    // Refused: one-digit fields, day or month out of range, years outside the one-byte offset's
    // 1900–2155, non-digits, empty text, and days past their month's end, 1900 being no leap year.
    for (const char* bad : {"1/2/2000", "32/01/2000", "01/13/2000", "01/01/1899", "01/01/2156", "aa/01/2000", "",
                            "31/02/2024", "29/02/2023", "29/02/1900", "31/04/2024", "00/00/1900"})
        EXPECT_FALSE(parse_date(bad).ok()) << bad;
    // 2000 is a leap year as a multiple of 400, 2024 as a multiple of 4; 2155 is offset 255, the
    // last a byte reaches.
    for (const char* good : {"29/02/2024", "29/02/2000", "31/12/2155", "30/04/2024"})
        EXPECT_TRUE(parse_date(good).ok()) << good;
    EXPECT_FALSE(decode_date(Bytes{1, 2}).ok());
}

TEST(HartDataTypes, MaskedItems) {
    // The masked bits are shifted down to bit 0: 0xB4 is 1011 0100, so mask 0x30 gives 11 = 3.
    EXPECT_EQ(extract_masked(0xB4, 0x30), 3u);
    EXPECT_EQ(extract_masked(0xB4, 0x80), 1u);
    EXPECT_EQ(extract_masked(0xB4, 0x0F), 4u);
    // The mask's bits are cleared and the shifted value put there: bits 2–3 of 0xB4 go from 01 to
    // 10, giving 0xB8.
    auto set = insert_masked(0xB4, 0x0C, 2);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(*set, 0xB8u);
    // Value 4 needs three bits; mask 0xC has two.
    EXPECT_NE(insert_masked(0xB4, 0x0C, 4).error().find("does not fit mask 0xC"), std::string::npos);
    // An empty mask is refused even for value 0.
    EXPECT_FALSE(insert_masked(0, 0, 0).ok());
}

}  // namespace
}  // namespace qvr::hart
