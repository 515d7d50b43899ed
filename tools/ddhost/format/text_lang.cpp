/*
 * Picks one language's segment from a multi-language text, cutting it at the markers in the table
 * below. known_language and known_languages read the same table, so a language added there is
 * known to both.
 */
#include "format/text_lang.h"

#include <algorithm>
#include <array>

namespace ddhost {

namespace {

struct Marker {
    std::u16string_view text;
    std::string_view lang;
};

// Two markers map to "de", so known_languages drops the repeat and lists four languages.
constexpr std::array<Marker, 5> markers = {{
    {u"|en|", "en"},
    {u"|de|", "de"},
    {u"|fr|", "fr"},
    {u"|kt|", "kt"},
    {u"|049", "de"},
}};

// The marker that starts at `at`, if any.
const Marker* marker_at(std::u16string_view text, size_t at) {
    for (const Marker& m : markers)
        if (text.substr(at, m.text.size()) == m.text) return &m;
    return nullptr;
}

}  // namespace

bool known_language(std::string_view lang) {
    for (const Marker& m : markers)
        if (m.lang == lang) return true;
    return false;
}

const std::vector<std::string>& known_languages() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const Marker& m : markers)
            if (std::find(out.begin(), out.end(), m.lang) == out.end()) out.emplace_back(m.lang);
        return out;
    }();
    return all;
}

std::u16string_view pick_language(std::u16string_view text, std::string_view lang) {
    std::u16string_view fallback;
    bool fallback_set = false;
    std::string_view segment_lang;  // language of the segment being scanned; empty for the default text
    size_t segment_start = 0;
    // The loop runs one step past the end so that the last segment is closed like the others:
    // "Level|de|Füllstand" gives "Füllstand" for de and "Level" for fr.
    for (size_t at = 0; at <= text.size(); ++at) {
        const Marker* m = at < text.size() && text[at] == u'|' ? marker_at(text, at) : nullptr;
        if (!m && at < text.size()) continue;
        std::u16string_view segment = text.substr(segment_start, at - segment_start);
        if (segment_lang.empty() && !fallback_set) {
            fallback = segment;
            fallback_set = true;
        } else if (segment_lang == "en" && segment_start == 4 && fallback.empty()) {
            fallback = segment;  // a text that starts with "|en|" has no default text before it
        }
        // An empty lang never matches, so it yields the default text; when a language has two
        // segments, the first one wins.
        if (!segment_lang.empty() && segment_lang == lang) return segment;
        if (!m) break;
        segment_lang = m->lang;
        segment_start = at + m->text.size();
        at = segment_start - 1;
    }
    return fallback;
}

}  // namespace ddhost
