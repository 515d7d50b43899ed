// The field device behind the reference host. Method builtins send commands through it and the values a host
// shows come from it: the in-process simulation below, or a device on a wire (hart/host).
#pragma once

#include <qvr/ptr.h>
#include <qvr/refhost/export.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::refhost {

class HostModel;
class HostCommand;
class HostResponseCode;

// A device value: VT_I4 for integers and enumeration codes, VT_R8 for floats, VT_BSTR for texts.
struct DeviceValue {
    std::u16string name;
    Variant value;
};

// One command the device received, in the order received.
struct ReceivedCommand {
    int command;
    std::optional<int32_t> variable_array_index;  // for the commands that carry the index; else none
    int response_code;
};

// The two status bytes a device answers a command with.
struct DeviceReply {
    int response_code = 0;
    int device_status = 0;
};

class QVR_HOST_API Device {
public:
    virtual ~Device();

    // Makes the device's values the current values of the model's variables (those the model registers).
    // A failing HRESULT when the device could not be read; error() says why.
    virtual HRESULT read_values(HostModel& model) = 0;
    // Sends one command as the module describes it now: `command` is computed on a fresh object, so its
    // elements follow the current values. The reply's values go into the model when its response code
    // transfers data. A failing HRESULT when no valid reply came; error() says why.
    virtual HRESULT send(HostModel& model, const HostCommand& command, DeviceReply* reply) = 0;
    // Why the last failing operation failed, as one line; empty when it gave no reason.
    virtual std::string error() const { return {}; }

    // Records a reception (the builtins object calls this when it sends a command).
    void receive(int command, std::optional<int32_t> variable_array_index, int response_code);
    const std::vector<ReceivedCommand>& received() const { return received_; }

private:
    std::vector<ReceivedCommand> received_;
};

// The command's first listed response code with this value; null when it lists none.
QVR_HOST_API const HostResponseCode* listed_response_code(const HostCommand& command, int code);
// Whether a reply with this response code carries data: success, or a code the command lists as a warning.
QVR_HOST_API bool transfers_data(const HostCommand& command, int code);

// The in-process simulation: the values the transmitter holds, the response codes it gives per command
// (scripted in turn), and the log of every command it received.
class QVR_HOST_API SimulatedDevice : public Device {
public:
    // A transmitter in level mode, locked, measuring about 2.1 m of water in a 5 m tank.
    SimulatedDevice();

    HRESULT read_values(HostModel& model) override;
    // Takes the request's items as the device's values and answers the reply's items from them.
    HRESULT send(HostModel& model, const HostCommand& command, DeviceReply* reply) override;

    // The device's value of a variable; an empty Variant when the device holds none.
    Variant value(std::u16string_view name) const;
    bool holds(std::u16string_view name) const;
    // Stores a value (a written parameter); adds the variable when the device did not hold it.
    void set_value(std::u16string_view name, const VARIANT& value);

    // Sets every device value as the current value of the same variable on the model (registered ones only).
    void load_into(HostModel& model) const;

    // Response codes of one command, given in turn; the last one repeats. Unscripted commands answer 0.
    void script_responses(int command, std::vector<int> codes);
    // The response code of the next reception of the command; advances the script.
    int next_response(int command);

private:
    struct Script {
        std::vector<int> codes;
        size_t next = 0;
    };
    std::vector<DeviceValue> values_;
    std::map<int, Script> scripts_;
};

}  // namespace qvr::refhost
