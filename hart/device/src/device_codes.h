// What the transmitter's arithmetic needs of the module's words: the codes of the enumerations it branches on
// (calibration, simulation, alarm and linearization modes), what each unit code measures, the span of current
// its output can drive, and its status table (which bit carries which diagnostic, and whether it is an error).
// Read once from the module's variables as they compute for the seeded device, found by their texts, so that
// every number stays where the module says it.
#pragma once

#include <qvr/refhost/model.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvr::hart::detail {

// A bit of one of the transmitter-specific status bytes that carries a diagnostic of the device.
struct StatusBit {
    std::u16string variable;  // xmtr_specific_status_N
    int32_t bit = 0;
    int64_t code = 0;      // the error or warning number its text ends in
    bool failure = false;  // an error (the device fails), not a warning
    std::u16string text;   // in English, as the module words it
};

struct DeviceCodes {
    static constexpr int64_t none = -1;  // a code the module does not list: never matches a value

    // calibration_mode
    int64_t level_calibration = none, dry_height = none, dry_percent = none, pressure_calibration = none;
    // simulation_mode
    int64_t simulation_off = none, simulate_current = none, simulate_pressure = none, simulate_level = none,
            simulate_volume = none;
    // alarm_selection_code_1, current_low_limit, linearization_mode
    int64_t alarm_min = none, alarm_max = none, alarm_hold = none;
    int64_t low_limit_on = none;
    int64_t table_active = none;
    // The points of the linearization table, xy_table_index_1 from 1 to this.
    int64_t table_points = 0;

    // The unit codes of lengths (metres per unit) and of pressures (mbar per unit).
    std::map<int64_t, double> metres;
    std::map<int64_t, double> mbar;
    double metres_of(int64_t unit) const;  // 1 for a unit that is no length: the value is taken as it is
    double mbar_of(int64_t unit) const;    // 1 for a unit that is no pressure

    // The current the output can drive: the range the module gives a simulated current (its alarm currents).
    double current_min = 3.6, current_max = 22.0;

    std::vector<StatusBit> status_bits;
    std::optional<StatusBit> simulation_warning;
    const StatusBit* bit_starting(std::u16string_view text) const;
};

// Reads the codes from `model` (the device's own state, seeded). Leaves its values as they were.
DeviceCodes read_device_codes(refhost::HostModel& model);

}  // namespace qvr::hart::detail
