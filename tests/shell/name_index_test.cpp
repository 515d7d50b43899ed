// The name index must answer exactly as the ordered, case-sensitive comparison would, however the names
// fall into its slots.
#include "shell/name_index.h"

#include <qvr/ptr.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Item {
    const char16_t* name;
    int id;
};

// What the index stands for: the first item, in order, whose name equals exactly.
const Item* ordered_scan(std::span<const Item> items, std::u16string_view name) {
    for (const Item& item : items)
        if (name == item.name) return &item;
    return nullptr;
}

template <size_t Slots>
void expect_same_as_scan(std::span<const Item> items, const std::vector<std::u16string>& probes) {
    const qvr::module::NameIndex<Item, Slots> index(items);
    for (const auto& probe : probes) {
        qvr::Bstr name(probe);
        EXPECT_EQ(index.find(name.get()), ordered_scan(items, probe)) << qvr::to_utf8(probe) << " in " << Slots;
    }
    EXPECT_EQ(index.find(nullptr), ordered_scan(items, u""));
}

const Item kItems[] = {
    {u"tag", 1}, {u"TAG_x", 2}, {u"message", 3}, {u"tag", 4}, {u"", 5}, {u"descriptor", 6}, {u"date", 7},
};

const std::vector<std::u16string> kProbes = {
    u"tag",
    u"TAG",
    u"Tag",
    u"tag ",
    u"ta",
    u"TAG_x",
    u"message",
    u"descriptor",
    u"date",
    u"dat",
    u"descriptors",
    u"",
    std::u16string(u"tag\0", 4),
    u"unknown",
};

// From roomy slots to crowded ones (every name collides and probing wraps round) to a table too large
// for its slots, which is searched in order.
TEST(NameIndex, AnswersAsTheOrderedComparison) {
    expect_same_as_scan<256>(kItems, kProbes);
    expect_same_as_scan<16>(kItems, kProbes);
    expect_same_as_scan<8>(std::span<const Item>(kItems).first(4), kProbes);
    expect_same_as_scan<2>(kItems, kProbes);
    expect_same_as_scan<256>({}, kProbes);
}

TEST(NameIndex, RepeatedNameKeepsItsFirstItem) {
    const qvr::module::NameIndex<Item, 16> index(kItems);
    qvr::Bstr tag(u"tag");
    ASSERT_NE(index.find(tag.get()), nullptr);
    EXPECT_EQ(index.find(tag.get())->id, 1);
}

}  // namespace
