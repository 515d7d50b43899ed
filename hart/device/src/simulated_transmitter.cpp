#include <qvr/hart/simulated_transmitter.h>

#include "device_addressing.h"
#include "device_rules.h"
#include <qvr/hart/item_codec.h>

#include <qvr/hart/data_types.h>
#include <qvr/hart/frame.h>
#include <qvr/refhost/device.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qvr::hart {

using detail::number;
using detail::whole_number;

namespace {

// The level moves around its seeded value by this much, once around in this time: slow, bounded, and visible
// in a watch refreshed every second.
constexpr double kDriftAmplitude = 0.1;  // in the level's unit (m)
constexpr double kDriftPeriod = 300.0;   // seconds
// Loop current limits of a 4-20 mA output: beyond them it saturates; command 40 refuses to fix it outside.
constexpr double kCurrentLow = 3.8;
constexpr double kCurrentHigh = 20.5;
constexpr double kMultidropCurrent = 4.0;
constexpr double kMbarPerMetreOfWater = 98.0665;

constexpr int32_t kWriteProtected = 1;  // write_protect "Yes"
constexpr int32_t kBurstOn = 1;         // burst_mode_select "On"
constexpr int32_t kBurstDefaultCommand = 1;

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
    Clock clock;
    double base_level = 0.0;
    bool configuration_changed = false;
    bool cold_start = false;
    std::optional<double> fixed_current;  // command 40; absent in normal operation
    bool current_saturated = false;
    uint64_t changes = 0;

    double real(std::u16string_view name) const { return number(*model.value(name)).value_or(0.0); }
    int64_t integer(std::u16string_view name) const { return whole_number(*model.value(name)).value_or(0); }
    void set(std::u16string_view name, double v) { model.set_value(name, *Variant::r8(v)); }

    // The measured values as of now: level, pressure, primary value, percent of range and loop current.
    void measure() {
        const double t = clock();
        const double level = base_level + kDriftAmplitude * std::sin(2.0 * std::numbers::pi * t / kDriftPeriod);
        set(u"fill_height", level);
        set(u"sensor_pressure", level * real(u"density_factor") * kMbarPerMetreOfWater);
        const double empty = real(u"empty_value");
        const double full = real(u"full_value");
        const double percent = full != empty ? (level - empty) / (full - empty) * 100.0 : 0.0;
        set(u"percent_range", percent);
        // The primary value is the percentage shown on the display range (the 4 and 20 mA display values), so
        // that command 15's range values and commands 1-3 agree.
        const double lower = real(u"display_value_at_04_mA");
        const double upper = real(u"display_value_at_20_mA");
        set(u"measured_parameter", lower + (upper - lower) * percent / 100.0);
        const double current = 4.0 + 16.0 * percent / 100.0;
        current_saturated = current < kCurrentLow || current > kCurrentHigh;
        if (fixed_current)
            set(u"output_current", *fixed_current);
        else if (multidrop())
            set(u"output_current", kMultidropCurrent);
        else
            set(u"output_current", std::clamp(current, kCurrentLow, kCurrentHigh));
    }

    // A polling address other than 0 parks the loop at 4 mA: the device shares its pair with others.
    bool multidrop() const { return integer(u"polling_address") != 0; }

    uint8_t status() const {
        uint8_t s = 0;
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
    } undo;
    void begin() { undo = Undo{{}, configuration_changed, false}; }
    void remember(std::u16string_view name) { undo.values.emplace_back(std::u16string(name), model.value(name)); }
    void roll_back() {
        for (auto it = undo.values.rbegin(); it != undo.values.rend(); ++it) model.set_value(it->first, *it->second);
        configuration_changed = undo.configuration_changed;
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
    s.base_level = s.real(u"fill_height");
    if (clock) {
        s.clock = std::move(clock);
    } else {
        const auto start = std::chrono::steady_clock::now();
        s.clock = [start] { return steady_seconds(start); };
    }
    s.measure();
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
    state_->model.set_value(name, *value);
    if (name == u"fill_height") state_->base_level = state_->real(u"fill_height");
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
