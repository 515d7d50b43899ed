/*
 * Pure functions of their arguments that keep no state, so the caller carries the lag's previous
 * value from one call to the next.
 */
#include "measuring_chain.h"

#include <algorithm>
#include <cmath>

namespace qvr::hart::detail {

double first_order_lag(double previous, double input, double dt, double tau) {
    // A tau of zero or less returns the input at once, and no division by tau is reached.
    if (tau <= 0.0) return input;
    return input + (previous - input) * std::exp(-dt / tau);
}

double wet_calibrated(double pressure, double empty, double empty_pressure, double full, double full_pressure) {
    if (full_pressure == empty_pressure) return empty;
    return empty + (pressure - empty_pressure) / (full_pressure - empty_pressure) * (full - empty);
}

std::optional<double> linearized(std::span<const TablePoint> table, double level) {
    // Only the leading run of strictly rising levels counts: with levels 0, 1, 3, 2 the last point
    // is dropped and used is 3.
    size_t used = table.empty() ? 0 : 1;
    while (used < table.size() && table[used].first > table[used - 1].first) ++used;
    if (used < 2) return std::nullopt;
    size_t i = 1;  // the segment [i-1, i] that holds the level, or the end segment nearest to it
    while (i + 1 < used && level > table[i].first) ++i;
    const auto& [x0, y0] = table[i - 1];
    const auto& [x1, y1] = table[i];
    return y0 + (level - x0) / (x1 - x0) * (y1 - y0);
}

Output output_of(double value, double value_at_4mA, double value_at_20mA, double low, double high) {
    Output out;
    // Equal values for 4 and 20 mA leave percent at 0, which gives 4 mA.
    if (value_at_20mA != value_at_4mA) out.percent = (value - value_at_4mA) / (value_at_20mA - value_at_4mA) * 100.0;
    const double current = 4.0 + 16.0 * out.percent / 100.0;
    out.saturated = current < low || current > high;
    out.current = std::clamp(current, low, high);
    return out;
}

}  // namespace qvr::hart::detail
