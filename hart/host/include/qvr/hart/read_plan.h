// Which exchanges read which variables: made once from the module's read commands (each index value of an
// indexed one a carrier of its own), it answers an operation with the fewest exchanges that carry what it shows.
// On a slow line every exchange costs a good part of a second, so an operation sends no carrier twice and none
// whose variables another chosen carrier already brings.
#pragma once

#include <qvr/hart/command_engine.h>

#include <cstddef>
#include <functional>
#include <optional>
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
    // One pass over the engine's read commands and the index values of the indexed ones, noting what each reply
    // refers to; a reply is laid out (which computes the type of every variable it carries) only when a question
    // names one of them. The engine must outlive the plan.
    explicit ReadPlan(CommandEngine& engine);

    // Every carrier that carries a variable, by command number and then in the index variable's order.
    const std::vector<PlannedRead>& carriers() const;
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
    struct Slot {
        PlannedRead read;                   // variables and reply_bytes once laid out
        std::vector<std::u16string> names;  // what its reply items refer to: a superset of read.variables
        std::pair<size_t, size_t> order;    // (the command's place, the index value's place): plan order
        bool laid_out = false;
    };
    // An indexed command whose index values are not yet looked at, with all it can refer to at any of them.
    struct Indexed {
        int32_t number = 0;
        size_t place = 0;
        bool expanded = false;
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
    };
    using ByName = std::unordered_map<std::u16string, std::vector<size_t>, NameHash, std::equal_to<>>;

    void add_slot(const Carrier& carrier, std::vector<std::u16string> names, std::pair<size_t, size_t> order) const;
    // Looks at each index value of the indexed command: a slot for each that refers to anything.
    void expand(size_t indexed) const;
    // Lays the slot out when it was not yet; returns it.
    const PlannedRead& read(size_t slot) const;
    // The slots whose replies carry the variable (each laid out), fewest reply bytes first, then plan order.
    std::vector<size_t> slots_of(std::u16string_view variable) const;
    // The slots whose replies refer to the name (none laid out by this).
    std::vector<size_t> referring(std::u16string_view name) const;
    // Every slot, in plan order (each indexed command looked at).
    std::vector<size_t> all_slots() const;

    CommandEngine* engine_;
    mutable std::vector<Slot> slots_;
    mutable ByName by_name_;  // name -> slots whose replies refer to it
    mutable std::vector<Indexed> indexed_;
    ByName indexed_by_name_;  // name -> indexed commands that can refer to it at some index value
    mutable std::optional<std::vector<PlannedRead>> all_;           // carriers(), once asked
    mutable std::optional<std::vector<std::u16string>> variables_;  // every carried variable, first seen first
};

}  // namespace qvr::hart
