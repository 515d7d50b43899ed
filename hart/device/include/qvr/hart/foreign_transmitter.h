// A transmitter of another make on the same loop: a generic HART 7 pressure transmitter (manufacturer 62,
// expanded device type 0x3E07) that the module does not describe, so that a host's universal view can be tried
// against a device it knows nothing specific of. It answers the universal commands alone, each from a table
// here, as a HART 7 device lays them out; no part of it goes through the module.
//
// Its measurement stands still (2.5 bar on a 0-10 bar range: 25 %, 8 mA) so that replies can be checked byte
// for byte. Writes 6, 17, 18, 19 and 22 are stored, set the configuration-changed bit and count up the
// configuration change counter; 38 clears the bit. A polling address other than 0 (or loop current mode 0)
// parks the loop current at 4 mA.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvr::hart {

class ForeignTransmitter {
public:
    static constexpr uint16_t manufacturer_id = 0x003E;
    static constexpr uint16_t expanded_device_type = 0x3E07;
    static constexpr uint32_t default_device_id = 0x0B1E57;

    // What a write changes and a restart keeps.
    struct Settings {
        int polling_address = 0;                             // 0-63
        int loop_current_mode = 1;                           // 1 enabled, 0 disabled (multidrop)
        std::string tag = "PT-4711";                         // 8 packed-ASCII characters, trailing blanks dropped
        std::string long_tag = "PRESSURE TRANSMITTER 4711";  // up to 32 Latin-1 characters
        std::string descriptor = "INLET PRESSURE";           // 16 packed-ASCII characters
        std::string message = "GENERIC HART 7 DEVICE";       // 32 packed-ASCII characters
        std::array<uint8_t, 3> date{14, 6, 124};             // day, month, year - 1900
        uint32_t final_assembly_number = 0x012345;
        uint16_t configuration_change_counter = 0;
        bool configuration_changed = false;
        bool operator==(const Settings&) const = default;
    };

    // A new device at the polling address (its loop current mode follows the address).
    explicit ForeignTransmitter(int polling_address = 0, uint32_t device_id = default_device_id);
    ~ForeignTransmitter();
    ForeignTransmitter(const ForeignTransmitter&) = delete;
    ForeignTransmitter& operator=(const ForeignTransmitter&) = delete;

    // Answers one request frame (delimiter to checksum) with a reply frame; absent when it is not for this
    // device or not a well-formed STX frame. Thread-safe.
    std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> frame);

    Settings settings() const;
    void restore(const Settings& settings);
    // Called with the new settings once a write has taken them, before it is answered (the device locked);
    // false undoes the write and answers response code 6.
    using Keeper = std::function<bool(const Settings& settings)>;
    void keep_with(Keeper keeper);

    uint32_t device_id() const { return device_id_; }
    int polling_address() const;
    // The 5-byte long address a primary master sends to this device.
    std::array<uint8_t, 5> long_address() const;

    struct State;  // what the command table works on

private:
    const uint32_t device_id_;
    std::unique_ptr<State> state_;
    mutable std::mutex mutex_;
};

}  // namespace qvr::hart
