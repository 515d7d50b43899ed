// Item kinds by their command-line words, and the one wording of an unknown name with its closest matches.
#pragma once

#include "ddhost.h"
#include "format/tool_texts.h"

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
// The kind code of a word; an unknown word is a UsageError in `lang` that suggests the closest words.
int32_t kind_of_word(const std::string& word, const std::string& lang);
// The word of a kind code, "item" when there is none.
std::string word_of_kind(int32_t kind);

// The candidates closest to `name` by edit distance (case-insensitive), best first, then those that hold it
// as a part (blanks and underscores aside); none when nothing is near.
std::vector<std::string> closest_names(std::string_view name, const std::vector<std::string>& candidates);

// An item's label in one of the module's languages, beside the item's name.
struct ItemLabel {
    std::string label;
    std::string name;
};
// `unknown WHAT "NAME"` (the text `what`, as Tx::unknown_variable) in `lang`, followed by "; did you mean ...?"
// when some candidate name or label is close; a label is offered as the name it labels:
// `"level_damping" (OUTPUT DAMPING)`. The names and labels stay as they are in every language.
std::string unknown_name(Tx what, std::string_view name, const std::vector<std::string>& candidates,
                         const std::string& lang, const std::vector<ItemLabel>& labels = {});
// The `unknown WHAT` text of an item kind (Tx::unknown_item for a kind without a word).
Tx unknown_of_kind(int32_t kind);
// The labels of the registered items of one kind (variable, menu, method, collection), in every language the
// module gives them; computing an item for its label.
std::vector<ItemLabel> registered_labels(qvr::refhost::HostModel& model, int32_t kind);
// The item of a kind a word names: its name, else its label in any language (case and blanks ignored) when that
// label is one item's alone. An unknown word, or a label several items carry, is a UsageError naming the
// candidates.
std::u16string item_by_word(qvr::refhost::HostModel& model, int32_t kind, const std::string& word,
                            const std::string& lang);
// The registered names of one kind in a model, in registration order.
std::vector<std::string> registered_names(const qvr::refhost::HostModel& model, int32_t kind);

}  // namespace ddhost
