/*
 * Simulates a field device for the host. A table of seeds fills named values at construction, and
 * load_into and read_values copy those values into a HostModel. send plays one command exchange.
 * It takes the next scripted response code for the command. When that code lets data through, it
 * stores the request's plain items in the device and copies the reply's other items from the
 * device into the model. Response scripts persist per command number between calls, and Device
 * records each command it receives.
 */
#include <qvr/refhost/device.h>
#include <qvr/refhost/model.h>

#include "shown_values.h"

#include <algorithm>
#include <set>
#include <utility>

namespace qvr::refhost {

namespace {

// kind selects which of i, r and s holds the seed's value. The helpers below zero the other two.
struct Seed {
    const char16_t* name;
    enum { I, R, S } kind;
    int32_t i;
    double r;
    const char16_t* s;
};

constexpr Seed integer(const char16_t* name, int32_t v) { return {name, Seed::I, v, 0.0, nullptr}; }
constexpr Seed real(const char16_t* name, double v) { return {name, Seed::R, 0, v, nullptr}; }
constexpr Seed str(const char16_t* name, const char16_t* v) { return {name, Seed::S, 0, 0.0, v}; }

// Units are the enumeration codes of the device's unit lists: 8 mbar, 45 m, 32 degC, 51 s, 39 mA, 250 none.
constexpr Seed seeds[] = {
    // identity and user texts
    integer(u"manufacturer_id", 17),
    integer(u"device_type", 0x5E),
    integer(u"request_preambles", 5),
    integer(u"universal_revision", 5),
    integer(u"transmitter_revision", 1),
    integer(u"software_revision", 3),
    integer(u"hardware_revision", 1),
    integer(u"physical_signaling_code", 0),
    integer(u"device_flags", 0),
    integer(u"device_id", 305188),
    integer(u"polling_address", 0),
    str(u"tag", u"NIVO-01"),
    str(u"message", u"TANK 1 HYDROSTATIC LEVEL"),
    str(u"descriptor", u"LEVEL TANK 1"),
    str(u"date", u"14/03/2024"),
    integer(u"write_protect", 0),
    integer(u"private_label_distributor", 17),
    integer(u"final_assembly_number", 520188),
    integer(u"response_preambles", 5),
    integer(u"burst_command_number", 1),
    integer(u"burst_mode_select", 0),
    // status
    integer(u"response_code", 0),
    integer(u"comm_status", 0),
    integer(u"device_status", 0),
    integer(u"xmtr_specific_status_0", 0),
    integer(u"xmtr_specific_status_1", 0),
    integer(u"xmtr_specific_status_2", 0),
    integer(u"xmtr_specific_status_3", 0),
    integer(u"xmtr_specific_status_4", 0),
    integer(u"xmtr_specific_status_5", 0),
    // measured values
    real(u"percent_range", 42.5),
    real(u"output_current", 10.8),
    real(u"measured_parameter", 2.125),
    real(u"sensor_pressure", 208.4),
    real(u"fill_height", 2.125),
    real(u"temperature_value", 21.0),
    // units
    integer(u"format", 3),
    integer(u"displayed_unit", 45),
    integer(u"pressure_unit", 8),
    integer(u"calibration_unit", 45),
    integer(u"calibration_unit2", 45),
    integer(u"level_unit", 45),
    integer(u"zero_offset_unit", 45),
    integer(u"sim_unit", 45),
    integer(u"temperature_units", 32),
    integer(u"damping_unit", 51),
    integer(u"current_unit", 39),
    integer(u"nul_unit", 250),
    integer(u"pressure_unit_edit", 8),
    integer(u"temperature_units_edit", 32),
    integer(u"dry_calibration_unit", 45),
    integer(u"displayed_unit_edit_before_lin", 45),
    integer(u"displayed_unit_edit_after_lin", 45),
    // calibration and output
    integer(u"calibration_mode", 0),
    real(u"empty_value", 0.0),
    real(u"full_value", 5.0),
    real(u"density_factor", 1.0),
    real(u"zero_offset", 0.0),
    real(u"level_damping", 2.0),
    real(u"display_value_at_04_mA", 0.0),
    real(u"display_value_at_20_mA", 5.0),
    integer(u"current_low_limit", 0),
    integer(u"alarm_selection_code_1", 0),
    integer(u"output_transfer_function", 0),
    real(u"dummy_float", 0.0),
    // linearization
    integer(u"linearization_mode", 0),
    integer(u"xy_table_index_1", 1),
    real(u"xy_table_X", 0.0),
    real(u"xy_table_Y", 0.0),
    // sensor, peaks and diagnostics
    integer(u"sensor_serial_number", 4711),
    real(u"sensor_minimum_span", 20.0),
    real(u"sensor_lower_limit", -100.0),
    real(u"sensor_upper_limit", 1000.0),
    real(u"sensor_pressure_max", 512.3),
    real(u"temperature_value_max", 38.0),
    integer(u"diagnostic_code", 0),
    integer(u"last_diagnostic", 613),
    integer(u"instr_and_softw_no", 5213),
    // simulation, lock and reset
    integer(u"simulation_mode", 0),
    real(u"simulation_value", 0.0),
    integer(u"security_locking", 2457),
    integer(u"default_values", 0),
    // parameter access and the host-local copies
    integer(u"variable_array_index", 1),
    integer(u"format_table_index", 0),
    integer(u"burst_command_number_local", 1),
    integer(u"burst_mode_select_local", 0),
    integer(u"response_preambles_local", 5),
};

}  // namespace

SimulatedDevice::SimulatedDevice() {
    // Values keep the table's order. Lookups scan linearly by name, so the first entry with a
    // given name is the one read and updated.
    values_.reserve(std::size(seeds));
    for (const Seed& s : seeds) {
        Variant v;
        switch (s.kind) {
            case Seed::I:
                v = Variant::i4(s.i);
                break;
            case Seed::R:
                v = Variant::r8(s.r);
                break;
            case Seed::S:
                v = Variant::str(s.s);
                break;
        }
        values_.push_back({s.name, std::move(v)});
    }
}

bool SimulatedDevice::holds(std::u16string_view name) const {
    return std::any_of(values_.begin(), values_.end(), [&](const DeviceValue& d) { return d.name == name; });
}

Variant SimulatedDevice::value(std::u16string_view name) const {
    for (const DeviceValue& d : values_)
        if (d.name == name) return d.value;
    // An unknown name yields a default-constructed Variant.
    return Variant();
}

void SimulatedDevice::set_value(std::u16string_view name, const VARIANT& value) {
    Variant copy;
    // The stored value is a VariantCopy of the argument, so it does not depend on the caller's
    // VARIANT. A name with no seed is appended, so a value the host writes to it can be read back
    // later.
    VariantCopy(copy.put(), &value);
    for (DeviceValue& d : values_)
        if (d.name == name) {
            d.value = std::move(copy);
            return;
        }
    values_.push_back({std::u16string(name), std::move(copy)});
}

void SimulatedDevice::load_into(HostModel& model) const {
    // Variables the model does not register are simply not shown there.
    for (const DeviceValue& d : values_) model.set_value(d.name, *d.value);
}

void SimulatedDevice::script_responses(int command, std::vector<int> codes) {
    // Replaces any earlier script for the command and restarts it at its first code.
    scripts_[command] = Script{std::move(codes), 0};
}

// Hands out the script's codes in order, then keeps repeating the last one. For example, script
// {5, 0} gives 5 on the first call, then 0 on every later call. A command with no script, or with
// an empty one, gets 0.
int SimulatedDevice::next_response(int command) {
    auto it = scripts_.find(command);
    if (it == scripts_.end() || it->second.codes.empty()) return 0;
    Script& s = it->second;
    int code = s.codes[std::min(s.next, s.codes.size() - 1)];
    if (s.next < s.codes.size()) ++s.next;
    return code;
}

HRESULT SimulatedDevice::read_values(HostModel& model) {
    // Always reports success after loading the values.
    load_into(model);
    return S_OK;
}

namespace {

// The referenced items of a request or reply, with their qualifiers.
struct ItemView {
    std::u16string name;
    bool info;
    bool index;
};

// Skips any item without a written, non-null, named reference. Constants are therefore never
// included.
std::vector<ItemView> reference_items(const std::optional<ComPtr<HostDataItemList>>& list) {
    std::vector<ItemView> out;
    if (!list || !*list) return out;
    for (const auto& item : (*list)->items) {
        if (!item->ref || !*item->ref || !(*item->ref)->name) continue;
        out.push_back(
            {*(*item->ref)->name, item->info_qualifier.value_or(false), item->index_qualifier.value_or(false)});
    }
    return out;
}

}  // namespace

HRESULT SimulatedDevice::send(HostModel& model, const HostCommand& command, DeviceReply* reply) {
    if (!reply) return E_POINTER;
    // The checks run before a response code is consumed, so a rejected call leaves the command's
    // script where it was.
    if (!command.number || command.transactions->items.empty()) return E_UNEXPECTED;
    // Only the command's last transaction is played.
    const HostTransaction& transaction = *command.transactions->items.back();
    const int code = next_response(*command.number);
    if (transfers_data(command, code)) {
        std::set<std::u16string> requested;
        for (const auto& item : reference_items(transaction.request)) {
            requested.insert(item.name);
            // Items flagged info or index are not stored in the device. Every other requested item
            // takes the model's current value.
            if (!item.info && !item.index) set_value(item.name, *model.value(item.name));
        }
        // Reply items that travelled in the request are the device's echo of what the host sent.
        for (const auto& item : reference_items(transaction.reply))
            if (!requested.count(item.name) && holds(item.name)) model.set_value(item.name, *value(item.name));
    }
    // The response code and device status are reported even when no data moved. The status comes
    // from the device's own device_status value.
    reply->response_code = code;
    reply->device_status = static_cast<uint8_t>(integer_of(*value(u"device_status")));
    return S_OK;
}

Device::~Device() = default;

void Device::receive(int command, std::optional<int32_t> variable_array_index, int response_code) {
    // Records are kept in arrival order.
    received_.push_back({command, variable_array_index, response_code});
}

// Returns the first listed response code whose value equals code. Returns null when the command
// has no written list or when the code is not listed.
const HostResponseCode* listed_response_code(const HostCommand& command, int code) {
    if (!command.response_codes || !*command.response_codes) return nullptr;
    for (const auto& rc : (*command.response_codes)->items)
        if (rc->value && *rc->value == code) return rc.get();
    return nullptr;
}

bool transfers_data(const HostCommand& command, int code) {
    // Code 0 always lets data through. Any other code does so only when the command lists it with
    // a type from 0 through 2, so an unlisted code blocks the transfer.
    if (code == 0) return true;
    const HostResponseCode* rc = listed_response_code(command, code);
    return rc && rc->type && *rc->type >= 0 && *rc->type <= 2;  // success or warning
}

}  // namespace qvr::refhost
