// Multi-language texts as a host shows them: the segment of one language, else the default text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

// The part of a multi-language text for a language: "en", "de", "fr" or "kt". German is the "|de|" segment
// or the one after "|049"; a missing segment gives the default text (what stands before the first segment
// marker, or the "|en|" segment when the text starts with one). The result views into `text`.
std::u16string_view pick_language(std::u16string_view text, std::string_view lang);

// Whether pick_language knows the language.
bool known_language(std::string_view lang);
// The languages pick_language knows, as --lang takes them: en, de, fr, kt.
const std::vector<std::string>& known_languages();

}  // namespace ddhost
