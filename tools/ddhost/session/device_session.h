// The device a subcommand talks to (--device, --poll-address): the in-process simulation, a transmitter over
// HART-IP or a serial line, or a saved configuration, with a model of the module whose values are what the host
// knows of the device.
#pragma once

#include "model/loaded_model.h"
#include "session/device_url.h"
#include "session/offline_device.h"

#include <qvr/hart/command_engine.h>
#include <qvr/hart/read_plan.h>
#include <qvr/hart/wire_device.h>
#include <qvr/refhost/device.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ddhost {

class DeviceSession {
public:
    // Loads the module, builds a model and connects to the device (OperationError when it cannot); with read_all,
    // every value the read commands carry is read before the --set values apply. A device the module does not
    // describe is refused unless `accept` is any: then the caller shows it through the universal view
    // (universal()), as it does any device when --universal is given; such a session reads nothing at
    // connecting. The in-process simulation is announced (announce_simulation) when it is first asked.
    DeviceSession(const Options& opt, bool read_all,
                  qvr::hart::WireDevice::Accept accept = qvr::hart::WireDevice::Accept::described);
    ~DeviceSession();

    qvr::refhost::HostModel& model() { return *model_; }
    qvr::refhost::Device& device() { return *device_; }
    qvr::hart::CommandEngine& engine();
    const LoadedModule& module() const { return module_; }
    const DeviceUrl& url() const { return url_; }
    bool on_wire() const { return wire_ != nullptr; }
    // Whether the device gets the universal view (universal_view.h): no installed module describes it, or
    // --universal asked for it. Such a device is on a wire, the in-process simulation as well.
    bool universal() const { return universal_; }
    // Why the device fell into the universal view unasked, in words ("device revision 9 (the module describes
    // device revision 1)"); empty when it did not (described, or --universal).
    const std::string& universal_reason() const { return universal_reason_; }
    // The device on a wire, when that is the device.
    const qvr::hart::WireDevice* wire() const { return wire_; }
    qvr::hart::WireDevice* wire() { return wire_; }
    // The in-process simulation, when that is the device.
    qvr::refhost::SimulatedDevice* simulation() { return simulation_; }
    // The saved configuration, when that is the device (--device file:).
    OfflineDevice* offline() { return offline_; }

    // The module's checks of a value to write (write_check); on a saved configuration the file's as well.
    WriteCheck check_write(std::u16string_view name, const VARIANT& given, const std::string& lang);

    // Sends one command (the carrier's index value selected first) and stores its reply into the model;
    // OperationError when no valid reply came. Command 0 goes out once a session: its reply, the identity, is
    // kept and given again.
    qvr::refhost::DeviceReply send(const qvr::hart::Carrier& carrier);
    // The same for the carriers of one operation, replies in order: several to a message where the session
    // batches (Direct PDU, HART-IP version 2), else one send() each.
    std::vector<qvr::refhost::DeviceReply> send_all(std::span<const qvr::hart::Carrier> carriers);
    bool batches() const;
    // Which exchanges carry which variables, made once a session from the module's read commands.
    const qvr::hart::ReadPlan& plan();
    // The carriers whose replies the session keeps (command 0 once it was read): a read needs not send them.
    std::span<const qvr::hart::Carrier> held() const { return held_; }
    // The device status of the last reply (a kept one included); 0 before any.
    int last_status() const { return last_status_; }
    // Every value the read commands carry. A command the device answered with an error leaves its values
    // unknown (empty) and is kept in unread(): a caller that goes on with the gaps tells them (warn_unread), one
    // that stops on them says why in its own one line.
    void read_all();
    // A line on standard error for each command of the last full read that the device answered with an error.
    void warn_unread();
    // Sets the --set values (again, over what was read since they were first set).
    void set_given(const Options& opt);
    // The last full read's commands the device answered with an error. Empty for a complete read.
    const std::vector<qvr::hart::WireDevice::Unread>& unread() const { return unread_; }
    // The language the session words its failures in (--lang).
    const std::string& lang() const { return lang_; }
    // One of them in words, in `lang`: "command 13 (NAME) answered response code 32 (busy)".
    std::string unread_text(const qvr::hart::WireDevice::Unread& unread, const std::string& lang);
    // Waits up to `duration` for burst frames from the device (none come from the in-process simulation) and
    // stores each like a reply to its command; the device status of the last one, absent when none came.
    std::optional<int> wait_burst(std::chrono::milliseconds duration);

private:
    qvr::refhost::DeviceReply exchange(const qvr::hart::Carrier& carrier);

    DeviceUrl url_;
    LoadedModule module_;
    std::unique_ptr<qvr::refhost::HostModel> model_;
    std::unique_ptr<qvr::refhost::Device> device_;
    qvr::refhost::SimulatedDevice* simulation_ = nullptr;
    OfflineDevice* offline_ = nullptr;
    qvr::hart::WireDevice* wire_ = nullptr;
    bool universal_ = false;
    std::string universal_reason_;
    std::unique_ptr<qvr::hart::CommandEngine> engine_;  // for the simulation; a wire device has its own
    std::string lang_;
    std::vector<qvr::hart::WireDevice::Unread> unread_;
    std::optional<qvr::hart::ReadPlan> plan_;  // for a device not on a wire; a wire device has its own
    std::vector<qvr::hart::Carrier> held_;
    std::optional<qvr::refhost::DeviceReply> identity_;  // command 0's reply, once read
    int last_status_ = 0;
};

// From now on a session that ends lets its device go and keeps its model, engine and plan for the process's end
// to take back at once: for a process that ends with its command (every subcommand but serve).
void keep_sessions_until_exit();

// The response code's text from the command's own list (chosen language), else the wire's generic words.
std::string response_text(qvr::hart::CommandEngine& engine, int32_t command, int code, const std::string& lang);

// The notice that a device fell into the universal view, said once a process on standard error: kept until the
// subcommand has done its work (a run that ends in an error says only its error, one line) or a long-running one
// (watch, serve) starts, then said by say_universal_notice().
void say_universal_notice();

}  // namespace ddhost
