// The simulated field device behind the reference host: the values the transmitter holds, the response codes
// it gives per command (scripted in turn), and the log of every command it received.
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

class QVR_HOST_API SimulatedDevice {
public:
    // A transmitter in level mode, locked, measuring about 2.1 m of water in a 5 m tank.
    SimulatedDevice();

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

    // Records a reception (the builtins object calls this when it sends a command).
    void receive(int command, std::optional<int32_t> variable_array_index, int response_code);
    const std::vector<ReceivedCommand>& received() const { return received_; }

private:
    struct Script {
        std::vector<int> codes;
        size_t next = 0;
    };
    std::vector<DeviceValue> values_;
    std::map<int, Script> scripts_;
    std::vector<ReceivedCommand> received_;
};

}  // namespace qvr::refhost
