// A transmitter on a wire as the reference host's device: every command goes out as the command engine lays
// it out from the module, through a master over any transport (HART-IP, a serial modem), and its
// reply comes back into the host model.
//
// Connecting follows the HART 5 rule: command 0 by short frame at a polling address, then the long address it
// returned for everything else. A device the module does not describe (make, type, device revision or
// universal revision differ from what the module states) is refused with what differs named, or, when asked
// for, kept for the universal identity reads alone.
#pragma once

#include <qvr/hart/address.h>
#include <qvr/hart/command_engine.h>
#include <qvr/hart/device_identity.h>
#include <qvr/hart/master.h>
#include <qvr/hart/read_plan.h>
#include <qvr/hart/transport.h>
#include <qvr/refhost/device.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart {

class WireDevice final : public refhost::Device {
public:
    enum class Accept { described, any };

    // `model` must have run init(); the device stores what it reads there (command 0's reply only when the
    // module describes the device). Errors are one line naming the device's place (the transport's description).
    static Result<std::unique_ptr<WireDevice>> connect(
        std::unique_ptr<Transport> transport, refhost::HostModel& model, int polling_address,
        Accept accept = Accept::described, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // Ends the exchange with the device now, as destroying this would (the transport takes its leave); nothing
    // is sent afterwards. For a holder that lets the device go before it is done with what was read.
    void close() { transport_.reset(); }

    // Command 0's reply as the device's universal revision lays it out.
    const DeviceIdentity& identity() const { return identity_; }
    // Empty when the module describes the device; else what differs (description_mismatch). Such a device is
    // sent nothing but the universal reads of its identity (commands 12, 13, 16).
    const std::string& mismatch() const { return mismatch_; }

    // Every value a read command carries, each needed command (and index value) sent once. A command the
    // device answers with an error code is listed in unread(), and what it carries is left unknown. Over a
    // transport that takes Direct PDUs, to the HART-IP device itself (polling address 0), the commands go
    // several to a message (exchange_all).
    HRESULT read_values(refhost::HostModel& model) override;
    struct Unread {
        Carrier carrier;
        int response_code = 0;
    };
    // The commands of the last read_values() answered with an error response code.
    const std::vector<Unread>& unread() const { return unread_; }
    HRESULT send(refhost::HostModel& model, const refhost::HostCommand& command, refhost::DeviceReply* reply) override;
    std::string error() const override { return error_.text; }
    // The last failure of read_values() or send(), with what it is as a fault.
    const Error& last_error() const { return error_; }

    // Sends one command built from the model's current values and stores the reply into the model. A reply
    // whose response code is an error stores just the two status bytes, whatever data it carries, and
    // leaves the items a read command carries unknown (empty). Busy and delayed-response codes are asked
    // again a few times before the reply is taken. Errors: no valid reply, a communication error reported
    // by the device after the retries, a reply shorter than its layout.
    Result<refhost::DeviceReply> exchange(int32_t number);
    // Selects the carrier's index value, then exchange().
    Result<refhost::DeviceReply> exchange(const Carrier& carrier);
    // The same for several carriers, in order, as few messages as the transport's Direct PDU allows; one
    // exchange() each where it takes none, for a sub-device, and for a command whose batched answer asks for
    // a retry (busy, communication error) or whose batch found no answer.
    Result<std::vector<refhost::DeviceReply>> exchange_all(std::span<const Carrier> carriers);
    // Whether exchange_all batches: a Direct PDU transport, and this device is the one it reaches itself.
    bool batches() const;

    // Sends one command with the data as given (command 0 to the polling address, every other one to the long
    // address) and returns its reply as it came: no description lays it out and nothing goes into the model.
    // With `ask_again`, a communication error or a busy or delayed-response code is asked again as exchange()
    // does; without, the first reply is the answer. Errors: no valid reply.
    Result<CommandReply> transact(uint8_t number, std::span<const uint8_t> data, bool ask_again = true);

    // The read commands, with their index values, that together carry every value any read command carries:
    // the fewest the read plan finds, command 0 left out once connecting has stored its reply.
    const std::vector<Carrier>& full_read();
    // The module's read plan, made on first use.
    const ReadPlan& read_plan();
    // The carriers whose replies this session keeps rather than asks again: command 0 once connecting stored it.
    std::span<const Carrier> held() const;

    CommandEngine& engine() { return engine_; }
    Transport& transport() { return *transport_; }
    const Address& address() const { return address_; }

private:
    WireDevice(std::unique_ptr<Transport> transport, refhost::HostModel& model, int polling_address,
               std::chrono::milliseconds timeout);
    HRESULT failed(Error why);
    // Stores a reply (response code, device status, data) of a command the module describes.
    Result<refhost::DeviceReply> take_reply(int32_t number, const std::string& what, const CommandReply& reply);
    // One Direct PDU with the carriers' commands; absent where a carrier needs exchange() instead.
    Result<std::vector<std::optional<refhost::DeviceReply>>> exchange_batch(std::span<const Carrier> carriers);
    size_t expected_reply(const Carrier& carrier);
    void forget_reply_items(int32_t number);

    std::unique_ptr<Transport> transport_;
    Master master_;
    std::chrono::milliseconds timeout_;
    CommandEngine engine_;
    Address polling_;
    Address address_;
    std::optional<std::vector<Carrier>> full_read_;
    std::optional<ReadPlan> read_plan_;
    std::vector<Carrier> held_;
    std::vector<Unread> unread_;
    DeviceIdentity identity_;
    std::string mismatch_;
    Error error_;
};

// Whether the module describes a device of this make: its enumerations list the manufacturer id and the type.
bool module_describes(refhost::HostModel& model, int64_t manufacturer_id, int64_t device_type);

// One way the module does not describe a device, with what the module states instead.
struct Mismatch {
    enum class Kind {
        make,                // another make or type; `stated` is the module's first (absent: it lists none)
        universal_revision,  // `stated_revision`: the one the module's command 0 is laid out for, when known
        device_revision,     // `stated_range`: the device revisions the module describes, when it states them
    };
    Kind kind;
    std::optional<DeviceIdentity> stated;
    std::optional<int> stated_revision;
    std::optional<std::pair<int64_t, int64_t>> stated_range;
};

// Empty when the module describes the device: its manufacturer_id and device_type enumerations list the
// device's make and type, its transmitter_revision range holds the device revision, and command 0's reply is
// laid out for the device's universal revision. Else each field that differs.
std::vector<Mismatch> description_mismatches(CommandEngine& engine, const DeviceIdentity& device);
// The same in one English line, e.g. "device revision 9 (the module describes device revision 1)"; empty when
// the module describes the device.
std::string description_mismatch(CommandEngine& engine, const DeviceIdentity& device);

// The module's names for the device's make and type; empty where it has none.
struct IdentityNames {
    std::string manufacturer, device_type;
};
IdentityNames identity_names(refhost::HostModel& model, const DeviceIdentity& device);
// "manufacturer 17 (name), device type 0x5E", with the module's names for them where it has them.
std::string identity_text(refhost::HostModel& model, const DeviceIdentity& device);

// The name of a manufacturer id from the module's company table (company_identification_code), in the
// module's default language; empty when the table does not list it.
std::string company_name(refhost::HostModel& model, int32_t manufacturer_id);

}  // namespace qvr::hart
