/*
 * Maps the words a command line uses to host item kinds and to item names, and words the refusal
 * with suggestions when a word matches nothing. item_by_word first tries the word as an exact
 * name, then as a label folded to lower case without blanks, in every known language;
 * registered_names and registered_labels read the model's entries for both. On no match,
 * unknown_name ranks names and labels with closest_names, an edit distance that ignores case, and
 * shows each suggested item once by its name.
 */
#include "cli/names.h"

#include "format/text_lang.h"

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

int32_t kind_of_word(const std::string& word, const std::string& lang) {
    std::vector<std::string> words;
    for (const KindWord& k : kind_words()) {
        // The list of words is only gathered for the refusal; a known word returns before it is
        // used.
        if (word == k.word) return k.kind;
        words.emplace_back(k.word);
    }
    throw UsageError{unknown_name(Tx::unknown_kind, word, words, lang) +
                     tool_text(Tx::kinds, lang, {"variable, command, menu, method, array, collection, unit, refresh"})};
}

std::string word_of_kind(int32_t kind) {
    for (const KindWord& k : kind_words())
        if (k.kind == kind) return k.word;
    // A kind outside the table is worded as "item".
    return "item";
}

namespace {
// A name or label as a technician may type it: lower case, without blanks and underscores.
std::string folded(std::string_view text) {
    // "OUTPUT DAMPING" folds to "outputdamping", "Level_Damping" to "leveldamping".
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '_' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // Only spaces are trimmed, not tabs; a label of blanks gives an empty string.
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Levenshtein distance kept in one row, letters compared without case; `diagonal` holds the
// previous row's value at j-1. "dampnig" against "damping" is 2, a swap counting as two
// substitutions.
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
        // An exact match is no suggestion.
        if (c == name) continue;
        const size_t d = edit_distance(name, c);
        if (d <= limit) near.emplace_back(d, c);
    }
    // stable_sort keeps the candidates' own order among equal distances.
    std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (const auto& n : near) {
        // Only distances up to one more than the best are offered: with a best of 1, those at 1
        // and 2.
        if (out.size() == 3 || n.first > near.front().first + 1) break;
        if (std::find(out.begin(), out.end(), n.second) == out.end()) out.push_back(n.second);
    }
    // A word of a longer name or label ("damping" for "OUTPUT DAMPING") is offered after the near misses.
    const std::string part = folded(name);
    // Parts under 3 letters would be found inside too many names, so the substring search is
    // skipped.
    if (part.size() < 3) return out;
    for (const std::string& c : candidates) {
        // Substring hits fill the list up to 5 in all.
        if (out.size() == 5) break;
        if (folded(c).find(part) != std::string::npos && std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    }
    if (!out.empty()) return out;
    // Else a name one of whose words is a near miss of it ("dampnig" for level_damping).
    const size_t word_limit = std::max<size_t>(1, part.size() / 3);
    for (const std::string& c : candidates) {
        if (out.size() == 3) break;
        // Words end at "_" or a blank; after the last word `at` passes c.size() and the loop ends.
        for (size_t at = 0; at <= c.size();) {
            const size_t end = std::min(c.find_first_of("_ ", at), c.size());
            const std::string word = folded(std::string_view(c).substr(at, end - at));
            if (word.size() >= 3 && edit_distance(part, word) <= word_limit &&
                std::find(out.begin(), out.end(), c) == out.end()) {
                out.push_back(c);
                break;
            }
            at = end + 1;
        }
    }
    return out;
}

Tx unknown_of_kind(int32_t kind) {
    switch (kind) {
        case HOST_KIND_VARIABLE:
            return Tx::unknown_variable;
        case HOST_KIND_COMMAND:
            return Tx::unknown_command;
        case HOST_KIND_MENU:
            return Tx::unknown_menu;
        case HOST_KIND_METHOD:
            return Tx::unknown_method;
        case HOST_KIND_ARRAY:
            return Tx::unknown_array;
        case HOST_KIND_COLLECTION:
            return Tx::unknown_collection;
        case HOST_KIND_UNIT_RELATION:
            return Tx::unknown_unit;
        case HOST_KIND_REFRESH_RELATION:
            return Tx::unknown_refresh;
        default:
            return Tx::unknown_item;
    }
}

std::string unknown_name(Tx what, std::string_view name, const std::vector<std::string>& candidates,
                         const std::string& lang, const std::vector<ItemLabel>& labels) {
    const std::string text = tool_text(what, lang, {name});
    std::vector<std::string> all = candidates;
    for (const ItemLabel& l : labels) all.push_back(l.label);
    // Each item once, as its name, with the label that came near.
    std::vector<std::string> near;
    for (const std::string& c : closest_names(name, all)) {
        std::string shown = "\"" + c + "\"";
        for (const ItemLabel& l : labels)
            if (l.label == c && std::find(candidates.begin(), candidates.end(), c) == candidates.end()) {
                shown = "\"" + l.name + "\" (" + trimmed(l.label) + ")";
                break;
            }
        // The key is the quoted name alone, so an item reached through its name and through a
        // label, or through two labels, is offered once, first form kept.
        const std::string key = shown.substr(0, shown.find('"', 1) + 1);
        if (std::none_of(near.begin(), near.end(), [&](const std::string& n) { return n.rfind(key, 0) == 0; }))
            near.push_back(shown);
    }
    if (near.empty()) return text;
    return text + tool_text(Tx::did_you_mean, lang, {word_list(near, Tx::or_word, lang)});
}

std::vector<ItemLabel> registered_labels(qvr::refhost::HostModel& model, int32_t kind) {
    using namespace qvr::refhost;
    std::vector<ItemLabel> out;
    // Only variables, menus, methods and collections carry a label here; other kinds give no
    // entries.
    for (const std::string& name : registered_names(model, kind)) {
        const std::u16string n = qvr::from_utf8(name);
        std::optional<std::u16string> label;
        if (kind == HOST_KIND_VARIABLE) {
            if (auto v = model.computed<HostVariable>(n)) label = v->label;
        } else if (kind == HOST_KIND_MENU) {
            if (auto m = model.computed<HostMenu>(n)) label = m->label;
        } else if (kind == HOST_KIND_METHOD) {
            if (auto m = model.computed<HostMethod>(n)) label = m->label;
        } else if (kind == HOST_KIND_COLLECTION) {
            if (auto c = model.computed<HostCollection>(n)) label = c->label;
        }
        if (!label) continue;
        // A label is collected in every known language, so a technician may type it in any one;
        // equal texts for the same item are kept once.
        for (const std::string& lang : known_languages()) {
            std::string text = qvr::to_utf8(pick_language(*label, lang));
            if (trimmed(text).empty()) continue;
            if (std::none_of(out.begin(), out.end(),
                             [&](const ItemLabel& l) { return l.name == name && l.label == text; }))
                out.push_back({std::move(text), name});
        }
    }
    return out;
}

std::u16string item_by_word(qvr::refhost::HostModel& model, int32_t kind, const std::string& word,
                            const std::string& lang) {
    const std::u16string name = qvr::from_utf8(word);
    // An exact name wins before any label is looked at.
    if (model.find_entry(name, kind)) return name;
    const std::vector<ItemLabel> labels = registered_labels(model, kind);
    const std::string key = folded(word);
    std::vector<std::string> matches;
    for (const ItemLabel& l : labels)
        if (!key.empty() && folded(l.label) == key &&
            std::find(matches.begin(), matches.end(), l.name) == matches.end())
            matches.push_back(l.name);
    if (matches.size() == 1) return qvr::from_utf8(matches.front());
    if (matches.empty())
        throw UsageError{unknown_name(unknown_of_kind(kind), word, registered_names(model, kind), lang, labels)};
    // A label shared by several items is refused with all their names rather than picking one.
    for (std::string& m : matches) m = "\"" + m + "\"";
    // The kind stays the word the command line knows it by (list, trace).
    throw UsageError{tool_text(Tx::label_of, lang, {word, word_list(matches, Tx::and_word, lang), word_of_kind(kind)})};
}

std::vector<std::string> registered_names(const qvr::refhost::HostModel& model, int32_t kind) {
    std::vector<std::string> out;
    for (const auto& e : model.entries())
        if (e->item().bound_kind() == kind) out.push_back(qvr::to_utf8(e->item().bound_name()));
    return out;
}

}  // namespace ddhost
