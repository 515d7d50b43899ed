// The command engine over the module: both sides of every command, indexes, masks, status bytes, meanings,
// and which command carries a variable.
#include "hart_device/support.h"
#include "support/test_paths.h"

namespace hartdev {
namespace {

using qvr::hart::Carrier;
using qvr::hart::CommandEngine;

class EngineTest : public qvrtest::ModuleTest {
protected:
    void SetUp() override {
        qvrtest::ModuleTest::SetUp();
        qvr::refhost::SimulatedDevice().load_into(*host);
        std::string error;
        file_ = qvr::refhost::ModuleFile::load(QVR_MODULE_PATH, &error);
        ASSERT_TRUE(file_) << error;
        device = make_model(*file_, true);
        host_engine = std::make_unique<CommandEngine>(*host);
        device_engine = std::make_unique<CommandEngine>(*device);
    }

    std::vector<uint8_t> request(int32_t command) {
        auto r = host_engine->request(command);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
        return r.ok() ? *r : std::vector<uint8_t>{};
    }
    std::vector<uint8_t> reply(int32_t command, uint8_t rc = 0, uint8_t status = 0) {
        auto r = device_engine->reply(command, rc, status, true);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
        return r.ok() ? *r : std::vector<uint8_t>{};
    }

    std::unique_ptr<qvr::refhost::ModuleFile> file_;
    std::unique_ptr<qvr::refhost::HostModel> device;
    std::unique_ptr<CommandEngine> host_engine;
    std::unique_ptr<CommandEngine> device_engine;
};

TEST_F(EngineTest, KnowsTheModulesTwentySixCommands) {
    const std::vector<int32_t> expected{0,  1,  2,  3,  6,  11, 12, 13, 14,  15,  16,  17,  18,
                                        19, 34, 38, 40, 42, 44, 48, 59, 108, 109, 142, 144, 145};
    EXPECT_EQ(host_engine->numbers(), expected);
    EXPECT_EQ(host_engine->name(3), u"read_dynamic_variables_and_pv_current");
    EXPECT_EQ(host_engine->operation(145), HOST_OP_WRITE);
    EXPECT_FALSE(host_engine->name(99));
    EXPECT_FALSE(host_engine->request(99).ok());
}

// A host that shows the model (dump, tree) must not find the engine's work in it: the registered commands
// stay uncomputed and the module's messages about an unset index are not left behind.
TEST_F(EngineTest, LeavesTheHostsCommandsAndMessagesAlone) {
    host->set_value(u"variable_array_index", *Variant());
    CommandEngine engine(*host);
    EXPECT_FALSE(engine.reply_layout(144).empty());
    EXPECT_FALSE(host->is_computed(HOST_KIND_COMMAND, u"read_unit_parameter"));
    EXPECT_TRUE(host->find<qvr::refhost::HostCommand>(u"read_unit_parameter")->transactions->items.empty());
    EXPECT_TRUE(messages().empty());
}

// Every command both ways: the host's request decodes on the device to the host's values, and the device's
// reply stores into a host that knew nothing to the device's values. The device's values differ from the
// host's, so a value that was not carried would show.
TEST_F(EngineTest, EveryCommandRoundTrips) {
    device->set_value(u"message", *Variant::str(u"DEVICE SIDE TEXT"));
    device->set_value(u"level_damping", *Variant::r8(7.25));
    device->set_value(u"final_assembly_number", *Variant::i4(0x123456));
    device->set_value(u"hardware_revision", *Variant::i4(5));
    device->set_value(u"physical_signaling_code", *Variant::i4(2));
    for (int32_t command : host_engine->numbers()) {
        SCOPED_TRACE("command " + std::to_string(command));
        const auto data = request(command);
        const auto decoded = device_engine->decode_request(command, data);
        ASSERT_EQ(decoded.response_code, 0);
        EXPECT_EQ(decoded.items.size() == 0, data.empty());
        for (const auto& item : decoded.items)
            EXPECT_EQ(wire_text(*item.value), wire_text(*host->value(item.name))) << utf8(item.name);

        auto fresh = make_model(*file_, false);
        fresh->set_value(u"variable_array_index", *device->value(u"variable_array_index"));
        fresh->set_value(u"format_table_index", *device->value(u"format_table_index"));
        CommandEngine fresh_engine(*fresh);
        const auto bytes = reply(command, 0, 0x40);
        ASSERT_TRUE(fresh_engine.store_reply(command, bytes).ok());
        for (const auto& e : fresh_engine.reply_layout(command)) {
            if (e.constant) continue;
            if (*e.name == u"response_code" || *e.name == u"device_status") continue;
            EXPECT_EQ(wire_text(*fresh->value(*e.name)), wire_text(*device->value(*e.name))) << utf8(*e.name);
        }
        EXPECT_EQ(wire_text(*fresh->value(u"device_status")), "i:64");
        EXPECT_EQ(wire_text(*fresh->value(u"response_code")), "i:0");
    }
}

// Worked out by hand from the wire rules for the seeded device.
TEST_F(EngineTest, RepliesMatchHandWorkedBytes) {
    // Command 0: 254, manufacturer 17, type 0x5E, 5 preambles, revisions 5/1/3, hardware revision 1 in the
    // high five bits with signaling code 0, flags 0, device id 305188.
    EXPECT_EQ(hex(reply(0)), "00 00 FE 11 5E 05 05 01 03 08 00 04 A8 24");
    // Command 1: unit 45 (m), 2.125 as IEEE single.
    EXPECT_EQ(hex(reply(1, 0, 0x40)), "00 40 2D 40 08 00 00");
    // Command 13: "NIVO-01 " and "LEVEL TANK 1    " packed, 14/03/2024.
    EXPECT_EQ(hex(reply(13)), "00 00 38 95 8F B7 0C 60 30 55 85 32 05 01 38 B8 31 82 08 20 0E 03 7C");
    // Command 144, index 5: the unit of the value at 4 mA (45) and the value (0.0).
    device->set_value(u"variable_array_index", *Variant::i4(5));
    EXPECT_EQ(hex(reply(144)), "00 00 05 2D 00 00 00 00");
}

TEST_F(EngineTest, MaskedItemsShareOneByte) {
    device->set_value(u"hardware_revision", *Variant::i4(5));
    device->set_value(u"physical_signaling_code", *Variant::i4(2));
    EXPECT_EQ(reply(0)[9], (5 << 3) | 2);
    auto fresh = make_model(*file_, false);
    CommandEngine engine(*fresh);
    ASSERT_TRUE(engine.store_reply(0, reply(0)).ok());
    EXPECT_EQ(wire_text(*fresh->value(u"hardware_revision")), "i:5");
    EXPECT_EQ(wire_text(*fresh->value(u"physical_signaling_code")), "i:2");
    // A value wider than its mask cannot be sent.
    device->set_value(u"physical_signaling_code", *Variant::i4(9));
    EXPECT_FALSE(device_engine->reply(0, 0, 0, true).ok());
}

// Commands 144 and 145 carry the items their index chooses, through the module's reference arrays.
TEST_F(EngineTest, IndexedCommandsFollowTheIndex) {
    struct Case {
        int32_t index;
        const char* request;  // of 145 from the seeded host
    } cases[] = {
        {1, "01 2D 00 00 00 00"},  // calibration_unit (INFO), empty_value 0.0
        {2, "02 2D 40 A0 00 00"},  // calibration_unit2, full_value 5.0
        {3, "03 FA 00"},           // nul_unit, current_low_limit 0
        {153, "99 FA 09 99"},      // nul_unit, security_locking 2457 (two bytes)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        host->set_value(u"variable_array_index", *Variant::i4(c.index));
        EXPECT_EQ(hex(request(145)), c.request);
        EXPECT_EQ(hex(request(144)), hex(std::vector<uint8_t>{static_cast<uint8_t>(c.index)}));
    }
    // The device reads the index first, then the items it chooses.
    device->set_value(u"variable_array_index", *Variant::i4(1));
    const std::vector<uint8_t> write_full{0x02, 0x2D, 0x40, 0xA0, 0x00, 0x00};
    const auto decoded = device_engine->decode_request(145, write_full);
    ASSERT_EQ(decoded.response_code, 0);
    ASSERT_EQ(decoded.items.size(), 3u);
    EXPECT_EQ(utf8(decoded.items[2].name), "full_value");
    EXPECT_TRUE(decoded.items[0].index);
    EXPECT_TRUE(decoded.items[1].info);
    EXPECT_EQ(wire_text(*device->value(u"variable_array_index")), "i:2");
}

TEST_F(EngineTest, DeviceSideRefusals) {
    struct Case {
        int32_t command;
        std::vector<uint8_t> data;
        int response_code;
    } cases[] = {
        {17, {0x00, 0x01, 0x02}, 5},         // 3 of the message's 24 bytes
        {145, {}, 5},                        // not even the index
        {145, {0x01, 0x2D, 0x00}, 5},        // the index's items cut short
        {145, {0x0A, 0x00, 0x00, 0x00}, 2},  // index 10 selects nothing
        {144, {0xFF}, 2},
        {6, {3}, 0},
        {99, {}, 64},  // not a command of this device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + " " + hex(c.data));
        EXPECT_EQ(device_engine->decode_request(c.command, c.data).response_code, c.response_code);
    }
}

TEST_F(EngineTest, HostStoresStatusAndRefusesShortOrMisdirectedReplies) {
    auto fresh = make_model(*file_, false);
    CommandEngine engine(*fresh);
    // An error reply carries the two status bytes only, and they are stored.
    const std::vector<uint8_t> refused{16, 0x40};
    EXPECT_TRUE(engine.store_reply(18, refused).ok());
    EXPECT_EQ(wire_text(*fresh->value(u"response_code")), "i:16");
    EXPECT_EQ(wire_text(*fresh->value(u"device_status")), "i:64");
    EXPECT_EQ(wire_text(*fresh->value(u"tag")), "empty");

    // Success with fewer bytes than the layout: an error, and the items are not touched.
    auto full = reply(13);
    full.resize(10);
    const auto short_reply = engine.store_reply(13, full);
    ASSERT_FALSE(short_reply.ok());
    EXPECT_NE(short_reply.error().find("needs 23"), std::string::npos) << short_reply.error();
    EXPECT_EQ(wire_text(*fresh->value(u"tag")), "empty");
    EXPECT_FALSE(engine.store_reply(1, std::vector<uint8_t>{0}).ok());

    // A reply for index 2 while index 1 was asked would be misread.
    fresh->set_value(u"variable_array_index", *Variant::i4(1));
    device->set_value(u"variable_array_index", *Variant::i4(1));
    auto other = reply(144);
    other[2] = 2;
    const auto misdirected = engine.store_reply(144, other);
    ASSERT_FALSE(misdirected.ok());
    EXPECT_NE(misdirected.error().find("variable_array_index 2, asked 1"), std::string::npos) << misdirected.error();
}

TEST_F(EngineTest, ResponseCodesMeanWhatTheCommandsListSays) {
    const auto invalid = host_engine->meaning(145, 9);
    ASSERT_TRUE(invalid);
    EXPECT_TRUE(invalid->listed);
    EXPECT_EQ(utf8(invalid->description), "Invalid value selection");
    EXPECT_TRUE(invalid->error());
    const auto warning = host_engine->meaning(34, 8);
    ASSERT_TRUE(warning);
    EXPECT_FALSE(warning->error());
    EXPECT_EQ(utf8(warning->description).substr(0, 29), "Set to nearest possible value");
    const auto unlisted = host_engine->meaning(1, 32);
    ASSERT_TRUE(unlisted);
    EXPECT_FALSE(unlisted->listed);
    EXPECT_TRUE(unlisted->error());
    EXPECT_FALSE(host_engine->meaning(99, 0));
}

TEST_F(EngineTest, FindsTheCommandsThatCarryAVariable) {
    const auto pv = host_engine->read_carriers(u"measured_parameter");
    ASSERT_FALSE(pv.empty());
    EXPECT_EQ(pv.front(), (Carrier{1, std::nullopt, std::nullopt}));
    const auto empty = host_engine->read_carriers(u"empty_value");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty.front(), (Carrier{144, 1, u"variable_array_index"}));
    // 144 index 4 carries the damping in fewer bytes than command 15.
    const auto damping = host_engine->read_carriers(u"level_damping");
    ASSERT_EQ(damping.size(), 2u);
    EXPECT_EQ(damping[0].command, 144);
    EXPECT_EQ(damping[1].command, 15);
    EXPECT_TRUE(host_engine->read_carriers(u"polling_address").empty());  // write-only

    EXPECT_EQ(host_engine->write_carrier(u"message"), (Carrier{17, std::nullopt, std::nullopt}));
    EXPECT_EQ(host_engine->write_carrier(u"security_locking"), (Carrier{145, 153, u"variable_array_index"}));
    EXPECT_FALSE(host_engine->write_carrier(u"calibration_unit"));  // only ever sent for information
    EXPECT_FALSE(host_engine->write_carrier(u"device_id"));
    // Looking leaves the index as it was.
    EXPECT_EQ(wire_text(*host->value(u"variable_array_index")), "i:1");
    host_engine->select(Carrier{144, 115, u"variable_array_index"});
    EXPECT_EQ(wire_text(*host->value(u"variable_array_index")), "i:115");
}

}  // namespace
}  // namespace hartdev
