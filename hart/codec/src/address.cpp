/*
 * Builds and compares HART frame addresses: a one-byte polling address or a five-byte unique
 * address, whose first byte carries the primary-master bit (0x80) and the burst-mode bit (0x40)
 * beside its address bits. The copies with one of these bits changed let same_device compare two
 * addresses without regard to which master sent them or whether burst mode is on.
 */
#include <qvr/hart/address.h>

#include <cstdio>

namespace qvr::hart {

namespace {
uint8_t master_bit(bool primary) { return primary ? 0x80 : 0x00; }
}  // namespace

Address Address::polling(uint8_t polling_address, bool primary_master) {
    Address a;
    // Only the low six bits of the polling address survive, so polling(70, true) gives 0x80 | 0x06
    // = 0x86.
    a.bytes_[0] = static_cast<uint8_t>(master_bit(primary_master) | (polling_address & 0x3F));
    a.size_ = 1;
    return a;
}

Address Address::unique(uint16_t manufacturer_id, uint8_t device_type, uint32_t device_id, bool primary_master) {
    Address a;
    // Only the low six bits of the manufacturer id fit beside the master bit; the device id keeps
    // its low 24 bits, most significant byte first.
    a.bytes_ = {static_cast<uint8_t>(master_bit(primary_master) | (manufacturer_id & 0x3F)), device_type,
                static_cast<uint8_t>(device_id >> 16), static_cast<uint8_t>(device_id >> 8),
                static_cast<uint8_t>(device_id)};
    a.size_ = 5;
    return a;
}

Address Address::broadcast(bool primary_master) { return unique(0, 0, 0, primary_master); }

Address Address::from_bytes(std::span<const uint8_t> bytes) {
    Address a;
    // Any length other than 1 or 5 gives a five-byte address with no bytes copied in.
    a.size_ = 5;
    if (bytes.size() == 1 || bytes.size() == 5) {
        a.size_ = bytes.size();
        for (size_t i = 0; i < bytes.size(); ++i) a.bytes_[i] = bytes[i];
    }
    return a;
}

uint32_t Address::device_id() const {
    if (!is_long()) return 0;
    return (uint32_t{bytes_[2]} << 16) | (uint32_t{bytes_[3]} << 8) | bytes_[4];
}

Address Address::with_primary_master(bool primary) const {
    Address a = *this;
    a.bytes_[0] = static_cast<uint8_t>((a.bytes_[0] & 0x7F) | master_bit(primary));
    return a;
}

Address Address::with_burst_mode(bool burst) const {
    Address a = *this;
    a.bytes_[0] = static_cast<uint8_t>((a.bytes_[0] & 0xBF) | (burst ? 0x40 : 0x00));
    return a;
}

bool Address::same_device(const Address& other) const {
    // Gives other this address's master and burst bits first, so only the address bits decide.
    return *this == other.with_primary_master(primary_master()).with_burst_mode(burst_mode());
}

std::string Address::text() const {
    // The short form shows only the six address bits: byte 0x86 prints "short 6".
    if (!is_long()) return "short " + std::to_string(bytes_[0] & 0x3F);
    char buf[32];
    std::snprintf(buf, sizeof buf, "long %02X %02X %02X %02X %02X", bytes_[0], bytes_[1], bytes_[2], bytes_[3],
                  bytes_[4]);
    return buf;
}

}  // namespace qvr::hart
