// The commands of commands.def in registration order.
#include "commands/commands.h"
#include "shell/items.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace qvr::module {

namespace {

// A device answers one command per number, so two lines with the same number are a mistake in commands.def.
constexpr bool numbers_unique() {
    constexpr int16_t numbers[] = {
#define QVR_COMMAND(number, tag) number,
#include "commands/commands.def"
    };
    for (size_t i = 0; i < std::size(numbers); ++i)
        for (size_t j = i + 1; j < std::size(numbers); ++j)
            if (numbers[i] == numbers[j]) return false;
    return true;
}
static_assert(numbers_unique(), "two commands in commands.def share a number");

}  // namespace

std::span<const CommandItem> command_items() {
    static constexpr CommandItem items[] = {
#define QVR_COMMAND(number, tag) {QVR_ITEM_NAME(tag), command_procedure<number, tag##_spec>},
#include "commands/commands.def"
    };
    return items;
}

}  // namespace qvr::module
