// Frames worked out by hand from the wire facts, both ways, and every way a frame from outside can be wrong.
#include <qvr/hart/frame.h>
#include <qvr/hart/master.h>

#include <gtest/gtest.h>

#include <vector>

namespace qvr::hart {
namespace {

using Bytes = std::vector<uint8_t>;

// The golden reply (a HART 7 device, framing only): ACK, short address 0 with the master and burst bits.
const Bytes golden_reply = {0x06, 0xC0, 0x00, 0x18, 0x00, 0x93, 0xFE, 0xF9, 0xFD, 0x00, 0x07, 0x02, 0x32, 0x4E, 0x00,
                            0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x01, 0x00, 0xF9, 0x00, 0xF9, 0x41, 0x8D};

// A frame and its exact wire bytes, checked in both directions.
struct Golden {
    const char* what;
    Frame frame;
    Bytes bytes;
};

std::vector<Golden> golden_frames() {
    // Low bits 17 with the master bit give first byte 0x91, then type 0x5E and the three id bytes
    // 04 A8 24.
    const Address device = Address::unique(17, 0x5E, 0x04A824);
    // Each checksum is the XOR of every byte from the delimiter on: 02^80^00^00 = 82, and for
    // polling address 3, 02^83 = 81; for the command 1 request 82^91^5E^04^A8^24^01^00 = C4.
    // Delimiters are 02 request, 06 reply, 01 burst, with 0x80 added for the five-byte long
    // address; a short address byte is polling address plus 0x80 master and 0x40 burst.
    return {
        {"command 0 to polling address 0",
         {FrameType::stx, Address::polling(0), 0, {}},
         {0x02, 0x80, 0x00, 0x00, 0x82}},
        {"command 0 to polling address 3",
         {FrameType::stx, Address::polling(3), 0, {}},
         {0x02, 0x83, 0x00, 0x00, 0x81}},
        {"golden reply",
         {FrameType::ack, Address::polling(0).with_burst_mode(true), 0,
          Bytes(golden_reply.begin() + 4, golden_reply.end() - 1)},
         golden_reply},
        {"command 1 to 91 5E 04 A8 24",
         {FrameType::stx, device, 1, {}},
         {0x82, 0x91, 0x5E, 0x04, 0xA8, 0x24, 0x01, 0x00, 0xC4}},
        {"command 1 reply: unit 12, 10.0",
         {FrameType::ack, device, 1, {0x00, 0x00, 0x0C, 0x41, 0x20, 0x00, 0x00}},
         {0x86, 0x91, 0x5E, 0x04, 0xA8, 0x24, 0x01, 0x07, 0x00, 0x00, 0x0C, 0x41, 0x20, 0x00, 0x00, 0xAA}},
        {"burst frame",
         {FrameType::back, Address::polling(1).with_burst_mode(true), 3, {0x00, 0x10}},
         {0x01, 0xC1, 0x03, 0x02, 0x00, 0x10, 0xD1}},
    };
}

TEST(HartFrame, GoldenFramesEncodeAndDecodeByteForByte) {
    for (const auto& g : golden_frames()) {
        SCOPED_TRACE(g.what);
        // Without a preamble count no 0xFF bytes are written, as the vectors start at the
        // delimiter.
        auto encoded = encode_frame(g.frame);
        ASSERT_TRUE(encoded.ok()) << encoded.error();
        EXPECT_EQ(*encoded, g.bytes);
        // decode_frame keeps both status bytes in data; check_reply is what splits them off.
        auto decoded = decode_frame(g.bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(decoded->type, g.frame.type);
        EXPECT_EQ(decoded->address, g.frame.address);
        EXPECT_EQ(decoded->command, g.frame.command);
        EXPECT_EQ(decoded->data, g.frame.data);
    }
}

TEST(HartFrame, PreamblesGoInFrontAndAreSkippedOnDecode) {
    // The second argument is the number of 0xFF preambles put in front.
    auto encoded = encode_frame({FrameType::stx, Address::polling(0), 0, {}}, 5);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(*encoded, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82}));
    auto decoded = decode_frame(*encoded);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->address, Address::polling(0));
}

TEST(HartFrame, GoldenReplyStatusBytes) {
    // check_reply decodes the bytes, checks the sender and command against those given, and splits
    // off response code and device status, leaving the 22 identity bytes.
    auto reply = check_reply(golden_reply, Address::polling(0), 0);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->response_code(), 0);
    EXPECT_EQ(reply->device_status(), 0x93);
    EXPECT_EQ(reply->data.size(), 22u);
    EXPECT_EQ(reply->data.front(), 0xFE);
    // Status bits are named from the highest down: 0x93 sets 0x80, 0x10, 0x02 and 0x01.
    EXPECT_EQ(device_status_text(0x93),
              "device malfunction, more status available, non-primary variable out of limits, "
              "primary variable out of limits");
    EXPECT_EQ(response_code_text(7), "in write-protect mode");
    EXPECT_EQ(response_code_text(34), "delayed response running");
    // With the top bit set the code is a set of communication-error bits: 0x88 carries one, 0xC2
    // two, named in order.
    EXPECT_EQ(response_code_text(0x88), "communication error: checksum error");
    EXPECT_EQ(response_code_text(0xC2), "communication error: parity error, buffer overflow");
}

TEST(HartFrame, TooMuchDataIsRefused) {
    // The byte count is one byte, so 255 data bytes is the most; the error names the 256 given.
    auto encoded = encode_frame({FrameType::stx, Address::polling(0), 0, Bytes(256, 0)});
    ASSERT_FALSE(encoded.ok());
    EXPECT_NE(encoded.error().find("256"), std::string::npos);
}

// Preambles alone are too short; a count of 2 with one byte after it, or 255 with one, is
// truncated; a byte past the checksum is a wrong count; the checksum error gives both values.
TEST(HartFrame, UntrustedBytesGiveClearErrors) {
    const struct {
        Bytes bytes;
        const char* error;
    } cases[] = {
        {{}, "too short"},
        {{0xFF, 0xFF, 0xFF}, "too short"},
        {{0x02, 0x80, 0x00}, "too short"},
        {{0x82, 0x91, 0x5E, 0x04}, "too short"},
        {{0x03, 0x80, 0x00, 0x00, 0x83}, "unexpected delimiter 0x03"},
        {{0x22, 0x80, 0x00, 0x00, 0xA2}, "unexpected delimiter 0x22"},  // expansion bytes
        {{0x0A, 0x80, 0x00, 0x00, 0x8A}, "unexpected delimiter 0x0A"},  // another physical layer
        {{0x02, 0x80, 0x00, 0x02, 0x00}, "truncated frame"},
        {{0x86, 0x91, 0x5E, 0x04, 0xA8, 0x24, 0x01, 0xFF, 0x00}, "truncated frame"},
        {{0x02, 0x80, 0x00, 0x00, 0x82, 0x00}, "wrong byte count"},
        {{0x02, 0x80, 0x00, 0x00, 0x83}, "bad checksum: frame says 0x83, bytes give 0x82"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_frame(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.error;
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
    }
}

// Each bad reply goes through encode_frame, so only the mismatch under test differs: a reply must
// be an ACK from the same device, to the same command, with both status bytes.
TEST(HartFrame, ReplyMustAnswerTheRequest) {
    const Address device = Address::unique(17, 0x5E, 0x04A824);
    const struct {
        Frame reply;
        const char* error;
    } cases[] = {
        {{FrameType::stx, device, 1, {0, 0}}, "unexpected delimiter 0x82"},
        {{FrameType::ack, Address::unique(17, 0x5E, 0x04A825), 1, {0, 0}}, "from another address: long 91 5E 04 A8 25"},
        {{FrameType::ack, Address::polling(0), 1, {0, 0}}, "from another address: short 0"},
        {{FrameType::ack, device, 2, {0, 0}}, "reply for command 2, expected command 1"},
        {{FrameType::ack, device, 1, {0}}, "too short: 1 data bytes"},
    };
    for (const auto& c : cases) {
        auto bytes = encode_frame(c.reply);
        ASSERT_TRUE(bytes.ok());
        auto reply = check_reply(*bytes, device, 1);
        ASSERT_FALSE(reply.ok()) << c.error;
        EXPECT_NE(reply.error().find(c.error), std::string::npos) << reply.error();
    }
    // The device echoes the master bit and may set its burst bit: still the same device.
    auto bytes = encode_frame({FrameType::ack, device.with_burst_mode(true), 1, {0x00, 0x40}});
    auto reply = check_reply(*bytes, device, 1);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->device_status(), device_status::configuration_changed);
}

TEST(HartFrame, ScannerFindsFramesInNoiseAndPartialReads) {
    // Two noise bytes, three preambles, the golden reply, a frame with a bad checksum, then two
    // preambles and a long command 1 request.
    Bytes stream = {0x13, 0x37, 0xFF, 0xFF, 0xFF};  // noise, then preambles
    stream.insert(stream.end(), golden_reply.begin(), golden_reply.end());
    stream.insert(stream.end(), {0x02, 0x80, 0x00, 0x00, 0x83});  // bad checksum
    stream.insert(stream.end(), {0xFF, 0xFF, 0x82, 0x91, 0x5E, 0x04, 0xA8, 0x24, 0x01, 0x00, 0xC4});

    // Byte by byte, as a serial line delivers: the same frames as from the whole buffer.
    Bytes buffer;
    std::vector<Frame> frames;
    std::vector<std::string> errors;
    // After each byte scan_frame runs until it asks for more; its consumed count is erased from
    // the front whatever the outcome, so noise, preambles and bad frames leave the buffer.
    for (uint8_t b : stream) {
        buffer.push_back(b);
        for (;;) {
            auto r = scan_frame(buffer);
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(r.consumed));
            if (r.outcome == ScanResult::Outcome::frame) frames.push_back(*r.frame);
            if (r.outcome == ScanResult::Outcome::bad_frame) errors.push_back(r.error);
            if (r.outcome == ScanResult::Outcome::need_more) break;
        }
    }
    // The bad-checksum frame yields the one error, not a frame; frames[0] keeps its 24 data bytes
    // with the status.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, FrameType::ack);
    EXPECT_EQ(frames[0].data.size(), 24u);
    EXPECT_EQ(frames[1].address, Address::unique(17, 0x5E, 0x04A824));
    EXPECT_EQ(frames[1].command, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("bad checksum"), std::string::npos);
    EXPECT_TRUE(buffer.empty());
}

TEST(HartFrame, ScannerWaitsForTheRestOfAFrame) {
    const Bytes head = {0xFF, 0xFF, 0x06, 0xC0, 0x00, 0x18, 0x00};
    // Only the two preambles are dropped; the partial frame stays so a later read can complete it.
    auto r = scan_frame(head);
    EXPECT_EQ(r.outcome, ScanResult::Outcome::need_more);
    EXPECT_EQ(r.consumed, 2u);  // the preambles only
}

TEST(HartAddress, Helpers) {
    // 305188 is 0x04A824.
    const Address a = Address::unique(17, 0x5E, 305188);
    EXPECT_EQ(Bytes(a.bytes().begin(), a.bytes().end()), (Bytes{0x91, 0x5E, 0x04, 0xA8, 0x24}));
    EXPECT_EQ(a.device_id(), 305188u);
    EXPECT_EQ(a.device_type(), 0x5E);
    EXPECT_EQ(a.low_bits(), 17);
    // A false fourth argument leaves out the 0x80 master bit: 0x91 becomes 0x11.
    EXPECT_EQ(Address::unique(17, 0x5E, 305188, false).bytes()[0], 0x11);
    // polling(15) is 0x80 | 15; without the master bit it is 15 alone.
    EXPECT_EQ(Address::polling(15).bytes()[0], 0x8F);
    EXPECT_EQ(Address::polling(15, false).bytes()[0], 0x0F);
    EXPECT_TRUE(Address::broadcast().is_long());
    EXPECT_EQ(Address::broadcast().device_id(), 0u);
    // same_device ignores the master and burst bits, but not the low address bits.
    EXPECT_TRUE(a.same_device(a.with_primary_master(false).with_burst_mode(true)));
    EXPECT_FALSE(a.same_device(Address::unique(18, 0x5E, 305188)));
}

}  // namespace
}  // namespace qvr::hart
