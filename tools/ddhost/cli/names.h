// Item kinds by their command-line words, and the one wording of an unknown name with its closest matches.
#pragma once

#include "ddhost.h"

#include <qvr/refhost/model.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

struct KindWord {
    const char* word;
    int32_t kind;
};
// variable, command, menu, method, array, collection, unit, refresh.
const std::vector<KindWord>& kind_words();
// The kind code of a word; an unknown word is a UsageError that suggests the closest words.
int32_t kind_of_word(const std::string& word);
// The word of a kind code, "item" when there is none.
std::string word_of_kind(int32_t kind);

// The candidates closest to `name` by edit distance (case-insensitive), best first; none when nothing is near.
std::vector<std::string> closest_names(std::string_view name, const std::vector<std::string>& candidates);
// `unknown WHAT "NAME"`, followed by "; did you mean ...?" when some candidate is close.
std::string unknown_name(std::string_view what, std::string_view name, const std::vector<std::string>& candidates);
// The registered names of one kind in a model, in registration order.
std::vector<std::string> registered_names(const qvr::refhost::HostModel& model, int32_t kind);

}  // namespace ddhost
