/*
 * Holds the tool's own texts in four languages and fills them in. The table is built from
 * tool_texts.def and looked up by Tx value. tool_text picks a language's words and replaces
 * numbered placeholders. The other functions build on it for word lists, connection failures,
 * system errors, standard view labels and the page's text set.
 */
#include "format/tool_texts.h"

#include "format/text_lang.h"

#include <qvr/ptr.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstring>

namespace ddhost {

namespace {

// One text: its key, its id for the page, and its words in each language (tool_texts.def).
struct Entry {
    Tx key;
    std::string_view id;
    std::string_view en, de, fr, kt;
};

// entry indexes this table by the Tx value without checking the key field, so the .def has to list
// its texts in Tx order.
constexpr std::array<Entry, static_cast<size_t>(Tx::count_)> kTable = {{
#define TOOL_TEXT(key, id, en, de, fr, kt) {Tx::key, id, en, de, fr, kt},
#include "format/tool_texts.def"
}};

const Entry& entry(Tx key) { return kTable[static_cast<size_t>(key)]; }

std::string_view text_of(Tx key, std::string_view lang) {
    const Entry& e = entry(key);
    if (lang == "de") return e.de;
    if (lang == "fr") return e.fr;
    if (lang == "kt") return e.kt;
    // Any language other than de, fr or kt, the empty one included, gets the English words.
    return e.en;
}

}  // namespace

std::string tool_text(Tx key, std::string_view lang) { return std::string(text_of(key, lang)); }

std::string tool_text(Tx key, std::string_view lang, std::initializer_list<std::string_view> args) {
    const std::string_view text = text_of(key, lang);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // {1} to {9} stand for the arguments in order; a placeholder with no argument, {0}, or any
        // other character between the braces is copied as it stands: "{1}: {2}" with "Level" and
        // "4 m" gives "Level: 4 m".
        const size_t n = i + 2 < text.size() && text[i] == '{' && text[i + 2] == '}' ? size_t(text[i + 1] - '1') : 99;
        if (n < args.size()) {
            out += *(args.begin() + n);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string word_list(const std::vector<std::string>& items, Tx last, std::string_view lang) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        // The last separator is the text of `last` and the others are a comma: three items give
        // "a, b", then that text, then "c"; one item stands alone and none gives an empty string.
        if (i > 0) out += i + 1 == items.size() ? tool_text(last, lang) : ", ";
        out += items[i];
    }
    return out;
}

bool translated(std::string_view lang) { return lang == "de" || lang == "fr" || lang == "kt"; }

std::string failure_text(const qvr::hart::Error& error, std::string_view lang) {
    using qvr::hart::Fault;
    static constexpr std::pair<Fault, Tx> kWords[] = {
        {Fault::cannot_resolve, Tx::fault_cannot_resolve},
        {Fault::no_server, Tx::fault_no_server},
        {Fault::no_connection, Tx::fault_no_connection},
        {Fault::connection_closed, Tx::fault_connection_closed},
        {Fault::no_answer, Tx::fault_no_answer},
        {Fault::no_reply, Tx::fault_no_reply},
        {Fault::handshake_failed, Tx::fault_handshake_failed},
        {Fault::port_missing, Tx::fault_port_missing},
        {Fault::port_denied, Tx::fault_port_denied},
        {Fault::port_busy, Tx::fault_port_busy},
        {Fault::no_device, Tx::fault_no_device},
    };
    // English, unknown languages and faults with no table entry keep the error's own text; a
    // translated text is prefixed with the error's place when it has one.
    if (!translated(lang) || error.fault == Fault::other) return error.text;
    for (const auto& [fault, key] : kWords) {
        if (fault != error.fault) continue;
        const auto arg = [&](size_t i) { return i < error.args.size() ? std::string_view(error.args[i]) : ""; };
        const std::string words = tool_text(key, lang, {arg(0), arg(1)});
        return error.place.empty() ? words : error.place + ": " + words;
    }
    return error.text;
}

std::string os_reason(int error, std::string_view lang) {
    switch (error) {
        case ENOENT:
            return tool_text(Tx::os_no_such_file, lang);
        case EACCES:
            return tool_text(Tx::os_permission_denied, lang);
        case EROFS:
            return tool_text(Tx::os_read_only_fs, lang);
        case ENOSPC:
            return tool_text(Tx::os_no_space, lang);
        default:
            // Other codes use strerror's text, which is not translated.
            return std::strerror(error);
    }
}

std::string_view tool_text_id(Tx key) { return entry(key).id; }

std::string std_view_label(std::u16string_view module_label, std::string_view view, std::string_view lang) {
    const std::u16string_view own = pick_language(module_label, lang);
    const std::u16string_view fallback = pick_language(module_label, "");
    // Both views point into module_label, so a differing start or size means pick_language found a
    // segment of that language rather than the default text.
    const bool has_lang = own.data() != fallback.data() || own.size() != fallback.size();
    if (!own.empty() && (lang == "en" || has_lang)) return qvr::to_utf8(own);
    for (const auto& [key, name] :
         {std::pair{Tx::pane_online, "online"}, std::pair{Tx::pane_offline, "offline"},
          std::pair{Tx::pane_diagnosis, "diagnosis"}, std::pair{Tx::pane_simulation, "simulation"},
          std::pair{Tx::pane_observe, "observe"}})
        if (view == name) return tool_text(key, lang);
    return qvr::to_utf8(own);
}

std::string tool_texts_json(std::string_view lang) {
    nlohmann::ordered_json texts = nlohmann::ordered_json::object();
    for (const Entry& e : kTable) texts[std::string(e.id)] = tool_text(e.key, lang);
    return nlohmann::ordered_json{{"lang", std::string(lang)}, {"texts", texts}}.dump();
}

}  // namespace ddhost
