// The commands of commands.def in registration order.
#include "commands/commands.h"
#include "shell/items.h"

namespace qvr::module {

std::span<const CommandItem> command_items() {
    static constexpr CommandItem items[] = {
#define QVR_COMMAND(tag) {QVR_ITEM_NAME(tag), command_procedure<tag##_spec>},
#include "commands/commands.def"
    };
    return items;
}

}  // namespace qvr::module
