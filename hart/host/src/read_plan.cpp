/*
 * Works out which read commands of a CommandEngine carry which variables, and which of them to
 * send to read a given list of variables. The constructor turns each read command's reply
 * references into slots. Indexed commands are put off until a lookup names something they may
 * carry. read() lays slots out lazily, deriving the reply size and the values each reply places.
 * referring, slots_of and all_slots feed cover, a greedy choice of carriers, and full covers every
 * variable the plan lays out. The caches are filled from const methods, so the state they touch
 * must be mutable.
 */
#include <qvr/hart/read_plan.h>

#include <algorithm>
#include <unordered_set>

namespace qvr::hart {

namespace {

// A layout entry counts as a value the reply places only when it has a name and both byte bounds
// and is not a constant.
bool placed_value(const refhost::LayoutEntry& e) { return e.name && e.first && e.last && !e.constant; }

}  // namespace

// A slot's order is (position in engine.numbers(), reference index), which all_slots sorts by;
// references of a non-indexed command all share index 0.
ReadPlan::ReadPlan(CommandEngine& engine) : engine_(&engine) {
    const auto numbers = engine.numbers();
    for (size_t place = 0; place < numbers.size(); ++place) {
        const int32_t number = numbers[place];
        if (engine.operation(number) != HOST_OP_READ) continue;
        if (!engine.indexed(number)) {
            for (auto& [carrier, names] : engine.reply_references(number))
                if (!names.empty()) add_slot(carrier, std::move(names), {place, 0});
            continue;
        }
        // Each index value computes the command anew: that waits until a question names what it can carry.
        indexed_.push_back({number, place, false});
        // When the engine can name what an indexed command refers to at any index, expansion waits
        // until referring() asks for one of those names; otherwise the command is expanded at
        // once.
        if (const auto names = engine.reply_references_at_any_index(number))
            for (const auto& name : *names) indexed_by_name_[name].push_back(indexed_.size() - 1);
        else
            expand(indexed_.size() - 1);
    }
}

void ReadPlan::add_slot(const Carrier& carrier, std::vector<std::u16string> names,
                        std::pair<size_t, size_t> order) const {
    // The new slot's index is the size before the push, and by_name_ files it under each
    // referenced name, so a name referenced by several carriers lists several slots.
    const size_t at = slots_.size();
    for (const auto& name : names) by_name_[name].push_back(at);
    Slot slot;
    slot.read.carrier = carrier;
    slot.names = std::move(names);
    slot.order = order;
    slots_.push_back(std::move(slot));
}

// Expands an indexed command only once; the flag is set before the loop, so repeat calls from
// referring or all_slots add no duplicate slots.
void ReadPlan::expand(size_t i) const {
    if (indexed_[i].expanded) return;
    indexed_[i].expanded = true;
    // k counts every reference, empty ones included, so a slot keeps its reference's position:
    // references named, empty, named give orders (place, 0) and (place, 2).
    size_t k = 0;
    for (auto& [carrier, names] : engine_->reply_references(indexed_[i].number)) {
        if (!names.empty()) add_slot(carrier, std::move(names), {indexed_[i].place, k});
        ++k;
    }
}

// Lays a slot out on first use: reply_bytes is one past the highest last byte of any entry, and
// variables lists each placed value once, in layout order. Entries ending at bytes 1, 3 and 7 give
// reply_bytes 8.
const PlannedRead& ReadPlan::read(size_t at) const {
    Slot& slot = slots_[at];
    if (slot.laid_out) return slot.read;
    int end = 0;
    for (const auto& e : engine_->reply_layout(slot.read.carrier)) {
        if (e.last) end = std::max(end, *e.last + 1);
        if (placed_value(e) &&
            std::find(slot.read.variables.begin(), slot.read.variables.end(), *e.name) == slot.read.variables.end())
            slot.read.variables.push_back(*e.name);
    }
    slot.read.reply_bytes = static_cast<size_t>(end);
    slot.laid_out = true;
    return slot.read;
}

// Expands any indexed command that may refer to the name before looking it up, and returns a copy
// because later expansions can grow by_name_; an unknown name gives an empty list.
std::vector<size_t> ReadPlan::referring(std::u16string_view name) const {
    if (const auto it = indexed_by_name_.find(name); it != indexed_by_name_.end())
        for (size_t i : it->second) expand(i);
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? std::vector<size_t>{} : it->second;
}

// Every indexed command is expanded first, so the list holds all slots, ordered as the engine
// numbers its commands and then by reference index.
std::vector<size_t> ReadPlan::all_slots() const {
    for (size_t i = 0; i < indexed_.size(); ++i) expand(i);
    std::vector<size_t> out(slots_.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = i;
    std::sort(out.begin(), out.end(), [&](size_t a, size_t b) { return slots_[a].order < slots_[b].order; });
    return out;
}

// A slot may refer to a name without placing it, so only slots whose laid-out variables hold the
// name are kept; the smallest reply comes first, and ties go to plan order.
std::vector<size_t> ReadPlan::slots_of(std::u16string_view variable) const {
    std::vector<size_t> out;
    for (size_t i : referring(variable)) {
        const auto& variables = read(i).variables;
        if (std::find(variables.begin(), variables.end(), variable) != variables.end()) out.push_back(i);
    }
    std::sort(out.begin(), out.end(), [&](size_t a, size_t b) {
        return std::pair(slots_[a].read.reply_bytes, slots_[a].order) <
               std::pair(slots_[b].read.reply_bytes, slots_[b].order);
    });
    return out;
}

// Filled on the first call: the planned reads of all slots, in plan order, that place at least one
// variable.
const std::vector<PlannedRead>& ReadPlan::carriers() const {
    if (!all_) {
        all_.emplace();
        for (size_t i : all_slots())
            if (!read(i).variables.empty()) all_->push_back(slots_[i].read);
    }
    return *all_;
}

// Makes the same test as slots_of but stops at the first slot that places the variable.
bool ReadPlan::carries(std::u16string_view variable) const {
    for (size_t i : referring(variable)) {
        const auto& variables = read(i).variables;
        if (std::find(variables.begin(), variables.end(), variable) != variables.end()) return true;
    }
    return false;
}

std::vector<Carrier> ReadPlan::carriers_of(std::u16string_view variable) const {
    std::vector<Carrier> out;
    for (size_t i : slots_of(variable)) out.push_back(slots_[i].read.carrier);
    return out;
}

// Variables that no slot places are dropped, and held carriers remove what their replies already
// place. Each round then takes the slot placing the most still-missing variables, with ties going
// to the smaller reply and then to plan order. The result is sorted by the earliest asked position
// each choice serves. Asking a, b, c with slot X placing a and c and slot Y placing b picks X
// first (two), then Y, and returns X, Y.
std::vector<Carrier> ReadPlan::cover(std::span<const std::u16string> variables, std::span<const Carrier> held) const {
    // What is still missing, each with the position it was asked at and the slots that carry it (laid out).
    std::unordered_map<std::u16string, size_t> missing;
    std::unordered_map<std::u16string, std::vector<size_t>> carried_by;
    for (size_t i = 0; i < variables.size(); ++i) {
        // A variable asked twice keeps its first position.
        if (carried_by.count(variables[i])) continue;
        auto slots = slots_of(variables[i]);
        if (slots.empty()) continue;
        missing.try_emplace(variables[i], i);
        carried_by.emplace(variables[i], std::move(slots));
    }
    // A held carrier can match several slots; each one is checked, and the scan stops once nothing
    // is missing.
    for (const Carrier& c : held)
        for (size_t i = 0; i < slots_.size() && !missing.empty(); ++i)
            if (slots_[i].read.carrier == c) {
                // Only a held reply that refers to something asked needs laying out.
                const auto& names = slots_[i].names;
                if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return missing.count(n) != 0; }))
                    continue;
                for (const auto& name : read(i).variables) missing.erase(name);
            }

    std::vector<std::pair<size_t, size_t>> chosen;  // (first position it serves, slot)
    // The loop ends because every missing variable has a slot that places it, and each round
    // removes at least one variable.
    while (!missing.empty()) {
        size_t best = slots_.size(), best_count = 0;
        std::unordered_set<size_t> tried;
        for (const auto& [name, position] : missing)
            for (size_t i : carried_by.at(name)) {
                // A slot reached through several missing names is scored once per round.
                if (!tried.insert(i).second) continue;
                size_t count = 0;
                for (const auto& v : slots_[i].read.variables) count += missing.count(v);
                const auto bytes = [&](size_t s) { return slots_[s].read.reply_bytes; };
                // best < slots_.size() keeps the byte comparison off the unset sentinel; every
                // candidate places at least one missing variable, so the first one seen wins on
                // count.
                const bool better =
                    count > best_count ||
                    (count == best_count && best < slots_.size() &&
                     (bytes(i) < bytes(best) || (bytes(i) == bytes(best) && slots_[i].order < slots_[best].order)));
                if (better) best = i, best_count = count;
            }
        // first becomes the lowest asked position among the variables this slot removes, and the
        // final sort orders the choices by it.
        size_t first = variables.size();
        for (const auto& v : slots_[best].read.variables)
            if (auto it = missing.find(v); it != missing.end()) {
                first = std::min(first, it->second);
                missing.erase(it);
            }
        chosen.emplace_back(first, best);
    }
    std::sort(chosen.begin(), chosen.end());
    std::vector<Carrier> out;
    for (const auto& [position, i] : chosen) out.push_back(slots_[i].read.carrier);
    return out;
}

// The variable list is built once, holding each distinct placed variable in plan order; held is
// applied afresh on every call.
std::vector<Carrier> ReadPlan::full(std::span<const Carrier> held) const {
    if (!variables_) {
        variables_.emplace();
        std::unordered_set<std::u16string> seen;
        for (size_t i : all_slots())
            for (const auto& name : read(i).variables)
                if (seen.insert(name).second) variables_->push_back(name);
    }
    return cover(*variables_, held);
}

}  // namespace qvr::hart
