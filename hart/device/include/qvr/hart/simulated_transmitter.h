// A simulated level transmitter on the wire: a device state (the reference host's simulated device seeds:
// tag NIVO-01, device id 305188, locked, about 2.1 m of water in a 5 m tank) that answers HART request frames
// as the real transmitter would, with every command laid out by the command engine from the module.
//
// Behaviour: command 0 only in a short frame at its polling address, every other command only to its long
// address (a frame for another device, or with a bad checksum, gets no answer). Writes are refused with 7
// while write-protected and with 16 for a setting the lock guards while the lock (security_locking) is
// closed (the module's handling, computed on the device state, says which); 3/4 for a value above/below the
// range the module gives, 2 for a value outside its enumeration, 5 for too few data bytes. A write that
// succeeds sets the configuration-changed status bit, command 38 clears it; a refused request changes nothing
// (a value the reply could not carry is undone and refused with 6); command 40 fixes the loop current
// (0 leaves fixed mode) and sets the loop-current-fixed bit; command 42 resets the device (cold-start bit on
// the next reply); command 109 switches burst mode (see burst_frame); a polling address other than 0 parks the current at 4 mA (multidrop, command 40 answers 11).
// Where the module lays a universal reply out with a placeholder (command 15's range values) the device sends
// what a real one does.
//
// Measuring: one chain from the process to every value a command carries, computed once for each answered frame.
// The process level (metres of liquid above the sensor) drifts slowly and boundedly with time, or is held
// (hold_level); the sensor pressure follows from it and the density factor; the device damps it (a first-order
// lag of level_damping seconds on the device's clock) and calibrates it: the level from the empty and full
// calibration (wet: the pressures taken when each was set; dry: heights over the density), or the pressure
// itself in pressure calibration; the linearization table, when active, makes the primary value a volume. The
// percent of range and the loop current come from the values for 4 and 20 mA, the current limited as the output
// limits it (current_low_limit keeps it at 4 mA and above); while the device reports an error, the output gives
// the alarm current alarm_selection_code_1 selects. A simulation (simulation_mode) replaces one link of the chain
// with simulation_value: the loop current, the sensor pressure, the level, or the value after linearization;
// while it is on the device reports the module's simulation warning. Commands 1, 2, 3, 15, 48 and 144 read the
// same values, so they agree.
#pragma once

#include <qvr/hart/command_engine.h>
#include <qvr/host/module.h>
#include <qvr/ptr.h>
#include <qvr/refhost/model.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvr::hart {

class SimulatedTransmitter {
public:
    // Seconds since the device started: the level drift is a function of it, the damping runs on it.
    using Clock = std::function<double()>;

    // A device over the module's data model (its own host model, seeded). polling_address 0-15. Without a
    // clock the device uses the time since it was made.
    explicit SimulatedTransmitter(ComPtr<IDDDataModel> module, int polling_address = 0, Clock clock = {});
    ~SimulatedTransmitter();
    SimulatedTransmitter(const SimulatedTransmitter&) = delete;
    SimulatedTransmitter& operator=(const SimulatedTransmitter&) = delete;

    // Answers one request frame (delimiter to checksum, no preambles) with a reply frame; absent when the
    // device does not answer (not a well-formed STX frame, bad checksum, not addressed to it). Thread-safe.
    std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> frame);

    // The device's state (its values are the device's values). Not locked: use while no frame is answered.
    refhost::HostModel& state();
    CommandEngine& engine();
    // The value the device holds now (the measured values as of the last answered frame).
    Variant value(std::u16string_view name) const;
    // Sets a device value directly (tests, the command line).
    void set_value(std::u16string_view name, const Variant& value);

    // Holds the process level at `metres` of liquid above the sensor; absent: it drifts again. A change is a
    // step the damping smooths.
    void hold_level(std::optional<double> metres);
    // The damped values as if the process had long been as it is now: for a device just set up.
    void settle();
    // A sensor fault by name (fault_names()): its error bit in the status of command 48, the device status's
    // malfunction bit, the alarm current. Absent clears it. False for a name that is not a fault.
    bool set_fault(std::optional<std::string_view> name);
    // The faults set_fault knows, each with the error text of the module's status table that it raises.
    static std::vector<std::pair<std::string, std::string>> faults();

    // Burst mode (commands 108 and 109): whether the device bursts now, and the BACK frame it would send
    // unasked at this moment: its burst command's reply (1, 2 or 3) from the values as of now, to its long
    // address with the burst bit set. Absent while it does not burst. When to send is the link's business
    // (HART-IP publishes, a serial line's gaps), not the device's.
    bool bursting() const;
    std::optional<std::vector<uint8_t>> burst_frame();

    // How many changes the device has taken that a real one keeps in non-volatile memory (each write command
    // it accepted).
    uint64_t changes() const;

    // Makes a write lasting before it is answered, as a real device writes its non-volatile memory: called
    // with the device's state once a write command has taken its values, on the answering thread with the
    // device locked (read the state given, not value()). False when it cannot: the write is undone and
    // refused with 6, a device-specific error.
    using Keeper = std::function<bool(const refhost::HostModel& state)>;
    void keep_with(Keeper keeper);

    int polling_address() const;
    // The 5-byte long address a primary master sends to this device.
    std::array<uint8_t, 5> long_address() const;
    uint8_t device_status() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    mutable std::mutex mutex_;
};

}  // namespace qvr::hart
