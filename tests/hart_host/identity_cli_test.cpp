// Which device the module describes: make, device type, device revision and universal revision as the module
// states them. Another device revision, another universal revision or another make is shown by identify and
// scan as it is, and every other subcommand refuses it having sent nothing but command 0.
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
const std::vector<uint8_t> kHart7 = {254, 0x11, 0x5E, 5, 7, 1, 3, 0x08, 0, 0x04, 0xA8, 0x24,
                                     5,   4,    0,    1, 0, 0x00, 0x11, 0x00, 0x11, 0};

struct OtherDevice {
    const char* what;
    const std::vector<uint8_t>* command0;
    const char* differs;
};
constexpr OtherDevice kOthers[] = {
    {"device revision 9", &kRevision9, "device revision 9 (the module describes device revision 1)"},
    {"HART 7", &kHart7, "universal revision 7 (the module's commands are laid out for universal revision 5)"},
};

TEST_F(DeviceCliTest, EverySubcommandButIdentifyRefusesADeviceTheModuleDoesNotDescribe) {
    const std::string saved = ::testing::TempDir() + "identity_cli_saved.json";
    ASSERT_EQ(ddhost("upload --out " + saved).exit_code, 0);
    const std::string refusing[] = {"read tag",
                                    "write final_assembly_number=7",
                                    "tree",
                                    "dump",
                                    "run press_meth",
                                    "upload --out " + ::testing::TempDir() + "identity_cli_other.json",
                                    "download " + saved + " --yes",
                                    "watch --count 1 --period 0.1",
                                    "diagnose",
                                    "serve --http 127.0.0.1:0"};
    for (const OtherDevice& other : kOthers) {
        SCOPED_TRACE(other.what);
        answer_command0_with(*other.command0);
        for (const std::string& args : refusing) {
            SCOPED_TRACE(args);
            forget_requests();
            // A serve that took the device would run on; the timeout ends it with another code.
            const auto run = ddhost(args, "timeout 20");
            EXPECT_EQ(run.exit_code, 1) << run.out;
            EXPECT_EQ(lines(run.err), 1u) << run.err;
            EXPECT_THAT(run.err, HasSubstr("no installed module describes this device: " + std::string(other.differs)));
            EXPECT_EQ(commands(), std::vector<int>{0});
        }
    }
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
        EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](int c) { return c == 0 || c == 12 || c == 13 || c == 16; }))
            << ::testing::PrintToString(sent);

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
    answer_command0_with({254, 0xE4, 0xA1, 5, 7, 9, 1, 0x08, 0, 0x12, 0x34, 0x56, 5, 4, 0, 7, 0, 0x60, 0x12, 0x60, 0x12, 0});
    const auto run = ddhost("scan --json");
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

}  // namespace
