/*
 * ValueTexts turns a host model variable's current value into the words a person reads, in one
 * language. The constructor computes the registered unit relations once and maps each variable to
 * the unit variable that gives its unit. value_text dispatches on the type code to enumeration
 * text, bit texts, diagnostic code words or the plain formatted number, and confirmed_text adds
 * the unit and the exact number. code_words builds its number-to-text map lazily, from the
 * variables set by describe_codes_by or else from every registered variable. The free functions
 * write values as JSON and lay JSON out for reading.
 */
#include "format/value_texts.h"

#include "ddhost.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"

#include <qvr/refhost/dump.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ddhost {

using qvr::ComPtr;
using namespace qvr::refhost;

namespace {

// The class-set member of the variables that report the device's diagnosis.
constexpr size_t kDiagnosticClass = 10;

// The number a text ends in ("... WARNING NR.      613"), if it ends in one.
std::optional<long long> trailing_number(const std::string& text) {
    // Trailing blanks are ignored; an empty or all-blank text has no number.
    size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos) return std::nullopt;
    size_t start = end + 1;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    // No digits, more than 10 digits (which keeps stoll in range), or digits glued to a non-blank
    // ("NR.613") give nothing; "NR.      613" gives 613.
    if (start > end || end - start > 9 || (start > 0 && text[start - 1] != ' ')) return std::nullopt;
    return std::stoll(text.substr(start, end - start + 1));
}

}  // namespace

ValueTexts::ValueTexts(HostModel& model, std::string lang,
                       const std::function<void(std::u16string_view relation)>& relation_failed)
    : model_(model), lang_(std::move(lang)) {
    // Which unit variable gives each variable its unit.
    for (const auto& relation : model_.registered<HostUnitRelation>()) {
        // A relation that fails to compute is reported and skipped, as is one without a unit
        // variable or items.
        ComPtr<HostUnitRelation> computed = model_.compute_unit_relation(relation->bound_name());
        if (!computed && relation_failed) relation_failed(relation->bound_name());
        if (!computed || !computed->unit_variable || !*computed->unit_variable || !computed->items || !*computed->items)
            continue;
        // A unit variable without a name maps its items to the empty name.
        const std::u16string unit = (*computed->unit_variable)->name.value_or(u"");
        // emplace keeps the first relation that names an item; a later relation for the same item
        // does not replace it.
        for (const auto& item : (*computed->items)->items)
            if (item && item->name) unit_of_.emplace(*item->name, unit);
    }
}

std::string ValueTexts::pick(const std::optional<std::u16string>& text) const {
    // A missing text gives the empty string, which label and unit_text treat as absent.
    return text ? qvr::to_utf8(pick_language(*text, lang_)) : std::string();
}

std::optional<std::string> ValueTexts::enum_text(const HostVarType& type, const VARIANT& value) const {
    auto n = integer_of(value);
    if (!n) return std::nullopt;
    // An entry matches by its explicit value, else by its key; entries without a description are
    // skipped and the first match wins.
    for (const auto& e : type.enum_values)
        if (e.value && e.value->value.value_or(e.key) == *n && e.value->description) {
            // The module pads its texts to a display width ("MANUELL       "); a host shows the words.
            const std::string text = pick(e.value->description);
            // An all-blank text gives an empty string rather than nullopt, so it still counts as
            // the enumeration's text.
            const size_t first = text.find_first_not_of(' ');
            return first == std::string::npos ? std::string()
                                              : text.substr(first, text.find_last_not_of(' ') - first + 1);
        }
    return std::nullopt;
}

std::vector<std::string> ValueTexts::set_bits(const HostVarType& type, const VARIANT& value) const {
    std::vector<std::string> out;
    auto n = integer_of(value);
    if (!n) return out;
    // Only the low 32 bits are examined.
    for (int position = 0; position < 32; ++position) {
        const int64_t mask = int64_t{1} << position;
        if ((*n & mask) == 0) continue;
        std::string text;
        // Each bit's mask is compared with an entry's value, else its key; the last matching
        // entry's text wins. For example, 5 looks up masks 1 and 4.
        for (const auto& b : type.bit_values)
            if ((b.value && b.value->value ? *b.value->value : b.key) == mask)
                text = one_line(pick(b.value ? b.value->description : std::nullopt));
        // A bit whose text is empty after one_line is shown as "bit N", e.g. "bit 2".
        out.push_back(text.empty() ? "bit " + std::to_string(position) : text);
    }
    return out;
}

std::string ValueTexts::set_bits_text(const HostVarType& type, const VARIANT& value) const {
    auto n = integer_of(value);
    if (!n) return {};
    // A byte with no bit set says so: "0x00" alone reads as a code to look up.
    if (*n == 0) return tool_text(Tx::no_bit_set, lang_);
    std::string out;
    for (const std::string& text : set_bits(type, value)) out += (out.empty() ? "" : "; ") + text;
    return out;
}

std::string ValueTexts::bit_texts(const HostVarType& type, const VARIANT& value) const {
    auto n = integer_of(value);
    if (!n) return {};
    char hex[32];
    // The value is masked to 32 bits and written with at least two hex digits: 5 gives "0x05", 300
    // gives "0x12C".
    std::snprintf(hex, sizeof hex, "0x%02llX", static_cast<unsigned long long>(*n) & 0xFFFFFFFFull);
    const std::string set = set_bits_text(type, value);
    // With only bits above 31 set, set_bits is empty and the hex stands alone.
    return set.empty() ? std::string(hex) : std::string(hex) + " (" + set + ")";
}

std::string ValueTexts::diagnostic_words(const HostVariable& var) const {
    // Only an unsigned-typed variable with a nonzero integer value and the diagnostic class flag
    // set gets words.
    const HostVarType* type = var.type_descriptor();
    const auto n = integer_of(*var.value);
    // 0 reports nothing; a code of another class (a count, an address) is no diagnosis.
    if (!type || type->code.value_or(-1) != HOST_TYPE_UNSIGNED || !n || *n == 0 || !var.classes ||
        !var.classes->flags[kDiagnosticClass].value_or(false))
        return {};
    return code_words(*n);
}

std::string ValueTexts::code_words(long long code) const {
    // The map is built once, on the first call; mutable lets const callers fill it. A
    // describe_codes_by made after that has no effect.
    if (!numbered_bits_) {
        numbered_bits_.emplace();
        std::vector<std::u16string> sources;
        if (code_sources_)
            sources = *code_sources_;
        else
            for (const auto& registered : model_.registered<HostVariable>())
                sources.push_back(registered->bound_name());
        for (const auto& name : sources) {
            ComPtr<HostVariable> var = model_.computed<HostVariable>(name);
            const HostVarType* type = var ? var->type_descriptor() : nullptr;
            // Only bit-enumerated variables contribute texts.
            if (!type || type->code.value_or(-1) != HOST_TYPE_BIT_ENUMERATED) continue;
            for (const auto& b : type->bit_values) {
                const std::string text = pick(b.value ? b.value->description : std::nullopt);
                // The first text found for a number is kept; "SIMULATION WARNING NR. 613" files
                // under 613.
                if (auto number = trailing_number(text)) numbered_bits_->emplace(*number, one_line(text));
            }
        }
    }
    auto it = numbered_bits_->find(code);
    // A code no bit text ends in gets the table's no_description text.
    return it != numbered_bits_->end() ? it->second : tool_text(Tx::no_description, lang_);
}

std::string ValueTexts::plain_text(const HostVariable& var) const {
    const VARIANT& v = *var.value;
    // These fixed English strings do not go through the text table.
    if (v.vt == VT_EMPTY) return "(no value)";
    if (v.vt == VT_BSTR) return qvr::to_utf8(qvr::view_of(v.bstrVal));
    const HostVarType* type = var.type_descriptor();
    std::string number = format_number(v, type && type->display_format ? *type->display_format : u"%G");
    // format_number is empty when the VARIANT holds no number.
    if (number.empty()) return "(not shown)";
    // The decimal sign as the language writes it: a comma in German and French.
    if (decimal_comma(lang_)) std::replace(number.begin(), number.end(), '.', ',');
    return number;
}

std::string ValueTexts::exact_text(const HostVariable& var) const {
    const VARIANT& v = *var.value;
    // Only floats can be rounded by a display format.
    if (v.vt != VT_R8 && v.vt != VT_R4) return {};
    const std::string exact = json_value(v);
    if (exact == "null") return {};
    const HostVarType* type = var.type_descriptor();
    const std::string shown = format_number(v, type && type->display_format ? *type->display_format : u"%G");
    char* end = nullptr;
    // The shown text is read back with strtod, before any decimal comma is applied.
    const double read = std::strtod(shown.c_str(), &end);
    const double held = v.vt == VT_R8 ? v.dblVal : v.fltVal;
    // The display shows the value whole when it reads back as the same number (as the float the wire carries).
    const bool whole = end != shown.c_str() && one_line(end).empty() &&
                       (read == held || static_cast<float>(read) == static_cast<float>(held));
    return whole ? std::string() : exact;
}

std::string ValueTexts::confirmed_text(std::u16string_view name, const HostVariable& var) {
    // The order is the shown value, then the unit, then the exact number, which gets the same
    // decimal comma as plain_text.
    std::string out = value_text(var);
    if (std::string unit = unit_text(name, var); !unit.empty()) out += " " + unit;
    if (std::string exact = exact_text(var); !exact.empty()) {
        if (decimal_comma(lang_)) std::replace(exact.begin(), exact.end(), '.', ',');
        out += " (= " + exact + ")";
    }
    return out;
}

std::string ValueTexts::value_words(std::u16string_view name, const VARIANT& value) {
    auto var = model_.computed<HostVariable>(name);
    // A name the model does not compute is answered with the value's JSON text.
    if (!var) return json_value(value);
    // The candidate is put into the model's variable so confirmed_text uses that variable's type
    // and unit. The held value is restored afterwards, which is why this method is not const.
    const qvr::Variant held = var->value;
    VariantCopy(var->value.put(), &value);
    std::string text = confirmed_text(name, *var);
    var->value = held;
    // Strips the leading blanks that display widths such as "%6.3f" add.
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

std::string ValueTexts::value_text(const HostVariable& var) const {
    const VARIANT& v = *var.value;
    const HostVarType* type = var.type_descriptor();
    // Texts and empty values skip the type's words and go straight to plain_text.
    if (type && v.vt != VT_EMPTY && v.vt != VT_BSTR) {
        switch (type->code.value_or(-1)) {
            case HOST_TYPE_ENUMERATED:
                if (auto text = enum_text(*type, v)) return *text;
                break;
            case HOST_TYPE_BIT_ENUMERATED:
                // A bit-enumerated value always gets bit texts, even with no bit set.
                return bit_texts(*type, v);
            case HOST_TYPE_UNSIGNED:
                if (std::string words = diagnostic_words(var); !words.empty())
                    return plain_text(var) + " (" + words + ")";
                break;
            default:
                break;
        }
    }
    return plain_text(var);
}

std::optional<std::u16string> ValueTexts::unit_variable(std::u16string_view name) const {
    auto it = unit_of_.find(std::u16string(name));
    if (it == unit_of_.end()) return std::nullopt;
    return it->second;
}

std::string ValueTexts::unit_text(std::u16string_view name, const HostVariable& var) {
    if (auto unit_name = unit_variable(name)) {
        ComPtr<HostVariable> unit = model_.computed<HostVariable>(*unit_name);
        // A unit variable that cannot be computed gives no unit; the constant unit is used only
        // when no relation names a unit variable.
        return unit ? unit_value_text(*unit) : std::string();
    }
    return var.constant_unit ? pick(var.constant_unit) : std::string();
}

std::string ValueTexts::unit_value_text(const HostVariable& unit) const {
    // A unit variable without a value gives no unit; one with an enumeration type is shown by its
    // entry text.
    if (unit.value->vt == VT_EMPTY) return {};
    if (const HostVarType* type = unit.type_descriptor())
        if (auto text = enum_text(*type, *unit.value)) return *text;
    return value_text(unit);
}

std::vector<std::u16string> ValueTexts::with_unit_variables(const std::vector<std::u16string>& names) const {
    // The unit names are appended after all the names, duplicates included.
    std::vector<std::u16string> out = names;
    for (const auto& name : names)
        if (auto unit = unit_variable(name)) out.push_back(*unit);
    return out;
}

std::string ValueTexts::label(std::u16string_view name, const HostVariable& var) const {
    std::string label = pick(var.label);
    return label.empty() ? qvr::to_utf8(name) : label;
}

std::string json_value(const VARIANT& value) {
    switch (value.vt) {
        case VT_BSTR:
            return qvr::refhost::json_quote(qvr::view_of(value.bstrVal));
        case VT_R8:
        case VT_R4: {
            // A float is widened to double.
            const double d = value.vt == VT_R8 ? value.dblVal : value.fltVal;
            if (!std::isfinite(d)) return "null";
            // The shortest text that reads back as the same number; a value that is a float (as the wire
            // carries them) reads back as that float.
            const bool single = value.vt == VT_R4 || static_cast<double>(static_cast<float>(d)) == d;
            char buf[40];
            // Whole digits are written out ("50", not "5e+01") while they are fewer than 17.
            const int whole_digits = std::fabs(d) >= 1 && std::fabs(d) < 1e16
                                         ? static_cast<int>(std::floor(std::log10(std::fabs(d)))) + 1
                                         : 1;
            // Precisions 1 to 17 are tried, never fewer than the whole digits, stopping at the
            // first text that reads back: 0.1 gives "0.1" and 50 gives "50".
            for (int precision = 1; precision <= 17; ++precision) {
                std::snprintf(buf, sizeof buf, "%.*g", std::max(precision, whole_digits), d);
                // A float is compared as a float: 0.1f widened to double is not 0.1, but "0.1"
                // read by strtof is 0.1f.
                if (single ? std::strtof(buf, nullptr) == static_cast<float>(d) : std::strtod(buf, nullptr) == d) break;
            }
            return buf;
        }
        default:
            // Integer kinds and booleans (true as -1) are written as integers; every other kind,
            // such as empty, becomes null.
            if (auto n = integer_of(value)) return std::to_string(*n);
            return "null";
    }
}

nlohmann::ordered_json value_json(const VARIANT& value) {
    if (value.vt == VT_BSTR) return qvr::to_utf8(qvr::view_of(value.bstrVal));
    if (value.vt == VT_R8 || value.vt == VT_R4) {
        const std::string text = json_value(value);
        if (text == "null") return nullptr;
        // A text with no '.', 'e' or 'E' has at most 16 digits, so stoll takes it as an integer:
        // "50" gives 50, while "1e+16" stays a double.
        if (text.find_first_of(".eE") == std::string::npos) return std::stoll(text);
        return std::strtod(text.c_str(), nullptr);
    }
    if (auto n = integer_of(value)) return *n;
    return nullptr;
}

std::string json_text(const nlohmann::ordered_json& j) {
    // An indent of -1 gives compact output; ensure_ascii is off, and invalid UTF-8 is replaced
    // rather than thrown on.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// `depth` counts how many levels still get one member per line; at 0 or below, a container is
// written inline with ", " between members.
void lay_out(std::string& out, const nlohmann::ordered_json& j, int depth, int indent) {
    if (!j.is_structured()) {
        out += json_text(j);
        return;
    }
    const bool object = j.is_object();
    // An empty container stays "{}" or "[]" at any depth.
    const bool lines = depth > 0 && !j.empty();
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        out += first ? "" : ",";
        if (lines)
            out += "\n" + std::string(static_cast<size_t>(indent + 2), ' ');
        else if (!first)
            out += ' ';
        if (object) out += json_text(it.key()) + ": ";
        // Children are one level shallower and indented two more: json_layout of {"a":[1,2]} at
        // depth 1 is "{", "  \"a\": [1, 2]", "}" on three lines.
        lay_out(out, *it, depth - 1, indent + 2);
        first = false;
    }
    // The closing bracket goes back to the parent's indent.
    if (lines) out += "\n" + std::string(static_cast<size_t>(indent), ' ');
    out += object ? '}' : ']';
}

}  // namespace

std::string json_layout(const nlohmann::ordered_json& j, int depth) {
    std::string out;
    lay_out(out, j, depth, 0);
    return out;
}

}  // namespace ddhost
