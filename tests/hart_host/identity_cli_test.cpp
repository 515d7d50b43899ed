// Which device the module describes: make, device type, device revision and universal revision as the module
// states them. Another device revision, another universal revision or another make is shown by identify and
// scan as it is, gets the universal view from read, write, watch and diagnose (universal_cli_test), and every
// other subcommand refuses it having sent nothing but command 0.
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/wire_device.h>

#include "hart_host/device_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

namespace {

using qvrtest::DeviceCliTest;
using ::testing::HasSubstr;

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// This transmitter's command 0 (manufacturer 17, type 0x5E, device id 305188) at another revision.
const std::vector<uint8_t> kRevision9 = {254, 0x11, 0x5E, 5, 5, 9, 3, 0x08, 0, 0x04, 0xA8, 0x24};
// The same make and type speaking HART 7: expanded type 0x115E, 16-bit manufacturer 17 in bytes 17-18.
const std::vector<uint8_t> kHart7 = {254,  0x11, 0x5E, 5, 7, 1, 3,    0x08, 0,    0x04, 0xA8,
                                     0x24, 5,    4,    0, 1, 0, 0x00, 0x11, 0x00, 0x11, 0};

struct OtherDevice {
    const char* what;
    const std::vector<uint8_t>* command0;
    const char* differs;
};
constexpr OtherDevice kOthers[] = {
    {"device revision 9", &kRevision9, "device revision 9 (the module describes device revision 1)"},
    {"HART 7", &kHart7, "universal revision 7 (the module's commands are laid out for universal revision 5)"},
};

TEST_F(DeviceCliTest, EverySubcommandWithoutAUniversalViewRefusesADeviceTheModuleDoesNotDescribe) {
    const std::string saved = ::testing::TempDir() + "identity_cli_saved.json";
    ASSERT_EQ(ddhost("upload --out " + saved).exit_code, 0);
    const std::string refusing[] = {"tree", "dump", "run press_meth",
                                    "upload --out " + ::testing::TempDir() + "identity_cli_other.json",
                                    "download " + saved + " --yes"};
    for (const OtherDevice& other : kOthers) {
        SCOPED_TRACE(other.what);
        answer_command0_with(*other.command0);
        for (const std::string& args : refusing) {
            SCOPED_TRACE(args);
            forget_requests();
            const auto run = ddhost(args, "timeout 20");
            EXPECT_EQ(run.exit_code, 1) << run.out;
            EXPECT_EQ(lines(run.err), 1u) << run.err;
            EXPECT_THAT(run.err, HasSubstr("no installed module describes this device: " + std::string(other.differs)));
            EXPECT_EQ(commands(), std::vector<int>{0});
        }
    }
}

// A device that falls into the universal view says so in one line on standard error, once; a module item's refusal
// says why the module's view is not offered; asked for with --universal, nothing is said.
TEST_F(DeviceCliTest, ADeviceOfAnotherRevisionFallsIntoTheUniversalViewWithOneLine) {
    answer_command0_with(kRevision9);
    const std::string notice =
        "ddhost: no installed module describes this device (device revision 9 (the module describes device "
        "revision 1)): universal view\n";
    const auto tag = ddhost("read tag");
    EXPECT_EQ(tag.exit_code, 0) << tag.err;
    EXPECT_EQ(tag.err, notice);
    const auto item = ddhost("read level_damping");
    EXPECT_EQ(item.exit_code, 2);
    EXPECT_EQ(lines(item.err), 1u) << item.err;
    EXPECT_THAT(item.err, HasSubstr("unknown name \"level_damping\" in the universal view"));
    EXPECT_THAT(item.err, HasSubstr("no installed module describes this device (device revision 9"));
    const auto asked = ddhost("read tag --universal");
    EXPECT_EQ(asked.exit_code, 0) << asked.err;
    EXPECT_EQ(asked.err, "");
}

TEST_F(DeviceCliTest, IdentifyShowsADeviceTheModuleDoesNotDescribeAndReadsOnlyItsIdentity) {
    for (const OtherDevice& other : kOthers) {
        SCOPED_TRACE(other.what);
        answer_command0_with(*other.command0);
        forget_requests();
        const auto text = ddhost("identify");
        ASSERT_EQ(text.exit_code, 0) << text.err;
        EXPECT_THAT(text.out, HasSubstr("no installed module describes this device: " + std::string(other.differs)));
        EXPECT_THAT(text.out, HasSubstr("Long address: 11 5E 04 A8 24\n"));
        EXPECT_THAT(text.out, HasSubstr(": NIVO-01\n"));  // command 13 is universal: the tag still shows
        const auto sent = commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 0), 1);
        EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](int c) {
            return c == 0 || c == 12 || c == 13 || c == 16 || c == 20;
        })) << ::testing::PrintToString(sent);

        const auto json = ddhost("identify --json");
        ASSERT_EQ(json.exit_code, 0) << json.err;
        const bool hart7 = other.command0 == &kHart7;
        for (const std::string& field :
             {std::string("\"manufacturer_id\": 17,"), "\"device_type\": " + std::string(hart7 ? "4446," : "94,"),
              "\"universal_revision\": " + std::string(hart7 ? "7," : "5,"),
              "\"device_revision\": " + std::string(hart7 ? "1," : "9,"), std::string("\"device_id\": 305188,"),
              std::string("\"long_address\": \"11 5E 04 A8 24\","), std::string("\"described\": false,")})
            EXPECT_THAT(json.out, HasSubstr(field));
    }
}

TEST_F(DeviceCliTest, ScanShowsAHart7DeviceOfAnotherMakeByItsOwnLayout) {
    // Manufacturer 0x6012 (16 bits), expanded device type 0xE4A1, device revision 9, device id 0x123456.
    answer_command0_with(
        {254, 0xE4, 0xA1, 5, 7, 9, 1, 0x08, 0, 0x12, 0x34, 0x56, 5, 4, 0, 7, 0, 0x60, 0x12, 0x60, 0x12, 0});
    const auto run = ddhost("scan 0-15 --json");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* field : {"\"polling_address\": 0,", "\"manufacturer_id\": 24594,", "\"device_type\": 58529,",
                              "\"universal_revision\": 7,", "\"device_revision\": 9,", "\"device_id\": 1193046,",
                              "\"long_address\": \"24 A1 12 34 56\",", "\"described\": false,",
                              "manufacturer 24594, device type 0xE4A1 (the module describes manufacturer 17"})
        EXPECT_THAT(run.out, HasSubstr(field));
    // The tag was asked of the long address the HART 7 layout gives, and of nothing else.
    std::set<int> sent;
    for (const auto& frame : frames()) {
        const auto f = qvr::hart::decode_frame(frame);
        ASSERT_TRUE(f);
        sent.insert(f->command);
        if (f->command == 13) {
            EXPECT_EQ(std::vector<uint8_t>(f->address.bytes().begin(), f->address.bytes().end()),
                      (std::vector<uint8_t>{0xA4, 0xA1, 0x12, 0x34, 0x56}));
        }
    }
    EXPECT_EQ(sent, (std::set<int>{0, 13}));
}

// The rule itself, for identities the subcommands above do not meet.
TEST_F(DeviceCliTest, DescribedOnlyWhenMakeTypeAndBothRevisionsAreTheModules) {
    qvr::hart::CommandEngine engine(*host);
    struct Case {
        uint8_t universal, revision;
        uint16_t manufacturer, type;
        const char* differs;  // empty: described
    };
    const Case cases[] = {
        {5, 1, 17, 0x5E, ""},
        {6, 1, 17, 0x5E, "universal revision 6 (the module's commands are laid out for universal revision 5)"},
        {7, 9, 17, 0x115E,
         "universal revision 7 (the module's commands are laid out for universal revision 5), device revision 9 "
         "(the module describes device revision 1)"},
        {5, 0, 17, 0x5E, "device revision 0 (the module describes device revision 1)"},
        // A HART 7 expanded type that is not this make's old pair is another device.
        {7, 1, 17, 0x005E,
         "manufacturer 17 (Korvendalmatic), device type 0x005E (the module describes manufacturer 17 "
         "(Korvendalmatic), device type 0x5E"},
        {5, 1, 17, 0x5F, "device type 0x5F (the module describes"},
        {5, 1, 18, 0x5E, "manufacturer 18"},
    };
    for (const Case& c : cases) {
        qvr::hart::DeviceIdentity id;
        id.universal_revision = c.universal;
        id.device_revision = c.revision;
        id.manufacturer_id = c.manufacturer;
        id.device_type = c.type;
        const std::string mismatch = qvr::hart::description_mismatch(engine, id);
        SCOPED_TRACE(mismatch);
        if (*c.differs == 0)
            EXPECT_EQ(mismatch, "");
        else
            EXPECT_THAT(mismatch, HasSubstr(c.differs));
    }
}

// A device kept for its identity gets the universal identity reads and nothing else, whoever asks.
TEST_F(DeviceCliTest, AWireDeviceTheModuleDoesNotDescribeSendsOnlyIdentityReads) {
    answer_command0_with(kRevision9);
    auto client = qvr::hart::HartIpClient::connect(
        qvrtest::loopback_client(qvr::hart::IpProtocol::tcp, server->port(), std::chrono::milliseconds(10000)));
    ASSERT_TRUE(client) << client.error();
    auto wire = qvr::hart::WireDevice::connect(std::move(client.value()), *host, 0, qvr::hart::WireDevice::Accept::any);
    ASSERT_TRUE(wire) << wire.error();
    auto& device = *wire.value();
    EXPECT_EQ(device.identity().device_revision, 9);
    EXPECT_FALSE(device.mismatch().empty());
    for (int32_t command : {142, 144, 19, 1}) {
        const auto refused = device.exchange(command);
        ASSERT_FALSE(refused);
        EXPECT_THAT(refused.error(), HasSubstr("not sent"));
    }
    EXPECT_EQ(device.read_values(*host), E_FAIL);
    EXPECT_TRUE(device.exchange(13));
    EXPECT_EQ(commands(), (std::vector<int>{0, 13}));
}

}  // namespace
