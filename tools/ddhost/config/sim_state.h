// `ddhost simulate --state FILE.json`: the simulated devices kept in a file, so that a restarted simulator is the
// same loop. Loaded at start (created from the seeded devices when absent), saved whole by every write a device
// takes before that write is answered, never half written: a write that cannot be saved is refused.
//
// One transmitter alone is kept as a configuration file (config_file.h), as `upload` writes one. A loop of
// several devices is kept as
//   {"format": "qvr-simulated-loop", "version": 1, "devices": [CONFIGURATION..., FOREIGN...]}
// with a configuration document for each transmitter, in the order of --poll-address, then a document
// {"format": "qvr-foreign-device", ...} for each device of another make (--foreign). A configuration file of one
// transmitter loads into the first of a loop.
#pragma once

#include "config/config_file.h"
#include "model/loaded_model.h"

#include <qvr/hart/foreign_transmitter.h>
#include <qvr/hart/simulated_transmitter.h>

#include <mutex>
#include <string>
#include <vector>

namespace ddhost {

class SimulatorState {
public:
    // Learns which variables a transmitter shows (those a read command carries) and makes every write of each
    // device wait for its save (keep_with). `devices` holds one transmitter or more, all of `module`. Call
    // before serving.
    SimulatorState(std::string path, std::vector<qvr::hart::SimulatedTransmitter*> devices,
                   std::vector<qvr::hart::ForeignTransmitter*> foreign, const LoadedModule& module);

    // Removes what an interrupted save left beside the file, then loads the file into the devices, or saves
    // them there when there is no file. OperationError when the file does not load (malformed, another device
    // type, an unknown variable, another number of devices) or cannot be written.
    void load_or_create();

private:
    // Takes a device's new state (its slot: transmitters first, then foreign devices) and saves the file; a
    // failure is said on standard error once until a save works again.
    bool keep(size_t slot, nlohmann::ordered_json entry);
    nlohmann::ordered_json entry_of(const qvr::refhost::HostModel& state) const;
    void load_transmitter(size_t index, const Configuration& config, const std::string& where);
    void save();

    std::string path_;
    std::vector<qvr::hart::SimulatedTransmitter*> devices_;
    std::vector<qvr::hart::ForeignTransmitter*> foreign_;
    Configuration identity_;  // the module's identity; the rest is filled at each save
    struct Kept {
        std::u16string name;
        bool setting = false;
    };
    std::vector<Kept> kept_;
    std::mutex mutex_;                             // one save at a time; guards the members below
    std::vector<nlohmann::ordered_json> entries_;  // each device as last kept
    bool failing_ = false;
};

}  // namespace ddhost
