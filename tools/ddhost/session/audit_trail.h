// The audit trail: every write the host makes to a device, appended to one file before it is sent and after
// (with the device's response code), so a plant can tell who changed what, when. Records are JSON objects, one
// a line, appended and synced one by one; the file is never rewritten.
#pragma once

#include <qvr/refhost/device.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ddhost {

class DeviceSession;

// QVR_AUDIT, else $XDG_STATE_HOME/ddhost/audit.jsonl, else ~/.local/state/ddhost/audit.jsonl.
std::string audit_path();

// The trail's time of now, UTC with milliseconds: "2026-12-14T11:43:17.042Z".
std::string audit_now();
// Who runs ddhost: the login name, else the account's name.
std::string login_name();

// One write to record. `variable`, `old_value` and `new_value` are null where not known; `request` (the
// request's data bytes, hex as "0A 1B") is given for a method's sends.
struct AuditWrite {
    nlohmann::json variable;
    nlohmann::json old_value;
    nlohmann::json new_value;
    int command = 0;
    nlohmann::json request;
};

// Appends a record of the write: "sending" before it goes (response code null), "sent" with the response code,
// or "no reply". OperationError naming the file and what to do when the trail cannot be written.
void audit_record(DeviceSession& session, const AuditWrite& write, const std::string& event,
                  std::optional<int> response_code = std::nullopt);

// A command sent raw (`send`, the universal view's write): recorded with its request data bytes around `send`,
// which sends it and gives the response code (OperationError when no reply came: recorded, then rethrown).
// OperationError "SUBCOMMAND: command N not sent: ..." when the trail cannot be written before it.
int audited_send(DeviceSession& session, const std::string& subcommand, int command, std::span<const uint8_t> request,
                 const std::function<int()>& send);

// The device a method sends through, recording each of its writes (a write command, universal or as the
// module marks it) around the send; a trail that cannot be written fails the send before it goes.
class AuditedDevice : public qvr::refhost::Device {
public:
    // A write command a method sent, as the device answered it: what a run says it wrote and what was refused.
    struct Sent {
        int command = 0;
        std::vector<std::pair<std::u16string, qvr::Variant>> carried;  // the values the request carried
        std::optional<int> response_code;                              // absent: no reply
        std::string response;                                          // the code in words
        bool refused = false;                                          // an error code: nothing taken
    };

    explicit AuditedDevice(DeviceSession& session);
    HRESULT read_values(qvr::refhost::HostModel& model) override;
    HRESULT send(qvr::refhost::HostModel& model, const qvr::refhost::HostCommand& command,
                 qvr::refhost::DeviceReply* reply) override;
    std::string error() const override;
    const std::vector<Sent>& writes() const { return writes_; }

private:
    DeviceSession& session_;
    std::vector<Sent> writes_;
    std::string error_;  // the trail's failure, when that failed the last send
};

// ISO 8601 date or date-time (UTC) as the trail's times begin, "YYYY-MM-DDTHH:MM:SS"; empty when not one.
std::string audit_time_from(const std::string& text);

}  // namespace ddhost
