/*
 * Words a setting's change the way the model's display would show it. shown_setting reads a
 * variable's label, value text, unit and exact number through ValueTexts. change_to takes these
 * once with the value held now and once with the new value set in the model, then puts the held
 * value back. change_line and change_json render the pair as a translated line or as a JSON
 * object.
 */
#include "format/change_words.h"

#include "ddhost.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"

#include <algorithm>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// Without the padding a display format gives a number for a column: the words stand in a line.
std::string trimmed(const std::string& text) {
    // Only spaces are stripped: "  4.5 " gives "4.5", and a text of spaces only gives an empty
    // string.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

nlohmann::json unit_json(const std::string& unit) {
    return unit.empty() ? nlohmann::json(nullptr) : nlohmann::json(unit);
}

}  // namespace

// "4 s (= 4.5)": as the display shows it, and the number it rounds beside it with the language's decimal sign.
std::string value_words(const ShownSetting& shown, std::string_view lang) {
    const std::string text = shown.unit.empty() ? shown.text : shown.text + " " + shown.unit;
    if (shown.exact.empty()) return text;
    std::string exact = shown.exact;
    // Only the exact number takes the language's separator: text "4", unit "s" and exact "4.5" in
    // de give "4 s (= 4,5)".
    if (decimal_comma(std::string(lang))) std::replace(exact.begin(), exact.end(), '.', ',');
    return text + " (= " + exact + ")";
}

ShownSetting shown_setting(HostModel& model, ValueTexts& texts, std::u16string_view name) {
    const auto var = model.computed<HostVariable>(name);
    // A variable the model cannot compute is shown by its name alone, with no value, unit or exact
    // number.
    if (!var) return {qvr::to_utf8(name), {}, {}, {}};
    ShownSetting shown{trimmed(texts.label(name, *var)), trimmed(texts.value_text(*var)), {}, {}};
    if (var->value->vt != VT_EMPTY) shown.unit = texts.unit_text(name, *var);
    shown.exact = texts.exact_text(*var);
    return shown;
}

bool ChangeWords::unit_changed() const {
    return !before.unit.empty() && !after.unit.empty() && before.unit != after.unit;
}

ChangeWords change_to(HostModel& model, ValueTexts& texts, std::u16string_view name, const VARIANT& value) {
    ChangeWords change;
    change.name = qvr::to_utf8(name);
    change.before = shown_setting(model, texts, name);
    // The held value is read before the new one is set and written back after `after` is read, so
    // the model ends with the value it began with; the results of both set_value calls are
    // ignored.
    const qvr::Variant held = model.value(name);
    (void)model.set_value(name, value);
    change.after = shown_setting(model, texts, name);
    (void)model.set_value(name, *held);
    change.label = change.before.label;
    return change;
}

std::string change_line(const ChangeWords& change, std::string_view lang) {
    std::string line =
        tool_text(Tx::change_line, lang,
                  {change.label, value_words(change.before, lang), value_words(change.after, lang), change.name});
    if (change.unit_changed())
        line += tool_text(Tx::change_unit_changed, lang, {change.before.unit, change.after.unit});
    return line;
}

nlohmann::ordered_json change_json(const ChangeWords& change) {
    nlohmann::ordered_json out;
    out["name"] = change.name;
    out["label"] = change.label;
    out["old"] = change.before.text;
    out["new"] = change.after.text;
    out["old_unit"] = unit_json(change.before.unit);
    out["new_unit"] = unit_json(change.after.unit);
    out["old_exact"] = change.before.exact.empty() ? nlohmann::json(nullptr) : nlohmann::json(change.before.exact);
    out["new_exact"] = change.after.exact.empty() ? nlohmann::json(nullptr) : nlohmann::json(change.after.exact);
    out["unit_changed"] = change.unit_changed();
    return out;
}

}  // namespace ddhost
