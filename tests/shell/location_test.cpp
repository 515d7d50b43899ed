// The places that evaluation messages name: the line and column are right-aligned as the messages spell them.
#include "shell/location.h"

#include <gtest/gtest.h>

namespace qvr::module {
namespace {

TEST(LocationText, PadsLineToFourAndColumnToThreeCharacters) {
    const struct {
        Location at;
        std::u16string text;
    } cases[] = {
        {loc(2801, 22), u"7e\\\\2c\\\\0305\\\\Nivorap:2801, 22"},
        {loc(198, 39), u"7e\\\\2c\\\\0305\\\\Nivorap: 198, 39"},
        {universal_loc(668, 132), u"00\\\\02\\\\0501\\\\UNIV5: 668,132"},
        {universal_loc(997, 64), u"00\\\\02\\\\0501\\\\UNIV5: 997, 64"},
        {common_practice_loc(130, 48), u"00\\\\03\\\\0701\\\\COMMON7: 130, 48"},
        {loc(7, 5), u"7e\\\\2c\\\\0305\\\\Nivorap:   7,  5"},
        {loc(12345, 1000), u"7e\\\\2c\\\\0305\\\\Nivorap:12345,1000"},
    };
    for (const auto& c : cases) EXPECT_EQ(location_text(c.at), c.text);
}

}  // namespace
}  // namespace qvr::module
