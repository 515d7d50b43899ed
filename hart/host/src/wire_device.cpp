/*
 * Talks to one HART device over a Transport and checks the device against the installed
 * description. connect sends command 0 to a polling address and decodes the identity. It then
 * moves to the device's long address and compares make, universal revision and device revision
 * with the module, keeping any mismatch as text. With a mismatch, only commands 12, 13 and 16 are
 * sent. Exchanges build the request from the CommandEngine, send it through the master with
 * retries and store the reply back into the engine. read_values sends the ReadPlan's full read,
 * batched as Direct PDU when the transport allows, and records carriers whose response code means
 * an error. Failures in the COM-style entry points are kept in error_ and reported as E_FAIL.
 */
#include <qvr/hart/wire_device.h>

#include <qvr/hart/hart_ip.h>

#include <qvr/refhost/objects.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

namespace qvr::hart {

namespace {

// A device that reports a communication error gets the command again this many times.
constexpr int kCommunicationRetries = 2;
// A device busy (32) or running a delayed response (33, 34) asks for the request again later: this many times,
// this far apart.
constexpr int kBusyRetries = 3;
// Three busy retries this far apart add at most 450 ms of waiting to one command.
constexpr std::chrono::milliseconds kBusyPause{150};

bool asks_again(uint8_t response_code) { return response_code >= 32 && response_code <= 34; }

// Reads a VARIANT as a whole number. Integer types pass directly; a double passes only when it is
// finite, integral and below 9.0e15 in size, so it converts exactly. 12.0 gives 12, while 12.5 and
// other types give nothing.
std::optional<int64_t> whole(const VARIANT& v) {
    switch (v.vt) {
        case VT_I4:
            return v.lVal;
        case VT_I2:
            return v.iVal;
        case VT_UI1:
            return v.bVal;
        case VT_R8:
            if (std::isfinite(v.dblVal) && v.dblVal == std::floor(v.dblVal) && std::fabs(v.dblVal) < 9.0e15)
                return static_cast<int64_t>(v.dblVal);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The default-language part of a multi-language text (what stands before the first segment marker).
std::string default_text(const std::u16string& text) {
    // With no marker, find returns npos and substr keeps the whole text.
    const size_t bar = text.find(u'|');
    return to_utf8(std::u16string_view(text).substr(0, bar));
}

// The values a variable's enumeration lists (the module's identity for manufacturer_id and device_type).
std::vector<int32_t> enumeration(refhost::HostModel& model, std::u16string_view variable) {
    std::vector<int32_t> out;
    // A variable the model cannot compute, or one whose type has no descriptor, gives an empty
    // list.
    const auto var = model.computed<refhost::HostVariable>(variable);
    if (const refhost::HostVarType* type = var ? var->type_descriptor() : nullptr)
        for (const auto& e : type->enum_values) out.push_back(e.value ? e.value->value.value_or(e.key) : e.key);
    return out;
}

std::string enumeration_text(refhost::HostModel& model, std::u16string_view variable, int64_t value) {
    // The first enumeration entry that equals value and has a description gives the text; no match
    // gives an empty string.
    const auto var = model.computed<refhost::HostVariable>(variable);
    if (const refhost::HostVarType* type = var ? var->type_descriptor() : nullptr)
        for (const auto& e : type->enum_values)
            if (e.value && e.value->value.value_or(e.key) == value && e.value->description)
                return default_text(*e.value->description);
    return {};
}

// The universal revision whose command 0 layout the module's command 0 reply has; absent when none.
std::optional<int> laid_out_revision(CommandEngine& engine) {
    // Every entry must state its last byte. last + 1 is the reply length, and the two bytes taken
    // off are the response code and device status stored ahead of the data, so a layout ending at
    // byte 23 holds 22 identity bytes. That count is matched against identity_size for revisions 5
    // to 7.
    int last = -1;
    for (const refhost::LayoutEntry& e : engine.reply_layout(0)) {
        if (!e.last) return std::nullopt;
        last = std::max(last, *e.last);
    }
    for (int revision = 5; revision <= 7; ++revision)
        if (static_cast<size_t>(last + 1 - 2) == identity_size(revision)) return revision;
    return std::nullopt;
}

// The variable's range (range index 0) when it states whole numbers.
std::optional<std::pair<int64_t, int64_t>> stated_range(refhost::HostModel& model, std::u16string_view variable) {
    // Both bounds must exist at range index 0 and pass whole(); otherwise there is no range.
    const auto var = model.computed<refhost::HostVariable>(variable);
    const refhost::HostVarType* type = var ? var->type_descriptor() : nullptr;
    if (!type) return std::nullopt;
    const auto lo = type->min_values.find(0), hi = type->max_values.find(0);
    if (lo == type->min_values.end() || hi == type->max_values.end()) return std::nullopt;
    const auto min = whole(*lo->second.get()), max = whole(*hi->second.get());
    if (!min || !max) return std::nullopt;
    return std::pair(*min, *max);
}

// A range of 3 to 3 prints as "3", 3 to 5 as "3 to 5", and no range as "none".
std::string range_text(const std::optional<std::pair<int64_t, int64_t>>& range) {
    if (!range) return "none";
    if (range->first == range->second) return std::to_string(range->first);
    return std::to_string(range->first) + " to " + std::to_string(range->second);
}

}  // namespace

// Before HART 7 the whole device type is looked up. From 7 on, the type is looked up only when its
// high byte is the manufacturer id, using the low byte. Manufacturer 0x26 with type 0x2605 looks
// up 5, while type 0xE105 gets no name.
IdentityNames identity_names(refhost::HostModel& model, const DeviceIdentity& device) {
    IdentityNames names{company_name(model, device.manufacturer_id), {}};
    // A HART 7 expanded type of an older make is that make's id over its old one-byte type.
    const bool expanded = device.universal_revision >= 7;
    if (!expanded || (device.device_type >> 8) == device.manufacturer_id)
        names.device_type = enumeration_text(model, u"device_type", device.device_type & (expanded ? 0xFF : 0xFFFF));
    return names;
}

std::string identity_text(refhost::HostModel& model, const DeviceIdentity& device) {
    const IdentityNames names = identity_names(model, device);
    // A name is added in parentheses only when one was found.
    const auto named = [](const std::string& name) { return name.empty() ? name : " (" + name + ")"; };
    return "manufacturer " + std::to_string(device.manufacturer_id) + named(names.manufacturer) + ", device type " +
           device.device_type_text() + named(names.device_type);
}

// A make mismatch is returned alone. It states the first manufacturer and device type the module
// enumerates, or nothing when either list is empty. Otherwise the universal revision must equal
// the one the command 0 layout implies. The device revision must also fall within
// transmitter_revision's whole-number range, and a missing range counts as a mismatch.
std::vector<Mismatch> description_mismatches(CommandEngine& engine, const DeviceIdentity& device) {
    refhost::HostModel& model = engine.model();
    // A HART 7 expanded type of an older make is that make's id over its old one-byte type.
    const bool expanded = device.universal_revision >= 7;
    const bool same_make =
        (!expanded || (device.device_type >> 8) == device.manufacturer_id) &&
        module_describes(model, device.manufacturer_id, expanded ? device.device_type & 0xFF : device.device_type);
    if (!same_make) {
        const std::vector<int32_t> makers = enumeration(model, u"manufacturer_id");
        const std::vector<int32_t> types = enumeration(model, u"device_type");
        Mismatch make{Mismatch::Kind::make, std::nullopt, std::nullopt, std::nullopt};
        if (!makers.empty() && !types.empty()) {
            make.stated.emplace();
            make.stated->manufacturer_id = static_cast<uint16_t>(makers[0]);
            make.stated->device_type = static_cast<uint16_t>(types[0]);
        }
        return {make};
    }
    std::vector<Mismatch> out;
    if (const std::optional<int> universal = laid_out_revision(engine); device.universal_revision != universal)
        out.push_back({Mismatch::Kind::universal_revision, std::nullopt, universal, std::nullopt});
    const auto revisions = stated_range(model, u"transmitter_revision");
    if (!revisions || device.device_revision < revisions->first || device.device_revision > revisions->second)
        out.push_back({Mismatch::Kind::device_revision, std::nullopt, std::nullopt, revisions});
    return out;
}

// Joins each mismatch's text with commas; an empty string means the module describes the device.
std::string description_mismatch(CommandEngine& engine, const DeviceIdentity& device) {
    refhost::HostModel& model = engine.model();
    std::string out;
    for (const Mismatch& m : description_mismatches(engine, device)) {
        if (!out.empty()) out += ", ";
        switch (m.kind) {
            case Mismatch::Kind::make:
                out += identity_text(model, device) +
                       (m.stated ? " (the module describes " + identity_text(model, *m.stated) + ")"
                                 : std::string(" (the module lists no make)"));
                break;
            case Mismatch::Kind::universal_revision:
                out += "universal revision " + std::to_string(device.universal_revision) +
                       " (the module's commands are laid out for universal revision " +
                       (m.stated_revision ? std::to_string(*m.stated_revision) : std::string("none known")) + ")";
                break;
            case Mismatch::Kind::device_revision:
                out += "device revision " + std::to_string(device.device_revision) +
                       " (the module describes device revision " + range_text(m.stated_range) + ")";
                break;
        }
    }
    return out;
}

// The two lists are checked separately, so any listed manufacturer together with any listed type
// counts as described.
bool module_describes(refhost::HostModel& model, int64_t manufacturer_id, int64_t device_type) {
    const std::vector<int32_t> makers = enumeration(model, u"manufacturer_id");
    const std::vector<int32_t> types = enumeration(model, u"device_type");
    return std::find(makers.begin(), makers.end(), manufacturer_id) != makers.end() &&
           std::find(types.begin(), types.end(), device_type) != types.end();
}

std::string company_name(refhost::HostModel& model, int32_t manufacturer_id) {
    return enumeration_text(model, u"company_identification_code", manufacturer_id);
}

// address_ starts at the polling address and becomes the long address once command 0 is decoded.
WireDevice::WireDevice(std::unique_ptr<Transport> transport, refhost::HostModel& model, int polling_address,
                       std::chrono::milliseconds timeout)
    : transport_(std::move(transport)),
      master_(*transport_, timeout),
      timeout_(timeout),
      engine_(model),
      polling_(Address::polling(static_cast<uint8_t>(polling_address))),
      address_(polling_) {}

Result<std::unique_ptr<WireDevice>> WireDevice::connect(std::unique_ptr<Transport> transport, refhost::HostModel& model,
                                                        int polling_address, Accept accept,
                                                        std::chrono::milliseconds timeout) {
    if (!transport) return fail("no transport");
    // Polling addresses run from 0 to 63.
    if (polling_address < 0 || polling_address > 63) return fail("polling address out of range");
    const std::string where = transport->describe();
    std::unique_ptr<WireDevice> device(new WireDevice(std::move(transport), model, polling_address, timeout));
    // Command 0 is read by the device's own universal revision, not the module's layout, until the module is
    // known to describe the device.
    Result<CommandReply> reply = fail("no reply");
    // Sends up to three times, repeating only while the reply flags a communication error; busy
    // codes are not retried here.
    for (int attempt = 0; attempt <= kCommunicationRetries; ++attempt) {
        reply = device->master_.send(device->polling_, 0);
        if (!reply || !reply->status.communication_error()) break;
    }
    if (!reply) {
        Error why = prefixed("no device answers at polling address " + std::to_string(polling_address) + ": ",
                             reply.take_error());
        // Unanswered: no device there. A line that could not carry the question keeps its own fault.
        if (why.fault == Fault::no_answer || why.fault == Fault::no_reply)
            why = Error{std::move(why.text), Fault::no_device, {std::to_string(polling_address)}, std::move(why.place)};
        return why;
    }
    // A last reply that still flags a communication error, or any nonzero response code, ends the
    // connection.
    if (reply->status.communication_error() || reply->response_code() != 0)
        return fail(where + ": command 0 answered with response code " + std::to_string(reply->response_code()) + " (" +
                    response_code_text(reply->response_code()) + ")");
    auto identity = decode_identity(reply->data);
    if (!identity) return fail(where + ": " + identity.error());
    device->identity_ = *identity;
    // Later commands go to this long address; see transact.
    device->address_ = identity->long_address();
    device->mismatch_ = description_mismatch(device->engine_, *identity);
    // With Accept::any, a mismatching device is returned before command 0 is stored, so held_
    // stays empty and exchange refuses every command except 12, 13 and 16.
    if (!device->mismatch_.empty()) {
        if (accept == Accept::any) return device;
        return fail(where + ": no installed module describes this device: " + device->mismatch_ +
                    "; `ddhost identify` shows it");
    }
    // The stored field is the response code, then the device status, then the data; take_reply
    // uses the same framing, and the module's reply layouts count it.
    std::vector<uint8_t> field{reply->response_code(), reply->device_status()};
    field.insert(field.end(), reply->data.begin(), reply->data.end());
    if (auto stored = device->engine_.store_reply(0, field); !stored)
        return fail(where + ": command 0: " + stored.error());
    // Command 0's reply is the identity: it does not change while the session lasts.
    device->held_.push_back(Carrier{0, std::nullopt, std::nullopt});
    return device;
}

// Commands 12, 13 and 16 are still sent to an undescribed device; any other command is refused
// before anything goes on the wire.
Result<refhost::DeviceReply> WireDevice::exchange(int32_t number) {
    auto name = engine_.name(number);
    if (!name) return fail("the module describes no command " + std::to_string(number));
    const std::string what = "command " + std::to_string(number) + " (" + to_utf8(*name) + ")";
    // A device the module does not describe may mean other things by the module's commands.
    if (!mismatch_.empty() && number != 12 && number != 13 && number != 16)
        return fail(what + " not sent: no installed module describes the device: " + mismatch_);
    auto request = engine_.request(number);
    if (!request) return fail(what + ": " + request.error());
    auto reply = transact(static_cast<uint8_t>(number), request.value());
    if (!reply) return reply.take_error();  // the master's error names the command and the place
    return take_reply(number, what, *reply);
}

// A reply flagging a communication error fails without being stored. Any other reply is stored
// even when its response code means an error. For a read command with such a code, the reply's
// items are cleared so the host keeps none of their earlier values. The response code and status
// are returned either way.
Result<refhost::DeviceReply> WireDevice::take_reply(int32_t number, const std::string& what,
                                                    const CommandReply& reply) {
    if (reply.status.communication_error())
        return fail(what + ": the device reports a communication error (" + response_code_text(reply.response_code()) +
                    ")");
    std::vector<uint8_t> field;
    field.reserve(2 + reply.data.size());
    field.push_back(reply.response_code());
    field.push_back(reply.device_status());
    field.insert(field.end(), reply.data.begin(), reply.data.end());
    if (auto stored = engine_.store_reply(number, field); !stored) return fail(what + ": " + stored.error());
    const auto meaning = engine_.meaning(number, reply.response_code());
    if (meaning && meaning->error() && engine_.operation(number) == HOST_OP_READ) forget_reply_items(number);
    return refhost::DeviceReply{reply.response_code(), reply.device_status()};
}

bool WireDevice::batches() const {
    // Direct PDU reaches the HART-IP device itself; a device behind it on a loop needs token-passing frames.
    return transport_->direct_capacity() > 0 && polling_ == Address::polling(0) && mismatch_.empty();
}

// Gives the planned reply size used to size batches; the read plan is built on first use.
size_t WireDevice::expected_reply(const Carrier& carrier) {
    for (const PlannedRead& p : read_plan().carriers())
        if (p.carrier == carrier) return p.reply_bytes;
    return max_data_size;  // not a planned read: as long as a reply can be
}

// Every request is built before sending, each after selecting its carrier so indexed commands use
// the right index, and one failing request fails the whole batch. For each result, a response code
// with bit 0x80 set or a busy code leaves an empty entry, which exchange_all sends again on its
// own. Each other result is stored under its carrier's selection, using the message's shared
// device status.
Result<std::vector<std::optional<refhost::DeviceReply>>> WireDevice::exchange_batch(std::span<const Carrier> carriers) {
    std::vector<ip::DirectCommand> commands;
    for (const Carrier& c : carriers) {
        engine_.select(c);
        auto request = engine_.request(c.command);
        if (!request) return fail("command " + std::to_string(c.command) + ": " + request.error());
        commands.push_back({static_cast<uint16_t>(c.command), std::move(*request)});
    }
    auto reply = transport_->transact_direct(commands, timeout_);
    if (!reply) return reply.take_error();
    std::vector<std::optional<refhost::DeviceReply>> out;
    for (size_t i = 0; i < carriers.size(); ++i) {
        const ip::DirectResult& r = reply->results[i];
        if ((r.response_code & 0x80) || asks_again(r.response_code)) {
            out.emplace_back();  // retried one by one, as exchange() retries
            continue;
        }
        const int32_t number = carriers[i].command;
        engine_.select(carriers[i]);
        const std::string what = "command " + std::to_string(number) + " (" + to_utf8(*engine_.name(number)) + ")";
        // A failure here returns at once; replies already stored for earlier carriers stay in the
        // engine.
        auto stored = take_reply(number, what, CommandReply{{r.response_code, reply->device_status}, r.data});
        if (!stored) return stored.take_error();
        out.emplace_back(*stored);
    }
    return out;
}

// Returns one reply per carrier, in the carriers' order; without batching, each carrier is
// exchanged alone.
Result<std::vector<refhost::DeviceReply>> WireDevice::exchange_all(std::span<const Carrier> carriers) {
    std::vector<refhost::DeviceReply> out;
    const size_t capacity = batches() ? transport_->direct_capacity() : 0;
    // What one message holds: the commands the transport takes, and replies that stay within the message size a
    // HART-IP peer accepts (header, two status bytes, per command its number, count and response code).
    constexpr size_t room = ip::default_max_message_size - ip::header_size - 2;
    size_t at = 0;
    while (at < carriers.size()) {
        size_t n = 0, bytes = 0;
        // A batch grows while the transport takes more commands and the replies fit, each costing
        // 3 bytes plus its expected reply. The first command is always taken even when too large,
        // so no batch is empty. If room were 100, replies expected at 40, 40 and 40 cost 43 each
        // and the batch stops at two (86, then 129).
        while (capacity > 0 && at + n < carriers.size() && n < capacity) {
            const size_t more = 3 + expected_reply(carriers[at + n]);
            if (n > 0 && bytes + more > room) break;
            bytes += more;
            ++n;
        }
        // At least one entry, so the unbatched path has a place for its reply; a refused batch
        // leaves every entry empty.
        std::vector<std::optional<refhost::DeviceReply>> batch(std::max<size_t>(n, 1));
        if (n > 0) {
            auto sent = exchange_batch(carriers.subspan(at, n));
            if (sent) batch = std::move(*sent);  // else each on its own: a device that refuses Direct PDU
        } else {
            n = 1;
        }
        // Empty entries, from a refused batch or from retry codes, are exchanged alone; any single
        // failure ends the whole run.
        for (size_t i = 0; i < n; ++i) {
            if (!batch[i]) {
                auto one = exchange(carriers[at + i]);
                if (!one) return one.take_error();
                batch[i] = *one;
            }
            out.push_back(*batch[i]);
        }
        at += n;
    }
    return out;
}

Result<CommandReply> WireDevice::transact(uint8_t number, std::span<const uint8_t> data, bool ask_again) {
    // HART 5: command 0 goes to the polling address, everything else to the long address it gave.
    const Address& to = number == 0 ? polling_ : address_;
    // attempt counts every send, busy retries included, so a communication error is retried only
    // on the first or second send. Codes 32 to 34 get up to three more sends, 150 ms apart. With
    // ask_again false, the first reply is returned as it is.
    for (int attempt = 0, again = 0;; ++attempt) {
        auto reply = master_.send(to, number, data);
        if (!reply || !ask_again) return reply;
        if (reply->status.communication_error()) {
            if (attempt < kCommunicationRetries) continue;
            return reply;
        }
        if (asks_again(reply->response_code()) && again < kBusyRetries) {
            std::this_thread::sleep_for(kBusyPause);
            ++again;
            continue;
        }
        return reply;
    }
}

// Selecting first makes the engine build the request and store the reply for this carrier's index.
Result<refhost::DeviceReply> WireDevice::exchange(const Carrier& carrier) {
    engine_.select(carrier);
    return exchange(carrier.command);
}

// Computed once, from held_ as it stands at the first call.
const std::vector<Carrier>& WireDevice::full_read() {
    if (!full_read_) full_read_ = read_plan().full(held_);
    return *full_read_;
}

const ReadPlan& WireDevice::read_plan() {
    if (!read_plan_) read_plan_.emplace(engine_);
    return *read_plan_;
}

std::span<const Carrier> WireDevice::held() const { return held_; }

void WireDevice::forget_reply_items(int32_t number) {
    // What the host held of these items may no longer be what the device holds; the index chosen stays.
    const auto& indexes = engine_.request_layout(number);
    // The response code and device status are skipped, as are items that also appear in the
    // request, since they are the index being read; every other named non-constant item is set to
    // an empty Variant.
    for (const refhost::LayoutEntry& e : engine_.reply_layout(number)) {
        if (!e.name || e.constant || *e.name == u"response_code" || *e.name == u"device_status") continue;
        const bool index = std::any_of(indexes.begin(), indexes.end(),
                                       [&](const refhost::LayoutEntry& r) { return r.name && *r.name == *e.name; });
        if (!index) engine_.model().set_value(*e.name, *Variant());
    }
}

// Keeps the error for the caller and maps it to E_FAIL.
HRESULT WireDevice::failed(Error why) {
    error_ = std::move(why);
    return E_FAIL;
}

// unread_ is cleared first so it covers this read only. Only a transport or storage failure fails
// the read. A reply whose response code the module marks as an error is listed in unread_ with its
// code, and the read goes on.
HRESULT WireDevice::read_values(refhost::HostModel& model) {
    if (&model != &engine_.model()) return failed(fail("the device reads into the model it was connected with only"));
    unread_.clear();
    const std::vector<Carrier>& carriers = full_read();
    auto replies = exchange_all(carriers);
    if (!replies) return failed(replies.take_error());
    for (size_t i = 0; i < carriers.size(); ++i) {
        const auto meaning = engine_.meaning(carriers[i].command, (*replies)[i].response_code);
        if (meaning && meaning->error()) unread_.push_back({carriers[i], (*replies)[i].response_code});
    }
    return S_OK;
}

// A missing reply pointer gives E_POINTER and a command with no number gives E_INVALIDARG.
// Otherwise the command is exchanged by number, without selecting a carrier first, unlike
// exchange(const Carrier&).
HRESULT WireDevice::send(refhost::HostModel& model, const refhost::HostCommand& command, refhost::DeviceReply* reply) {
    if (!reply) return E_POINTER;
    if (&model != &engine_.model()) return failed(fail("the device sends from the model it was connected with only"));
    if (!command.number) return E_INVALIDARG;
    auto answered = exchange(*command.number);
    if (!answered) return failed(answered.take_error());
    *reply = *answered;
    return S_OK;
}

}  // namespace qvr::hart
