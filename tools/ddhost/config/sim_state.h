// `ddhost simulate --state FILE.json`: the simulated device kept in a configuration file (config_file.h), so
// that a restarted simulator is the same device. Loaded at start (created from the seeded device when absent),
// saved whole by every write the device takes before that write is answered, never half written: a write that
// cannot be saved is refused.
#pragma once

#include "config/config_file.h"
#include "model/loaded_model.h"

#include <qvr/hart/simulated_transmitter.h>

#include <string>
#include <vector>

namespace ddhost {

class SimulatorState {
public:
    // Learns which variables the device shows (those a read command carries) and makes every write of the
    // device wait for its save (SimulatedTransmitter::keep_with). Call before serving.
    SimulatorState(std::string path, qvr::hart::SimulatedTransmitter& device, const LoadedModule& module);

    // Removes what an interrupted save left beside the file, then loads the file into the device, or saves
    // the device there when there is no file. OperationError when the file does not load (malformed, another
    // device type, an unknown variable) or cannot be written.
    void load_or_create();

private:
    // The device's keeper: saves the state; a failure is said on standard error once until a save works again.
    bool keep(const qvr::refhost::HostModel& state);
    void save(const qvr::refhost::HostModel& state);

    std::string path_;
    qvr::hart::SimulatedTransmitter& device_;
    Configuration identity_;  // the module's identity; the rest is filled at each save
    struct Kept {
        std::u16string name;
        bool setting = false;
    };
    std::vector<Kept> kept_;
    bool failing_ = false;
};

}  // namespace ddhost
