// The universal commands read and written by the host itself, by universal revision: hand-worked reply bytes
// for each command the universal view reads, where HART 5, 6 and 7 lay them out differently, replies too short
// for their layout, and the write requests with the checks every writer keeps.
#include <qvr/hart/universal_commands.h>

#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qvr::hart;
using ::testing::HasSubstr;

// Used only on the test's own hex literals, so the parse result is taken without a check; an empty
// string gives an empty vector, as the last test asserts.
std::vector<uint8_t> bytes(const std::string& hex) { return *parse_hex(hex); }

// "name=value@unit" each, blank-separated: a float with %g, a code with its table's initial.
std::string shown(const std::vector<UniversalField>& fields) {
    // Each field adds one blank-separated item, so a single field shows with no leading blank, for
    // example "polling_address=3".
    std::string out;
    for (const UniversalField& f : fields) {
        std::string value;
        // Exactly one of these alternatives matches the field's variant, so value is set once;
        // unsigned codes and counts print as plain decimal.
        if (const auto* n = std::get_if<uint32_t>(&f.value)) value = std::to_string(*n);
        if (const auto* x = std::get_if<float>(&f.value)) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(*x));
            // printf writes NaN as "nan" or "-nan" depending on the sign bit, so NaN is spelled
            // "NaN" here to keep goldens such as "qv=NaN@250" stable.
            value = std::isnan(*x) ? "NaN" : buf;
        }
        if (const auto* s = std::get_if<std::string>(&f.value)) value = "\"" + *s + "\"";
        // Dates go through the library's own format_date, so a golden like "date=14/03/2024" also
        // checks that formatting.
        if (const auto* d = std::get_if<Date>(&f.value)) value = format_date(*d);
        if (const auto* b = std::get_if<std::vector<uint8_t>>(&f.value)) value = "[" + hex_text(*b) + "]";
        // Indexed by the field's table value as an int, so index 0 (no table) adds nothing and the
        // order of these initials must follow that enumeration's numbering.
        static const char* const tables[] = {"", "#units", "#transfer", "#alarm", "#protect"};
        // The unit, when present, follows as "@" and its number, then the table initial, so
        // "damping=0.5@51" carries a unit and "write_protect=0#protect" a table.
        out += (out.empty() ? "" : " ") + f.name + "=" + value + (f.unit ? "@" + std::to_string(*f.unit) : "") +
               tables[static_cast<int>(f.table)];
    }
    return out;
}

// One hand-worked case: the command number, the universal revision to read the reply by, the reply
// data bytes in hex, and the expected shown() text or an error fragment.
struct Golden {
    int command, revision;
    const char* data;
    const char* fields;  // or, starting with "!", the error's words
};

// Each command appears under several revisions where the layout differs, so a reply that is exact
// for one revision is also checked as too short for a later one.
const Golden kGolden[] = {
    {1, 5, "07 40 20 00 00", "pv=2.5@7"},
    {2, 7, "41 40 00 00 42 48 00 00", "loop_current=12@39 percent_of_range=50@57"},
    {3, 5, "41 40 00 00 07 40 20 00 00 20 41 AC 00 00 39 42 C8 00 00 FA 7F A0 00 00",
     "loop_current=12@39 pv=2.5@7 sv=21.5@32 tv=100@57 qv=NaN@250"},
    // A device with fewer variables sends a shorter reply; a reply without the primary variable is too short.
    {3, 7, "41 40 00 00 07 40 20 00 00 20 41 AC 00", "loop_current=12@39 pv=2.5@7"},
    {3, 7, "41 40 00 00 07 40 20 00", "!data too short"},
    {6, 5, "03", "polling_address=3"},
    {6, 6, "03 00", "polling_address=3 loop_current_mode=0"},
    {6, 7, "03", "!data too short"},
    {12, 5, "20 53 0C 3E 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20", "message=\"HELLO\""},
    {13, 6, "38 95 8F B7 0C 60 30 55 85 32 05 01 38 B8 31 82 08 20 0E 03 7C",
     "tag=\"NIVO-01\" descriptor=\"LEVEL TANK 1\" date=14/03/2024"},
    {14, 5, "00 30 39 07 41 20 00 00 BF 80 00 00 3F 00 00 00",
     "sensor_serial_number=12345 upper_sensor_limit=10@7 lower_sensor_limit=-1@7 minimum_span=0.5@7"},
    // Command 15: 17 bytes in HART 5, the analog channel flags after the distributor from HART 6 on.
    {15, 5, "01 00 07 40 A0 00 00 00 00 00 00 3F 00 00 00 00 FA",
     "alarm_selection=1#alarm transfer_function=0#transfer upper_range_value=5@7 lower_range_value=0@7 "
     "damping=0.5@51 write_protect=0#protect private_label_distributor=250"},
    {15, 6, "01 00 07 40 A0 00 00 00 00 00 00 3F 00 00 00 01 FA 01",
     "alarm_selection=1#alarm transfer_function=0#transfer upper_range_value=5@7 lower_range_value=0@7 "
     "damping=0.5@51 write_protect=1#protect private_label_distributor=250 analog_channel_flags=1"},
    {15, 7, "01 00 07 40 A0 00 00 00 00 00 00 3F 00 00 00 01 FA", "!data too short"},
    {16, 5, "07 F0 FC", "final_assembly_number=520444"},
    {20, 5, "41", "!HART 6 and later; the device is HART 5"},
    {20, 6, "5A 75 6C 61 75 66 20 E4 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     "long_tag=\"Zulauf \xC3\xA4\""},
    // Command 48: device-specific bytes alone in HART 5; the standardized bytes follow from HART 6 on, as many
    // as the device sends.
    {48, 5, "01 00 00 00 00 80", "additional_status=[01 00 00 00 00 80]"},
    {48, 5, "", "additional_status=[]"},
    {48, 7, "01 00 00 00 00 80 01 00 02",
     "additional_status=[01 00 00 00 00 80 01 00 02] device_specific_status=[01 00 00 00 00 80] "
     "extended_device_status=1 operating_mode=0 standardized_status_0=2"},
    {48, 6, "01 00 00 00 00 80 01 00 02 00 00 04 00 08 AA",
     "additional_status=[01 00 00 00 00 80 01 00 02 00 00 04 00 08 AA] device_specific_status=[01 00 00 00 00 80] "
     "extended_device_status=1 operating_mode=0 standardized_status_0=2 standardized_status_1=0 "
     "standardized_status_2=0 analog_channel_saturated=4 standardized_status_3=0 analog_channel_fixed=8 "
     "more_device_specific_status=[AA]"},
    // The real HART 7 device's command 0 from the facts sheet: the identity, by its own layout.
    {0, 7, "FE F9 FD 00 07 02 32 4E 00 00 00 01 00 03 00 01 01 00 F9 00 F9 41",
     "manufacturer_id=249 device_type=63997 request_preambles=0 universal_revision=7 device_revision=2 "
     "software_revision=50 hardware_revision=9 physical_signaling_code=6 device_flags=0 device_id=1 "
     "response_preambles=0 max_device_variables=3 configuration_change_counter=1 extended_device_status=1 "
     "private_label_distributor=249 device_profile=65"},
    {38, 7, "", "!does not decode command 38"},
};

TEST(UniversalCommands, RepliesAreReadByTheDevicesUniversalRevision) {
    for (const Golden& g : kGolden) {
        // The trace names command, revision and bytes, so a failing row in the table can be found
        // from the message alone.
        SCOPED_TRACE("command " + std::to_string(g.command) + ", HART " + std::to_string(g.revision) + ": " + g.data);
        const auto fields = decode_universal_reply(g.command, g.revision, bytes(g.data));
        // A leading "!" marks a case that must be refused; only a substring of the error is
        // checked, so the wording around it can change.
        if (g.fields[0] == '!') {
            ASSERT_FALSE(fields);
            EXPECT_THAT(fields.error(), HasSubstr(g.fields + 1));
        } else {
            // On an unexpected refusal the decoder's error is printed instead of a bare failure.
            ASSERT_TRUE(fields) << fields.error();
            EXPECT_EQ(shown(*fields), g.fields);
        }
    }
}

TEST(UniversalCommands, WriteRequestsKeepEveryWritersRules) {
    // Lowercase input produces the same bytes that the command 13 golden decodes as "NIVO-01" and
    // "LEVEL TANK 1", so the writer upper-cases text before packing it.
    EXPECT_EQ(hex_text(*encode_tag_descriptor_date("nivo-01", "Level tank 1", {14, 3, 2024})),
              "38 95 8F B7 0C 60 30 55 85 32 05 01 38 B8 31 82 08 20 0E 03 7C");
    EXPECT_EQ(hex_text(*encode_message("hello")),
              "20 53 0C 3E 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20");
    EXPECT_EQ(hex_text(*encode_final_assembly_number(520444)), "07 F0 FC");
    // HART 5 sends one byte and ignores the flag; from HART 6 on a second byte follows, 00 for
    // false and 01 for true.
    EXPECT_EQ(hex_text(*encode_polling_address(15, 5, true)), "0F");
    EXPECT_EQ(hex_text(*encode_polling_address(63, 6, false)), "3F 00");
    EXPECT_EQ(hex_text(*encode_polling_address(0, 7, true)), "00 01");

    // Each request is built while the array is initialised, before the loop runs, and each one
    // must come back as an error.
    struct Refused {
        Result<std::vector<uint8_t>> request;
        const char* says;
    };
    // The limits per writer: at most 8 tag and 32 message characters, only characters that have a
    // packed code, a real calendar day (2023 is not a leap year), three bytes for the assembly
    // number, and polling addresses up to 15 in HART 5 or 63 in HART 7.
    const Refused refused[] = {
        {encode_tag_descriptor_date("NIVO-0001", "", {1, 1, 2024}), "tag: text of 9 characters, at most 8 fit"},
        {encode_tag_descriptor_date("", "ABC{", {1, 1, 2024}), "descriptor: character 0x7B at 3 has no packed"},
        {encode_tag_descriptor_date("", "", {29, 2, 2023}), "is not a day of the calendar"},
        {encode_message(std::string(33, 'A')), "message: text of 33 characters, at most 32 fit"},
        {encode_final_assembly_number(16777216), "above 16777215"},
        {encode_polling_address(16, 5, true), "polling address 16 is above 15 (HART 5)"},
        {encode_polling_address(64, 7, true), "polling address 64 is above 63 (HART 7)"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.says);
        ASSERT_FALSE(r.request);
        EXPECT_THAT(r.request.error(), HasSubstr(r.says));
    }
}

// universal_carriers lists the commands whose reply holds a field name under a revision;
// universal_command describes one command by number and gives null when the number is not listed.
TEST(UniversalCommands, WhatCarriesANameAndWhatChangesTheDevice) {
    // pv is read from both commands 1 and 3, in that order.
    EXPECT_EQ(universal_carriers("pv", 5), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(universal_carriers("loop_current", 7), (std::vector<uint8_t>{2, 3}));
    // long_tag has no carrier in HART 5, which matches command 20 being refused for a HART 5
    // device in the goldens.
    EXPECT_EQ(universal_carriers("long_tag", 5), std::vector<uint8_t>{});
    EXPECT_EQ(universal_carriers("long_tag", 6), std::vector<uint8_t>{20});
    // range is not a field name of any reply, so it has no carrier even in HART 7.
    EXPECT_EQ(universal_carriers("range", 7), std::vector<uint8_t>{});
    // Every name the view reads has a carrier in HART 7.
    for (std::string_view name : universal_names()) EXPECT_FALSE(universal_carriers(name, 7).empty()) << name;

    // Read commands never set changes_device; the write loop below checks the opposite for each
    // command number it lists.
    for (int read : {0, 1, 2, 3, 11, 12, 13, 14, 15, 16, 20, 48})
        EXPECT_FALSE(universal_command(read)->changes_device) << read;
    for (int write : {6, 17, 18, 19, 22, 31, 34, 35, 38, 40, 42, 44, 59})
        EXPECT_TRUE(universal_command(write)->changes_device) << write;
    // Gaps in the numbering and numbers of 128 and above all give null.
    for (int unknown : {4, 5, 10, 60, 100, 127, 128, 200}) EXPECT_EQ(universal_command(unknown), nullptr) << unknown;
}

TEST(UniversalCommands, HexBytesBothWays) {
    // Hex digits are read in either case, a blank between byte pairs is optional, and output is
    // always uppercase with single blanks.
    EXPECT_EQ(hex_text(bytes("0a1B 2c")), "0A 1B 2C");
    EXPECT_EQ(bytes(""), std::vector<uint8_t>{});
    // Rejected: an odd digit count, a non-hex digit, a blank inside a byte, a 0x prefix, and any
    // separator other than a blank.
    for (const char* bad : {"0", "0G", "0 A", "0x0A", "0A-1B"}) EXPECT_FALSE(parse_hex(bad)) << bad;
}

}  // namespace
