/*
 * Decides whether a value may be written to a module variable and, when it may not, says why in
 * the chosen language. check_write recomputes the variable fresh and checks handling, validity,
 * type and ranges, in that order. The range texts come from ranges_refusal, and a read-only
 * refusal may name a lock variable found by lock_variable and opening_lock_value.
 * opening_lock_value temporarily sets values in the model and restores the lock afterwards.
 * refreshed_by and follows_from read the model's refresh relations to find the variables a change
 * makes stale.
 */
#include "session/write_check.h"

#include "format/entry_hint.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_texts.h"
#include "format/value_types.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ddhost {

using namespace qvr::refhost;

namespace {

// %g keeps six significant digits and drops trailing zeros, so 0.5 prints as "0.5" and 1234567 as
// "1.23457e+06".
std::string number_text(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
}

}  // namespace

namespace {
// The refusal with the unit after each range ("0 to 99 s"), the unit being empty where none is known.
std::string ranges_refusal(double v, const HostVarType& type, const std::string& lang, bool alone,
                           const std::string& unit) {
    // Returns empty as soon as v lies in any range, inclusive at both ends, or when the type has
    // no ranges at all. Otherwise every range is listed through the range_to text; for example,
    // ranges 0..10 and 20..30 with v = 15 are both named in the refusal.
    std::string ranges;
    const std::vector<ValueRange> all = type_ranges(type);
    for (const ValueRange& r : all) {
        if (v >= r.min && v <= r.max) return {};
        ranges += (ranges.empty() ? "" : ", ") +
                  tool_text(Tx::range_to, lang, {number_text(r.min), number_text(r.max)}) +
                  (unit.empty() ? "" : " " + unit);
    }
    if (all.empty()) return {};
    return tool_text(alone ? Tx::entry_outside_range : Tx::outside_range, lang, {ranges});
}

// The same said of a variable, in its unit.
std::string outside_ranges_of(HostModel& model, std::u16string_view variable, double v, const HostVarType& type,
                              const std::string& lang) {
    // The first call, without a unit, only tests whether v is refused, so the unit is looked up
    // only when a refusal will actually be shown.
    if (ranges_refusal(v, type, lang, false, {}).empty()) return {};
    return ranges_refusal(v, type, lang, false, unit_of(model, variable, lang));
}
}  // namespace

// This public form carries no unit and is empty when v is inside a range or the type has none.
std::string outside_ranges(double v, const HostVarType& type, const std::string& lang, bool alone) {
    return ranges_refusal(v, type, lang, alone, {});
}

// Returns the first watched name other than write_protect, from the first relation in registration
// order whose refreshed items include write_protect. Each relation is recomputed by name so its
// item lists match current values, and one lacking either list is skipped. The result is nullopt
// when no relation qualifies.
std::optional<std::u16string> lock_variable(HostModel& model) {
    for (const auto& relation : model.registered<HostRefreshRelation>()) {
        qvr::ComPtr<HostRefreshRelation> r = model.compute_refresh_relation(relation->bound_name());
        if (!r || !r->watched_items || !*r->watched_items || !r->refreshed_items || !*r->refreshed_items) continue;
        bool protect = false;
        for (const auto& ref : (*r->refreshed_items)->items)
            protect = protect || (ref && ref->name == u"write_protect");
        for (const auto& ref : (*r->watched_items)->items)
            if (protect && ref && ref->name && *ref->name != u"write_protect") return *ref->name;
    }
    return std::nullopt;
}

namespace {

// Why a variable the handling makes read-only is so: the lock, when some value of the lock within its type's
// range makes the module's handling let it be written. The lock's value is put back.
std::string read_only_refusal(HostModel& model, std::u16string_view variable, const std::string& lang) {
    const std::string plain(tool_text(Tx::read_only_handling, lang));
    const std::optional<std::u16string> lock = lock_variable(model);
    // The plain text is used when there is no lock or when the variable being written is the lock
    // itself.
    if (!lock || *lock == variable) return plain;
    const std::optional<double> n = number_of(*model.value(*lock));
    // Both are needed: the lock's current value as a number, which the text shows, and some lock
    // value that makes the variable writable. Otherwise the plain text is returned.
    if (!n || !opening_lock_value(model, variable, *lock)) return plain;
    return tool_text(Tx::read_only_locked, lang, {qvr::to_utf8(*lock), number_text(*n)});
}

}  // namespace

std::optional<qvr::Variant> opening_lock_value(HostModel& model, std::u16string_view variable,
                                               std::u16string_view lock) {
    // Tries each whole value of the lock's single range from min upwards, setting it in the model
    // and recomputing the variable fresh, and returns the first one whose write handling is true.
    // Several ranges, an infinite bound or a span over 100000 give up at once, so the search is
    // bounded; a range of 0..3, for example, tries 0, 1, 2, 3.
    auto lock_var = model.computed<HostVariable>(lock);
    if (!lock_var || !lock_var->type_descriptor()) return std::nullopt;
    const std::vector<ValueRange> ranges = type_ranges(*lock_var->type_descriptor());
    if (ranges.size() != 1 || !std::isfinite(ranges[0].min) || !std::isfinite(ranges[0].max) ||
        ranges[0].max - ranges[0].min > 100000)
        return std::nullopt;
    // The held value is copied before the loop and set back after it, so the lock ends as it was
    // whether or not a value was found.
    const qvr::Variant held = lock_var->value;
    std::optional<qvr::Variant> out;
    for (double v = ranges[0].min; v <= ranges[0].max && !out; ++v) {
        const qvr::Variant tried = qvr::Variant::i4(static_cast<int32_t>(v));
        model.set_value(lock, *tried);
        auto var = model.compute_variable(variable, HostModel::Target::fresh);
        if (var && var->handling[HOST_HANDLING_WRITE].value_or(false)) out = tried;
    }
    model.set_value(lock, *held);
    return out;
}

// The refusals come in order (not computed, read-only handling, not valid now, no type) before the
// value is looked at, so the first failing rule gives the reason. On acceptance, out.value holds
// the value converted for the write.
WriteCheck check_write(HostModel& model, std::u16string_view variable, const VARIANT& given, const std::string& lang) {
    WriteCheck out;
    // A fresh computation: handling, validity and ranges as the module gives them for the values now.
    auto var = model.compute_variable(variable, HostModel::Target::fresh);
    if (!var) return {tool_text(Tx::not_computed, lang), {}};
    // Only handling the module actually sets can refuse here; a variable with no written handling
    // passes this step.
    if (var->handling_written() && !var->handling[HOST_HANDLING_WRITE].value_or(false))
        return {read_only_refusal(model, variable, lang), {}};
    // Only a computed false refuses the write here.
    if (model.compute_var_validity(variable, HostModel::Target::fresh) == false)
        return {tool_text(Tx::not_valid_now, lang), {}};
    const HostVarType* type = var->type_descriptor();
    if (!type || !type->code) return {tool_text(Tx::no_type, lang), {}};
    const std::optional<double> n = number_of(given);
    switch (*type->code) {
        case HOST_TYPE_FLOAT: {
            if (!n) return {tool_text(Tx::wants_number, lang), {}};
            const float f = static_cast<float>(*n);
            // A double that is finite but beyond float range, such as 1e39, becomes infinite as a
            // float and is refused.
            if (!std::isfinite(*n) || !std::isfinite(f)) return {tool_text(Tx::not_float, lang), {}};
            if (std::string why = outside_ranges_of(model, variable, *n, *type, lang); !why.empty()) return {why, {}};
            // The stored value is the given double, not the float-rounded one, and the ranges were
            // checked against that same double.
            out.value = qvr::Variant::r8(*n);
            return out;
        }
        case HOST_TYPE_UNSIGNED:
        case HOST_TYPE_ENUMERATED:
        case HOST_TYPE_BIT_ENUMERATED:
        case HOST_TYPE_INDEX: {
            // Whole-number types accept only a 32-bit integer variant; a number given as a float
            // or as text is refused with wants_whole.
            if (given.vt != VT_I4) return {tool_text(Tx::wants_whole, lang), {}};
            const long long v = given.lVal;
            const int bytes = type->size.value_or(4);
            // The largest value comes from the type size: 1 byte gives 255, 2 give 65535, 3 give
            // 16777215, and 4 or more cap at 0xFFFFFFFF. So a size of 2 and a value of 70000 is
            // refused naming 2 bytes; negative values never fit.
            const long long largest = bytes >= 4 ? 0xFFFFFFFFll : (1ll << (8 * bytes)) - 1;
            if (v < 0 || v > largest) return {tool_text(Tx::not_fit_unsigned, lang, {std::to_string(bytes)}), {}};
            // A value is allowed only if the module has a text for it. The refusal lists every
            // entry's value, its own value overriding its key, with the description when there is
            // one.
            if (*type->code == HOST_TYPE_ENUMERATED && !type->enum_values.empty()) {
                ValueTexts texts(model, lang);
                if (!texts.enum_text(*type, given)) {
                    std::string allowed;
                    for (const auto& e : type->enum_values) {
                        const int32_t value = e.value ? e.value->value.value_or(e.key) : e.key;
                        allowed += (allowed.empty() ? "" : ", ") + std::to_string(value);
                        if (e.value && e.value->description) allowed += " " + texts.pick(e.value->description);
                    }
                    return {tool_text(Tx::not_a_value, lang, {allowed}), {}};
                }
            }
            if (*type->code == HOST_TYPE_BIT_ENUMERATED && !type->bit_values.empty()) {
                long long bits = 0;
                // The mask gathers every listed bit, taking the entry's value if present and its
                // key otherwise. For example, bits 0x01 and 0x04 make 0x05, so 0x03 is refused for
                // its 0x02 bit, while 0 passes.
                for (const auto& b : type->bit_values) bits |= b.value && b.value->value ? *b.value->value : b.key;
                if (v & ~bits) return {tool_text(Tx::unlisted_bits, lang), {}};
            }
            if (std::string why = outside_ranges_of(model, variable, static_cast<double>(v), *type, lang); !why.empty())
                return {why, {}};
            out.value = qvr::Variant::i4(given.lVal);
            return out;
        }
        case HOST_TYPE_PACKED_ASCII: {
            if (given.vt != VT_BSTR) return {tool_text(Tx::wants_text, lang), {}};
            std::string text = qvr::to_utf8(qvr::view_of(given.bstrVal));
            // Lower case is taken as upper case; the rest is the type's rule.
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Upper-casing happens before the character check, so "abc" passes as "ABC", and the
            // upper-cased text is what gets written.
            const std::u16string upper = qvr::from_utf8(text);
            for (char16_t c : upper)
                if (!packed_ascii_char(c))
                    return {tool_text(Tx::packed_char, lang, {qvr::to_utf8(std::u16string(1, c))}), {}};
            // A type with no known text length gives 0, so any non-empty text is then refused as
            // too long. Length is counted in UTF-16 units.
            const size_t size = text_length(*type).value_or(0);
            if (upper.size() > size) return {tool_text(Tx::longer_than, lang, {std::to_string(size)}), {}};
            out.value = qvr::Variant::str(qvr::from_utf8(text));
            return out;
        }
        case HOST_TYPE_DATE: {
            // Every date refusal from type_refusal is reported as the single wants_date text, and
            // an accepted string is written unchanged.
            if (given.vt != VT_BSTR || !type_refusal(type, given, false, lang).empty())
                return {tool_text(Tx::wants_date, lang), {}};
            out.value = qvr::Variant::str(qvr::view_of(given.bstrVal));
            return out;
        }
        default:
            return {tool_text(Tx::unwritable_type, lang), {}};
    }
}

// Collects the refreshed items of every relation that watches changed, in relation order and each
// name once. Relations are recomputed by name, and one lacking either list is skipped.
std::vector<std::u16string> refreshed_by(HostModel& model, std::u16string_view changed) {
    std::vector<std::u16string> out;
    for (const auto& relation : model.registered<HostRefreshRelation>()) {
        qvr::ComPtr<HostRefreshRelation> r = model.compute_refresh_relation(relation->bound_name());
        if (!r || !r->watched_items || !*r->watched_items || !r->refreshed_items || !*r->refreshed_items) continue;
        bool watches = false;
        for (const auto& ref : (*r->watched_items)->items) watches = watches || (ref && ref->name == changed);
        if (!watches) continue;
        for (const auto& ref : (*r->refreshed_items)->items)
            if (ref && ref->name && std::find(out.begin(), out.end(), *ref->name) == out.end())
                out.push_back(*ref->name);
    }
    return out;
}

std::vector<std::u16string> follows_from(HostModel& model, std::u16string_view changed,
                                         const std::function<bool(std::u16string_view)>& held) {
    // The ValueTexts is built in English and used only to ask for each name's unit variable. The
    // result keeps the names the caller holds, apart from changed itself and any name whose unit
    // variable is changed.
    ValueTexts texts(model, "en");
    std::vector<std::u16string> out;
    for (std::u16string& name : refreshed_by(model, changed))
        if (name != changed && held(name) && texts.unit_variable(name) != changed) out.push_back(std::move(name));
    return out;
}

}  // namespace ddhost
