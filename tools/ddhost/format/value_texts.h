// How ddhost shows a variable's current value: numbers through the display format, enumeration and bit texts,
// the unit from the module's unit relations (or the constant unit), all in one language.
#pragma once

#include <qvr/refhost/model.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

class ValueTexts {
public:
    // A unit relation whose computation fails gives no units; `relation_failed` hears of it.
    ValueTexts(qvr::refhost::HostModel& model, std::string lang,
               const std::function<void(std::u16string_view relation)>& relation_failed = {});

    const std::string& lang() const { return lang_; }
    // A multi-language text in the chosen language.
    std::string pick(const std::optional<std::u16string>& text) const;
    // The enumeration text of a value, when the variable's type lists it.
    std::optional<std::string> enum_text(const qvr::refhost::HostVarType& type, const VARIANT& value) const;
    // "0x05 (first bit; third bit)": a bit-enumerated value with the texts of its set bits.
    std::string bit_texts(const qvr::refhost::HostVarType& type, const VARIANT& value) const;
    // The texts of the set bits only, in bit order, each on one line; a set bit the type gives no text is "bit N".
    // The one wording of set bits: every view (tree, read, watch, diagnose, the page) takes it from here.
    std::vector<std::string> set_bits(const qvr::refhost::HostVarType& type, const VARIANT& value) const;
    // Those joined by "; ", or that no bit is set; empty for a value that is no integer.
    std::string set_bits_text(const qvr::refhost::HostVarType& type, const VARIANT& value) const;
    // The value as a person reads it: "(no value)", text, enumeration text, bits or a formatted number.
    std::string value_text(const qvr::refhost::HostVariable& var) const;
    // The number or text alone (no enumeration text), through the display format.
    std::string plain_text(const qvr::refhost::HostVariable& var) const;
    // A number at full precision where its display format shows it otherwise ("4.5" where the display shows
    // "4"): what confirmations and read-backs put beside the display. Empty when the display shows it whole.
    std::string exact_text(const qvr::refhost::HostVariable& var) const;
    // The value as shown, its unit, and beside them the exact number where the display rounds it:
    // "4 s (= 4.5)".
    std::string confirmed_text(std::u16string_view name, const qvr::refhost::HostVariable& var);
    // Another value of the variable as confirmed_text shows it with the model's other values ("4 s (= 4.5)"),
    // without the display format's leading blanks; the value as JSON where the module computes no variable.
    std::string value_words(std::u16string_view name, const VARIANT& value);
    // The unit shown beside the variable; empty when it has none.
    std::string unit_text(std::u16string_view name, const qvr::refhost::HostVariable& var);
    // A unit variable's value as the unit shown beside the variables it gives the unit of.
    std::string unit_value_text(const qvr::refhost::HostVariable& unit) const;
    // The unit variable that gives this variable its unit, if a unit relation names one.
    std::optional<std::u16string> unit_variable(std::u16string_view name) const;
    // The variables and, after them, the unit variables that give them their units.
    std::vector<std::u16string> with_unit_variables(const std::vector<std::u16string>& names) const;
    // The variable's label, or its name when it has none.
    std::string label(std::u16string_view name, const qvr::refhost::HostVariable& var) const;

    // The words of a diagnostic code's value (a variable of the diagnostic class that is a plain number, not 0),
    // as code_words gives them; empty for any other variable or value.
    std::string diagnostic_words(const qvr::refhost::HostVariable& var) const;
    // A diagnostic code in the module's words: the text of the status bit that ends in the same number
    // ("SIMULATION WARNING NR. 613"), else that the module describes none.
    std::string code_words(long long code) const;
    // The variables whose status bit texts describe the codes (the diagnosis view's, where the caller knows
    // it): without them every variable is computed to find the texts, which costs more than a whole read.
    void describe_codes_by(std::vector<std::u16string> variables) { code_sources_ = std::move(variables); }

private:
    qvr::refhost::HostModel& model_;
    std::string lang_;
    std::map<std::u16string, std::u16string> unit_of_;
    std::optional<std::vector<std::u16string>> code_sources_;
    mutable std::optional<std::map<long long, std::string>> numbered_bits_;  // built when first asked
};

// A current value as JSON: integers and floats as numbers (a float that is not finite as null), texts as
// strings, no value as null.
std::string json_value(const VARIANT& value);
// The same value typed: a whole number as an integer (as json_value writes it), a float as the double its shortest
// text reads as.
nlohmann::ordered_json value_json(const VARIANT& value);

// A JSON value as one compact text, keys in the order given: what every JSON answer of ddhost is written with.
// Text that is not UTF-8 is replaced where it is not, never a failure.
std::string json_text(const nlohmann::ordered_json& j);
// The same laid out for a person: objects and arrays down to `depth` one member a line, indented by two, those
// deeper on one line with ", " and ": " between (as `read --json` shows each item on a line of its own).
std::string json_layout(const nlohmann::ordered_json& j, int depth);

}  // namespace ddhost
