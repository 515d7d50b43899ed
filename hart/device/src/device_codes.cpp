/*
 * Reads from the module's enumerations, unit lists, ranges and status bytes the numbers the
 * simulated transmitter computes with, each found by the English text the module gives it.
 * Enumeration entries are listed with their codes and cleaned texts, then matched against fixed
 * texts. Unit texts are matched against the two factor tables to fill maps of metres or mbar per
 * unit. The current span is read from the range of simulation_value while simulation_mode is
 * briefly switched to current, and the mode is then put back. Status bits come from the six
 * transmitter-specific status bytes, keeping those whose text ends in a number.
 */
#include "device_codes.h"

#include "measuring_chain.h"

#include <qvr/hart/item_codec.h>

#include <algorithm>
#include <span>

namespace qvr::hart::detail {

using refhost::HostModel;
using refhost::HostVarType;

namespace {

// What each unit is, by the text the module shows for it.
struct UnitFactor {
    const char16_t* text;
    double factor;
};
// Metres per unit of length; a unit whose text is not here gets no entry, and metres_of then takes
// it as 1.
constexpr UnitFactor kLengths[] = {
    {u"m", 1.0}, {u"cm", 0.01}, {u"dm", 0.1}, {u"ft", 0.3048}, {u"inch", 0.0254},
};
// Millibar per unit of pressure; the water columns are derived from kMbarPerMetreOfWater.
constexpr UnitFactor kPressures[] = {
    {u"mbar", 1.0},
    {u"bar", 1000.0},
    {u"mH2O", kMbarPerMetreOfWater},
    {u"mmH2O", kMbarPerMetreOfWater / 1000.0},
    {u"ftH2O", kMbarPerMetreOfWater * 0.3048},
    {u"inH2O", kMbarPerMetreOfWater * 0.0254},
    {u"psi", 68.947573},
    {u"Pa", 0.01},
    {u"hPa", 1.0},
    {u"MPa", 10000.0},
    {u"mmHg", 1.3332237},
    {u"inHg", 33.863886},
    {u"g/cm2", 0.980665},
    {u"kg/cm2", 980.665},
    {u"kgf/cm2", 980.665},
    {u"lb/ft2", 0.47880259},
};

const std::u16string kStatusBytes[] = {u"xmtr_specific_status_0", u"xmtr_specific_status_1", u"xmtr_specific_status_2",
                                       u"xmtr_specific_status_3", u"xmtr_specific_status_4", u"xmtr_specific_status_5"};

// The English text of a description ("LEVEL       |049FUELLSTAND" -> "LEVEL"), without trailing blanks.
std::u16string english(const std::optional<std::u16string>& description) {
    if (!description) return {};
    // Without a '|', find gives npos and the whole description is kept.
    std::u16string text = description->substr(0, description->find(u'|'));
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}

struct Listed {
    int64_t code;
    std::u16string text;
};

// The returned descriptor is read from the variable held in holder, so the caller keeps holder
// while it uses the pointer; null when the variable does not compute.
const HostVarType* type_of(HostModel& model, std::u16string_view variable, ComPtr<refhost::HostVariable>& holder) {
    holder = model.compute_variable(variable, HostModel::Target::fresh);
    return holder ? holder->type_descriptor() : nullptr;
}

std::vector<Listed> enumeration(HostModel& model, std::u16string_view variable) {
    std::vector<Listed> out;
    ComPtr<refhost::HostVariable> var;
    if (const HostVarType* type = type_of(model, variable, var))
        for (const auto& e : type->enum_values)
            if (e.value) out.push_back({e.value->value.value_or(e.key), english(e.value->description)});
    return out;
}

// The first entry with exactly this text; none (-1) when no entry has it.
int64_t code_of(const std::vector<Listed>& listed, std::u16string_view text) {
    for (const Listed& l : listed)
        if (l.text == text) return l.code;
    return DeviceCodes::none;
}

void units_of(const std::vector<Listed>& listed, std::span<const UnitFactor> factors, std::map<int64_t, double>& into) {
    for (const Listed& l : listed)
        for (const UnitFactor& f : factors)
            if (l.text == f.text) into[l.code] = f.factor;
}

// The number a status text ends in ("... WARNING NR.      613"); 0 when it ends in none.
int64_t trailing_number(std::u16string_view text) {
    // Example: for "... WARNING NR.      613", start stops at the 6 and n builds 6, 61, 613; a
    // text ending in a non-digit gives 0.
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= u'0' && text[start - 1] <= u'9') --start;
    int64_t n = 0;
    for (size_t i = start; i < text.size(); ++i) n = n * 10 + (text[i] - u'0');
    return n;
}

}  // namespace

double DeviceCodes::metres_of(int64_t unit) const {
    const auto it = metres.find(unit);
    return it == metres.end() ? 1.0 : it->second;
}

double DeviceCodes::mbar_of(int64_t unit) const {
    const auto it = mbar.find(unit);
    return it == mbar.end() ? 1.0 : it->second;
}

const StatusBit* DeviceCodes::bit_starting(std::u16string_view text) const {
    // The first bit in the order read_device_codes added them, so the order of the status bytes
    // decides.
    for (const StatusBit& b : status_bits)
        if (b.text.starts_with(text)) return &b;
    return nullptr;
}

DeviceCodes read_device_codes(HostModel& model) {
    DeviceCodes c;
    const auto calibration = enumeration(model, u"calibration_mode");
    c.level_calibration = code_of(calibration, u"LEVEL");
    c.dry_height = code_of(calibration, u"DRY CALIBR.H");
    c.dry_percent = code_of(calibration, u"DRY CALIBR.%");
    c.pressure_calibration = code_of(calibration, u"PRESSURE");

    const auto simulation = enumeration(model, u"simulation_mode");
    c.simulation_off = code_of(simulation, u"OFF");
    c.simulate_current = code_of(simulation, u"CURRENT");
    c.simulate_pressure = code_of(simulation, u"PRESSURE");
    c.simulate_level = code_of(simulation, u"LEVEL/DIST.");
    c.simulate_volume = code_of(simulation, u"VOLUME");

    const auto alarms = enumeration(model, u"alarm_selection_code_1");
    c.alarm_min = code_of(alarms, u"MIN.");
    c.alarm_max = code_of(alarms, u"MAX.");
    c.alarm_hold = code_of(alarms, u"HOLD");
    c.low_limit_on = code_of(enumeration(model, u"current_low_limit"), u"ON");
    c.table_active = code_of(enumeration(model, u"linearization_mode"), u"ACTIVATE TABLE");
    // The largest listed index is the table's last point.
    for (const Listed& point : enumeration(model, u"xy_table_index_1"))
        c.table_points = std::max(c.table_points, point.code);

    for (const char16_t* unit : {u"calibration_unit", u"dry_calibration_unit", u"level_unit"})
        units_of(enumeration(model, unit), kLengths, c.metres);
    units_of(enumeration(model, u"pressure_unit"), kPressures, c.mbar);

    // The span of a simulated current is the span the output drives.
    const Variant mode = model.value(u"simulation_mode");
    // The range of simulation_value depends on simulation_mode, so the mode is set to current for
    // this read and restored afterwards, leaving the model's values as they were.
    model.set_value(u"simulation_mode", *Variant::i4(static_cast<int32_t>(c.simulate_current)));
    ComPtr<refhost::HostVariable> var;
    if (const HostVarType* type = type_of(model, u"simulation_value", var);
        type && !type->min_values.empty() && !type->max_values.empty()) {
        // Only the first range is read; a bound that is no number keeps the 3.6 or 22.0 default.
        c.current_min = number(*type->min_values.begin()->second).value_or(c.current_min);
        c.current_max = number(*type->max_values.begin()->second).value_or(c.current_max);
    }
    model.set_value(u"simulation_mode", *mode);

    for (const std::u16string& variable : kStatusBytes) {
        // A status byte that does not compute is skipped.
        if (!type_of(model, variable, var)) continue;
        for (const auto& b : var->type_descriptor()->bit_values) {
            if (!b.value) continue;
            const std::u16string text = english(b.value->description);
            const int64_t code = trailing_number(text);
            if (code == 0) continue;  // a bit without meaning
            c.status_bits.push_back(
                {variable, b.value->value.value_or(b.key), code, text.find(u"ERROR") != std::u16string::npos, text});
        }
    }
    // Left absent when no bit's text begins with SIMULATION.
    if (const StatusBit* warning = c.bit_starting(u"SIMULATION")) c.simulation_warning = *warning;
    return c;
}

}  // namespace qvr::hart::detail
