// Finding an item of one kind by name. The meaning is that of comparing the name with the kind's names in
// registration order and taking the first exact (case-sensitive) match; a hash index over the item table
// gives the same answer without comparing against every name, since a host asks again and again.
#pragma once

#include <qvr/com.h>
#include <qvr/ptr.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qvr::module {

constexpr uint32_t name_hash(std::u16string_view name) {
    uint32_t h = 2166136261u;
    for (char16_t c : name) {
        h ^= static_cast<uint32_t>(c);
        h *= 16777619u;
    }
    return h;
}

// Built once from an item table and never changed afterwards. Slots hold the 1-based item position.
template <class Item, size_t Slots = 256>
class NameIndex {
    static_assert((Slots & (Slots - 1)) == 0, "slot count must be a power of two");

public:
    // The most items the index takes; a table too large for it is searched in order instead, with the same answer.
    static constexpr size_t kCapacity = Slots / 2;

    explicit NameIndex(std::span<const Item> items) : items_(items) {
        if (items.size() > kCapacity) return;
        indexed_ = true;
        for (size_t i = 0; i < items.size(); ++i) {
            const std::u16string_view name(items[i].name);
            const uint32_t h = name_hash(name);
            size_t s = h & (Slots - 1);
            bool taken = false;
            for (; slot_[s].position != 0; s = (s + 1) & (Slots - 1)) {
                // A repeated name stays with its first item, as the ordered comparison would have it.
                if (slot_[s].hash == h && name == std::u16string_view(items[slot_[s].position - 1].name)) {
                    taken = true;
                    break;
                }
            }
            if (!taken) slot_[s] = {h, static_cast<uint16_t>(i + 1)};
        }
    }

    // The item with exactly this name, or null. A null string is the empty name.
    const Item* find(BSTR name) const {
        const std::u16string_view wanted = qvr::view_of(name);
        if (!indexed_) {
            for (const Item& item : items_)
                if (wanted == std::u16string_view(item.name)) return &item;
            return nullptr;
        }
        const uint32_t h = name_hash(wanted);
        for (size_t s = h & (Slots - 1); slot_[s].position != 0; s = (s + 1) & (Slots - 1)) {
            const Item& item = items_[slot_[s].position - 1];
            if (slot_[s].hash == h && wanted == std::u16string_view(item.name)) return &item;
        }
        return nullptr;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint16_t position = 0;
    };
    std::span<const Item> items_;
    std::array<Slot, Slots> slot_{};
    bool indexed_ = false;
};

}  // namespace qvr::module
