#include "cli/names.h"

#include <algorithm>
#include <cctype>

namespace ddhost {

const std::vector<KindWord>& kind_words() {
    static const std::vector<KindWord> words = {
        {"variable", HOST_KIND_VARIABLE},  {"command", HOST_KIND_COMMAND},
        {"menu", HOST_KIND_MENU},          {"method", HOST_KIND_METHOD},
        {"array", HOST_KIND_ARRAY},        {"collection", HOST_KIND_COLLECTION},
        {"unit", HOST_KIND_UNIT_RELATION}, {"refresh", HOST_KIND_REFRESH_RELATION},
    };
    return words;
}

int32_t kind_of_word(const std::string& word) {
    std::vector<std::string> words;
    for (const KindWord& k : kind_words()) {
        if (word == k.word) return k.kind;
        words.emplace_back(k.word);
    }
    throw UsageError{unknown_name("kind", word, words) +
                     " (kinds: variable, command, menu, method, array, collection, unit, refresh)"};
}

std::string word_of_kind(int32_t kind) {
    for (const KindWord& k : kind_words())
        if (k.kind == kind) return k.word;
    return "item";
}

namespace {
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}
}  // namespace

std::vector<std::string> closest_names(std::string_view name, const std::vector<std::string>& candidates) {
    // Names within a third of their length (at least 2 edits) count as near; the best three are offered.
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    std::vector<std::pair<size_t, std::string>> near;
    for (const std::string& c : candidates) {
        if (c == name) continue;
        const size_t d = edit_distance(name, c);
        if (d <= limit) near.emplace_back(d, c);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (const auto& n : near) {
        if (out.size() == 3 || n.first > near.front().first + 1) break;
        if (std::find(out.begin(), out.end(), n.second) == out.end()) out.push_back(n.second);
    }
    return out;
}

std::string unknown_name(std::string_view what, std::string_view name, const std::vector<std::string>& candidates) {
    std::string text = "unknown " + std::string(what) + " \"" + std::string(name) + "\"";
    const std::vector<std::string> near = closest_names(name, candidates);
    for (size_t i = 0; i < near.size(); ++i)
        text += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + ("\"" + near[i] + "\"");
    return near.empty() ? text : text + "?";
}

std::vector<std::string> registered_names(const qvr::refhost::HostModel& model, int32_t kind) {
    std::vector<std::string> out;
    for (const auto& e : model.entries())
        if (e->item().bound_kind() == kind) out.push_back(qvr::to_utf8(e->item().bound_name()));
    return out;
}

}  // namespace ddhost
