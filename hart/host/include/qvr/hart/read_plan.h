// Which exchanges read which variables: made once from the module's read commands (each index value of an
// indexed one a carrier of its own), it answers an operation with the fewest exchanges that carry what it shows.
// On a slow line every exchange costs a good part of a second, so an operation sends no carrier twice and none
// whose variables another chosen carrier already brings.
#pragma once

#include <qvr/hart/command_engine.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvr::hart {

// One exchange a read can make: a read command (with its index value) and the variables its reply carries.
struct PlannedRead {
    Carrier carrier;
    std::vector<std::u16string> variables;  // in reply order, the status bytes included
    size_t reply_bytes = 0;                 // the reply's data field, status bytes included
};

class ReadPlan {
public:
    // One pass over the engine's read commands and the index values of the indexed ones.
    explicit ReadPlan(CommandEngine& engine);

    // Every carrier, by command number and then in the index variable's order.
    const std::vector<PlannedRead>& carriers() const { return carriers_; }
    // Whether some read command carries the variable.
    bool carries(std::u16string_view variable) const;
    // The carriers of a variable, fewest reply bytes first; empty when no read command carries it.
    std::vector<Carrier> carriers_of(std::u16string_view variable) const;

    // The fewest carriers (greedy: each time the one that brings most of what is still missing, the shorter
    // reply on a tie) whose replies together carry the variables, in the order the variables ask for them.
    // What `held` carriers carry counts as read already; variables no read command carries are left out.
    std::vector<Carrier> cover(std::span<const std::u16string> variables, std::span<const Carrier> held = {}) const;
    // The cover of every variable any read command carries.
    std::vector<Carrier> full(std::span<const Carrier> held = {}) const;

private:
    std::vector<PlannedRead> carriers_;
    // variable -> indexes into carriers_, fewest reply bytes first
    std::unordered_map<std::u16string, std::vector<size_t>> by_variable_;
    std::vector<std::u16string> variables_;  // every carried variable, first seen first
};

}  // namespace qvr::hart
