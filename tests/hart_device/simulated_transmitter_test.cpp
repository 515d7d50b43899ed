// The simulated transmitter answering frames: addressing, refusals as the module's lists have them, status
// bits, fixed current, reset, drift, and commands 1, 2 and 3 agreeing.
#include <qvr/hart/frame.h>
#include <qvr/hart/simulated_transmitter.h>

#include "hart_device/support.h"

#include <cstring>
#include <map>

namespace hartdev {
namespace {

using qvr::hart::Address;
using qvr::hart::Frame;
using qvr::hart::FrameType;
using qvr::hart::SimulatedTransmitter;
namespace status = qvr::hart::device_status;

std::vector<uint8_t> float_bytes(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits)};
}

float float_at(const std::vector<uint8_t>& data, size_t offset) {
    auto f = qvr::hart::decode_float(std::span(data).subspan(offset, 4));
    EXPECT_TRUE(f.ok());
    return f.ok() ? *f : NAN;
}

class TransmitterTest : public qvrtest::ModuleTest {
protected:
    void SetUp() override {
        qvrtest::ModuleTest::SetUp();
        restart();
    }
    // A new device, as seeded.
    void restart() {
        sim = std::make_unique<SimulatedTransmitter>(module, 0, [this] { return now; });
    }

    std::optional<Frame> exchange(const Address& to, uint8_t command, std::vector<uint8_t> data = {}) {
        Frame f;
        f.type = FrameType::stx;
        f.address = to;
        f.command = command;
        f.data = std::move(data);
        auto bytes = qvr::hart::encode_frame(f);
        EXPECT_TRUE(bytes.ok());
        const auto answer = sim->answer(*bytes);
        if (!answer) return std::nullopt;
        auto reply = qvr::hart::decode_frame(*answer);
        EXPECT_TRUE(reply.ok()) << (reply.ok() ? "" : reply.error());
        if (!reply.ok()) return std::nullopt;
        EXPECT_EQ(reply->type, FrameType::ack);
        EXPECT_EQ(reply->command, command);
        EXPECT_GE(reply->data.size(), 2u);
        return std::move(*reply);
    }
    Address me() const { return Address::unique(17, 0x5E, 305188); }
    // The reply data of a command to the device's long address; it must answer.
    std::vector<uint8_t> send(uint8_t command, std::vector<uint8_t> data = {}) {
        auto reply = exchange(me(), command, std::move(data));
        EXPECT_TRUE(reply) << "no answer to command " << int(command);
        return reply ? reply->data : std::vector<uint8_t>{0xFF, 0xFF};
    }
    int rc(uint8_t command, std::vector<uint8_t> data = {}) { return send(command, std::move(data))[0]; }
    void unlock() { ASSERT_EQ(rc(145, {153, 250, 0x02, 0xE2}), 0); }  // security_locking = 738

    // Every value the device holds, as text (the clock stands still, so measured values do too).
    std::map<std::string, std::string> values() {
        std::map<std::string, std::string> out;
        for (const auto& var : sim->state().registered<qvr::refhost::HostVariable>())
            out[utf8(var->bound_name())] = wire_text(*sim->value(var->bound_name()));
        return out;
    }
    // The values that differ from `before` ("name: old -> new"), but the last reply's status bytes.
    std::vector<std::string> changed_since(const std::map<std::string, std::string>& before) {
        std::vector<std::string> out;
        for (const auto& [name, now] : values())
            if (name != "response_code" && name != "device_status" && before.at(name) != now)
                out.push_back(name + ": " + before.at(name) + " -> " + now);
        return out;
    }

    double now = 0.0;
    std::unique_ptr<SimulatedTransmitter> sim;
};

TEST_F(TransmitterTest, AnswersOnlyFramesAddressedToIt) {
    const auto identity = exchange(Address::polling(0), 0);
    ASSERT_TRUE(identity);
    EXPECT_EQ(hex(identity->data), "00 00 FE 11 5E 05 05 01 03 08 00 04 A8 24");
    EXPECT_EQ(hex(identity->address.bytes()), "80");

    EXPECT_FALSE(exchange(Address::polling(3), 0));           // another polling address
    EXPECT_FALSE(exchange(Address::polling(0), 1));           // HART 5: only command 0 in a short frame
    EXPECT_FALSE(exchange(Address::unique(17, 0x5E, 1), 1));  // another device
    const auto pv = exchange(me(), 1);
    ASSERT_TRUE(pv);
    EXPECT_EQ(hex(pv->address.bytes()), "91 5E 04 A8 24");
    EXPECT_TRUE(exchange(Address::unique(17, 0x5E, 305188, false), 1));  // the secondary master too

    // A bad checksum gets no answer; nor do garbage and a reply frame.
    Frame f;
    f.address = me();
    f.command = 1;
    auto bytes = *qvr::hart::encode_frame(f);
    bytes.back() ^= 0x01;
    EXPECT_FALSE(sim->answer(bytes));
    EXPECT_FALSE(sim->answer(std::vector<uint8_t>{0x02, 0x80}));
    f.type = FrameType::ack;
    EXPECT_FALSE(sim->answer(*qvr::hart::encode_frame(f)));

    // Command 11 by tag, to the broadcast address: only with its own tag.
    const auto own_tag = *qvr::hart::encode_packed_ascii("NIVO-01", 6);
    ASSERT_TRUE(exchange(Address::broadcast(), 11, own_tag));
    EXPECT_FALSE(exchange(Address::broadcast(), 11, *qvr::hart::encode_packed_ascii("OTHER", 6)));

    // Command 6 moves it to another polling address.
    EXPECT_EQ(rc(6, {4}), 0);
    EXPECT_FALSE(exchange(Address::polling(0), 0));
    EXPECT_TRUE(exchange(Address::polling(4), 0));
    EXPECT_EQ(sim->polling_address(), 4);
}

TEST_F(TransmitterTest, RefusesWritesAsTheModuleSays) {
    const auto message = *qvr::hart::encode_packed_ascii("NEW MESSAGE", 24);
    const auto tag_descriptor = [](std::initializer_list<uint8_t> date) {
        auto d = *qvr::hart::encode_packed_ascii("TAG-2", 6);
        const auto descriptor = *qvr::hart::encode_packed_ascii("DESCRIPTOR", 12);
        d.insert(d.end(), descriptor.begin(), descriptor.end());
        d.insert(d.end(), date);
        return d;
    };
    const auto tag_descriptor_date = tag_descriptor({1, 2, 125});
    std::vector<uint8_t> damping = float_bytes(2.5f);
    struct Case {
        const char* what;
        bool unlocked;
        bool write_protected;
        uint8_t command;
        std::vector<uint8_t> data;
        int rc;
    } cases[] = {
        {"message while locked: not a guarded setting", false, false, 17, message, 0},
        {"tag while locked", false, false, 18, tag_descriptor_date, 16},
        {"tag unlocked", true, false, 18, tag_descriptor_date, 0},
        {"31/02/2024: no day of the calendar", true, false, 18, tag_descriptor({31, 2, 124}), 6},
        {"29/02/2023: no leap year", true, false, 18, tag_descriptor({29, 2, 123}), 6},
        {"29/02/2024: a leap day", true, false, 18, tag_descriptor({29, 2, 124}), 0},
        {"message write-protected", true, true, 17, message, 7},
        {"damping while locked", false, false, 34, damping, 16},
        {"damping unlocked", true, false, 34, damping, 0},
        {"damping above its range (0-99)", true, false, 34, float_bytes(99.5f), 3},
        {"damping below its range", true, false, 34, float_bytes(-1.0f), 4},
        {"empty value above its range via 145", true, false, 145, {1, 45, 0x46, 0x9C, 0x40, 0}, 3},
        {"a unit outside the enumeration", false, false, 44, {200}, 2},
        {"a unit of the enumeration", false, false, 44, {48}, 0},
        {"polling address beyond 15: the list has 2, not 3", false, false, 6, {16}, 2},
        {"preambles beyond the wire's 20", false, false, 59, {21}, 3},
        {"preambles below 5", false, false, 59, {4}, 4},
        {"burst command outside its enumeration", false, false, 108, {9}, 2},
        {"too few data bytes", false, false, 17, {1, 2, 3}, 5},
        {"145 index that selects nothing", true, false, 145, {10, 0, 0}, 2},
        {"read-only value via 145", true, false, 145, {8, 8, 0, 0, 0, 0}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        if (c.unlocked) {
            unlock();
            ASSERT_EQ(rc(38), 0);
        }
        if (c.write_protected) sim->set_value(u"write_protect", Variant::i4(1));
        const auto reply = send(c.command, c.data);
        EXPECT_EQ(reply[0], c.rc);
        // A refusal changes nothing and carries no data; an accepted write echoes what was written.
        if (c.rc != 0) {
            EXPECT_EQ(reply.size(), 2u);
            EXPECT_FALSE(reply[1] & status::configuration_changed);
        } else {
            EXPECT_TRUE(reply[1] & status::configuration_changed);
            EXPECT_EQ(hex(std::span(reply).subspan(2)), hex(c.data));
        }
    }
}

TEST_F(TransmitterTest, ARefusedRequestChangesNothing) {
    auto tag_descriptor_date = *qvr::hart::encode_packed_ascii("TAG-2", 6);
    const auto descriptor = *qvr::hart::encode_packed_ascii("DESCRIPTOR", 12);
    tag_descriptor_date.insert(tag_descriptor_date.end(), descriptor.begin(), descriptor.end());
    tag_descriptor_date.insert(tag_descriptor_date.end(), {0, 0, 0});  // no such date
    struct Case {
        const char* what;
        uint8_t command;
        std::vector<uint8_t> data;
    } cases[] = {
        {"a date the device cannot hold", 18, tag_descriptor_date},
        {"a write whose index selects nothing", 145, {10, 0, 0}},
        {"a read whose index selects nothing", 144, {200}},
        {"a value above its range", 34, float_bytes(99.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        unlock();
        ASSERT_EQ(rc(38), 0);
        const auto before = values();
        const uint64_t changes = sim->changes();
        EXPECT_NE(rc(c.command, c.data), 0);
        EXPECT_EQ(changed_since(before), std::vector<std::string>{});
        EXPECT_EQ(sim->changes(), changes);
        EXPECT_EQ(rc(13), 0);  // the tag, descriptor and date still read
    }
}

TEST_F(TransmitterTest, AWriteThatCannotBeKeptIsRefusedAndUndone) {
    const auto message = *qvr::hart::encode_packed_ascii("NEW MESSAGE", 24);
    std::string kept;
    bool lasting = false;
    sim->keep_with([&](const qvr::refhost::HostModel& state) {
        kept = wire_text(*state.value(u"message"));
        return lasting;
    });
    const auto before = values();
    const auto refused = send(17, message);
    EXPECT_EQ(hex(refused), "06 00");  // a device-specific error, and no configuration change shown
    EXPECT_EQ(kept, "s:NEW MESSAGE");
    EXPECT_EQ(changed_since(before), std::vector<std::string>{});
    EXPECT_EQ(sim->changes(), 0u);

    lasting = true;
    EXPECT_EQ(rc(17, message), 0);
    EXPECT_EQ(wire_text(*sim->value(u"message")), "s:NEW MESSAGE");
    EXPECT_EQ(sim->changes(), 1u);
}

TEST_F(TransmitterTest, WrittenValuesAreKeptAndConfigurationChangedClearsWithCommand38) {
    EXPECT_FALSE(send(1)[1] & status::configuration_changed);
    ASSERT_EQ(rc(17, *qvr::hart::encode_packed_ascii("HELLO", 24)), 0);
    EXPECT_EQ(wire_text(*sim->value(u"message")), "s:HELLO");
    const auto read = send(12);
    EXPECT_TRUE(read[1] & status::configuration_changed);
    EXPECT_EQ(hex(std::span(read).subspan(2)), hex(*qvr::hart::encode_packed_ascii("HELLO", 24)));
    EXPECT_EQ(rc(38), 0);
    EXPECT_FALSE(send(1)[1] & status::configuration_changed);
}

TEST_F(TransmitterTest, FixesTheLoopCurrentWithCommand40) {
    const auto fixed = send(40, float_bytes(12.0f));
    ASSERT_EQ(fixed[0], 0);
    EXPECT_EQ(float_at(fixed, 2), 12.0f);
    const auto reading = send(2);
    EXPECT_TRUE(reading[1] & status::loop_current_fixed);
    EXPECT_EQ(float_at(reading, 2), 12.0f);
    EXPECT_EQ(rc(40, float_bytes(25.0f)), 3);
    EXPECT_EQ(rc(40, float_bytes(1.0f)), 4);
    ASSERT_EQ(rc(40, float_bytes(0.0f)), 0);  // leaves fixed mode
    const auto free = send(2);
    EXPECT_FALSE(free[1] & status::loop_current_fixed);
    EXPECT_NEAR(float_at(free, 2), 4.0f + 16.0f * float_at(free, 6) / 100.0f, 1e-4);
    EXPECT_EQ(rc(40, {0x41}), 5);
    // In multidrop (polling address not 0) the current is parked at 4 mA and cannot be fixed elsewhere.
    ASSERT_EQ(rc(6, {2}), 0);
    EXPECT_EQ(rc(40, float_bytes(12.0f)), 11);
    const auto parked = send(2);
    EXPECT_EQ(float_at(parked, 2), 4.0f);
    EXPECT_TRUE(parked[1] & status::loop_current_fixed);
}

TEST_F(TransmitterTest, ResetShowsColdStartOnTheNextReplyOnly) {
    ASSERT_EQ(rc(40, float_bytes(8.0f)), 0);
    const auto reset = send(42);
    EXPECT_EQ(reset[0], 0);
    EXPECT_FALSE(reset[1] & status::cold_start);
    const auto after = send(1);
    EXPECT_TRUE(after[1] & status::cold_start);
    EXPECT_FALSE(after[1] & status::loop_current_fixed);  // the reset ended fixed mode
    EXPECT_FALSE(send(1)[1] & status::cold_start);
}

TEST_F(TransmitterTest, CommandsOneTwoAndThreeAgree) {
    for (double t : {0.0, 40.0, 111.0, 260.0}) {
        SCOPED_TRACE(t);
        now = t;
        const auto pv = send(1), current = send(2), dynamic = send(3);
        // The same primary value and unit in 1 and 3, the same current in 2 and 3.
        EXPECT_EQ(hex(std::span(pv).subspan(2, 5)), hex(std::span(dynamic).subspan(6, 5)));
        EXPECT_EQ(hex(std::span(current).subspan(2, 4)), hex(std::span(dynamic).subspan(2, 4)));
        // Percent of the 0-5 m range, and the current from it.
        const float level = float_at(pv, 3), percent = float_at(current, 6);
        EXPECT_NEAR(percent, level / 5.0f * 100.0f, 1e-3);
        EXPECT_NEAR(float_at(current, 2), 4.0f + 16.0f * percent / 100.0f, 1e-4);
        EXPECT_EQ(current[1] & (status::loop_current_saturated | status::primary_variable_out_of_limits), 0);
    }
}

// Where the module lays command 15 out with placeholders, the device still sends what a real transmitter does: its
// range (the 4 and 20 mA display values). Command 14's unit byte stays displayed_unit, as the module lays it out: a
// host stores that byte there, so anything else would change the level's unit under it.
TEST_F(TransmitterTest, SendsItsRangeAndCommand14AsTheModuleLaysItOut) {
    const auto info = send(15);
    EXPECT_EQ(info[4], 45);  // m, the unit of the primary value
    EXPECT_EQ(float_at(info, 5), 5.0f);
    EXPECT_EQ(float_at(info, 9), 0.0f);
    EXPECT_EQ(float_at(info, 13), 2.0f);  // damping, s
    const auto sensor = send(14);
    EXPECT_EQ(sensor[5], 45);  // displayed_unit, m
    EXPECT_EQ(float_at(sensor, 6), 1000.0f);
    EXPECT_EQ(float_at(sensor, 10), -100.0f);

    // Another display range: command 15 gives it, and the primary value is the percent of that range.
    sim->set_value(u"display_value_at_04_mA", Variant::r8(1.0));
    sim->set_value(u"display_value_at_20_mA", Variant::r8(11.0));
    const auto moved = send(15);
    EXPECT_EQ(float_at(moved, 5), 11.0f);
    EXPECT_EQ(float_at(moved, 9), 1.0f);
    const auto pv = send(1), current = send(2);
    EXPECT_NEAR(float_at(pv, 3), 1.0f + 10.0f * float_at(current, 6) / 100.0f, 1e-4);
}

TEST_F(TransmitterTest, BurstsTheChosenCommandsReplyWhileBurstModeIsOn) {
    EXPECT_FALSE(sim->bursting());
    EXPECT_FALSE(sim->burst_frame());
    unlock();
    ASSERT_EQ(rc(109, {1}), 0);
    EXPECT_TRUE(sim->bursting());
    for (uint8_t command : {1, 3}) {
        SCOPED_TRACE(int(command));
        if (command != 1) {
            ASSERT_EQ(rc(108, {command}), 0);
        }
        now += 7.0;
        const auto bytes = sim->burst_frame();
        ASSERT_TRUE(bytes);
        const auto burst = qvr::hart::decode_frame(*bytes);
        ASSERT_TRUE(burst.ok()) << burst.error();
        EXPECT_EQ(burst->type, FrameType::back);
        EXPECT_EQ((*bytes)[0], 0x81);
        EXPECT_TRUE(burst->address.burst_mode());
        EXPECT_TRUE(burst->address.same_device(me()));
        EXPECT_EQ(burst->command, command);
        // The frame a request would get at the same moment, byte for byte after the two status bytes.
        const auto asked = send(command);
        EXPECT_EQ(hex(std::span(burst->data).subspan(2)), hex(std::span(asked).subspan(2)));
    }
    ASSERT_EQ(rc(109, {0}), 0);
    EXPECT_FALSE(sim->burst_frame());
}

TEST_F(TransmitterTest, TheLevelDriftsSlowlyAndBoundedly) {
    std::vector<float> levels;
    for (int i = 0; i <= 600; i += 5) {
        now = i;
        levels.push_back(float_at(send(1), 3));
    }
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_GT(*hi - *lo, 0.05f);  // it moves
    EXPECT_GT(*lo, 2.0f);         // around the seeded 2.125 m
    EXPECT_LT(*hi, 2.25f);
    for (size_t i = 1; i < levels.size(); ++i) EXPECT_LT(std::fabs(levels[i] - levels[i - 1]), 0.02f);
    // The same moment gives the same value.
    now = 123;
    EXPECT_EQ(float_at(send(1), 3), float_at(send(1), 3));
}

TEST_F(TransmitterTest, IndexedReadsAndUnknownCommands) {
    const auto empty = send(144, {1});
    EXPECT_EQ(hex(empty), "00 00 01 2D 00 00 00 00");
    EXPECT_EQ(hex(send(144, {200})), "02 00");
    EXPECT_EQ(hex(send(144)), "05 00");
    EXPECT_EQ(hex(send(99)), "40 00");
    unlock();
    ASSERT_EQ(rc(145, {2, 45, 0x40, 0xC0, 0, 0}), 0);  // full value 6.0
    // A wet calibration: the level now is 6.0, above the 5 m that gives 20 mA, so the current saturates (0x05).
    EXPECT_EQ(hex(send(144, {2})), "00 45 02 2D 40 C0 00 00");
}

// A device of the seeded settings (empty 0 m, full 5 m, 4 mA at 0 m, 20 mA at 5 m, water, mbar) with its process
// level held, undamped unless a case damps it, and the values every command gives for one quantity.
class MeasuringTest : public TransmitterTest {
protected:
    void SetUp() override {
        TransmitterTest::SetUp();
        sim->set_value(u"level_damping", Variant::r8(0.0));
    }
    void set(const char16_t* name, double v) { sim->set_value(name, Variant::r8(v)); }
    void set(const char16_t* name, int v) { sim->set_value(name, Variant::i4(v)); }
    // A parameter's value as command 144 reads it (index, unit, value).
    float parameter(uint8_t index) {
        const auto reply = send(144, {index});
        EXPECT_EQ(reply.size(), 8u) << hex(reply);
        return reply.size() == 8 ? float_at(reply, 4) : NAN;
    }
    int code(uint8_t index) { return send(144, {index})[3]; }  // the unit code command 144 gives
    int whole(uint8_t index) {
        const auto reply = send(144, {index});
        EXPECT_EQ(reply.size(), 6u) << hex(reply);
        return reply.size() == 6 ? reply[4] << 8 | reply[5] : -1;
    }
    // The six transmitter-specific status bytes of command 48.
    std::string status_48() {
        const auto reply = send(48);
        return hex(std::span(reply).subspan(2));
    }
    struct Reading {
        float pv, percent, current, level, pressure;
        uint8_t status;
    };
    // Commands 1, 2 and 3 must agree where they carry the same quantity.
    Reading read() {
        const auto one = send(1), two = send(2), three = send(3);
        EXPECT_EQ(hex(std::span(one).subspan(2)), hex(std::span(three).subspan(6, 5)));
        EXPECT_EQ(hex(std::span(two).subspan(2, 4)), hex(std::span(three).subspan(2, 4)));
        return {float_at(one, 3), float_at(two, 6), float_at(two, 2), parameter(9), parameter(8), two[1]};
    }
};

constexpr double kWater = 98.0665;  // mbar for each metre of water

TEST_F(MeasuringTest, TheChainFollowsTheSettingsAsComputedByHand) {
    struct Setting {
        const char16_t* name;
        double value;
        bool whole = false;
    };
    struct Case {
        const char* what;
        double held;  // process level, m
        std::vector<Setting> settings;
        float pv, percent, current, level, pressure;
    };
    const double p15 = 1.5 * kWater;  // 147.09975 mbar: 1.5 m of water
    const std::vector<Case> cases = {
        {"level 1.5 m of water, wet calibration as seeded", 1.5, {}, 1.5f, 30.0f, 8.8f, 1.5f, float(p15)},
        {"level simulation 1.5 m over another process",
         4.0,
         {{u"simulation_mode", 3, true}, {u"simulation_value", 1.5}},
         1.5f,
         30.0f,
         8.8f,
         1.5f,
         float(4.0 * kWater)},
        {"pressure simulation, in bar",
         4.0,
         {{u"pressure_unit", 7, true}, {u"simulation_mode", 2, true}, {u"simulation_value", p15 / 1000.0}},
         1.5f,
         30.0f,
         8.8f,
         1.5f,
         float(p15 / 1000.0)},
        // Dry: the level is the pressure over the density; wet: the calibration took the medium as it was.
        {"density 1.2, dry calibration: 1.5 m of water is 1.25 m",
         1.5,
         {{u"calibration_mode", 1, true},
          {u"simulation_mode", 2, true},
          {u"simulation_value", p15},
          {u"density_factor", 1.2}},
         1.25f,
         25.0f,
         8.0f,
         1.25f,
         float(p15)},
        {"density 1.2, wet calibration of water",
         1.5,
         {{u"simulation_mode", 2, true}, {u"simulation_value", p15}, {u"density_factor", 1.2}},
         1.5f,
         30.0f,
         8.8f,
         1.5f,
         float(p15)},
        {"dry calibration in percent of full 5 m, 4-20 mA over 0-100 %",
         1.5,
         {{u"calibration_mode", 2, true}, {u"display_value_at_20_mA", 100.0}},
         30.0f,
         30.0f,
         8.8f,
         1.5f,
         float(p15)},
        {"pressure calibration: the primary value is the pressure",
         1.5,
         {{u"calibration_mode", 3, true}, {u"display_value_at_20_mA", 5.0 * kWater}},
         float(p15),
         30.0f,
         8.8f,
         1.5f,
         float(p15)},
        {"current simulation: the output alone",
         1.5,
         {{u"simulation_mode", 1, true}, {u"simulation_value", 12.0}},
         1.5f,
         30.0f,
         12.0f,
         1.5f,
         float(p15)},
        {"4 mA at 1 m, 20 mA at 3 m",
         1.5,
         {{u"display_value_at_04_mA", 1.0}, {u"display_value_at_20_mA", 3.0}},
         1.5f,
         25.0f,
         8.0f,
         1.5f,
         float(p15)},
        {"above full: 120 %, the current saturates at 20.5 mA", 6.0, {}, 6.0f, 120.0f, 20.5f, 6.0f, float(6 * kWater)},
        {"below 4 mA: saturates at 3.8 mA", 0.0, {{u"display_value_at_04_mA", 1.0}}, 0.0f, -25.0f, 3.8f, 0.0f, 0.0f},
        {"below 4 mA with the low limit on: 4 mA",
         0.0,
         {{u"display_value_at_04_mA", 1.0}, {u"current_low_limit", 1, true}},
         0.0f,
         -25.0f,
         4.0f,
         0.0f,
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        sim->set_value(u"level_damping", Variant::r8(0.0));
        sim->hold_level(c.held);
        for (const Setting& s : c.settings)
            if (s.whole)
                set(s.name, static_cast<int>(s.value));
            else
                set(s.name, s.value);
        const Reading r = read();
        EXPECT_NEAR(r.pv, c.pv, 1e-3);
        EXPECT_NEAR(r.percent, c.percent, 1e-3);
        EXPECT_NEAR(r.current, c.current, 1e-4);
        EXPECT_NEAR(r.level, c.level, 1e-4);
        EXPECT_NEAR(r.pressure, c.pressure, 1e-3);
        EXPECT_EQ(bool(r.status & status::loop_current_saturated),
                  c.current == 20.5f || c.current == 3.8f || (c.current == 4.0f && c.percent < 0));
        EXPECT_EQ(bool(r.status & status::primary_variable_out_of_limits), c.percent < 0 || c.percent > 100);
    }
}

// Three points entered through command 145 as a technician does, then the table switched on: the level goes
// through it and the primary value is the volume; volume simulation replaces that value.
TEST_F(MeasuringTest, TheLinearizationTableMakesTheVolume) {
    unlock();
    sim->hold_level(1.5);
    ASSERT_EQ(rc(145, {32, 250, 241}), 0);  // manual entry
    const float points[][2] = {{0.0f, 0.0f}, {2.0f, 1000.0f}, {5.0f, 4000.0f}};
    for (uint8_t i = 0; i < 3; ++i) {
        ASSERT_EQ(rc(145, {33, 250, static_cast<uint8_t>(i + 1)}), 0);
        auto x = float_bytes(points[i][0]), y = float_bytes(points[i][1]);
        x.insert(x.begin(), {34, 45});
        y.insert(y.begin(), {35, 45});
        ASSERT_EQ(rc(145, x), 0);
        ASSERT_EQ(rc(145, y), 0);
    }
    // Each point is kept: selecting one shows its values.
    ASSERT_EQ(rc(145, {33, 250, 2}), 0);
    EXPECT_EQ(parameter(34), 2.0f);
    EXPECT_EQ(parameter(35), 1000.0f);
    EXPECT_NEAR(read().pv, 1.5f, 1e-4);  // entered, not active

    ASSERT_EQ(rc(145, {32, 250, 4}), 0);  // activate
    set(u"display_value_at_20_mA", 4000.0);
    Reading r = read();
    EXPECT_NEAR(r.pv, 750.0f, 1e-2);  // 1.5 m on the first segment: 1000 * 1.5 / 2
    EXPECT_NEAR(r.percent, 18.75f, 1e-3);
    EXPECT_NEAR(r.current, 7.0f, 1e-4);
    EXPECT_NEAR(r.level, 1.5f, 1e-4);
    sim->hold_level(3.5);
    EXPECT_NEAR(read().pv, 2500.0f, 1e-2);  // the second segment: 1000 + 3000 * 1.5 / 3

    set(u"simulation_mode", 4);
    set(u"simulation_value", 2000.0);
    r = read();
    EXPECT_NEAR(r.pv, 2000.0f, 1e-3);
    EXPECT_NEAR(r.current, 12.0f, 1e-4);
}

// A step of the held level with 2 s of damping: 63 % of it after 2 s on the device's clock, all of it in the end;
// the sensor pressure steps at once.
TEST_F(MeasuringTest, DampingIsAFirstOrderLagOnTheDevicesClock) {
    set(u"level_damping", 2.0);
    sim->hold_level(1.0);
    now = 100.0;
    EXPECT_NEAR(read().pv, 1.0f, 1e-4);
    sim->hold_level(2.0);
    const Reading step = read();
    EXPECT_NEAR(step.pv, 1.0f, 1e-4);  // no time has passed
    EXPECT_NEAR(step.pressure, 2.0 * kWater, 1e-3);
    struct Point {
        double t;
        float pv;
    };
    for (const Point& p : {Point{101.0, 1.3935f}, Point{102.0, 1.6321f}, Point{104.0, 1.8647f}, Point{130.0, 2.0f}}) {
        SCOPED_TRACE(p.t);
        now = p.t;
        EXPECT_NEAR(read().pv, p.pv, 1e-3);
    }
}

// Simulation through the commands a host sends: the unit follows the mode, the value replaces the current, and
// the device reports the module's simulation warning until the simulation ends.
TEST_F(MeasuringTest, ASimulationDrivesTheOutputAndIsReported) {
    unlock();
    sim->hold_level(1.5);
    set(u"last_diagnostic", 0);
    ASSERT_EQ(rc(145, {150, 250, 1}), 0);     // current
    EXPECT_EQ(code(151), 39);                 // mA
    EXPECT_NEAR(parameter(151), 8.8f, 1e-4);  // it starts from the current it replaces
    auto twelve = float_bytes(12.0f);
    twelve.insert(twelve.begin(), {151, 39});
    ASSERT_EQ(rc(145, twelve), 0);
    Reading r = read();
    EXPECT_NEAR(r.current, 12.0f, 1e-4);
    EXPECT_NEAR(r.pv, 1.5f, 1e-4);
    EXPECT_TRUE(r.status & status::more_status_available);
    EXPECT_EQ(status_48(), "00 00 10 00 00 00");
    EXPECT_EQ(whole(144), 613);

    ASSERT_EQ(rc(145, {150, 250, 3}), 0);  // level: its unit, from the level it replaces
    EXPECT_EQ(code(151), 45);
    EXPECT_NEAR(parameter(151), 1.5f, 1e-4);
    ASSERT_EQ(rc(145, {150, 250, 2}), 0);  // pressure
    EXPECT_EQ(code(151), 8);

    ASSERT_EQ(rc(145, {150, 250, 0}), 0);
    r = read();
    EXPECT_NEAR(r.current, 8.8f, 1e-4);
    EXPECT_FALSE(r.status & status::more_status_available);
    EXPECT_EQ(status_48(), "00 00 00 00 00 00");
    EXPECT_EQ(whole(144), 0);
    EXPECT_EQ(whole(145), 613);  // the last diagnostic
}

TEST_F(MeasuringTest, AFaultGivesTheAlarmCurrentThatIsSelected) {
    sim->hold_level(1.5);
    EXPECT_NEAR(read().current, 8.8f, 1e-4);  // the current before the fault
    EXPECT_FALSE(sim->set_fault("no such fault"));
    ASSERT_TRUE(sim->set_fault("sensor"));
    struct Case {
        int alarm;  // alarm_selection_code_1
        float current;
    } cases[] = {{0, 22.0f}, {1, 3.6f}, {239, 8.8f}};  // MAX, MIN, HOLD (the current before the fault)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alarm);
        set(u"alarm_selection_code_1", c.alarm);
        const Reading r = read();
        EXPECT_NEAR(r.current, c.current, 1e-4);
        EXPECT_NEAR(r.pv, 1.5f, 1e-4);
        EXPECT_EQ(r.status & (status::malfunction | status::more_status_available),
                  status::malfunction | status::more_status_available);
        EXPECT_EQ(status_48(), "80 00 00 00 00 00");
        EXPECT_EQ(whole(144), 112);
    }
    ASSERT_TRUE(sim->set_fault(std::nullopt));
    const Reading r = read();
    EXPECT_NEAR(r.current, 8.8f, 1e-4);
    EXPECT_EQ(r.status & status::malfunction, 0);
    EXPECT_EQ(status_48(), "00 00 00 00 00 00");
    EXPECT_EQ(whole(144), 0);
    EXPECT_EQ(whole(145), 112);
}

}  // namespace
}  // namespace hartdev
