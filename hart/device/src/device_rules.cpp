/*
 * Checks a value that a write command would store against what the module says of the variable for
 * the device as it is now. Each refusal becomes a response code the current command lists.
 * check_write computes the variable afresh, then tests its handling, and by type its enumeration,
 * bit mask, numeric ranges or date; 0 lets the write go ahead. Where the preferred code is not
 * listed for the command, listed_or takes a fallback.
 */
#include "device_rules.h"

#include <qvr/hart/item_codec.h>

#include <qvr/hart/data_types.h>

#include <algorithm>
#include <limits>

namespace qvr::hart::detail {

using refhost::HostModel;
using refhost::HostVarType;

namespace {

// Limits the wire itself sets where the module states no range (hart-wire: 5 to 20 preambles).
struct WireLimit {
    const char16_t* variable;
    double min;
    double max;
};
// Used only when the module gives a variable no range: response_preambles must then lie in 5-20.
constexpr WireLimit wire_limits[] = {{u"response_preambles", 5, 20}};

// 1 above, -1 below, 0 inside the ranges (any one of them); 0 when there are none.
int outside(double v, const HostVarType& type, std::u16string_view variable) {
    std::vector<std::pair<double, double>> ranges;
    constexpr double lowest = std::numeric_limits<double>::lowest();
    constexpr double highest = std::numeric_limits<double>::max();
    std::vector<int32_t> indexes;
    for (const auto& [i, bound] : type.min_values) indexes.push_back(i);
    for (const auto& [i, bound] : type.max_values) indexes.push_back(i);
    std::sort(indexes.begin(), indexes.end());
    // The union of the indexes, so a range with only a minimum or only a maximum stays open on its
    // other side.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (int32_t i : indexes) {
        const auto min = type.min_values.count(i) ? number(*type.min_values.at(i)) : std::nullopt;
        const auto max = type.max_values.count(i) ? number(*type.max_values.at(i)) : std::nullopt;
        ranges.emplace_back(min.value_or(lowest), max.value_or(highest));
    }
    if (ranges.empty())
        for (const WireLimit& l : wire_limits)
            if (variable == l.variable) ranges.emplace_back(l.min, l.max);
    if (ranges.empty()) return 0;
    for (const auto& [min, max] : ranges)
        if (v >= min && v <= max) return 0;
    const bool below_all = std::all_of(ranges.begin(), ranges.end(), [&](const auto& r) { return v < r.first; });
    return below_all ? -1 : 1;
}

bool in_enumeration(int64_t v, const HostVarType& type) {
    return std::any_of(type.enum_values.begin(), type.enum_values.end(),
                       [&](const HostVarType::EnumEntry& e) { return e.value && e.value->value.value_or(e.key) == v; });
}

bool in_bits(int64_t v, const HostVarType& type) {
    int64_t bits = 0;
    // A mask of every bit any entry names; a value with any other bit set is refused.
    for (const auto& b : type.bit_values) bits |= b.value && b.value->value ? *b.value->value : b.key;
    return (v & ~bits) == 0;
}

}  // namespace

bool DeviceRules::listed(int code) {
    const auto meaning = engine_.meaning(command_, code);
    return meaning && meaning->listed;
}

// Example: with 16 unlisted and 7 listed this gives 7; when neither is listed the preferred code
// is still returned.
int DeviceRules::listed_or(int preferred, int fallback) {
    if (listed(preferred)) return preferred;
    return listed(fallback) ? fallback : preferred;
}

int DeviceRules::check_write(std::u16string_view variable, const VARIANT& value) {
    // A fresh object: the attributes as the module gives them for the device's values now.
    const auto computed = model_.compute_variable(variable, HostModel::Target::fresh);
    // A variable the model cannot compute is not checked.
    if (!computed) return 0;
    // A handling that is present and false refuses the write: 16 where the command lists it,
    // otherwise 7.
    if (computed->handling[0] && !*computed->handling[0]) return listed_or(16, 7);
    const HostVarType* type = computed->type_descriptor();
    if (!type || !type->code) return 0;
    switch (*type->code) {
        case HOST_TYPE_ENUMERATED:
            // A value that is no whole number becomes -1; a type with no entries accepts any
            // value.
            if (!type->enum_values.empty() && !in_enumeration(whole_number(value).value_or(-1), *type))
                return listed_or(2, 9);
            return 0;
        case HOST_TYPE_BIT_ENUMERATED:
            if (!type->bit_values.empty() && !in_bits(whole_number(value).value_or(-1), *type)) return listed_or(2, 9);
            return 0;
        case HOST_TYPE_FLOAT:
        case HOST_TYPE_UNSIGNED: {
            const auto v = number(value);
            if (!v) return listed_or(2, 9);
            const int side = outside(*v, *type, variable);
            // 3 above the ranges, 4 below, each falling back to 2.
            if (side > 0) return listed_or(3, 2);
            if (side < 0) return listed_or(4, 2);
            return 0;
        }
        case HOST_TYPE_DATE:
            // The same date rule as every writer's: a day of the calendar the three bytes can carry.
            if (value.vt != VT_BSTR || !parse_date(to_utf8(view_of(value.bstrVal)))) return listed_or(2, 6);
            return 0;
        default:
            return 0;
    }
}

}  // namespace qvr::hart::detail
