// Who a device says it is: the reply to command 0 (or 11), read by the universal revision it states, since
// the layout grows with it (HART 6 adds bytes 12-16, HART 7 an expanded device type and a 16-bit maker code).
#pragma once

#include <qvr/hart/address.h>
#include <qvr/hart/result.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qvr::hart {

struct DeviceIdentity {
    uint8_t universal_revision = 0;
    // The 16-bit code (bytes 17-18) from HART 7 on; byte 1 before.
    uint16_t manufacturer_id = 0;
    // The expanded device type (bytes 1-2) from HART 7 on; byte 2 before.
    uint16_t device_type = 0;
    uint8_t device_revision = 0;
    uint8_t software_revision = 0;
    uint8_t hardware_revision = 0;   // bits 7-3 of byte 7
    uint8_t physical_signaling = 0;  // bits 2-0 of byte 7
    uint8_t flags = 0;
    uint8_t request_preambles = 0;
    uint32_t device_id = 0;
    // From HART 6 on.
    std::optional<uint8_t> response_preambles;
    std::optional<uint8_t> max_device_variables;
    std::optional<uint16_t> configuration_change_counter;
    std::optional<uint8_t> extended_device_status;
    // From HART 7 on.
    std::optional<uint16_t> private_label_distributor;
    std::optional<uint8_t> device_profile;
    // Bytes 1-2 as sent: with the device id they make the long address whatever the revision.
    uint8_t address_high = 0;
    uint8_t address_low = 0;

    Address long_address(bool primary_master = true) const {
        return Address::unique(address_high, address_low, device_id, primary_master);
    }
    // The long address without the master and burst bits, e.g. "11 5E 04 A8 24".
    std::string long_address_text() const;
    // "0x5E", or four digits for an expanded device type.
    std::string device_type_text() const;
};

// Data bytes (after the two status bytes) of command 0's reply as universal revision 5, 6 or 7 lays it out;
// 0 for any other revision.
size_t identity_size(int universal_revision);

// `data` is command 0's reply data after the two status bytes. Errors: no 254 in byte 0, or fewer bytes than
// the stated revision's layout. Revisions before 5 are read as HART 5, after 7 as HART 7 (extra bytes ignored).
Result<DeviceIdentity> decode_identity(std::span<const uint8_t> data);

}  // namespace qvr::hart
