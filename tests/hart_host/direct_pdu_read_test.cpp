// A full read over a HART-IP version 2 session goes as Direct PDUs, several commands a message: fewer round trips
// than version 1's one frame each, the same values. Version 2 runs in the clear here only through the test-only
// switches of the client and the server (no TLS in these tests); a sub-device keeps token-passing.
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/hart_ip_session.h>
#include <qvr/hart/simulated_loop.h>
#include <qvr/hart/simulated_transmitter.h>
#include <qvr/hart/wire_device.h>

#include "hart_device/support.h"
#include "support/hart_server.h"
#include "support/module_test.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvrtest::ModuleTest;
namespace hart = qvr::hart;

class DirectPduReadTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        sim = std::make_unique<hart::SimulatedTransmitter>(module);
        sub = std::make_unique<hart::SimulatedTransmitter>(module, 3);
        sub->set_value(u"device_id", qvr::Variant::i4(4242));
        loop.add(*sim);
        loop.add(*sub);
        hart::HartIpServerOptions options;
        options.plaintext_v2_for_tests = true;
        const auto frames = [this](std::span<const uint8_t> frame) { return loop.answer(frame); };
        options.direct = [this, frames](std::span<const hart::ip::DirectCommand> commands) {
            ++direct_messages;
            direct_commands += commands.size();
            return hart::ip::direct_over_frames(frames, hart::Address::from_bytes(sim->long_address()),
                                                hart::Address::polling(0))(commands);
        };
        server = std::make_unique<qvrtest::RunningHartIpServer>(
            [this](std::span<const uint8_t> frame) {
                ++frame_messages;
                return loop.answer(frame);
            },
            options);
    }

    // A fresh host model read in full over a session of the version given; the round trips it took.
    size_t full_read(bool v2, std::unique_ptr<qvr::refhost::HostModel>& model, int polling_address = 0) {
        model = std::make_unique<qvr::refhost::HostModel>(module);
        EXPECT_EQ(model->init(), S_OK);
        auto o = qvrtest::loopback_client(hart::IpProtocol::tcp, server->port(), std::chrono::milliseconds(10000));
        o.plaintext_v2_for_tests = v2;
        auto client = hart::HartIpClient::connect(o);
        EXPECT_TRUE(client.ok()) << client.error();
        if (!client) return 0;
        EXPECT_EQ((*client)->direct_capacity() > 0, v2);
        auto device = hart::WireDevice::connect(std::move(*client), *model, polling_address);
        EXPECT_TRUE(device.ok()) << device.error();
        if (!device) return 0;
        EXPECT_EQ((*device)->batches(), v2 && polling_address == 0);
        frame_messages = direct_messages = direct_commands = 0;
        EXPECT_EQ((*device)->read_values(*model), S_OK) << (*device)->error();
        carriers = (*device)->full_read().size();
        variables.clear();
        for (const auto& planned : (*device)->read_plan().carriers())
            variables.insert(variables.end(), planned.variables.begin(), planned.variables.end());
        return frame_messages + direct_messages;
    }

    std::unique_ptr<hart::SimulatedTransmitter> sim, sub;
    hart::SimulatedLoop loop;
    std::unique_ptr<qvrtest::RunningHartIpServer> server;
    std::atomic<size_t> frame_messages{0}, direct_messages{0}, direct_commands{0};
    size_t carriers = 0;
    std::vector<std::u16string> variables;  // what the read plan's carriers carry
};

TEST_F(DirectPduReadTest, AFullReadTakesFewerRoundTripsOverVersion2WithTheSameValues) {
    std::unique_ptr<qvr::refhost::HostModel> v1_model, v2_model;
    const size_t v1 = full_read(false, v1_model);
    const size_t v1_carriers = carriers;
    EXPECT_EQ(v1, v1_carriers);  // version 1: one frame per exchange, as before
    EXPECT_EQ(direct_messages, 0u);

    const size_t v2 = full_read(true, v2_model);
    EXPECT_EQ(carriers, v1_carriers);
    EXPECT_EQ(frame_messages, 0u);  // every command of the read went in a Direct PDU
    EXPECT_EQ(direct_commands, v1_carriers);
    EXPECT_LT(v2, v1);
    EXPECT_LE(v2, (v1_carriers + hart::direct_commands_per_message - 1) / hart::direct_commands_per_message + 2);

    ASSERT_GT(variables.size(), 20u);
    size_t compared = 0;
    for (const auto& name : variables) {
        // The measured values drift with time; the rest is the device's configuration, read twice.
        if (name == u"response_code" || name == u"device_status") continue;
        const std::string v1_value = hartdev::wire_text(*v1_model->value(name));
        if (v1_value.starts_with("f:")) continue;
        EXPECT_EQ(hartdev::wire_text(*v2_model->value(name)), v1_value) << qvrtest::utf8(name);
        ++compared;
    }
    EXPECT_GT(compared, 10u);
    EXPECT_EQ(hartdev::wire_text(*v2_model->value(u"tag")), "s:NIVO-01");
}

TEST_F(DirectPduReadTest, ADeviceBehindTheHartIpDeviceKeepsTokenPassing) {
    std::unique_ptr<qvr::refhost::HostModel> model;
    const size_t trips = full_read(true, model, 3);
    EXPECT_EQ(direct_messages, 0u);
    EXPECT_EQ(trips, carriers);
    EXPECT_EQ(hartdev::wire_text(*model->value(u"device_id")), "i:4242");
}

}  // namespace
