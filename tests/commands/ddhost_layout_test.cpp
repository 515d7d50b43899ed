// ddhost layout as a person runs it.
#include "support/ddhost_cli.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using ToolRun = qvrtest::CliRun;

// Each run gets `--module` with the module path ahead of the given arguments, joined by single
// spaces.
ToolRun ddhost(const std::string& args) {
    return qvrtest::run_ddhost(std::string("--module ") + QVR_MODULE_PATH + " " + args);
}

// The line of the table whose item column holds `item`.
std::string line_with(const std::string& out, const std::string& item) {
    // Walks the output one line at a time and returns the first match, or "" when no line matches.
    // The `starts_with` and `find` checks below then fail with a message instead of crashing.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" " + item + " ") != std::string::npos || line.ends_with(" " + item)) return line;
    return "";
}

TEST(DdhostLayout, PrintsByteRangesOfRequestAndReply) {
    // With the index set to 1, every reference in command 144's request and reply resolves.
    ToolRun run = ddhost("layout read_unit_parameter --set variable_array_index=1");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("command 144"), std::string::npos) << run.out;
    const auto request = run.out.find("request:");
    const auto reply = run.out.find("reply:");
    ASSERT_NE(request, std::string::npos) << run.out;
    ASSERT_NE(reply, std::string::npos) << run.out;
    // The request section must be printed before the reply section.
    EXPECT_LT(request, reply);
    const std::string value = line_with(run.out, "empty_value");
    // A multi-byte item prints its range as "first-last" after a two-space indent; empty_value is
    // a FLOAT filling bytes 4 to 7.
    EXPECT_TRUE(value.starts_with("  4-7 ")) << value;
    EXPECT_NE(value.find("FLOAT"), std::string::npos) << value;
    // A one-byte item prints its single position, here 3.
    EXPECT_TRUE(line_with(run.out, "calibration_unit").starts_with("  3 ")) << run.out;
    EXPECT_NE(line_with(run.out, "variable_array_index").find("INFO INDEX"), std::string::npos) << run.out;
    // When nothing is left unresolved, the messages section is not printed at all.
    EXPECT_EQ(run.out.find("messages:"), std::string::npos) << run.out;
}

TEST(DdhostLayout, ShowsUnresolvedItemsAndTheirMessages) {
    // Index 10 leaves references that evaluate to nothing, yet layout still exits 0 and lists what
    // it could not resolve.
    ToolRun run = ddhost("layout read_unit_parameter --set variable_array_index=10");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("messages:\n  7e\\\\2c\\\\0305\\\\Nivorap:2829, 28: reference evaluates to Nothing\n"
                           "  7e\\\\2c\\\\0305\\\\Nivorap:2828, 29: reference evaluates to Nothing\n"),
              std::string::npos)
        << run.out;
    // An item with no reference has no known position, so it shows "?" where the bytes would be.
    EXPECT_TRUE(line_with(run.out, "(no reference)").starts_with("  ? ")) << run.out;
}

TEST(DdhostLayout, UnknownCommandIsAUsageError) {
    // A command name the module does not have is a usage error: exit code 2, and nothing on
    // standard output.
    ToolRun run = ddhost("layout READ_PV");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    ASSERT_FALSE(run.err.empty());
    // The only newline is the last character, so the error is exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find("READ_PV"), std::string::npos) << run.err;
}

}  // namespace
