#include <qvr/hart/simulated_transmitter.h>

#include "device_addressing.h"
#include "device_codes.h"
#include "measuring_chain.h"
#include "device_rules.h"
#include <qvr/hart/item_codec.h>

#include <qvr/hart/data_types.h>
#include <qvr/hart/frame.h>
#include <qvr/refhost/device.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qvr::hart {

using detail::kMbarPerMetreOfWater;
using detail::number;
using detail::whole_number;

namespace {

// The level moves around its seeded value by this much, once around in this time: slow, bounded, and visible
// in a watch refreshed every second.
constexpr double kDriftAmplitude = 0.1;  // in metres
constexpr double kDriftPeriod = 300.0;   // seconds
// Loop current limits of a 4-20 mA output: beyond them it saturates; command 40 refuses to fix it outside.
constexpr double kCurrentLow = 3.8;
constexpr double kCurrentHigh = 20.5;
constexpr double kMultidropCurrent = 4.0;

constexpr int32_t kWriteProtected = 1;  // write_protect "Yes"
constexpr int32_t kBurstOn = 1;         // burst_mode_select "On"
constexpr int32_t kBurstDefaultCommand = 1;

// The sensor faults a demonstration can set, by the start of the module's error text each raises.
struct SensorFault {
    const char* name;
    const char16_t* text;
};
constexpr SensorFault kFaults[] = {
    {"sensor", u"CHECK SENSOR AND"},
    {"adc", u"SENSOR FAULT"},
    {"temperature", u"TEMP. MEASUREMENT"},
};

// Where the module's layout of a reply names a placeholder, or another variable than the one this transmitter
// sends there: the variable whose value goes out in that place (the n-th item of that name). A host reading
// through the module still stores the reply where the module says.
struct SentInstead {
    int32_t command;
    const char16_t* module_item;
    int occurrence;
    const char16_t* variable;
};
constexpr SentInstead kSentInstead[] = {
    {15, u"dummy_float", 0, u"display_value_at_20_mA"},  // upper range value
    {15, u"dummy_float", 1, u"display_value_at_04_mA"},  // lower range value
};

double steady_seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct SimulatedTransmitter::State {
    explicit State(ComPtr<IDDDataModel> module) : model(std::move(module)) {}

    refhost::HostModel model;
    std::unique_ptr<CommandEngine> engine;
    detail::DeviceCodes codes;
    Clock clock;
    double base_level = 0.0;
    bool configuration_changed = false;
    bool cold_start = false;
    std::optional<double> fixed_current;  // command 40; absent in normal operation
    bool current_saturated = false;
    uint64_t changes = 0;

    // The chain's own state: the process, the damped pressure on the device's clock, the calibration pressures
    // of a wet calibration, the linearization table, the modes last seen, what the device reports itself.
    std::optional<double> held_level;  // metres
    double last_time = 0.0;
    double damped_mbar = 0.0;
    double empty_mbar = 0.0, full_mbar = 0.0;
    std::vector<detail::TablePoint> table;
    int64_t simulation_seen = 0;
    int64_t calibration_seen = 0;
    double normal_current = 4.0;  // the last current before an alarm, which HOLD keeps
    const detail::StatusBit* fault = nullptr;
    std::vector<const detail::StatusBit*> raised;  // the status bits the device set itself
    int64_t raised_code = 0;                       // the diagnostic code it set itself

    double real(std::u16string_view name) const { return number(*model.value(name)).value_or(0.0); }
    int64_t integer(std::u16string_view name) const { return whole_number(*model.value(name)).value_or(0); }
    void set(std::u16string_view name, double v) { model.set_value(name, *Variant::r8(v)); }
    void set_integer(std::u16string_view name, int64_t v) {
        model.set_value(name, *Variant::i4(static_cast<int32_t>(v)));
    }

    double process_level(double t) const {
        return held_level.value_or(base_level + kDriftAmplitude * std::sin(2.0 * std::numbers::pi * t / kDriftPeriod));
    }
    double pressure_of_height(double metres) const { return metres * real(u"density_factor") * kMbarPerMetreOfWater; }
    // The calibration pressures of empty and full as if each was set with the tank at that height.
    void calibrate_dry() {
        const double empty_m = real(u"empty_value") * codes.metres_of(integer(u"calibration_unit"));
        const double full_m = real(u"full_value") * codes.metres_of(integer(u"calibration_unit2"));
        empty_mbar = pressure_of_height(empty_m);
        full_mbar = pressure_of_height(full_m);
    }

    // The linearization table: the point xy_table_index_1 selects shows in xy_table_X and xy_table_Y.
    detail::TablePoint* table_point(int64_t index) {
        return index >= 1 && index <= static_cast<int64_t>(table.size()) ? &table[static_cast<size_t>(index - 1)]
                                                                         : nullptr;
    }
    void show_table_point() {
        if (const auto* point = table_point(integer(u"xy_table_index_1"))) {
            set(u"xy_table_X", point->first);
            set(u"xy_table_Y", point->second);
        }
    }
    void keep_table_point() {
        if (auto* point = table_point(integer(u"xy_table_index_1")))
            *point = {real(u"xy_table_X"), real(u"xy_table_Y")};
    }
    // A value has been set (written by a command, or set directly): what the device does with it.
    void took(std::u16string_view name, bool by_command) {
        if (name == u"xy_table_index_1") show_table_point();
        if (name == u"xy_table_X" || name == u"xy_table_Y") keep_table_point();
        // A wet calibration takes the sensor's pressure as it is now for the value set.
        const bool wet = by_command && integer(u"calibration_mode") == codes.level_calibration;
        if (name == u"empty_value") {
            if (wet)
                empty_mbar = real(u"sensor_pressure") * codes.mbar_of(integer(u"pressure_unit"));
            else
                calibrate_dry();
        }
        if (name == u"full_value") {
            if (wet)
                full_mbar = real(u"sensor_pressure") * codes.mbar_of(integer(u"pressure_unit"));
            else
                calibrate_dry();
        }
        // A mode set from outside the device (a loaded state) is not a change the device answers.
        if (!by_command && name == u"simulation_mode") simulation_seen = integer(u"simulation_mode");
        if (!by_command && name == u"calibration_mode") calibration_seen = integer(u"calibration_mode");
    }

    // A new simulation starts from the value it replaces, in its unit; a calibration that becomes wet starts
    // from the dry one.
    void follow_modes() {
        const int64_t simulation = integer(u"simulation_mode");
        if (simulation != simulation_seen) {
            simulation_seen = simulation;
            struct Start {
                int64_t mode;
                const char16_t* unit;
                const char16_t* value;
            };
            const Start starts[] = {
                {codes.simulate_current, u"current_unit", u"output_current"},
                {codes.simulate_pressure, u"pressure_unit", u"sensor_pressure"},
                {codes.simulate_level, u"level_unit", u"fill_height"},
                {codes.simulate_volume, u"displayed_unit", u"measured_parameter"},
            };
            for (const Start& start : starts)
                if (simulation == start.mode) {
                    set_integer(u"sim_unit", integer(start.unit));
                    set(u"simulation_value", real(start.value));
                }
        }
        const int64_t calibration = integer(u"calibration_mode");
        if (calibration != calibration_seen) {
            calibration_seen = calibration;
            if (calibration == codes.level_calibration) calibrate_dry();
        }
    }

    // The status bits and the diagnostic code the device sets itself: the fault, else the simulation warning.
    // Only what changes is written, so a value set from outside stays until the device changes it.
    void report() {
        std::vector<const detail::StatusBit*> wanted;
        if (fault) wanted.push_back(fault);
        const bool simulating = integer(u"simulation_mode") != codes.simulation_off;
        if (simulating && codes.simulation_warning) wanted.push_back(&*codes.simulation_warning);
        const auto has = [](const auto& list, const detail::StatusBit* b) {
            return std::find(list.begin(), list.end(), b) != list.end();
        };
        for (const detail::StatusBit* b : raised)
            if (!has(wanted, b)) set_integer(b->variable, integer(b->variable) & ~int64_t{b->bit});
        for (const detail::StatusBit* b : wanted)
            if (!has(raised, b)) set_integer(b->variable, integer(b->variable) | b->bit);
        raised = wanted;
        const int64_t code = wanted.empty() ? 0 : wanted.front()->code;
        if (code != raised_code) {
            if (const int64_t before = integer(u"diagnostic_code"); before != 0)
                set_integer(u"last_diagnostic", before);
            set_integer(u"diagnostic_code", code);
            raised_code = code;
        }
    }

    // An error of the module's status table is set: the device fails.
    bool failing() const {
        for (const detail::StatusBit& b : codes.status_bits)
            if (b.failure && (integer(b.variable) & b.bit)) return true;
        return false;
    }

    // The pressure on the sensor: the process's, or the one simulated.
    double sensor_mbar(double t) const {
        if (integer(u"simulation_mode") == codes.simulate_pressure)
            return real(u"simulation_value") * codes.mbar_of(integer(u"pressure_unit"));
        return pressure_of_height(process_level(t));
    }
    void settle() {
        last_time = clock();
        damped_mbar = sensor_mbar(last_time);
        measure();
    }

    // The measured values as of now, from the process (or the simulation) through the chain.
    void measure() {
        const double t = clock();
        const double dt = std::max(0.0, t - last_time);  // a clock set back moves nothing
        last_time = t;
        follow_modes();
        report();

        const int64_t simulation = integer(u"simulation_mode");
        const double simulated = real(u"simulation_value");
        const double pressure_unit = codes.mbar_of(integer(u"pressure_unit"));
        const double mbar = sensor_mbar(t);
        set(u"sensor_pressure", mbar / pressure_unit);
        damped_mbar = detail::first_order_lag(damped_mbar, mbar, dt, real(u"level_damping"));

        const int64_t calibration = integer(u"calibration_mode");
        const double density = real(u"density_factor");
        const double height_m = density > 0.0 ? damped_mbar / (density * kMbarPerMetreOfWater) : 0.0;
        double level =
            calibration == codes.level_calibration
                ? detail::wet_calibrated(damped_mbar, real(u"empty_value"), empty_mbar, real(u"full_value"), full_mbar)
                : height_m / codes.metres_of(integer(u"level_unit"));
        if (simulation == codes.simulate_level) level = simulated;
        set(u"fill_height", level);

        double value = level;
        if (calibration == codes.pressure_calibration) {
            value = damped_mbar / pressure_unit;
        } else if (calibration == codes.dry_percent) {
            const double full_m = real(u"full_value") * codes.metres_of(integer(u"calibration_unit2"));
            value = full_m != 0.0 ? level * codes.metres_of(integer(u"level_unit")) / full_m * 100.0 : 0.0;
        } else if (integer(u"linearization_mode") == codes.table_active) {
            value = detail::linearized(table, level).value_or(level);
        }
        if (simulation == codes.simulate_volume) value = simulated;
        set(u"measured_parameter", value);

        const double low = integer(u"current_low_limit") == codes.low_limit_on ? 4.0 : kCurrentLow;
        const detail::Output out = detail::output_of(value, real(u"display_value_at_04_mA"),
                                                     real(u"display_value_at_20_mA"), low, kCurrentHigh);
        set(u"percent_range", out.percent);
        current_saturated = false;
        double current = out.current;
        if (fixed_current) {
            current = *fixed_current;
        } else if (multidrop()) {
            current = kMultidropCurrent;
        } else if (simulation == codes.simulate_current) {
            current = simulated;
        } else if (failing()) {
            const int64_t alarm = integer(u"alarm_selection_code_1");
            current = alarm == codes.alarm_min   ? codes.current_min
                      : alarm == codes.alarm_max ? codes.current_max
                                                 : normal_current;
        } else {
            current_saturated = out.saturated;
            normal_current = out.current;
        }
        set(u"output_current", current);
    }

    // A polling address other than 0 parks the loop at 4 mA: the device shares its pair with others.
    bool multidrop() const { return integer(u"polling_address") != 0; }

    uint8_t status() const {
        uint8_t s = 0;
        if (failing()) s |= device_status::malfunction;
        if (configuration_changed) s |= device_status::configuration_changed;
        if (cold_start) s |= device_status::cold_start;
        if (fixed_current || multidrop()) s |= device_status::loop_current_fixed;
        if (current_saturated && !fixed_current && !multidrop()) s |= device_status::loop_current_saturated;
        const double percent = real(u"percent_range");
        if (percent < 0.0 || percent > 100.0) s |= device_status::primary_variable_out_of_limits;
        for (const char16_t* name : {u"xmtr_specific_status_0", u"xmtr_specific_status_1", u"xmtr_specific_status_2",
                                     u"xmtr_specific_status_3", u"xmtr_specific_status_4", u"xmtr_specific_status_5"})
            if (integer(name) != 0) s |= device_status::more_status_available;
        return s;
    }

    Address own_address() const {
        return Address::unique(static_cast<uint16_t>(integer(u"manufacturer_id")),
                               static_cast<uint8_t>(integer(u"device_type")),
                               static_cast<uint32_t>(integer(u"device_id")));
    }

    // The response code of a command, or -1 when the request gets no answer at all.
    int execute(int32_t command, std::span<const uint8_t> data);
    int write(int32_t command, const DecodedRequest& request);

    // What the request being answered changed, so that a refused one changes nothing.
    Keeper keeper;
    struct Undo {
        std::vector<std::pair<std::u16string, Variant>> values;
        bool configuration_changed = false;
        bool wrote = false;  // a write command took its values
        double empty_mbar = 0.0, full_mbar = 0.0;
        int64_t simulation_seen = 0, calibration_seen = 0;
    } undo;
    void begin() {
        undo = Undo{{}, configuration_changed, false, empty_mbar, full_mbar, simulation_seen, calibration_seen};
    }
    void remember(std::u16string_view name) { undo.values.emplace_back(std::u16string(name), model.value(name)); }
    void roll_back() {
        for (auto it = undo.values.rbegin(); it != undo.values.rend(); ++it) model.set_value(it->first, *it->second);
        configuration_changed = undo.configuration_changed;
        empty_mbar = undo.empty_mbar;
        full_mbar = undo.full_mbar;
        simulation_seen = undo.simulation_seen;
        calibration_seen = undo.calibration_seen;
        keep_table_point();
        begin();
    }
    bool error(int32_t command, int rc) {
        const auto meaning = engine->meaning(command, rc);
        return meaning ? meaning->error() : rc != 0;
    }
    // The reply data field for `rc`; absent when the device's values do not fit the reply.
    std::optional<std::vector<uint8_t>> respond(int32_t command, int rc) {
        const uint8_t s = status();
        const auto code = static_cast<uint8_t>(rc);
        if (!engine->meaning(command, rc)) return std::vector<uint8_t>{code, s};
        const bool with_items = !error(command, rc);
        auto data = engine->reply(command, code, s, with_items);
        if (!data || (with_items && !send_instead(command, *data))) return std::nullopt;
        return std::move(*data);
    }
    bool send_instead(int32_t command, std::vector<uint8_t>& data) {
        for (const SentInstead& sent : kSentInstead) {
            if (sent.command != command) continue;
            int seen = 0;
            for (const auto& e : engine->reply_layout(command)) {
                if (!e.name || *e.name != sent.module_item || seen++ != sent.occurrence) continue;
                if (!detail::put_item(e, *model.value(sent.variable), data)) return false;
            }
        }
        return true;
    }
};

int SimulatedTransmitter::State::write(int32_t command, const DecodedRequest& request) {
    detail::DeviceRules rules(model, *engine, command);
    if (integer(u"write_protect") == kWriteProtected) return rules.listed_or(7, 16);
    for (const auto& item : request.items) {
        if (item.info || item.index) continue;
        if (const int rc = rules.check_write(item.name, *item.value); rc != 0) return rc;
    }
    for (const auto& item : request.items) {
        if (item.info || item.index) continue;
        remember(item.name);
        model.set_value(item.name, *item.value);
        took(item.name, true);
    }
    configuration_changed = true;
    undo.wrote = true;
    return 0;
}

int SimulatedTransmitter::State::execute(int32_t command, std::span<const uint8_t> data) {
    const auto operation = engine->operation(command);
    if (!operation) return 64;  // not implemented
    // Decoding sets the index items in the state.
    for (const auto& e : engine->request_layout(command))
        if (e.index && e.name) remember(*e.name);
    DecodedRequest request = engine->decode_request(command, data);
    if (request.response_code != 0) return request.response_code;
    detail::DeviceRules rules(model, *engine, command);
    switch (command) {
        case 11: {
            // Only the device with that tag answers.
            for (const auto& item : request.items)
                if (item.name == u"tag" && !VariantEquals(*item.value, *model.value(u"tag"))) return -1;
            return 0;
        }
        case 38:
            configuration_changed = false;
            return 0;
        case 40: {
            const auto current = request.items.empty() ? std::nullopt : number(*request.items.front().value);
            if (!current) return 5;
            if (multidrop()) return rules.listed_or(11, 16);
            if (*current == 0.0) {
                fixed_current.reset();
            } else {
                if (*current > kCurrentHigh) return rules.listed_or(3, 2);
                if (*current < kCurrentLow) return rules.listed_or(4, 2);
                fixed_current = static_cast<float>(*current);
            }
            measure();
            return 0;
        }
        case 42:
            fixed_current.reset();
            return 0;
        default:
            break;
    }
    if (*operation == HOST_OP_WRITE) return write(command, request);
    return 0;
}

SimulatedTransmitter::SimulatedTransmitter(ComPtr<IDDDataModel> module, int polling_address, Clock clock)
    : state_(std::make_unique<State>(std::move(module))) {
    State& s = *state_;
    s.model.init();
    // The same device the reference host simulates in process.
    refhost::SimulatedDevice().load_into(s.model);
    s.model.set_value(u"polling_address", *Variant::i4(polling_address));
    s.engine = std::make_unique<CommandEngine>(s.model);
    s.codes = detail::read_device_codes(s.model);
    s.base_level = s.real(u"fill_height");
    s.table.assign(static_cast<size_t>(s.codes.table_points), detail::TablePoint{});
    s.keep_table_point();
    s.simulation_seen = s.integer(u"simulation_mode");
    s.calibration_seen = s.integer(u"calibration_mode");
    s.calibrate_dry();
    if (clock) {
        s.clock = std::move(clock);
    } else {
        const auto start = std::chrono::steady_clock::now();
        s.clock = [start] { return steady_seconds(start); };
    }
    s.settle();
}

SimulatedTransmitter::~SimulatedTransmitter() = default;

std::optional<std::vector<uint8_t>> SimulatedTransmitter::answer(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    auto frame = decode_frame(bytes);
    // HART 5: a short frame is command 0 at the polling address, and nothing else.
    if (!frame || !detail::addressed_to(*frame, static_cast<int>(s.integer(u"polling_address")), s.own_address(), {11}))
        return std::nullopt;

    s.measure();
    s.begin();
    int rc = s.execute(frame->command, frame->data);
    if (rc < 0 || s.error(frame->command, rc)) s.roll_back();
    if (rc < 0) return std::nullopt;
    // What a write changed shows in its own reply (a simulation's unit, its warning).
    if (s.undo.wrote) {
        for (const char16_t* name : {u"sim_unit", u"simulation_value"}) s.remember(name);
        s.measure();
    }
    auto data = s.respond(frame->command, rc);
    // A value the reply cannot carry, or a write that cannot be made lasting: a device-specific error.
    if (!data || (s.undo.wrote && s.keeper && !s.keeper(s.model))) {
        s.roll_back();
        rc = 6;
        data = s.respond(frame->command, rc);
    }
    if (s.undo.wrote) ++s.changes;
    s.cold_start = frame->command == 42 && rc == 0;  // reported once, on the reply after the reset

    Frame reply;
    reply.type = FrameType::ack;
    reply.address = detail::reply_address(*frame, s.own_address());
    reply.command = frame->command;
    reply.data = std::move(*data);
    auto encoded = encode_frame(reply);
    // What the module says while the device computes is of no use on the wire; it would only pile up.
    s.model.message_list().texts.clear();
    if (!encoded) return std::nullopt;
    return std::move(*encoded);
}

refhost::HostModel& SimulatedTransmitter::state() { return state_->model; }
CommandEngine& SimulatedTransmitter::engine() { return *state_->engine; }

Variant SimulatedTransmitter::value(std::u16string_view name) const {
    std::lock_guard lock(mutex_);
    return state_->model.value(name);
}

void SimulatedTransmitter::set_value(std::u16string_view name, const Variant& value) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    s.model.set_value(name, *value);
    s.took(name, false);
    if (name == u"fill_height") s.base_level = s.real(u"fill_height");
}

void SimulatedTransmitter::hold_level(std::optional<double> metres) {
    std::lock_guard lock(mutex_);
    state_->held_level = metres;
}

void SimulatedTransmitter::settle() {
    std::lock_guard lock(mutex_);
    state_->settle();
}

bool SimulatedTransmitter::set_fault(std::optional<std::string_view> name) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!name) {
        s.fault = nullptr;
        return true;
    }
    for (const SensorFault& f : kFaults)
        if (*name == f.name) {
            s.fault = s.codes.bit_starting(f.text);
            return s.fault != nullptr;
        }
    return false;
}

std::vector<std::pair<std::string, std::string>> SimulatedTransmitter::faults() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const SensorFault& f : kFaults) out.emplace_back(f.name, to_utf8(f.text));
    return out;
}

bool SimulatedTransmitter::bursting() const {
    std::lock_guard lock(mutex_);
    return state_->integer(u"burst_mode_select") == kBurstOn;
}

std::optional<std::vector<uint8_t>> SimulatedTransmitter::burst_frame() {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (s.integer(u"burst_mode_select") != kBurstOn) return std::nullopt;
    // Command 108 only takes the burst options the module lists (1, 2, 3); an unset number bursts the PV.
    int64_t command = s.integer(u"burst_command_number");
    if (command < 1 || command > 3) command = kBurstDefaultCommand;
    s.measure();
    auto data = s.engine->reply(static_cast<int32_t>(command), 0, s.status(), true);
    s.model.message_list().texts.clear();
    if (!data) return std::nullopt;
    Frame frame;
    frame.type = FrameType::back;
    frame.address = s.own_address().with_primary_master(true).with_burst_mode(true);
    frame.command = static_cast<uint8_t>(command);
    frame.data = std::move(*data);
    auto encoded = encode_frame(frame);
    if (!encoded) return std::nullopt;
    return std::move(*encoded);
}

void SimulatedTransmitter::keep_with(Keeper keeper) {
    std::lock_guard lock(mutex_);
    state_->keeper = std::move(keeper);
}

uint64_t SimulatedTransmitter::changes() const {
    std::lock_guard lock(mutex_);
    return state_->changes;
}

int SimulatedTransmitter::polling_address() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(state_->integer(u"polling_address"));
}

std::array<uint8_t, 5> SimulatedTransmitter::long_address() const {
    std::lock_guard lock(mutex_);
    std::array<uint8_t, 5> out{};
    const Address address = state_->own_address();
    const auto bytes = address.bytes();
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

uint8_t SimulatedTransmitter::device_status() const {
    std::lock_guard lock(mutex_);
    return state_->status();
}

}  // namespace qvr::hart
