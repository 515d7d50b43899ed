// The data field of every command's request and reply, byte by byte, as the host packs it from the items the
// module describes and the types it gives the variables.
#include "support.h"

#include <optional>
#include <ostream>

namespace cmdtest {
namespace {

// One row of a command's layout: the inclusive byte range, what fills it, the bit mask when items
// share a byte, and the item's qualifiers. Rows compare member by member.
struct Row {
    int first;
    int last;
    std::string item;  // "254" for the constant, "<nothing>" for an empty reference
    // Zero means the item takes whole bytes; a nonzero mask picks its bits within the byte.
    int mask = 0;
    // Qualifiers are written as "INFO INDEX", "INFO", "INDEX" or "", as `rows_of` spells them.
    std::string qualifiers = "";

    bool operator==(const Row&) const = default;
    // Printing lets a failed comparison show each differing row as "first-last item mask m
    // [qualifiers]".
    friend std::ostream& operator<<(std::ostream& os, const Row& r) {
        return os << r.first << "-" << r.last << " " << r.item << " mask " << r.mask << " [" << r.qualifiers << "]";
    }
};

// Gives one variable a value before the command is computed.
struct Setting {
    const char16_t* variable;
    int32_t value;
};

struct LayoutCase {
    const char* command;
    bool reply;
    std::vector<Row> rows;  // a reply's rows after response_code and device_status
    // Only cases whose layout depends on a variable's value carry a setting.
    std::optional<Setting> setting = std::nullopt;
};

// Names each parameterised case by its command, its direction and any setting it applies.
std::ostream& operator<<(std::ostream& os, const LayoutCase& c) {
    os << c.command << (c.reply ? " reply" : " request");
    if (c.setting) os << " with " << utf8(c.setting->variable) << "=" << c.setting->value;
    return os;
}

// The identity block that follows response_code and device_status, starting at byte 2. Byte 9
// holds two items: the mask 0xF8 keeps the upper five bits and 0x07 keeps the lower three.
// device_id ends the block at byte 13.
const std::vector<Row> kIdentity = {
    {2, 2, "254"},
    {3, 3, "manufacturer_id"},
    {4, 4, "device_type"},
    {5, 5, "request_preambles"},
    {6, 6, "universal_revision"},
    {7, 7, "transmitter_revision"},
    {8, 8, "software_revision"},
    {9, 9, "hardware_revision", 0xF8},
    {9, 9, "physical_signaling_code", 0x07},
    {10, 10, "device_flags"},
    {11, 13, "device_id"},
};

// Request rows start at byte 0. Reply rows start at byte 2, because the test puts response_code
// and device_status ahead of them. An empty list means no data beyond those. read_unit_parameter
// shows that one command's reply changes with the index: with index 1, bytes 4-7 hold empty_value;
// with 3, byte 4 holds current_low_limit; with 144, bytes 4-5 hold diagnostic_code.
const LayoutCase kCases[] = {
    // Universal commands.
    {"read_unique_identifier", false, {}},
    {"read_unique_identifier", true, kIdentity},
    {"read_pv", false, {}},
    {"read_pv", true, {{2, 2, "displayed_unit"}, {3, 6, "measured_parameter"}}},
    {"read_pv_current_and_percent_range", true, {{2, 5, "output_current"}, {6, 9, "percent_range"}}},
    {"read_dynamic_variables_and_pv_current",
     true,
     {{2, 5, "output_current"}, {6, 6, "displayed_unit"}, {7, 10, "measured_parameter"}}},
    {"write_polling_address", false, {{0, 0, "polling_address"}}},
    {"write_polling_address", true, {{2, 2, "polling_address"}}},
    {"read_unique_identifier_with_tag", false, {{0, 5, "tag"}}},
    {"read_unique_identifier_with_tag", true, kIdentity},
    {"read_message", true, {{2, 25, "message"}}},
    {"read_tag_descriptor_date", true, {{2, 7, "tag"}, {8, 19, "descriptor"}, {20, 22, "date"}}},
    {"read_pv_sensor_info",
     true,
     {{2, 4, "sensor_serial_number"},
      {5, 5, "displayed_unit"},
      {6, 9, "sensor_upper_limit"},
      {10, 13, "sensor_lower_limit"},
      {14, 17, "sensor_minimum_span"}}},
    {"read_pv_output_info",
     true,
     {{2, 2, "alarm_selection_code_1"},
      {3, 3, "output_transfer_function"},
      {4, 4, "displayed_unit"},
      {5, 8, "dummy_float"},
      {9, 12, "dummy_float"},
      {13, 16, "level_damping"},
      {17, 17, "write_protect"},
      {18, 18, "private_label_distributor"}}},
    {"read_final_assembly_number", true, {{2, 4, "final_assembly_number"}}},
    {"write_message", false, {{0, 23, "message"}}},
    {"write_message", true, {{2, 25, "message"}}},
    {"write_tag_descriptor_date", false, {{0, 5, "tag"}, {6, 17, "descriptor"}, {18, 20, "date"}}},
    {"write_tag_descriptor_date", true, {{2, 7, "tag"}, {8, 19, "descriptor"}, {20, 22, "date"}}},
    {"write_final_assembly_number", false, {{0, 2, "final_assembly_number"}}},
    {"write_final_assembly_number", true, {{2, 4, "final_assembly_number"}}},
    // Common-practice commands.
    {"write_pv_damping_value", false, {{0, 3, "level_damping"}}},
    {"write_pv_damping_value", true, {{2, 5, "level_damping"}}},
    {"reset_configuration_change_flag", false, {}},
    {"reset_configuration_change_flag", true, {}},
    {"enter_exit_fixed_pv_current_mode", false, {{0, 3, "output_current"}}},
    {"enter_exit_fixed_pv_current_mode", true, {{2, 5, "output_current"}}},
    {"perform_master_reset", false, {}},
    {"perform_master_reset", true, {}},
    {"write_pv_units", false, {{0, 0, "displayed_unit"}}},
    {"write_pv_units", true, {{2, 2, "displayed_unit"}}},
    {"read_additional_transmitter_status",
     true,
     {{2, 2, "xmtr_specific_status_0"},
      {3, 3, "xmtr_specific_status_1"},
      {4, 4, "xmtr_specific_status_2"},
      {5, 5, "xmtr_specific_status_3"},
      {6, 6, "xmtr_specific_status_4"},
      {7, 7, "xmtr_specific_status_5"}}},
    {"write_number_of_response_preambles", false, {{0, 0, "response_preambles"}}},
    {"write_number_of_response_preambles", true, {{2, 2, "response_preambles"}}},
    {"write_burst_command_number", false, {{0, 0, "burst_command_number"}}},
    {"write_burst_command_number", true, {{2, 2, "burst_command_number"}}},
    {"burst_mode_control", false, {{0, 0, "burst_mode_select"}}},
    {"burst_mode_control", true, {{2, 2, "burst_mode_select"}}},
    // Device-specific commands: the index selects the elements at computation time.
    {"read_display_format", false, {{0, 0, "format_table_index", 0, "INFO INDEX"}}, Setting{u"format_table_index", 0}},
    {"read_display_format", true, {{2, 2, "format_table_index"}, {3, 3, "format"}}, Setting{u"format_table_index", 0}},
    {"read_unit_parameter",
     false,
     {{0, 0, "variable_array_index", 0, "INFO INDEX"}},
     Setting{u"variable_array_index", 1}},
    {"read_unit_parameter",
     true,
     {{2, 2, "variable_array_index"}, {3, 3, "calibration_unit"}, {4, 7, "empty_value"}},
     Setting{u"variable_array_index", 1}},
    {"read_unit_parameter",
     true,
     {{2, 2, "variable_array_index"}, {3, 3, "nul_unit"}, {4, 4, "current_low_limit"}},
     Setting{u"variable_array_index", 3}},
    {"read_unit_parameter",
     true,
     {{2, 2, "variable_array_index"}, {3, 3, "nul_unit"}, {4, 5, "diagnostic_code"}},
     Setting{u"variable_array_index", 144}},
    {"read_unit_parameter",
     true,
     {{2, 2, "variable_array_index"}, {3, 3, "displayed_unit_edit_after_lin"}, {4, 7, "xy_table_Y"}},
     Setting{u"variable_array_index", 35}},
    {"write_unit_parameter",
     false,
     {{0, 0, "variable_array_index", 0, "INFO INDEX"}, {1, 1, "nul_unit", 0, "INFO"}, {2, 3, "security_locking"}},
     Setting{u"variable_array_index", 153}},
    {"write_unit_parameter",
     true,
     {{2, 2, "variable_array_index"}, {3, 3, "nul_unit"}, {4, 5, "security_locking"}},
     Setting{u"variable_array_index", 153}},
    {"write_unit_parameter",
     true,
     {{2, 2, "variable_array_index"}, {3, 3, "sim_unit"}, {4, 7, "simulation_value"}},
     Setting{u"variable_array_index", 151}},
};

class CommandLayout : public CommandTest, public ::testing::WithParamInterface<LayoutCase> {};

// Turns layout entries into comparable rows. An unknown position becomes -1. A constant is tested
// first and prints its value in decimal; otherwise the row prints the name, or "<nothing>" when
// the entry has none.
std::vector<Row> rows_of(const std::vector<LayoutEntry>& entries) {
    std::vector<Row> rows;
    for (const auto& e : entries) {
        const char* q = e.info && e.index ? "INFO INDEX" : e.info ? "INFO" : e.index ? "INDEX" : "";
        rows.push_back({e.first.value_or(-1), e.last.value_or(-1),
                        e.constant ? std::to_string(e.constant_value)
                        : e.name   ? utf8(*e.name)
                                   : "<nothing>",
                        e.mask, q});
    }
    return rows;
}

TEST_P(CommandLayout, BytesFollowTheWireTable) {
    const LayoutCase& c = GetParam();
    // The setting must come before `compute`, since the index selects the elements at computation
    // time.
    if (c.setting) set(c.setting->variable, c.setting->value);
    const std::u16string name = qvr::from_utf8(c.command);
    auto command = compute(name);
    ASSERT_TRUE(command);
    // Both lists are set even when they carry no data.
    ASSERT_NE(items_of(*command, false), nullptr);
    ASSERT_NE(items_of(*command, true), nullptr);

    // For a reply, the two status bytes at positions 0 and 1 are expected first, then the case's
    // own rows.
    std::vector<Row> expected;
    if (c.reply) {
        expected.push_back({0, 0, "response_code"});
        expected.push_back({1, 1, "device_status"});
    }
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(rows_of(layout(*host, *command, c.reply)), expected);
    // gtest only streams the message when the check fails, so `front()` is read only when there is
    // at least one message.
    EXPECT_TRUE(host->messages().empty()) << messages().front();
}

INSTANTIATE_TEST_SUITE_P(AllCommands, CommandLayout, ::testing::ValuesIn(kCases));

// Commands 0 and 11 answer with the same identity block.
TEST_F(CommandTest, IdentityRepliesAreTheSameFromByteTwoOn) {
    // Both replies must give the same rows. That makes 13 entries in each, the two status bytes
    // plus the 11 identity rows, ending at byte 13.
    auto plain = layout(*host, *compute(u"read_unique_identifier"), true);
    auto with_tag = layout(*host, *compute(u"read_unique_identifier_with_tag"), true);
    EXPECT_EQ(rows_of(plain), rows_of(with_tag));
    ASSERT_EQ(plain.size(), 13u);
    EXPECT_EQ(plain.back().last, 13);
}

// An item without a reference has no known size, and nothing after it has a known position.
TEST_F(CommandTest, PositionsAfterAnItemWithoutReferenceAreUnknown) {
    set(u"variable_array_index", 10);
    // With index 10, the reply keeps variable_array_index at byte 2. The entry after it has no
    // reference, so its size is unknown. The entry after that therefore has no position either.
    auto reply = layout(*host, *compute(u"write_unit_parameter"), true);
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply[2].first, 2);
    for (size_t i : {3u, 4u}) {
        EXPECT_FALSE(reply[i].name) << i;
        EXPECT_FALSE(reply[i].first) << i;
        EXPECT_FALSE(reply[i].last) << i;
    }
}

// `wire_size` gives the byte count from a type code and declared size, or nothing when it cannot
// be told.
TEST(WireSize, FollowsTheTypeCode) {
    struct Case {
        std::optional<int32_t> code;
        std::optional<int16_t> size;
        std::optional<int> bytes;
    };
    // FLOAT is 4 bytes with no size given. PACKED_ASCII takes three bytes per four characters: 8
    // characters become 6 bytes and 32 become 24. UNSIGNED without a size, a missing code, or a
    // code outside the listed ones all give nothing.
    const Case cases[] = {
        {HOST_TYPE_FLOAT, std::nullopt, 4},
        {HOST_TYPE_UNSIGNED, 3, 3},
        {HOST_TYPE_ENUMERATED, 1, 1},
        {HOST_TYPE_BIT_ENUMERATED, 1, 1},
        {HOST_TYPE_INDEX, 1, 1},
        {HOST_TYPE_PACKED_ASCII, 8, 6},
        {HOST_TYPE_PACKED_ASCII, 32, 24},
        {HOST_TYPE_DATE, 3, 3},
        {HOST_TYPE_UNSIGNED, std::nullopt, std::nullopt},
        {std::nullopt, 1, std::nullopt},
        {99, 1, std::nullopt},
    };
    // A failing case is named as code/size, with -1 standing for an absent value.
    for (const auto& c : cases)
        EXPECT_EQ(wire_size(c.code, c.size), c.bytes) << c.code.value_or(-1) << "/" << c.size.value_or(-1);
}

}  // namespace
}  // namespace cmdtest
