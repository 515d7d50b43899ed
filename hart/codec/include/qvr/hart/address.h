// Device addresses as they sit in a frame: the 1-byte short (polling) address and the 5-byte long address,
// each carrying the master bit (bit 7 of the first byte) and the burst-mode bit (bit 6).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qvr::hart {

class Address {
public:
    // Short address of polling address 0-63 (0-15 for HART 5 devices); primary master unless told otherwise.
    static Address polling(uint8_t polling_address, bool primary_master = true);
    // Long address: the low 6 bits of the manufacturer id, the device type, the 24-bit device id.
    // For manufacturer 17, device type 0x5E, device id 0x04A824 from the primary master: 91 5E 04 A8 24.
    static Address unique(uint16_t manufacturer_id, uint8_t device_type, uint32_t device_id,
                          bool primary_master = true);
    // All 38 address bits zero (command 11 only).
    static Address broadcast(bool primary_master = true);
    // The address bytes of a frame as they are, 1 or 5 bytes; anything else gives a 5-byte zero address.
    static Address from_bytes(std::span<const uint8_t> bytes);

    bool is_long() const { return size_ == 5; }
    std::span<const uint8_t> bytes() const { return {bytes_.data(), size_}; }

    bool primary_master() const { return bytes_[0] & 0x80; }
    bool burst_mode() const { return bytes_[0] & 0x40; }
    // Polling address of a short address; the manufacturer id's low 6 bits of a long one.
    uint8_t low_bits() const { return bytes_[0] & 0x3F; }
    uint8_t device_type() const { return is_long() ? bytes_[1] : 0; }
    uint32_t device_id() const;

    Address with_primary_master(bool primary) const;
    Address with_burst_mode(bool burst) const;
    // Same device: equal apart from the master and burst bits (a reply echoes the master bit, may set burst).
    bool same_device(const Address& other) const;

    bool operator==(const Address& other) const { return size_ == other.size_ && bytes_ == other.bytes_; }

    // "short 0" or "long 91 5E 04 A8 24", for error lines.
    std::string text() const;

private:
    std::array<uint8_t, 5> bytes_{};
    size_t size_ = 1;
};

}  // namespace qvr::hart
