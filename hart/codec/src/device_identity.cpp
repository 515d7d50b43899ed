/*
 * Reads command 0's reply into a DeviceIdentity whose layout grows with the universal revision the
 * reply reports in byte 4: 12 data bytes for revision 5, 17 for 6 and 22 for 7. Fields that moved
 * between revisions, such as the manufacturer and device type, are taken from where that revision
 * puts them.
 */
#include <qvr/hart/device_identity.h>

#include <qvr/hart/universal_commands.h>

#include <algorithm>
#include <cstdio>

namespace qvr::hart {

namespace {

uint16_t u16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>((d[at] << 8) | d[at + 1]); }

}  // namespace

size_t identity_size(int universal_revision) {
    switch (universal_revision) {
        case 5:
            return 12;
        case 6:
            return 17;
        case 7:
            return 22;
        default:
            // Unknown revisions get 0; decode_identity clamps the revision before asking.
            return 0;
    }
}

std::string DeviceIdentity::long_address_text() const {
    const Address address = long_address(false);  // bytes() views it: it must outlive the call
    return hex_text(address.bytes());
}

std::string DeviceIdentity::device_type_text() const {
    char hex[8];
    // From revision 7 the device type is 16 bits and shown with four hex digits, before that with
    // two.
    std::snprintf(hex, sizeof hex, universal_revision >= 7 ? "0x%04X" : "0x%02X", unsigned(device_type));
    return hex;
}

Result<DeviceIdentity> decode_identity(std::span<const uint8_t> d) {
    if (d.empty() || d[0] != 254) return fail("command 0's reply does not start with 254");
    if (d.size() < 5) return fail("command 0's reply holds " + std::to_string(d.size()) + " data bytes, too few");
    DeviceIdentity id;
    id.universal_revision = d[4];
    // Clamping checks an older device as revision 5 and a newer one as 7, so a reply claiming
    // revision 9 still needs 22 bytes.
    const size_t need = identity_size(std::clamp<int>(id.universal_revision, 5, 7));
    if (d.size() < need)
        return fail("command 0's reply holds " + std::to_string(d.size()) + " data bytes; universal revision " +
                    std::to_string(id.universal_revision) + " needs " + std::to_string(need));
    id.address_high = d[1];
    id.address_low = d[2];
    id.request_preambles = d[3];
    id.device_revision = d[5];
    id.software_revision = d[6];
    // Byte 7 packs the hardware revision into its top five bits and the physical signaling code
    // into its low three.
    id.hardware_revision = static_cast<uint8_t>(d[7] >> 3);
    id.physical_signaling = d[7] & 0x07;
    id.flags = d[8];
    id.device_id = (uint32_t(d[9]) << 16) | (uint32_t(d[10]) << 8) | d[11];
    // From revision 7 bytes 1-2 form a 16-bit device type and the manufacturer moves to bytes
    // 17-18; before that byte 1 is the manufacturer and byte 2 the device type.
    if (id.universal_revision >= 7) {
        id.device_type = u16(d, 1);
        id.manufacturer_id = u16(d, 17);
        id.private_label_distributor = u16(d, 19);
        id.device_profile = d[21];
    } else {
        id.manufacturer_id = d[1];
        id.device_type = d[2];
    }
    // Bytes 12-16 exist only from revision 6 on; a revision 5 reply leaves these fields at their
    // defaults.
    if (id.universal_revision >= 6) {
        id.response_preambles = d[12];
        id.max_device_variables = d[13];
        id.configuration_change_counter = u16(d, 14);
        id.extended_device_status = d[16];
    }
    return id;
}

}  // namespace qvr::hart
