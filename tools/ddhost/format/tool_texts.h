// The tool's own words (prompts, hints, errors, the page's captions), in the four languages of the module's
// texts: one table for the command line and the page, so that neither keeps a copy of its own.
#pragma once

#include <qvr/hart/result.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

// A text of the table (tool_texts.def). The page knows each by its id (tool_text_id), the command line by its
// enumerator.
enum class Tx {
#define TOOL_TEXT(key, id, en, de, fr, kt) key,
#include "format/tool_texts.def"
    count_
};

// The text of `key` in `lang` ("en", "de", "fr", "kt"); English for a language the table does not know.
std::string tool_text(Tx key, std::string_view lang);
// The text with "{1}", "{2}", ... replaced by the arguments in turn.
std::string tool_text(Tx key, std::string_view lang, std::initializer_list<std::string_view> args);
// The items as a list in words, "a, b or c": the last joined by `last` (Tx::or_word, Tx::and_word).
std::string word_list(const std::vector<std::string>& items, Tx last, std::string_view lang);
// Whether the table words `lang` other than in English (de, fr, kt): where it does not, the libraries' own English
// lines, which tell more, are shown as they are.
bool translated(std::string_view lang);
// A failure on the line to a device, in `lang`: its place and the table's words for its fault; the library's own
// line, which tells more, in English or where the fault has no words of its own.
std::string failure_text(const qvr::hart::Error& error, std::string_view lang);
// Why the system refused a file operation (errno), in `lang` where the table has words for it.
std::string os_reason(int error, std::string_view lang);
// The stable id the page looks a text up by ("tag", "pane.diagnosis", "method.finished", ...).
std::string_view tool_text_id(Tx key);

// The label of a standard view ("online", "offline", "diagnosis", "simulation", "observe"): the module's menu label
// where it has a text in `lang` (or the language is English), else the tool's own name for the view.
std::string std_view_label(std::u16string_view module_label, std::string_view view, std::string_view lang);

// The whole table in one language, for the page: {"lang":"de","texts":{"tag":"...",...}}.
std::string tool_texts_json(std::string_view lang);

}  // namespace ddhost
