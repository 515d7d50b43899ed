// A command is data: operation, one transaction with its request and reply items in wire order,
// and response codes from the catalogue. One writer turns such an entry into host calls.
#pragma once

#include "commands/catalogue.h"
#include "shell/references.h"

#include <span>

namespace qvr::module {

// One data item of a request or reply, in wire order.
struct DataItem {
    enum class Source : uint8_t {
        Variable,  // a plain variable reference (name, 0)
        Constant,  // the constant `constant`
        PvMember,  // dynamic_variables[1].name
        Indexed,   // name[index_variable]
    };
    Source source = Source::Variable;
    const char16_t* name = nullptr;
    const char16_t* index_variable = nullptr;
    Location location{};  // where the expression stands in the description source
    int16_t constant = 0;
    int32_t mask = 0;
    bool info = false;
    bool index = false;

    constexpr DataItem with_mask(int32_t m) const {
        DataItem d = *this;
        d.mask = m;
        return d;
    }
    constexpr DataItem with_info() const {
        DataItem d = *this;
        d.info = true;
        return d;
    }
    constexpr DataItem with_index() const {
        DataItem d = *this;
        d.index = true;
        return d;
    }
};

constexpr DataItem var(const char16_t* name) { return {.source = DataItem::Source::Variable, .name = name}; }
constexpr DataItem constant(int16_t value) { return {.source = DataItem::Source::Constant, .constant = value}; }
constexpr DataItem pv(const char16_t* member, Location location) {
    return {.source = DataItem::Source::PvMember, .name = member, .location = location};
}
constexpr DataItem indexed(const char16_t* array, const char16_t* index_variable, Location location) {
    return {.source = DataItem::Source::Indexed, .name = array, .index_variable = index_variable, .location = location};
}

struct CommandSpec {
    int32_t operation;  // HOST_OP_READ, HOST_OP_WRITE or HOST_OP_COMMAND
    int32_t transaction = 0;
    std::span<const DataItem> request{};
    // The reply after response_code and device_status, which every reply begins with.
    std::span<const DataItem> reply{};
    std::span<const Rc> codes{};  // ascending by value
};

// Fills a command object from its number and entry: operation, one appended transaction, fresh response codes.
void fill_command(const Ctx& ctx, IHostCommand* command, int32_t number, const CommandSpec& entry);

// The procedure of one command entry, as the command table takes it; the number comes from commands.def.
template <int32_t Number, const CommandSpec& Entry>
void command_procedure(const Ctx& ctx, IHostCommand* command) {
    fill_command(ctx, command, Number, Entry);
}

}  // namespace qvr::module
