// The arithmetic of the transmitter's measuring chain, apart from where its inputs come from: the damping lag,
// the calibration from pressure to the measured value, the linearization table and the output current.
#pragma once

#include <optional>
#include <span>
#include <utility>

namespace qvr::hart::detail {

inline constexpr double kMbarPerMetreOfWater = 98.0665;

// A first-order lag of time constant `tau` seconds: where `previous` moves towards `input` in `dt` seconds. A
// step reaches 63 % of its height after `tau`; no damping (tau 0) follows at once.
double first_order_lag(double previous, double input, double dt, double tau);

// A wet calibration: `empty` and `full` are the values measured at the pressures the device took when each was
// set; in between and beyond, the value is linear in the pressure. Equal pressures give `empty`.
double wet_calibrated(double pressure, double empty, double empty_pressure, double full, double full_pressure);

// The linearization table: the points (level, volume) in the order entered, used while the level rises from one
// to the next; linear between them and along the end segments beyond. Absent with fewer than two such points.
using TablePoint = std::pair<double, double>;
std::optional<double> linearized(std::span<const TablePoint> table, double level);

// The output current of a measured value: 4 to 20 mA over the values for 4 and 20 mA.
struct Output {
    double percent = 0.0;
    double current = 0.0;
    bool saturated = false;  // the current would leave [low, high] and is held at its end
};
Output output_of(double value, double value_at_4mA, double value_at_20mA, double low, double high);

}  // namespace qvr::hart::detail
