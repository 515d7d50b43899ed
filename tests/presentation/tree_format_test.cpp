// Value formatting of ddhost tree.
#include "format/tree_format.h"

#include <gtest/gtest.h>
#include <qvr/ptr.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

VARIANT i4(int32_t x) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = x;
    return v;
}
VARIANT r8(double x) {
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = x;
    return v;
}

struct FormatCase {
    VARIANT value;
    std::u16string format;
    std::string expected;
};

// Names the case in test listings by its format and expected text rather than by its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << qvr::to_utf8(c.format) << " -> " << c.expected; }

class FormatNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, FollowsDisplayFormat) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(ddhost::format_number(c.value, c.format), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatNumber,
    ::testing::Values(
        // Description formats come without the percent sign, the default with it.
        FormatCase{r8(2.1), u"6.3f", " 2.100"}, FormatCase{r8(2.1), u"%6.3f", " 2.100"},
        FormatCase{r8(0.5), u".3f", "0.500"}, FormatCase{r8(1234567.0), u"%G", "1.23457E+06"},
        FormatCase{r8(12.25), u"%G", "12.25"}, FormatCase{i4(7), u"4d", "   7"}, FormatCase{i4(42), u"6u", "    42"},
        // An integer value under a float format and the reverse.
        FormatCase{i4(3), u"6.1f", "   3.0"}, FormatCase{r8(4.0), u"4d", "   4"}, FormatCase{r8(4.5), u"4d", "4.5"},
        // Formats that are not one number conversion are not passed to printf.
        FormatCase{r8(1.5), u"%s", "1.5"}, FormatCase{r8(1.5), u"%n", "1.5"}, FormatCase{r8(1.5), u"6.3f%s", "1.5"},
        FormatCase{r8(1.5), u"999999.3f", "1.5"}, FormatCase{r8(1.5), u"", "1.5"}, FormatCase{r8(NAN), u"4d", "NAN"}));

TEST(FormatNumber, NonNumbersGiveNothing) {
    VARIANT empty{};
    empty.vt = VT_EMPTY;
    EXPECT_EQ(ddhost::format_number(empty, u"%G"), "");
}

}  // namespace
