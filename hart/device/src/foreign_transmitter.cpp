#include <qvr/hart/foreign_transmitter.h>

#include "device_addressing.h"

#include <qvr/hart/address.h>
#include <qvr/hart/data_types.h>
#include <qvr/hart/frame.h>

#include <algorithm>
#include <chrono>

namespace qvr::hart {

namespace {

// Universal unit codes and device variable classifications this device uses.
constexpr uint8_t kBar = 7;
constexpr uint8_t kCelsius = 32;
constexpr uint8_t kPercent = 57;
constexpr uint8_t kNotUsed = 250;
constexpr uint8_t kPressureClass = 65;
constexpr uint8_t kTemperatureClass = 64;

// Its measurement and configuration that no universal command writes.
constexpr float kLowerRange = 0.0f;
constexpr float kUpperRange = 10.0f;
constexpr float kDamping = 0.5f;  // seconds
constexpr float kSensorLower = -1.0f;
constexpr float kSensorUpper = 16.0f;
constexpr float kMinimumSpan = 0.2f;
constexpr uint32_t kSensorSerial = 0x00A1B2;
constexpr uint8_t kRequestPreambles = 5;
constexpr uint8_t kResponsePreambles = 5;
constexpr uint8_t kDeviceRevision = 1;
constexpr uint8_t kSoftwareRevision = 3;
constexpr uint8_t kHardwareRevision = 2;
constexpr uint8_t kDeviceProfile = 1;  // a process automation device

// Device variables 0-3 in the order commands 3 and 8 give them as PV, SV, TV and QV.
struct DeviceVariable {
    uint8_t classification;
    uint8_t unit;
    float value;
};
constexpr DeviceVariable kVariables[] = {
    {kPressureClass, kBar, 2.5f},          // pressure
    {kTemperatureClass, kCelsius, 21.5f},  // sensor temperature
    {kTemperatureClass, kCelsius, 23.0f},  // electronics temperature
    {0, kPercent, 25.0f},                  // percent of range
};
constexpr float kPercentOfRange = (kVariables[0].value - kLowerRange) / (kUpperRange - kLowerRange) * 100.0f;

// Command 9's codes for the dynamic variables and the loop.
constexpr uint8_t kPercentRangeCode = 244;
constexpr uint8_t kLoopCurrentCode = 245;
constexpr uint8_t kPrimaryCode = 246;
constexpr uint8_t kGoodStatus = 0xC0;  // good, not limited

// Response codes: those every command shares (frame.h), and two the commands that give them define.
constexpr int kInvalidSelection = response_code::invalid_selection;
constexpr int kTooFewBytes = response_code::too_few_bytes;
constexpr int kDeviceSpecific = response_code::device_specific_error;
constexpr int kCounterMismatch = 9;  // command 38: the configuration change counter does not match
constexpr int kInvalidMode = 12;     // command 6: a loop current mode it does not know
constexpr int kNotImplemented = response_code::not_implemented;

std::string trimmed(std::string text, char pad) {
    text.erase(text.find_last_not_of(pad) + 1);
    return text;
}

struct Writer {
    std::vector<uint8_t>& out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
    void u24(uint32_t v) { out.insert(out.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
    void f32(float v) { append_float(out, v); }
    void packed(const std::string& text, size_t bytes) {
        auto encoded = encode_packed_ascii(text, bytes);
        if (encoded)
            out.insert(out.end(), encoded->begin(), encoded->end());
        else
            out.resize(out.size() + bytes, 0);
    }
    void latin1(const std::string& text, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
};

std::string unpacked(std::span<const uint8_t> bytes) {
    auto text = decode_packed_ascii(bytes);
    return text ? trimmed(*text, ' ') : std::string();
}

std::string latin1_of(std::span<const uint8_t> bytes) {
    std::string out(bytes.begin(), bytes.end());
    return out.substr(0, out.find('\0'));
}

uint32_t u24_of(std::span<const uint8_t> b) { return (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2]; }

}  // namespace

struct ForeignTransmitter::State {
    uint32_t device_id = 0;
    Settings settings;
    Keeper keeper;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    bool current_fixed() const { return settings.loop_current_mode == 0; }
    float loop_current() const { return current_fixed() ? 4.0f : 4.0f + 16.0f * kPercentOfRange / 100.0f; }
    uint8_t status() const {
        uint8_t s = 0;
        if (settings.configuration_changed) s |= device_status::configuration_changed;
        if (current_fixed()) s |= device_status::loop_current_fixed;
        return s;
    }
    Address own_address() const {
        return Address::unique(expanded_device_type >> 8, expanded_device_type & 0xFF, device_id);
    }

    // Command 0's (and 11's, 21's) data, HART 7 layout.
    void identity(Writer& w) const {
        w.u8(254);
        w.u16(expanded_device_type);
        w.u8(kRequestPreambles);
        w.u8(7);
        w.u8(kDeviceRevision);
        w.u8(kSoftwareRevision);
        w.u8(kHardwareRevision << 3);  // physical signalling 0: a 4-20 mA loop
        w.u8(0);                       // flags
        w.u24(device_id);
        w.u8(kResponsePreambles);
        w.u8(static_cast<uint8_t>(std::size(kVariables) - 1));  // the highest device variable code
        w.u16(settings.configuration_change_counter);
        w.u8(0);  // extended field device status
        w.u16(manufacturer_id);
        w.u16(manufacturer_id);  // private label distributor: its own make
        w.u8(kDeviceProfile);
    }

    void variable(Writer& w, uint8_t code) const {
        const DeviceVariable* v = nullptr;
        float value = 0;
        if (code < std::size(kVariables)) {
            v = &kVariables[code];
            value = v->value;
        } else if (code >= kPrimaryCode && code < kPrimaryCode + std::size(kVariables)) {
            v = &kVariables[code - kPrimaryCode];
            value = v->value;
        }
        w.u8(code);
        if (v) {
            w.u8(v->classification);
            w.u8(v->unit);
            w.f32(value);
            w.u8(kGoodStatus);
        } else if (code == kPercentRangeCode || code == kLoopCurrentCode) {
            w.u8(0);
            w.u8(code == kPercentRangeCode ? kPercent : 39);  // 39: mA
            w.f32(code == kPercentRangeCode ? kPercentOfRange : loop_current());
            w.u8(kGoodStatus);
        } else {
            w.u8(0);
            w.u8(kNotUsed);
            auto& out = w.out;
            out.insert(out.end(), {0x7F, 0xA0, 0x00, 0x00});
            w.u8(0);  // bad, not limited
        }
    }

    // A write's new settings: counted, flagged, and kept before it is answered; not taken when they cannot be.
    int wrote(Settings changed) {
        changed.configuration_changed = true;
        ++changed.configuration_change_counter;
        if (keeper && !keeper(changed)) return kDeviceSpecific;
        settings = std::move(changed);
        return 0;
    }
};

namespace {

using Data = std::span<const uint8_t>;

// One universal command: the request bytes it needs (fewer answer 5), for a write what it takes into the
// settings, and its reply data after the two status bytes (a write's echoes what it took). The response code,
// or -1 for no answer.
struct Universal {
    uint8_t number;
    size_t request_bytes;
    int (*take)(ForeignTransmitter::Settings& settings, Data request);  // writes only
    int (*run)(ForeignTransmitter::State& d, Data request, Writer& reply);
};

using State = ForeignTransmitter::State;

int identify(State& d, Data, Writer& w) {
    d.identity(w);
    return 0;
}

int read_pv(State& d, Data, Writer& w) {
    (void)d;
    w.u8(kVariables[0].unit);
    w.f32(kVariables[0].value);
    return 0;
}

int read_current_and_percent(State& d, Data, Writer& w) {
    w.f32(d.loop_current());
    w.f32(kPercentOfRange);
    return 0;
}

int read_dynamic(State& d, Data, Writer& w) {
    w.f32(d.loop_current());
    for (const DeviceVariable& v : kVariables) {
        w.u8(v.unit);
        w.f32(v.value);
    }
    return 0;
}

// A write takes its values into the settings, or refuses with its response code.
using Settings = ForeignTransmitter::Settings;

int take_polling_address(Settings& s, Data r) {
    if (r[0] > 63) return kInvalidSelection;
    // An older host sends the address alone: multidrop then means the current parked.
    const uint8_t mode = r.size() >= 2 ? r[1] : (r[0] == 0 ? 1 : 0);
    if (mode > 1) return kInvalidMode;
    s.polling_address = r[0];
    s.loop_current_mode = mode;
    return 0;
}

int take_message(Settings& s, Data r) {
    s.message = unpacked(r.first(24));
    return 0;
}

int take_tag_descriptor_date(Settings& s, Data r) {
    s.tag = unpacked(r.first(6));
    s.descriptor = unpacked(r.subspan(6, 12));
    std::copy_n(r.begin() + 18, 3, s.date.begin());
    return 0;
}

int take_final_assembly(Settings& s, Data r) {
    s.final_assembly_number = u24_of(r);
    return 0;
}

int take_long_tag(Settings& s, Data r) {
    s.long_tag = latin1_of(r.first(32));
    return 0;
}

int read_loop_configuration(State& d, Data, Writer& w) {
    w.u8(static_cast<uint8_t>(d.settings.polling_address));
    w.u8(static_cast<uint8_t>(d.settings.loop_current_mode));
    return 0;
}

int read_classifications(State&, Data, Writer& w) {
    for (const DeviceVariable& v : kVariables) w.u8(v.classification);
    return 0;
}

int read_device_variables(State& d, Data r, Writer& w) {
    if (r.size() > 8) r = r.first(8);
    w.u8(0);  // extended field device status
    for (uint8_t code : r) d.variable(w, code);
    // Time of day in 1/32 ms; this device counts it from its start.
    const auto since = std::chrono::steady_clock::now() - d.started;
    const auto ticks = std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 32 / 1000;
    const uint32_t stamp = static_cast<uint32_t>(ticks % (int64_t(86400) * 32000));
    w.u8(uint8_t(stamp >> 24));
    w.u24(stamp & 0xFFFFFF);
    return 0;
}

int read_by_tag(State& d, Data r, Writer& w) {
    if (unpacked(r.first(6)) != d.settings.tag) return -1;
    d.identity(w);
    return 0;
}

int read_by_long_tag(State& d, Data r, Writer& w) {
    if (latin1_of(r.first(32)) != d.settings.long_tag) return -1;
    d.identity(w);
    return 0;
}

int read_message(State& d, Data, Writer& w) {
    w.packed(d.settings.message, 24);
    return 0;
}

int read_tag_descriptor_date(State& d, Data, Writer& w) {
    w.packed(d.settings.tag, 6);
    w.packed(d.settings.descriptor, 12);
    for (uint8_t b : d.settings.date) w.u8(b);
    return 0;
}

int read_sensor(State&, Data, Writer& w) {
    w.u24(kSensorSerial);
    w.u8(kBar);
    w.f32(kSensorUpper);
    w.f32(kSensorLower);
    w.f32(kMinimumSpan);
    return 0;
}

int read_output(State&, Data, Writer& w) {
    w.u8(0);  // alarm selection: high
    w.u8(0);  // transfer function: linear
    w.u8(kBar);
    w.f32(kUpperRange);
    w.f32(kLowerRange);
    w.f32(kDamping);
    w.u8(0);  // not write-protected
    w.u8(kNotUsed);
    w.u8(0);  // analog channel flags: an output
    return 0;
}

int read_final_assembly(State& d, Data, Writer& w) {
    w.u24(d.settings.final_assembly_number);
    return 0;
}

int read_long_tag(State& d, Data, Writer& w) {
    w.latin1(d.settings.long_tag, 32);
    return 0;
}

int reset_configuration_changed(State& d, Data r, Writer& w) {
    // HART 7 hosts send the counter they last read; older ones send nothing.
    if (r.size() >= 2 && ((r[0] << 8) | r[1]) != d.settings.configuration_change_counter) return kCounterMismatch;
    d.settings.configuration_changed = false;
    w.u16(d.settings.configuration_change_counter);
    return 0;
}

int read_additional_status(State& d, Data, Writer& w) {
    for (int i = 0; i < 6; ++i) w.u8(0);    // device-specific status
    w.u8(0);                                // extended field device status
    w.u8(0);                                // operating mode
    for (int i = 0; i < 3; ++i) w.u8(0);    // standardized status 0-2
    w.u8(0);                                // analog channel saturated
    w.u8(0);                                // standardized status 3
    w.u8(d.current_fixed() ? 0x01 : 0x00);  // analog channel fixed: the loop current
    return 0;
}

constexpr Universal kUniversal[] = {
    {0, 0, nullptr, identify},
    {1, 0, nullptr, read_pv},
    {2, 0, nullptr, read_current_and_percent},
    {3, 0, nullptr, read_dynamic},
    {6, 1, take_polling_address, read_loop_configuration},
    {7, 0, nullptr, read_loop_configuration},
    {8, 0, nullptr, read_classifications},
    {9, 1, nullptr, read_device_variables},
    {11, 6, nullptr, read_by_tag},
    {12, 0, nullptr, read_message},
    {13, 0, nullptr, read_tag_descriptor_date},
    {14, 0, nullptr, read_sensor},
    {15, 0, nullptr, read_output},
    {16, 0, nullptr, read_final_assembly},
    {17, 24, take_message, read_message},
    {18, 21, take_tag_descriptor_date, read_tag_descriptor_date},
    {19, 3, take_final_assembly, read_final_assembly},
    {20, 0, nullptr, read_long_tag},
    {21, 32, nullptr, read_by_long_tag},
    {22, 32, take_long_tag, read_long_tag},
    {38, 0, nullptr, reset_configuration_changed},
    {48, 0, nullptr, read_additional_status},
};

// Runs a command from the table: a write takes its values, is counted and kept before its reply is made.
int run(const Universal& command, ForeignTransmitter::State& d, Data request, Writer& reply) {
    if (request.size() < command.request_bytes) return kTooFewBytes;
    if (command.take) {
        ForeignTransmitter::Settings changed = d.settings;
        if (const int rc = command.take(changed, request); rc != 0) return rc;
        if (const int rc = d.wrote(std::move(changed)); rc != 0) return rc;
    }
    return command.run(d, request, reply);
}

}  // namespace

ForeignTransmitter::ForeignTransmitter(int polling_address, uint32_t device_id)
    : device_id_(device_id), state_(std::make_unique<State>()) {
    state_->device_id = device_id;
    state_->settings.polling_address = polling_address;
    state_->settings.loop_current_mode = polling_address == 0 ? 1 : 0;
}

ForeignTransmitter::~ForeignTransmitter() = default;

std::optional<std::vector<uint8_t>> ForeignTransmitter::answer(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    State& d = *state_;
    auto frame = decode_frame(bytes);
    if (!frame || !detail::addressed_to(*frame, d.settings.polling_address, d.own_address(), {11, 21}))
        return std::nullopt;

    std::vector<uint8_t> data;
    Writer reply{data};
    int rc = kNotImplemented;
    for (const Universal& command : kUniversal)
        if (command.number == frame->command) rc = run(command, d, frame->data, reply);
    if (rc < 0) return std::nullopt;
    // Response code 8 and up with data would be warnings; this device answers none, so an error carries no data.
    if (rc != 0) data.clear();
    data.insert(data.begin(), {static_cast<uint8_t>(rc), d.status()});

    Frame out;
    out.type = FrameType::ack;
    out.address = detail::reply_address(*frame, d.own_address());
    out.command = frame->command;
    out.data = std::move(data);
    auto encoded = encode_frame(out);
    if (!encoded) return std::nullopt;
    return std::move(*encoded);
}

ForeignTransmitter::Settings ForeignTransmitter::settings() const {
    std::lock_guard lock(mutex_);
    return state_->settings;
}

void ForeignTransmitter::restore(const Settings& settings) {
    std::lock_guard lock(mutex_);
    state_->settings = settings;
}

void ForeignTransmitter::keep_with(Keeper keeper) {
    std::lock_guard lock(mutex_);
    state_->keeper = std::move(keeper);
}

int ForeignTransmitter::polling_address() const {
    std::lock_guard lock(mutex_);
    return state_->settings.polling_address;
}

std::array<uint8_t, 5> ForeignTransmitter::long_address() const {
    std::lock_guard lock(mutex_);
    std::array<uint8_t, 5> out{};
    const Address address = state_->own_address();
    const auto b = address.bytes();
    std::copy(b.begin(), b.end(), out.begin());
    return out;
}

}  // namespace qvr::hart
