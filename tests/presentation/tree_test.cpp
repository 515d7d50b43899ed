// ddhost tree as a person runs it: the built tool over the built module.
#include "support/ddhost_cli.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ToolRun = qvrtest::CliRun;

ToolRun ddhost_tree(const std::string& args) {
    return qvrtest::run_ddhost(std::string("--module ") + QVR_MODULE_PATH + " tree " + args, qvrtest::Stderr::into_out);
}

bool has_line(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST(DdhostTree, ShowsTheMenusInTheChosenLanguage) {
    struct Case {
        const char* lang;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"",
         {"[Online]", "  + MATRIX GROUP SEL.", "    + CALIBRATION", "  + DEVICE DATA", "[OFFLINE]"},
         {"    + GRUNDABGLEICH"}},
        {"--lang de",
         {"[Online]", "  + MATRIXGRUPPENWAHL", "    + GRUNDABGLEICH", "    + ERWEIT. ABGLEICH", "  + GERAETE DATEN",
          "  + Kommunikation"},
         {"    + CALIBRATION", "  + DEVICE DATA"}},
        // The device's own labels have no French; the standard ones do.
        {"--lang fr", {"[Exploitation]", "  + MATRIX GROUP SEL."}, {"[Online]"}},
        {"--lang kt", {"[onnrainn]", "    + CALIBRATION"}, {}},
    };
    for (const auto& c : cases) {
        const ToolRun run = ddhost_tree(c.lang);
        ASSERT_EQ(run.exit_code, 0) << c.lang << "\n" << run.out;
        for (const auto& line : c.lines)
            EXPECT_TRUE(has_line(run.out, line)) << c.lang << ": " << line << "\n" << run.out;
        for (const auto& line : c.absent) EXPECT_FALSE(has_line(run.out, line)) << c.lang << ": " << line;
    }
}

TEST(DdhostTree, StartsWithTheOnlineRootAndShowsEachStandardMenuOnce) {
    const ToolRun run = ddhost_tree("");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(run.out.rfind("[Online]\n", 0), 0u) << run.out;
    size_t observe = 0;
    for (size_t at = run.out.find("\n[Observe]\n"); at != std::string::npos; at = run.out.find("\n[Observe]\n", at + 1))
        ++observe;
    EXPECT_EQ(observe, 1u) << run.out;
}

TEST(DdhostTree, ValuesFollowSetsWithFormatsUnitsAndMarkers) {
    const ToolRun locked = ddhost_tree(
        "--all --set security_locking=6158 --set fill_height=3.5 --set level_unit=45 --set calibration_mode=3");
    ASSERT_EQ(locked.exit_code, 0) << locked.out;
    EXPECT_NE(locked.out.find("SECURITY LOCKING: 6158 [RO]\n"), std::string::npos) << locked.out;
    const ToolRun unlocked = ddhost_tree("--set security_locking=738 --set fill_height=12.5 --set simulation_mode=0");
    ASSERT_EQ(unlocked.exit_code, 0) << unlocked.out;
    EXPECT_NE(unlocked.out.find("SECURITY LOCKING: 738\n"), std::string::npos) << unlocked.out;
    // An enumerated variable shows its text in the chosen language, a unit variable gives the unit.
    EXPECT_NE(unlocked.out.find("SIMULATION: OFF"), std::string::npos) << unlocked.out;
    EXPECT_NE(ddhost_tree("--lang de --set simulation_mode=0").out.find("SIMULATION: AUS"), std::string::npos);
    // fill_height shows through its display format 6.3f, with level_unit's text, and is invalid in pressure mode.
    EXPECT_NE(locked.out.find("MEASURED LEVEL:  3.500 m [RO] [invalid]\n"), std::string::npos) << locked.out;
    EXPECT_NE(unlocked.out.find("MEASURED LEVEL: 12.500 m [RO]\n"), std::string::npos) << unlocked.out;
}

// Markers: write-only shows no value and one marker; invalid items only with --all; the legend at the foot.
TEST(DdhostTree, MarkersInvalidItemsAndLegend) {
    const std::string pressure_mode = "--set fill_height=3.5 --set calibration_mode=3";
    const ToolRun shown = ddhost_tree(pressure_mode);
    ASSERT_EQ(shown.exit_code, 0) << shown.out;
    EXPECT_TRUE(has_line(shown.out, "    - Poll addr [WO]")) << shown.out;
    EXPECT_EQ(shown.out.find("MEASURED LEVEL"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("[invalid]\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\n\n[name]  standard menu"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("messages:"), std::string::npos) << shown.out;  // the default model computes everything

    const ToolRun all = ddhost_tree("--all " + pressure_mode);
    EXPECT_NE(all.out.find("MEASURED LEVEL:  3.500 m [RO] [invalid]\n"), std::string::npos) << all.out;
}

TEST(DdhostTree, StatusBitsEachWithTheirText) {
    struct Case {
        const char* set;
        const char* line;
    };
    const Case cases[] = {
        {"xmtr_specific_status_0=0", "  - Status group 1: 0x00 (no bit set) [RO]"},
        // Bit 0 has no text; the texts laid out for the display read as one line each.
        {"xmtr_specific_status_0=3",
         "  - Status group 1: 0x03 (bit 0; ERROR:RAM REFER TO OPERATING MANUAL ERROR NR. 111) [RO]"},
        {"xmtr_specific_status_2=160", "  - Status group 3: 0xA0 (bit 5; bit 7) [RO]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const ToolRun run = ddhost_tree(std::string("--set ") + c.set);
        ASSERT_EQ(run.exit_code, 0) << run.out;
        EXPECT_TRUE(has_line(run.out, c.line)) << run.out;
    }
}

TEST(DdhostTree, RefusesUnknownLanguagesAndVariables) {
    for (const char* args : {"--lang xx", "--set no_such_variable=1"}) {
        const ToolRun run = ddhost_tree(args);
        EXPECT_EQ(run.exit_code, 2) << args << "\n" << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << args << "\n" << run.out;
    }
}

TEST(DdhostTree, ShowsOneMenuByNameOrStandardNumber) {
    struct Case {
        const char* args;
        // The menu's label; for a standard view without one in the language, the page's name for the view; for
        // a label of blanks, the menu's name.
        const char* first_line;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"--menu simulation_menu", "[Simulation]", {"  - SIMULATION: OFF [RO]"}},
        {"--std 11", "[Simulation]", {"  - SIMULATION: OFF [RO]"}},
        {"--menu lock_menu", "[LockUnlock]", {"  - Write protect: No [RO]"}},
        {"--menu reset_menu", "[Reset]", {"  - RESET DEVICE:    0 [RO]"}},
        {"--menu hot_key", "[Hot key]", {}},
        {"--std 2", "[OFFLINE]", {"  + Communication", "  + DEVICE DATA"}},
        {"--std 6 --lang de", "[Diagnose]", {"  - DIAGNOSE CODE: 0 [RO]"}},
        {"--std 4 --lang fr", "[Observation]", {}},
        {"--std 1", "[upload_menu]", {}},
    };
    for (const auto& c : cases) {
        const ToolRun run = ddhost_tree(c.args);
        ASSERT_EQ(run.exit_code, 0) << c.args << "\n" << run.out;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.first_line) << c.args << "\n" << run.out;
        // One menu alone: no other standard menu follows it before the legend (in the chosen language).
        const std::string tree = run.out.substr(0, run.out.rfind("\n\n["));
        EXPECT_EQ(tree.find("\n["), std::string::npos) << c.args << "\n" << run.out;
        for (const auto& line : c.lines)
            EXPECT_TRUE(has_line(run.out, line)) << c.args << ": " << line << "\n" << run.out;
    }
}

TEST(DdhostTree, RefusesMenusTheModuleDoesNotHave) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"--menu nope", "ddhost: tree: unknown menu \"nope\"\n"},
        {"--menu level_damping", "ddhost: tree: unknown menu \"level_damping\"\n"},  // a variable, not a menu
        {"--std 9", "ddhost: tree: the module names no standard menu 9\n"},
        {"--std -1", "ddhost: --std wants a whole number from 1 to 12, got \"-1\"\n"},
        {"--std 3x", "ddhost: --std wants a whole number from 1 to 12, got \"3x\"\n"},
        {"--std 3 --menu root_menu", "ddhost: tree: --menu or --std, not both\n"},
    };
    for (const auto& [args, message] : cases) {
        const ToolRun run = ddhost_tree(args);
        EXPECT_EQ(run.exit_code, 2) << args;
        EXPECT_EQ(run.out, message) << args;
    }
}

}  // namespace
