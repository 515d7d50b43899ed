// One setting that differs between two configurations, in the technician's words: its label, the old and the
// new value as the display shows them (display format, enumeration text, unit) and the variable's name. The one
// wording of a change: history, compare, the page's History pane and a download's plan all take it from here.
#pragma once

#include <qvr/refhost/model.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ddhost {

class ValueTexts;

// What the model shows of a variable with the values it holds now: label, value in words, its unit.
struct ShownSetting {
    std::string label, text, unit;
    std::string exact;  // the number at full precision where the display format rounds it, else empty
};
ShownSetting shown_setting(qvr::refhost::HostModel& model, ValueTexts& texts, std::u16string_view name);

struct ChangeWords {
    std::string name, label;
    ShownSetting before, after;
    // The unit differs on the two sides: the numbers are in different units and are not converted.
    bool unit_changed() const;
};

// The change as the model words it: `before` from the values it holds now, `after` with `value` set (its unit
// variable as the model holds it); the model's value is put back.
ChangeWords change_to(qvr::refhost::HostModel& model, ValueTexts& texts, std::u16string_view name,
                      const VARIANT& value);

// "Label: old unit -> new unit (name)", a rounded number with its exact one "(= 4.5)", and a mark where the unit
// changed, in `lang`. The same words for a setting only one side has: value_words.
std::string value_words(const ShownSetting& shown, std::string_view lang);
std::string change_line(const ChangeWords& change, std::string_view lang);
// {"name", "label", "old", "new", "old_unit", "new_unit", "old_exact", "new_exact", "unit_changed"}: units and
// exact numbers null where none.
nlohmann::ordered_json change_json(const ChangeWords& change);

}  // namespace ddhost
