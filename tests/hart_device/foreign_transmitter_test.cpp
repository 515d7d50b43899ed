// The HART 7 device of another make: its universal replies against hand-worked bytes, its writes stored and
// counted, refusals, and the addressing of a HART 7 device.
#include <qvr/hart/data_types.h>
#include <qvr/hart/device_identity.h>
#include <qvr/hart/foreign_transmitter.h>
#include <qvr/hart/frame.h>

#include "hart_device/support.h"

namespace hartdev {
namespace {

using qvr::hart::Address;
using qvr::hart::ForeignTransmitter;
using qvr::hart::Frame;
using qvr::hart::FrameType;

const Address kForeign = Address::unique(0x3E, 0x07, ForeignTransmitter::default_device_id);

// The reply data (status bytes first) of a request, or "no answer".
std::string ask(ForeignTransmitter& device, const Address& to, uint8_t command, std::vector<uint8_t> data = {}) {
    auto request = qvr::hart::encode_frame(Frame{FrameType::stx, to, command, std::move(data)});
    EXPECT_TRUE(request.ok());
    const auto answer = device.answer(*request);
    if (!answer) return "no answer";
    auto reply = qvr::hart::decode_frame(*answer);
    EXPECT_TRUE(reply.ok());
    if (!reply.ok()) return "bad frame";
    EXPECT_EQ(reply->type, FrameType::ack);
    EXPECT_EQ(reply->command, command);
    EXPECT_EQ(hex(reply->address.bytes()), hex(to.bytes()));
    return hex(reply->data);
}

std::vector<uint8_t> packed(const std::string& text, size_t bytes) {
    return *qvr::hart::encode_packed_ascii(text, bytes);
}

// Worked by hand from the HART 7 layouts: 2.5 bar on 0-10 bar is 25 % and 8 mA (0x41000000).
TEST(ForeignTransmitter, AnswersUniversalCommandsAsAHart7Device) {
    ForeignTransmitter device;
    struct Case {
        uint8_t command;
        const char* reply;
    } cases[] = {
        {1, "00 00 07 40 20 00 00"},
        {2, "00 00 41 00 00 00 41 C8 00 00"},
        {3, "00 00 41 00 00 00 07 40 20 00 00 20 41 AC 00 00 20 41 B8 00 00 39 41 C8 00 00"},
        {7, "00 00 00 01"},
        {8, "00 00 41 40 40 00"},
        // tag PT-4711, descriptor INLET PRESSURE, 14 June 2024
        {13, "00 00 41 4B 74 DF 1C 60 24 E3 05 52 04 12 15 34 D5 48 58 20 0E 06 7C"},
        {14, "00 00 00 A1 B2 07 41 80 00 00 BF 80 00 00 3E 4C CC CD"},
        {15, "00 00 00 00 07 41 20 00 00 00 00 00 00 3F 00 00 00 00 FA 00"},
        {16, "00 00 01 23 45"},
        {48, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {38, "00 00 00 00"},
        {31, "40 00"},   // not implemented
        {128, "40 00"},  // a device-specific command of its make
    };
    for (const Case& c : cases) EXPECT_EQ(ask(device, kForeign, c.command), c.reply) << "command " << int(c.command);

    // Command 0 by short frame: HART 7, its expanded type and 16-bit make.
    EXPECT_EQ(ask(device, Address::polling(0), 0),
              "00 00 FE 3E 07 05 07 01 03 10 00 0B 1E 57 05 03 00 00 00 00 3E 00 3E 01");
    const std::string long_tag = ask(device, kForeign, 20);
    EXPECT_EQ(long_tag.substr(0, 12), "00 00 50 52 ") << long_tag;  // "PR", then NUL-padded to 32
    EXPECT_EQ(long_tag.size(), 34u * 3 - 1);
}

TEST(ForeignTransmitter, StoresWritesCountsThemAndClearsTheFlagWith38) {
    ForeignTransmitter device(0, 0x000102);
    const Address me = Address::unique(0x3E, 0x07, 0x000102);
    std::vector<ForeignTransmitter::Settings> kept;
    device.keep_with([&](const ForeignTransmitter::Settings& s) {
        kept.push_back(s);
        return true;
    });
    auto tdd = packed("FT-1", 6);
    const auto descriptor = packed("OUTLET", 12);
    tdd.insert(tdd.end(), descriptor.begin(), descriptor.end());
    tdd.insert(tdd.end(), {1, 2, 126});
    EXPECT_EQ(ask(device, me, 18, tdd).substr(0, 5), "00 40");
    EXPECT_EQ(ask(device, me, 17, packed("NEW MESSAGE", 24)).substr(0, 5), "00 40");
    EXPECT_EQ(ask(device, me, 19, {0x0A, 0x0B, 0x0C}), "00 40 0A 0B 0C");
    std::vector<uint8_t> long_tag(32, 0);
    const std::string text = "\xC4RGER 12";  // Latin-1, not packed ASCII
    std::copy(text.begin(), text.end(), long_tag.begin());
    EXPECT_EQ(ask(device, me, 22, long_tag).substr(0, 5), "00 40");
    EXPECT_EQ(ask(device, me, 6, {4, 0}), "00 48 04 00");  // multidrop: the current parked

    const auto s = device.settings();
    EXPECT_EQ(s.tag, "FT-1");
    EXPECT_EQ(s.descriptor, "OUTLET");
    EXPECT_EQ(s.date, (std::array<uint8_t, 3>{1, 2, 126}));
    EXPECT_EQ(s.message, "NEW MESSAGE");
    EXPECT_EQ(s.final_assembly_number, 0x0A0B0Cu);
    EXPECT_EQ(s.long_tag, text);
    EXPECT_EQ(s.polling_address, 4);
    EXPECT_EQ(s.configuration_change_counter, 5);
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.back(), s);
    EXPECT_EQ(ask(device, me, 2), "00 48 40 80 00 00 41 C8 00 00");  // 4 mA, still 25 %
    EXPECT_EQ(ask(device, Address::polling(0), 0), "no answer");
    EXPECT_NE(ask(device, Address::polling(4), 0), "no answer");
    // Found by its new tag and long tag through the broadcast address.
    EXPECT_EQ(ask(device, Address::broadcast(), 11, packed("FT-1", 6)).substr(0, 8), "00 48 FE");
    EXPECT_EQ(ask(device, Address::broadcast(), 11, packed("PT-4711", 6)), "no answer");
    EXPECT_EQ(ask(device, Address::broadcast(), 21, long_tag).substr(0, 8), "00 48 FE");

    // Command 38 with a stale counter is refused; with the one command 0 gives, the flag clears.
    EXPECT_EQ(ask(device, me, 38, {0, 4}), "09 48");
    EXPECT_EQ(ask(device, me, 38, {0, 5}), "00 08 00 05");
}

TEST(ForeignTransmitter, RefusesWhatARealDeviceRefusesAndChangesNothing) {
    ForeignTransmitter device;
    const auto before = device.settings();
    struct Case {
        uint8_t command;
        std::vector<uint8_t> data;
        const char* reply;
    } cases[] = {
        {17, {0x01, 0x02}, "05 00"},  // too few data bytes
        {18, std::vector<uint8_t>(20, 0), "05 00"},
        {19, {1, 2}, "05 00"},
        {22, std::vector<uint8_t>(31, 0), "05 00"},
        {6, {}, "05 00"},
        {6, {64}, "02 00"},    // beyond HART 7's polling addresses
        {6, {1, 2}, "0C 00"},  // no such loop current mode
    };
    for (const Case& c : cases) EXPECT_EQ(ask(device, kForeign, c.command, c.data), c.reply) << int(c.command);
    EXPECT_EQ(device.settings(), before);

    // A write that cannot be kept is refused with 6 and not taken.
    device.keep_with([](const ForeignTransmitter::Settings&) { return false; });
    EXPECT_EQ(ask(device, kForeign, 19, {9, 9, 9}), "06 00");
    EXPECT_EQ(device.settings(), before);

    // HART 7 addressing: command 0 alone by short frame, nothing for another device.
    EXPECT_EQ(ask(device, Address::polling(0), 1), "no answer");
    EXPECT_EQ(ask(device, Address::unique(0x3E, 0x07, 0x000001), 1), "no answer");
    EXPECT_EQ(ask(device, Address::broadcast(), 1), "no answer");
}

TEST(ForeignTransmitter, ItsIdentityReadsAsHart7ByTheHostsDecoder) {
    ForeignTransmitter device(2, 0x123456);
    auto request = qvr::hart::encode_frame(Frame{FrameType::stx, Address::polling(2), 0, {}});
    const auto answer = device.answer(*request);
    ASSERT_TRUE(answer);
    const auto reply = qvr::hart::decode_frame(*answer);
    ASSERT_TRUE(reply.ok());
    const auto id = qvr::hart::decode_identity(std::span(reply->data).subspan(2));
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(id->universal_revision, 7);
    EXPECT_EQ(id->manufacturer_id, ForeignTransmitter::manufacturer_id);
    EXPECT_EQ(id->device_type, ForeignTransmitter::expanded_device_type);
    EXPECT_EQ(id->device_id, 0x123456u);
    EXPECT_EQ(id->long_address_text(), "3E 07 12 34 56");
    EXPECT_EQ(hex(device.long_address()), "BE 07 12 34 56");
}

}  // namespace
}  // namespace hartdev
