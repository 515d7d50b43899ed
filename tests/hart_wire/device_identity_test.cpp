// Command 0's reply read by its universal revision: where the maker, the device type and the revisions sit in
// HART 5, 6 and 7 layouts, and the long address each gives.
#include <qvr/hart/device_identity.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using qvr::hart::decode_identity;

// One hand-worked Command 0 reply and what decode_identity must read from it; the change counter
// is absent below HART 6 and the distributor below HART 7.
struct Golden {
    const char* what;
    std::vector<uint8_t> data;  // after the two status bytes
    uint8_t universal, device_revision;
    uint16_t manufacturer, device_type;
    uint32_t device_id;
    // Master bit 0x80 over the low six bits of data byte 1, then byte 2 and the three id bytes:
    // 0x11 gives 0x91, and for HART 7 0xF9 gives 0x80 | 0x39 = 0xB9.
    std::vector<uint8_t> long_address;  // from a primary master
    std::optional<uint16_t> change_counter;
    std::optional<uint16_t> distributor;
};

TEST(DeviceIdentity, ReadsEachUniversalRevisionAtItsOwnBytePositions) {
    // Common to all: byte 4 is the universal revision, byte 5 the device revision, bytes 9–11 the
    // device id; from HART 6 bytes 14–15 hold the change counter (01 02 gives 0x0102); from HART 7
    // bytes 1–2 form a 16-bit device type and bytes 17–18 and 19–20 hold the manufacturer and
    // distributor.
    const Golden cases[] = {
        {"this transmitter, HART 5",
         {254, 0x11, 0x5E, 5, 5, 1, 3, 0x08, 0, 0x04, 0xA8, 0x24},
         5,
         1,
         17,
         0x5E,
         305188,
         {0x91, 0x5E, 0x04, 0xA8, 0x24},
         std::nullopt,
         std::nullopt},
        {"HART 6 with its five more bytes",
         {254, 0x26, 0x07, 5, 6, 3, 1, 0x08, 0, 0x00, 0x00, 0x2A, 5, 4, 0x01, 0x02, 0},
         6,
         3,
         0x26,
         0x07,
         42,
         {0xA6, 0x07, 0x00, 0x00, 0x2A},
         0x0102,
         std::nullopt},
        // A real HART 7 device's reply: expanded type F9FD, manufacturer 0x00F9 in bytes 17-18.
        {"HART 7 golden reply",
         {0xFE, 0xF9, 0xFD, 0x00, 0x07, 0x02, 0x32, 0x4E, 0x00, 0x00, 0x00,
          0x01, 0x00, 0x03, 0x00, 0x01, 0x01, 0x00, 0xF9, 0x00, 0xF9, 0x41},
         7,
         2,
         0x00F9,
         0xF9FD,
         1,
         {0xB9, 0xFD, 0x00, 0x00, 0x01},
         0x0001,
         0x00F9},
        // A 16-bit maker over 255: only bytes 17-18 hold it; bytes 1-2 are the expanded type.
        {"HART 7, 16-bit manufacturer",
         {254, 0xE4, 0xA1, 5, 7, 9, 1, 0x08, 0, 0x12, 0x34, 0x56, 5, 4, 0, 7, 0, 0x60, 0x12, 0x60, 0x12, 0},
         7,
         9,
         0x6012,
         0xE4A1,
         0x123456,
         {0xA4, 0xA1, 0x12, 0x34, 0x56},
         7,
         0x6012},
        // A newer revision keeps the HART 7 fields and ignores what follows.
        {"revision 8, longer reply",
         {254, 0x11, 0x5E, 5, 8, 1, 1, 0x08, 0, 0, 0, 9, 5, 4, 0, 0, 0, 0x00, 0x11, 0, 0, 0, 0xAA, 0xBB},
         8,
         1,
         0x11,
         0x115E,
         9,
         {0x91, 0x5E, 0, 0, 9},
         0,
         0},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.what);
        // The data starts after the two status bytes, so byte 0 is the 254 marker.
        const auto id = decode_identity(c.data);
        ASSERT_TRUE(id) << id.error();
        EXPECT_EQ(id->universal_revision, c.universal);
        EXPECT_EQ(id->device_revision, c.device_revision);
        EXPECT_EQ(id->manufacturer_id, c.manufacturer);
        EXPECT_EQ(id->device_type, c.device_type);
        EXPECT_EQ(id->device_id, c.device_id);
        const auto address = id->long_address();
        EXPECT_EQ(std::vector<uint8_t>(address.bytes().begin(), address.bytes().end()), c.long_address);
        EXPECT_EQ(id->configuration_change_counter, c.change_counter);
        EXPECT_EQ(id->private_label_distributor, c.distributor);
    }
}

TEST(DeviceIdentity, TextsShowTheExpandedTypeAndTheAddressWithoutMasterBits) {
    const auto hart5 = decode_identity(std::vector<uint8_t>{254, 0x11, 0x5E, 5, 5, 1, 3, 0x08, 0, 0x04, 0xA8, 0x24});
    ASSERT_TRUE(hart5);
    // HART 5 shows the one type byte, HART 7 the two bytes 1–2 together as 0x115E.
    EXPECT_EQ(hart5->device_type_text(), "0x5E");
    // The 0x80 master bit is dropped from the first byte: 0x91 shows as 11.
    EXPECT_EQ(hart5->long_address_text(), "11 5E 04 A8 24");
    const auto hart7 = decode_identity(
        std::vector<uint8_t>{254, 0x11, 0x5E, 5, 7, 1, 1, 8, 0, 0, 0, 1, 5, 4, 0, 0, 0, 0x00, 0x11, 0, 0, 0});
    ASSERT_TRUE(hart7);
    EXPECT_EQ(hart7->device_type_text(), "0x115E");
}

TEST(DeviceIdentity, RefusesRepliesShorterThanTheirRevisionsLayout) {
    // A HART 5 reply needs these 12 bytes.
    const std::vector<uint8_t> hart5 = {254, 0x11, 0x5E, 5, 5, 1, 3, 0x08, 0, 0x04, 0xA8, 0x24};
    struct Bad {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> as6 = hart5, as7 = hart5, no254 = hart5;
    // With revision 6 the same 12 bytes fall short of the 17 the HART 6 layout reads.
    as6[4] = 6;
    as7[4] = 7;
    // 21 bytes, one short of the 22 a HART 7 reply reads.
    as7.resize(21, 0);
    // Each copy changes one thing only, so each refusal has a single cause.
    no254[0] = 0;
    const Bad cases[] = {
        {"HART 5 one byte short", std::vector<uint8_t>(hart5.begin(), hart5.end() - 1)},
        {"HART 6 in a HART 5 length", as6},
        {"HART 7 one byte short", as7},
        {"no 254 first", no254},
        {"empty", {}},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decode_identity(c.data));
    }
}

}  // namespace
