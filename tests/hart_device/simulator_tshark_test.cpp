// The simulated devices on the wire, checked by software this project did not write: a captured session decoded
// by tshark shows HART-IP only, nothing malformed, and for commands 0, 1, 2, 13, 14 and 48 the values the
// simulator holds (floats by their raw bytes; tshark reads command 15 by the 18 bytes of HART 6 on, not HART
// 5's 17); the device of another make gives hand-worked values. Byte counts
// and checksums by our own reading of the capture.
#include <qvr/hart/foreign_transmitter.h>
#include <qvr/hart/frame.h>
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/master.h>
#include <qvr/hart/simulated_transmitter.h>

#include "hart_device/support.h"
#include "support/hart_capture.h"
#include "support/hart_server.h"
#include "support/temp_files.h"

#include <algorithm>
#include <cctype>

namespace hartdev {
namespace {

using namespace std::chrono_literals;
using qvr::hart::Address;
using qvr::hart::IpProtocol;

// tshark's raw bytes of a field (lower-case hex), or what it shows.
std::string field(const qvrtest::DecodedPacket& packet, const std::string& name, bool shown = false) {
    // Looks a field up by name and uses only its first occurrence; a field that is absent or has
    // no values yields "(missing)", so a failed EXPECT_EQ prints that text instead of reading past
    // the end.
    const auto it = packet.find(name);
    if (it == packet.end() || it->second.empty()) return "(missing)";
    return shown ? it->second.front().show : it->second.front().value;
}

// Turns bytes into the form tshark gives raw field values in: the spaces are removed from what
// hex() makes, and the letters are lowered.
std::string raw(std::span<const uint8_t> bytes) {
    std::string h = hex(bytes);
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return h;
}

class SimulatorCapture : public qvrtest::ModuleTest {
protected:
    int64_t integer(std::u16string_view name) { return sim->value(name)->lVal; }
    // The low eight bits of the named integer as two hex digits; a value of 17 gives "11".
    std::string byte(std::u16string_view name) { return raw(std::vector<uint8_t>{uint8_t(integer(name))}); }
    // Narrows the double to float and encodes it with the codec's append_float, so the expectation
    // is the exact bytes on the wire rather than a decimal rendering that tshark might round
    // differently.
    std::string float_raw(std::u16string_view name) {
        std::vector<uint8_t> b;
        qvr::hart::append_float(b, static_cast<float>(sim->value(name)->dblVal));
        return raw(b);
    }
    // Pads or cuts the text to the field's fixed width with blanks, since tshark shows packed
    // ASCII fields with their padding: 8 for the tag, 16 for the descriptor.
    std::string text(std::u16string_view name, size_t width) {
        std::string t = utf8(qvr::view_of(sim->value(name)->bstrVal));
        t.resize(width, ' ');
        return t;
    }

    // Built inside the test body because the level callable is given at construction; the server
    // lambda reads it through this.
    std::unique_ptr<qvr::hart::SimulatedTransmitter> sim;
};

TEST_F(SimulatorCapture, TsharkDecodesWhatTheSimulatorHolds) {
    if (auto why = qvrtest::capture_unavailable()) GTEST_SKIP() << *why;
    // A moment where the drifting level is not a round number.
    sim = std::make_unique<qvr::hart::SimulatedTransmitter>(module, 0, [] { return 37.0; });
    // Every frame the server receives is answered by the simulator, and the capture listens on the
    // same port.
    qvrtest::RunningHartIpServer server([this](std::span<const uint8_t> f) { return sim->answer(f); });
    qvrtest::TempDir dir;
    const auto file = dir.path() / "simulator.pcapng";
    qvrtest::LoopbackCapture capture(file, server.port());
    ASSERT_TRUE(capture.capturing());
    // Command 0 goes to polling address 0 and the rest to the unique address; each command is sent
    // once over TCP and once over UDP, giving the two replies per command and the frame count
    // checked below.
    const uint8_t commands[] = {0, 1, 2, 13, 14, 48};
    for (IpProtocol protocol : {IpProtocol::tcp, IpProtocol::udp}) {
        qvr::hart::HartIpOptions options;
        options.port = server.port();
        options.protocol = protocol;
        auto client = qvr::hart::HartIpClient::connect(options);
        ASSERT_TRUE(client.ok()) << client.error();
        qvr::hart::Master master(**client, 10000ms);
        for (uint8_t command : commands) {
            const auto reply =
                master.send(command == 0 ? Address::polling(0) : Address::unique(17, 0x5E, 305188), command);
            ASSERT_TRUE(reply.ok()) << reply.error();
            EXPECT_EQ(reply->response_code(), 0);
        }
    }
    capture.stop();
    const uint16_t port = server.port();

    // Packets that carry payload on the port but are not dissected as HART-IP; an empty result
    // means tshark recognised every one.
    EXPECT_TRUE(qvrtest::tshark_decode(file, port, "(tcp.len > 0 or udp) and not hart_ip").empty());
    // Each packet the second filter matches is reported by the frame number tshark displays.
    for (const auto& p : qvrtest::tshark_decode(file, port, "_ws.malformed or _ws.expert.severity >= 6291456"))
        ADD_FAILURE() << "tshark flags frame " << field(p, "frame.number", true);

    std::vector<uint8_t> device_id;
    // The device ID is encoded on three bytes, the width of the field it is compared against in
    // command 0.
    ASSERT_TRUE(qvr::hart::append_unsigned(device_id, uint32_t(integer(u"device_id")), 3).ok());
    std::vector<uint8_t> specific_status;
    // The six status bytes in order, compared as one hex string against tshark's device-specific
    // status field.
    for (const char16_t* name : {u"xmtr_specific_status_0", u"xmtr_specific_status_1", u"xmtr_specific_status_2",
                                 u"xmtr_specific_status_3", u"xmtr_specific_status_4", u"xmtr_specific_status_5"})
        specific_status.push_back(uint8_t(integer(name)));
    // The date is compared field by field below, with the year reduced by 1900 as the reply
    // carries it: 2024 would show as 124.
    auto date = qvr::hart::parse_date(utf8(qvr::view_of(sim->value(u"date")->bstrVal)));
    ASSERT_TRUE(date.ok());
    // tshark's fields (raw unless marked shown) and the simulator's values. Command 0 as tshark reads it: the
    // HART 7 layout, whose first 12 bytes are the same places.
    struct Expected {
        // When shown is false the value is tshark's raw hex; when true it is tshark's displayed
        // text.
        int command;
        const char* field;
        std::string value;
        bool shown = false;
    } expected[] = {
        {0, "hart_ip.pt.rsp.expansion_code", "fe"},
        {0, "hart_ip.pt.rsp.expanded_device_type", byte(u"manufacturer_id") + byte(u"device_type")},
        {0, "hart_ip.pt.rsp.req_min_preambles", byte(u"request_preambles")},
        {0, "hart_ip.pt.rsp.hart_univ_rev", byte(u"universal_revision")},
        {0, "hart_ip.pt.rsp.device_rev", byte(u"transmitter_revision")},
        {0, "hart_ip.pt.rsp.software_rev", byte(u"software_revision")},
        {0, "hart_ip.pt.rsp.hardrev_and_physical_signal",
         raw(std::vector<uint8_t>{uint8_t(integer(u"hardware_revision") << 3 | integer(u"physical_signaling_code"))})},
        {0, "hart_ip.pt.rsp.flags", byte(u"device_flags")},
        {0, "hart_ip.pt.rsp.device_id", raw(device_id)},
        {1, "hart_ip.pt.rsp.pv_units", byte(u"displayed_unit")},
        {1, "hart_ip.pt.rsp.pv", float_raw(u"measured_parameter")},
        {2, "hart_ip.pt.rsp.pv_loop_current", float_raw(u"output_current")},
        {2, "hart_ip.pt.rsp.pv_percent_range", float_raw(u"percent_range")},
        {13, "hart_ip.pt.rsp.tag", text(u"tag", 8), true},
        {13, "hart_ip.pt.rsp.descriptor", text(u"descriptor", 16), true},
        {13, "hart_ip.pt.rsp.day", std::to_string(date->day), true},
        {13, "hart_ip.pt.rsp.month", std::to_string(date->month), true},
        {13, "hart_ip.pt.rsp.year", std::to_string(date->year - 1900), true},
        // The unit byte is displayed_unit, as the module lays command 14 out.
        {14, "hart_ip.pt.rsp.transducer_limit_min_span_units", byte(u"displayed_unit")},
        {14, "hart_ip.pt.rsp.upper_transducer_limit", float_raw(u"sensor_upper_limit")},
        {48, "hart_ip.pt.rsp.device_sp_status", raw(specific_status)},
    };
    // One decode serves every command; the replies are then sorted by the displayed command
    // number.
    const auto decoded = qvrtest::tshark_decode(file, port, "hart_ip.message_type == 1 and hart_ip.message_id == 3");
    for (int command : commands) {
        SCOPED_TRACE("command " + std::to_string(command));
        std::vector<qvrtest::DecodedPacket> replies;
        for (const auto& p : decoded)
            if (field(p, "hart_ip.pt.command", true) == std::to_string(command)) replies.push_back(p);
        // Exactly one reply per protocol; a missing or repeated reply changes this count and stops
        // the checks for that command.
        ASSERT_EQ(replies.size(), 2u);  // TCP and UDP
        for (const auto& reply : replies) {
            for (const auto& e : expected) {
                if (e.command != command) continue;
                // Every expectation for the command is checked against both the TCP and the UDP
                // reply.
                EXPECT_EQ(field(reply, e.field, e.shown), e.value) << e.field;
            }
        }
    }
    // The measured value is what drifts: it must not be the seed.
    EXPECT_NE(float_raw(u"measured_parameter"), "40080000");

    // Byte counts and checksums of every frame, by our reader of the capture and our codec.
    size_t frames = 0;
    // The capture is read again by the project's own reader, independent of tshark, and only
    // pass-through messages are decoded as frames.
    for (const auto& m : qvrtest::captured_messages(file, port)) {
        if (m.message.header.id != qvr::hart::ip::MessageId::pass_through) continue;
        const auto frame = qvr::hart::decode_frame(m.message.body);
        EXPECT_TRUE(frame.ok()) << frame.error();
        ++frames;
    }
    // Two protocols times request and reply times six commands: 24 frames.
    EXPECT_EQ(frames, 2 * 2 * std::size(commands));
}

// The device of another make at polling address 3, in the numbers tshark shows: 2.5 bar on a 0-10 bar range,
// 25 %, the loop current parked at 4 mA, HART 7 identity.
TEST(ForeignCapture, TsharkDecodesTheHandWorkedValues) {
    if (auto why = qvrtest::capture_unavailable()) GTEST_SKIP() << *why;
    // The device answers at polling address 3; its unique address 0x3E, 0x07, 0x0B1E57 matches the
    // expected expanded device type 0x3e07, manufacturer 62 (0x3E) and device ID 0b:1e:57.
    qvr::hart::ForeignTransmitter device(3);
    qvrtest::RunningHartIpServer server([&device](std::span<const uint8_t> f) { return device.answer(f); });
    qvrtest::TempDir dir;
    const auto file = dir.path() / "foreign.pcapng";
    qvrtest::LoopbackCapture capture(file, server.port());
    ASSERT_TRUE(capture.capturing());
    // Adds commands 3 and 15 to the first test's set; only TCP is used here, so each command has
    // one reply.
    const uint8_t commands[] = {0, 1, 2, 3, 13, 14, 15};
    {
        // The block closes the client before the capture is stopped.
        auto client =
            qvr::hart::HartIpClient::connect(qvrtest::loopback_client(IpProtocol::tcp, server.port(), 10000ms));
        ASSERT_TRUE(client.ok()) << client.error();
        qvr::hart::Master master(**client, 10000ms);
        for (uint8_t command : commands) {
            const auto reply =
                master.send(command == 0 ? Address::polling(3) : Address::unique(0x3E, 0x07, 0x0B1E57), command);
            ASSERT_TRUE(reply.ok()) << reply.error();
            EXPECT_EQ(reply->response_code(), 0);
        }
    }
    capture.stop();
    struct Expected {
        int command;
        const char* field;
        // Every expectation here is tshark's displayed text, so the hand-worked numbers can be
        // written as a person reads them, such as 25 for 2.5 bar on a 0 to 10 bar range.
        const char* shown;
    } expected[] = {
        {0, "hart_ip.pt.rsp.expanded_device_type", "0x3e07"},
        {0, "hart_ip.pt.rsp.hart_univ_rev", "7"},
        {0, "hart_ip.pt.rsp.device_id", "0b:1e:57"},
        {0, "hart_ip.pt.rsp.manufacturer_Id", "62"},
        {0, "hart_ip.pt.rsp.device_variables", "3"},
        {1, "hart_ip.pt.rsp.pv_units", "7"},
        {1, "hart_ip.pt.rsp.pv", "2.5"},
        {2, "hart_ip.pt.rsp.pv_loop_current", "4"},
        {2, "hart_ip.pt.rsp.pv_percent_range", "25"},
        {3, "hart_ip.pt.rsp.pv", "2.5"},
        {3, "hart_ip.pt.rsp.sv", "21.5"},
        {3, "hart_ip.pt.rsp.tv", "23"},
        {3, "hart_ip.pt.rsp.qv", "25"},
        {13, "hart_ip.pt.rsp.tag", "PT-4711 "},
        {13, "hart_ip.pt.rsp.descriptor", "INLET PRESSURE  "},
        {13, "hart_ip.pt.rsp.year", "124"},
        {14, "hart_ip.pt.rsp.transducer_limit_min_span_units", "0x07"},
        {14, "hart_ip.pt.rsp.upper_transducer_limit", "16"},
        {14, "hart_ip.pt.rsp.lower_transducer_limit", "-1"},
        {15, "hart_ip.pt.rsp.pv_upper_and_lower_range_values_units", "0x07"},
        {15, "hart_ip.pt.rsp.pv_upper_range_value", "10"},
        {15, "hart_ip.pt.rsp.pv_lower_range_value", "0"},
        {15, "hart_ip.pt.rsp.pv_damping_value", "0.5"},
    };
    const auto decoded =
        qvrtest::tshark_decode(file, server.port(), "hart_ip.message_type == 1 and hart_ip.message_id == 3");
    for (int command : commands) {
        SCOPED_TRACE("command " + std::to_string(command));
        // Takes the first reply whose displayed command matches; the ASSERT_NE below stops the
        // command's checks when none is found.
        const auto reply = std::find_if(decoded.begin(), decoded.end(), [&](const qvrtest::DecodedPacket& p) {
            return field(p, "hart_ip.pt.command", true) == std::to_string(command);
        });
        ASSERT_NE(reply, decoded.end());
        for (const auto& e : expected) {
            if (e.command == command) {
                // Compared as shown, matching the displayed strings in the table above.
                EXPECT_EQ(field(*reply, e.field, true), e.shown) << e.field;
            }
        }
    }
}

}  // namespace
}  // namespace hartdev
