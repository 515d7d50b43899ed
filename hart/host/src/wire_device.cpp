#include <qvr/hart/wire_device.h>

#include <qvr/refhost/objects.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>
#include <utility>

namespace qvr::hart {

namespace {

// A device that reports a communication error gets the command again this many times.
constexpr int kCommunicationRetries = 2;
// A device busy (32) or running a delayed response (33, 34) asks for the request again later: this many times,
// this far apart.
constexpr int kBusyRetries = 3;
constexpr std::chrono::milliseconds kBusyPause{150};

bool asks_again(uint8_t response_code) { return response_code >= 32 && response_code <= 34; }

std::optional<int64_t> whole(const VARIANT& v) {
    switch (v.vt) {
        case VT_I4: return v.lVal;
        case VT_I2: return v.iVal;
        case VT_UI1: return v.bVal;
        case VT_R8:
            if (std::isfinite(v.dblVal) && v.dblVal == std::floor(v.dblVal) && std::fabs(v.dblVal) < 9.0e15)
                return static_cast<int64_t>(v.dblVal);
            return std::nullopt;
        default: return std::nullopt;
    }
}

// The default-language part of a multi-language text (what stands before the first segment marker).
std::string default_text(const std::u16string& text) {
    const size_t bar = text.find(u'|');
    return to_utf8(std::u16string_view(text).substr(0, bar));
}

// The values a variable's enumeration lists (the module's identity for manufacturer_id and device_type).
std::vector<int32_t> enumeration(refhost::HostModel& model, std::u16string_view variable) {
    std::vector<int32_t> out;
    const auto var = model.computed<refhost::HostVariable>(variable);
    if (const refhost::HostVarType* type = var ? var->type_descriptor() : nullptr)
        for (const auto& e : type->enum_values) out.push_back(e.value ? e.value->value.value_or(e.key) : e.key);
    return out;
}

std::string enumeration_text(refhost::HostModel& model, std::u16string_view variable, int64_t value) {
    const auto var = model.computed<refhost::HostVariable>(variable);
    if (const refhost::HostVarType* type = var ? var->type_descriptor() : nullptr)
        for (const auto& e : type->enum_values)
            if (e.value && e.value->value.value_or(e.key) == value && e.value->description)
                return default_text(*e.value->description);
    return {};
}

std::string identity_text(refhost::HostModel& model, int64_t manufacturer, int64_t device_type) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02llX", static_cast<unsigned long long>(device_type & 0xFF));
    std::string out = "manufacturer " + std::to_string(manufacturer);
    if (std::string name = company_name(model, static_cast<int32_t>(manufacturer)); !name.empty())
        out += " (" + name + ")";
    out += ", device type " + std::string(hex);
    if (std::string name = enumeration_text(model, u"device_type", device_type); !name.empty())
        out += " (" + name + ")";
    return out;
}

}  // namespace

bool module_describes(refhost::HostModel& model, int64_t manufacturer_id, int64_t device_type) {
    const std::vector<int32_t> makers = enumeration(model, u"manufacturer_id");
    const std::vector<int32_t> types = enumeration(model, u"device_type");
    return std::find(makers.begin(), makers.end(), manufacturer_id) != makers.end() &&
           std::find(types.begin(), types.end(), device_type) != types.end();
}

std::string company_name(refhost::HostModel& model, int32_t manufacturer_id) {
    return enumeration_text(model, u"company_identification_code", manufacturer_id);
}

WireDevice::WireDevice(std::unique_ptr<Transport> transport, refhost::HostModel& model, int polling_address,
                       std::chrono::milliseconds timeout)
    : transport_(std::move(transport)),
      master_(*transport_, timeout),
      engine_(model),
      polling_(Address::polling(static_cast<uint8_t>(polling_address))),
      address_(polling_) {}

Result<std::unique_ptr<WireDevice>> WireDevice::connect(std::unique_ptr<Transport> transport,
                                                        refhost::HostModel& model, int polling_address,
                                                        std::chrono::milliseconds timeout) {
    if (!transport) return fail("no transport");
    if (polling_address < 0 || polling_address > 63) return fail("polling address out of range");
    const std::string where = transport->describe();
    std::unique_ptr<WireDevice> device(new WireDevice(std::move(transport), model, polling_address, timeout));
    auto identified = device->exchange(0);
    if (!identified)
        return fail("no device answers at polling address " + std::to_string(polling_address) + ": " +
                    identified.error());
    if (identified->response_code != 0)
        return fail(where + ": command 0 answered with response code " + std::to_string(identified->response_code));
    const auto manufacturer = whole(*model.value(u"manufacturer_id"));
    const auto device_type = whole(*model.value(u"device_type"));
    const auto device_id = whole(*model.value(u"device_id"));
    if (!manufacturer || !device_type || !device_id) return fail(where + ": command 0's reply holds no identity");
    const std::vector<int32_t> makers = enumeration(model, u"manufacturer_id");
    const std::vector<int32_t> types = enumeration(model, u"device_type");
    if (!module_describes(model, *manufacturer, *device_type)) {
        const std::string expected =
            makers.empty() || types.empty() ? std::string("(none listed)") : identity_text(model, makers[0], types[0]);
        return fail(where + ": the device is " + identity_text(model, *manufacturer, *device_type) +
                    ", not this module's " + expected);
    }
    device->address_ = Address::unique(static_cast<uint16_t>(*manufacturer), static_cast<uint8_t>(*device_type),
                                       static_cast<uint32_t>(*device_id));
    return device;
}

Result<refhost::DeviceReply> WireDevice::exchange(int32_t number) {
    auto name = engine_.name(number);
    if (!name) return fail("the module describes no command " + std::to_string(number));
    const std::string what = "command " + std::to_string(number) + " (" + to_utf8(*name) + ")";
    auto request = engine_.request(number);
    if (!request) return fail(what + ": " + request.error());
    // HART 5: command 0 goes to the polling address, everything else to the long address it gave.
    const Address& to = number == 0 ? polling_ : address_;
    for (int attempt = 0, again = 0;; ++attempt) {
        auto reply = master_.send(to, static_cast<uint8_t>(number), request.value());
        if (!reply) return reply.take_error();  // the master's error names the command and the place
        if (reply->status.communication_error()) {
            if (attempt < kCommunicationRetries) continue;
            return fail(what + ": the device reports a communication error (" +
                        response_code_text(reply->response_code()) + ")");
        }
        if (asks_again(reply->response_code()) && again < kBusyRetries) {
            std::this_thread::sleep_for(kBusyPause);
            ++again;
            continue;
        }
        std::vector<uint8_t> field;
        field.reserve(2 + reply->data.size());
        field.push_back(reply->response_code());
        field.push_back(reply->device_status());
        field.insert(field.end(), reply->data.begin(), reply->data.end());
        if (auto stored = engine_.store_reply(number, field); !stored) return fail(what + ": " + stored.error());
        const auto meaning = engine_.meaning(number, reply->response_code());
        if (meaning && meaning->error() && engine_.operation(number) == HOST_OP_READ) forget_reply_items(number);
        return refhost::DeviceReply{reply->response_code(), reply->device_status()};
    }
}

Result<refhost::DeviceReply> WireDevice::exchange(const Carrier& carrier) {
    engine_.select(carrier);
    return exchange(carrier.command);
}

const std::vector<Carrier>& WireDevice::full_read() {
    if (!full_read_) {
        std::vector<Carrier> plan;
        std::set<std::pair<int32_t, int32_t>> seen;
        for (const auto& var : engine_.model().registered<refhost::HostVariable>()) {
            const auto carriers = engine_.read_carriers(var->bound_name());
            if (carriers.empty()) continue;
            const Carrier& c = carriers.front();
            if (seen.insert({c.command, c.index.value_or(-1)}).second) plan.push_back(c);
        }
        full_read_ = std::move(plan);
    }
    return *full_read_;
}

void WireDevice::forget_reply_items(int32_t number) {
    // What the host held of these items may no longer be what the device holds; the index chosen stays.
    const auto& indexes = engine_.request_layout(number);
    for (const refhost::LayoutEntry& e : engine_.reply_layout(number)) {
        if (!e.name || e.constant || *e.name == u"response_code" || *e.name == u"device_status") continue;
        const bool index = std::any_of(indexes.begin(), indexes.end(),
                                       [&](const refhost::LayoutEntry& r) { return r.name && *r.name == *e.name; });
        if (!index) engine_.model().set_value(*e.name, *Variant());
    }
}

HRESULT WireDevice::failed(const std::string& text) {
    error_ = text;
    return E_FAIL;
}

HRESULT WireDevice::read_values(refhost::HostModel& model) {
    if (&model != &engine_.model()) return failed("the device reads into the model it was connected with only");
    unread_.clear();
    for (const Carrier& c : full_read()) {
        auto reply = exchange(c);
        if (!reply) return failed(reply.error());
        const auto meaning = engine_.meaning(c.command, reply->response_code);
        if (meaning && meaning->error()) unread_.push_back({c, reply->response_code});
    }
    return S_OK;
}

HRESULT WireDevice::send(refhost::HostModel& model, const refhost::HostCommand& command, refhost::DeviceReply* reply) {
    if (!reply) return E_POINTER;
    if (&model != &engine_.model()) return failed("the device sends from the model it was connected with only");
    if (!command.number) return E_INVALIDARG;
    auto answered = exchange(*command.number);
    if (!answered) return failed(answered.error());
    *reply = *answered;
    return S_OK;
}

}  // namespace qvr::hart
