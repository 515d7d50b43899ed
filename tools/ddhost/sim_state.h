// `ddhost simulate --state FILE.json`: the simulated device kept in a configuration file (config_file.h), so
// that a restarted simulator is the same device. Loaded at start (created from the seeded device when absent),
// saved whole after every change the device keeps (changes()), never half written.
#pragma once

#include "config_file.h"
#include "loaded_model.h"

#include <qvr/hart/simulated_transmitter.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ddhost {

class SimulatorState {
public:
    // Learns which variables the device shows (those a read command carries). Call before serving.
    SimulatorState(std::string path, qvr::hart::SimulatedTransmitter& device, const LoadedModule& module);

    // Loads the file into the device, or saves the device there when there is no file. OperationError when the
    // file does not load (malformed, another device type, an unknown variable) or cannot be written.
    void load_or_create();
    // Saves when the device took a change since the last save; an error is reported, not thrown (the device
    // goes on serving). Safe from the HART-IP and the serial line's threads at once.
    void save_if_changed();

private:
    void save();

    std::string path_;
    qvr::hart::SimulatedTransmitter& device_;
    Configuration identity_;  // the module's identity; the rest is filled at each save
    struct Kept {
        std::u16string name;
        bool setting = false;
    };
    std::vector<Kept> kept_;
    uint64_t saved_changes_ = 0;
    std::mutex saving_;  // one save at a time: both links share the temporary file
};

}  // namespace ddhost
