#include <qvr/hart/read_plan.h>

#include <algorithm>
#include <unordered_set>

namespace qvr::hart {

namespace {

bool placed_value(const refhost::LayoutEntry& e) { return e.name && e.first && e.last && !e.constant; }

}  // namespace

ReadPlan::ReadPlan(CommandEngine& engine) {
    for (int32_t number : engine.numbers()) {
        if (engine.operation(number) != HOST_OP_READ) continue;
        for (auto& [carrier, layout] : engine.reply_layouts(number)) {
            PlannedRead read;
            read.carrier = carrier;
            int end = 0;
            for (const auto& e : layout) {
                if (e.last) end = std::max(end, *e.last + 1);
                if (placed_value(e) &&
                    std::find(read.variables.begin(), read.variables.end(), *e.name) == read.variables.end())
                    read.variables.push_back(*e.name);
            }
            read.reply_bytes = static_cast<size_t>(end);
            if (read.variables.empty()) continue;
            const size_t at = carriers_.size();
            for (const auto& name : read.variables) {
                auto [it, added] = by_variable_.try_emplace(name);
                if (added) variables_.push_back(name);
                it->second.push_back(at);
            }
            carriers_.push_back(std::move(read));
        }
    }
    for (auto& [name, list] : by_variable_)
        std::stable_sort(list.begin(), list.end(),
                         [&](size_t a, size_t b) { return carriers_[a].reply_bytes < carriers_[b].reply_bytes; });
}

bool ReadPlan::carries(std::u16string_view variable) const { return by_variable_.count(std::u16string(variable)) != 0; }

std::vector<Carrier> ReadPlan::carriers_of(std::u16string_view variable) const {
    std::vector<Carrier> out;
    const auto it = by_variable_.find(std::u16string(variable));
    if (it != by_variable_.end())
        for (size_t i : it->second) out.push_back(carriers_[i].carrier);
    return out;
}

std::vector<Carrier> ReadPlan::cover(std::span<const std::u16string> variables, std::span<const Carrier> held) const {
    // What is still missing, each with the position it was asked at.
    std::unordered_map<std::u16string, size_t> missing;
    for (size_t i = 0; i < variables.size(); ++i)
        if (by_variable_.count(variables[i])) missing.try_emplace(variables[i], i);
    for (const PlannedRead& read : carriers_)
        if (std::find(held.begin(), held.end(), read.carrier) != held.end())
            for (const auto& name : read.variables) missing.erase(name);

    std::vector<std::pair<size_t, size_t>> chosen;  // (first position it serves, carrier index)
    while (!missing.empty()) {
        size_t best = carriers_.size(), best_count = 0;
        std::unordered_set<size_t> tried;
        for (const auto& [name, position] : missing)
            for (size_t i : by_variable_.at(name)) {
                if (!tried.insert(i).second) continue;
                size_t count = 0;
                for (const auto& v : carriers_[i].variables) count += missing.count(v);
                const bool better =
                    count > best_count || (count == best_count && best < carriers_.size() &&
                                           (carriers_[i].reply_bytes < carriers_[best].reply_bytes ||
                                            (carriers_[i].reply_bytes == carriers_[best].reply_bytes && i < best)));
                if (better) best = i, best_count = count;
            }
        size_t first = variables.size();
        for (const auto& v : carriers_[best].variables)
            if (auto it = missing.find(v); it != missing.end()) {
                first = std::min(first, it->second);
                missing.erase(it);
            }
        chosen.emplace_back(first, best);
    }
    std::sort(chosen.begin(), chosen.end());
    std::vector<Carrier> out;
    for (const auto& [position, i] : chosen) out.push_back(carriers_[i].carrier);
    return out;
}

std::vector<Carrier> ReadPlan::full(std::span<const Carrier> held) const { return cover(variables_, held); }

}  // namespace qvr::hart
