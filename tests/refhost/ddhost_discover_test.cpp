// Finding names with ddhost: list, and the wording of unknown names with their closest matches.
#include "cli/names.h"
#include "support/ddhost_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using qvrtest::CliRun;

CliRun ddhost(const std::string& args) { return qvrtest::run_ddhost(args, qvrtest::Stderr::separate); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(DdhostList, VariablesInRegistrationOrderWithLabels) {
    const CliRun r = ddhost("list variable");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 107u);
    EXPECT_EQ(lines[0].rfind("__QVR__DynAvailTime ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("Dynamic Parameter Refresh"), std::string::npos) << lines[0];
    EXPECT_NE(r.out.find("\ntag "), std::string::npos);

    const CliRun de = ddhost("list variable --lang de");
    ASSERT_EQ(de.exit_code, 0) << de.err;
    EXPECT_NE(de.out.find("Aktualisierung beim Verbindungsaufbau"), std::string::npos);
}

TEST(DdhostList, AllKindsAndJson) {
    const CliRun all = ddhost("list");
    ASSERT_EQ(all.exit_code, 0) << all.err;
    for (const char* kind : {"\nvariable ", "\ncommand ", "\nmenu ", "\nmethod "})
        EXPECT_NE(all.out.find(kind), std::string::npos) << kind;

    const CliRun json = ddhost("list method --json");
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(json.out.rfind("[\n  {\"kind\": \"method\", \"name\": ", 0), 0u) << json.out.substr(0, 80);
    EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n");
    EXPECT_EQ(json.out.find("\"variable\""), std::string::npos);
}

// A method that a variable names as its pre- or post-edit action is the module's to run, around an edit: it is
// listed apart, with --all only, marked; JSON keeps every method and says which are runnable.
TEST(DdhostList, MethodsTheModuleRunsApart) {
    // Edit actions of variables, and the abort method the live displays add as they start.
    const std::vector<std::string> used = {"method_actualize_default_values",
                                           "abort_dynamic",
                                           "post_edit_21",
                                           "post_edit_23",
                                           "method_set_burst_command_number",
                                           "method_set_burst_mode_select",
                                           "method_set_response_preambles"};
    const CliRun runnable = ddhost("list method");
    ASSERT_EQ(runnable.exit_code, 0) << runnable.err;
    EXPECT_NE(("\n" + runnable.out).find("\npress_meth "), std::string::npos) << runnable.out;
    for (const std::string& name : used) EXPECT_EQ(runnable.out.find(name), std::string::npos) << name;

    const CliRun all = ddhost("list method --all");
    ASSERT_EQ(all.exit_code, 0) << all.err;
    const size_t heading = all.out.find("used by the device description");
    ASSERT_NE(heading, std::string::npos) << all.out;
    EXPECT_LT(("\n" + all.out).find("\npress_meth "), heading + 1);
    for (const std::string& name : used) EXPECT_GT(all.out.find("\n* " + name + " "), heading) << name;

    const CliRun json = ddhost("list method --json");
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("\"name\": \"post_edit_21\", \"label\": \"POST_EDIT_21\", \"runnable\": false"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"name\": \"press_meth\", \"label\": \"MAX. PRESSURE\", \"runnable\": true"),
              std::string::npos)
        << json.out;
}

// A command is listed with its number, and layout finds it by that number as by its name.
TEST(DdhostList, CommandsByNumber) {
    const CliRun text = ddhost("list command");
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const CliRun json = ddhost("list command --json");
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const std::pair<const char*, int> commands[] = {
        {"read_unique_identifier", 0},
        {"read_additional_transmitter_status", 48},
        {"write_burst_command_number", 108},
        {"write_unit_parameter", 145},
    };
    for (const auto& [name, number] : commands) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::regex_search("\n" + text.out,
                                      std::regex("\n" + std::string(name) + " +" + std::to_string(number) + "\n")))
            << text.out;
        EXPECT_NE(json.out.find("{\"kind\": \"command\", \"name\": \"" + std::string(name) +
                                "\", \"label\": \"\", \"number\": " + std::to_string(number) + "}"),
                  std::string::npos)
            << json.out;
        const CliRun by_name = ddhost(std::string("layout ") + name);
        const CliRun by_number = ddhost("layout " + std::to_string(number));
        EXPECT_EQ(by_number.exit_code, 0) << by_number.err;
        EXPECT_EQ(by_number.out, by_name.out);
        EXPECT_EQ(by_number.out.rfind(std::string(name) + ": command " + std::to_string(number) + ",", 0), 0u)
            << by_number.out;
    }
    // Only commands have numbers.
    EXPECT_EQ(ddhost("list method --json").out.find("\"number\""), std::string::npos);
}

TEST(DdhostNames, ClosestNamesByEditDistance) {
    const std::vector<std::string> names = {"tag", "date", "descriptor", "message", "level_unit", "level"};
    struct Case {
        const char* typed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"tga", {"tag"}},
        {"TAG", {"tag"}},  // names are case-sensitive: another case is a miss, offered as the name it is
        {"levl", {"level"}},
        {"level_unt", {"level_unit"}},
        {"unit", {"level_unit"}},  // a part of a longer name
        {"zzzzzzzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ddhost::closest_names(c.typed, names), c.expected);
    }
    EXPECT_EQ(ddhost::unknown_name(ddhost::Tx::unknown_variable, "tga", names, "en"),
              "unknown variable \"tga\"; did you mean \"tag\"?");
    EXPECT_EQ(ddhost::unknown_name(ddhost::Tx::unknown_variable, "qqqqqq", names, "en"), "unknown variable \"qqqqqq\"");
    // A label comes near as the name it labels.
    EXPECT_EQ(ddhost::unknown_name(ddhost::Tx::unknown_variable, "outpt damping", names, "en",
                                   {{"OUTPUT DAMPING", "level_damping"}}),
              "unknown variable \"outpt damping\"; did you mean \"level_damping\" (OUTPUT DAMPING)?");
}

// Every unknown name is worded one way, with the closest names when some are near; usage error, one line.
TEST(DdhostNames, UnknownNamesSuggestTheClosest) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"trace variable tga", "unknown variable \"tga\"; did you mean \"tag\"?"},
        {"trace varible tag", "unknown kind \"varible\"; did you mean \"variable\"?"},
        {"layout read_unit_parametr", "unknown command \"read_unit_parametr\"; did you mean \"read_unit_parameter\"?"},
        {"run press_mth", "unknown method \"press_mth\"; did you mean \"press_meth\"?"},
        {"dump --set tga=1", "--set: unknown variable \"tga\"; did you mean \"tag\"?"},
        {"read dampin", "read: unknown variable \"dampin\"; did you mean \"damping_unit\" or \"level_damping\"?"},
        {"read level_dampin", "read: unknown variable \"level_dampin\"; did you mean \"level_damping\"?"},
        // A near miss of one word of a name, where nothing else comes near.
        {"write dampnig=3", "write: unknown variable \"dampnig\"; did you mean \"damping_unit\" or \"level_damping\"?"},
        {"read 'MEASURED LEVL'", "did you mean \"fill_height\" (MEASURED LEVEL)?"},
        {"tree --menu calibraton", "tree: unknown menu \"calibraton\"; did you mean \"CALIBRATION\"?"},
        {"read 'calibr. unit'", "\"calibr. unit\" is the label of \"calibration_unit\" and \"calibration_unit2\""},
        {"lst", "unknown subcommand \"lst\"; did you mean \"list\"?"},
        {"dump --jsn", "unknown option \"--jsn\"; did you mean \"--json\"?"},
        {"list widget", "unknown kind \"widget\""},
        {"trace menu no_such_thing_at_all", "unknown menu \"no_such_thing_at_all\"\n"},
        {"layout 47", "layout: no command has number 47; `ddhost list command` shows their numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err.rfind("ddhost: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(qvrtest::occurrences(r.err, "\n"), 1u) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// A variable's label, in any of the module's languages, case and blanks aside, names it wherever a name does.
TEST(DdhostNames, LabelsNameVariables) {
    struct Case {
        const char* args;
        const char* shown;
    };
    const Case cases[] = {
        {"read 'OUTPUT DAMPING'", "level_damping: "},
        {"read 'output  damping'", "level_damping: "},
        {"read current", "output_current: "},
        {"read 'set tag number' --lang de", "tag: "},
        {"read VERRIEGELUNG", "security_locking: "},  // the German label, read in English
        {"dump --set 'OUTPUT DAMPING=3'", "\"level_damping\""},
        {"trace variable 'output damping'", "IHostVariable.Label(\"OUTPUT DAMPING"},
        {"tree --menu calibration", "OUTPUT DAMPING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    }
}

// Each subcommand's help names its own options only; the tree's help carries the marker legend.
TEST(DdhostHelp, SubcommandHelpShowsItsOptions) {
    struct Case {
        const char* args;
        std::vector<const char*> shown;
        std::vector<const char*> not_shown;
    };
    const Case cases[] = {
        {"dump --help", {"usage: ddhost [--module PATH] dump", "--set", "--fail-at"}, {"--select", "--lang"}},
        {"run press_meth --help", {"run METHOD", "--select", "0-based", "--verbose", "Ctrl-C"}, {"--listen"}},
        {"help tree", {"--all", "markers:", "[WO]", "[invalid]"}, {"--respond"}},
        {"list -h", {"list [KIND]", "--json"}, {"--set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.err.empty()) << r.err;
        for (const char* s : c.shown) EXPECT_NE(r.out.find(s), std::string::npos) << s;
        for (const char* s : c.not_shown) EXPECT_EQ(r.out.find(s), std::string::npos) << s;
    }
    const CliRun unknown = ddhost("help frob");
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("unknown subcommand or variable \"frob\""), std::string::npos) << unknown.err;
}

// Each subcommand's help lists exactly the options its parser is given (what `--list-options` prints for the
// bash completion): the parser takes them all and refuses the options of other subcommands.
TEST(DdhostHelp, EachSubcommandTakesTheOptionsItsHelpLists) {
    const std::vector<std::string> subcommands = {
        "info", "list",  "register", "unregister", "dump", "trace",  "tree",     "layout",   "run",  "identify",
        "read", "write", "watch",    "diagnose",   "scan", "upload", "download", "simulate", "serve"};
    const std::regex option_line("^  (--[a-z0-9-]+)( [^ ])?");  // "--name VALUE  text" or "--flag    text"
    std::map<std::string, std::set<std::string>> listed;
    std::set<std::string> every;
    for (const std::string& s : subcommands) {
        SCOPED_TRACE(s);
        const CliRun help = ddhost("help " + s);
        ASSERT_EQ(help.exit_code, 0) << help.err;
        std::string args = s;
        for (const std::string& line : lines_of(help.out)) {
            std::smatch m;
            if (!std::regex_search(line, m, option_line)) continue;
            listed[s].insert(m[1]);
            every.insert(m[1]);
            args += " " + m[1].str() + (m[2].matched ? " 1" : "");
        }
        const CliRun parser = ddhost(s + " --list-options");
        ASSERT_EQ(parser.exit_code, 0) << parser.err;
        std::set<std::string> given;
        for (const std::string& line : lines_of(parser.out)) given.insert(line.substr(0, line.find(' ')));
        given.erase("--module");
        EXPECT_EQ(given, listed[s]);
        // Every option at once, values in place; --help then shows the page instead of running anything.
        const CliRun all = ddhost(args + " --help");
        EXPECT_EQ(all.exit_code, 0) << all.err;
        EXPECT_EQ(all.out, help.out);
    }
    ASSERT_GT(every.size(), 25u);
    for (const std::string& s : subcommands) {
        const auto foreign =
            std::find_if(every.begin(), every.end(), [&](const std::string& o) { return !listed[s].count(o); });
        ASSERT_NE(foreign, every.end()) << s;
        const CliRun r = ddhost(s + " " + *foreign + " 1");
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "ddhost: " + s + " does not take " + *foreign + "\n");
    }
}

// Each option a subcommand takes shows in its help as the parser declares it: with the value name that
// --list-options gives the completion, and a description.
TEST(DdhostHelp, HelpShowsEachDeclaredOptionWithItsDescription) {
    for (const std::string s : {"tree", "run", "watch", "serve", "simulate", "upload", "scan"}) {
        SCOPED_TRACE(s);
        const CliRun help = ddhost("help " + s);
        const CliRun listed = ddhost(s + " --list-options");
        ASSERT_EQ(listed.exit_code, 0) << listed.err;
        for (const std::string& option : lines_of(listed.out)) {
            if (option.rfind("--module ", 0) == 0) continue;
            // "  --name VALUE    description": the option, at least two blanks, then the text.
            const size_t at = help.out.find("\n  " + option + "  ");
            ASSERT_NE(at, std::string::npos) << option << "\n" << help.out;
            const std::string line = help.out.substr(at + 1, help.out.find('\n', at + 1) - at - 1);
            EXPECT_NE(line.find_first_not_of(' ', option.size() + 2), std::string::npos) << line;
        }
    }
}

// A value outside what its option declares is refused before anything runs: the one wording, one line, exit
// 2. Help asked for on the same line is shown instead.
TEST(DdhostOptions, RefusesValuesOutsideTheirDeclaration) {
    const std::pair<const char*, const char*> cases[] = {
        {"watch --period 0.01", "--period wants seconds from 0.05 to 3600, got \"0.01\""},
        {"watch --count 1.5", "--count wants a whole number from 1 on, got \"1.5\""},
        {"--poll-address 64 identify", "--poll-address wants a whole number from 0 to 63, got \"64\""},
        {"run press_meth --max-builtins 0", "--max-builtins wants a whole number from 1 on, got \"0\""},
        {"run press_meth --edit 0,2", "--edit wants a whole number from 0 to 1, got \"2\""},
        {"serve --method-timeout 86401", "--method-timeout wants a whole number from 1 to 86400, got \"86401\""},
        {"simulate --listen 127.0.0.1:65536", "--listen wants a port from 0 to 65535, got \"65536\""},
        {"tree --lang EN", "--lang wants en, de, fr or kt, got \"EN\""},
        {"upload --out x.json --lang=", "--lang wants en, de, fr or kt, got \"\""},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        const CliRun r = ddhost(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, std::string("ddhost: ") + message + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const CliRun help = ddhost("watch --period 0 --count x --help");
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_EQ(help.out, ddhost("help watch").out);
}

// The identity comes from the module's variables: the one enumerated value of manufacturer_id and device_type,
// and the one revision transmitter_revision's range allows.
TEST(DdhostInfo, ShowsTheHartIdentityTheModuleDescribes) {
    const CliRun r = ddhost("info");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("HART identity\n"
                         "  manufacturer id    17 (0x11) Korvendalmatic\n"
                         "  device type        94 (0x5E) QK 5..\n"
                         "  device revision    1\n"),
              std::string::npos)
        << r.out;
}

TEST(DdhostHelp, VersionShowsToolAndModule) {
    const CliRun r = ddhost("--version");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^ddhost [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
    // The module's versions as `info` shows them from its version block.
    const CliRun info = ddhost("info");
    EXPECT_NE(info.out.find("1.4.188.39"), std::string::npos);
    EXPECT_NE(r.out.find("(file version 1.4.188.39)"), std::string::npos) << r.out;

    const CliRun missing = ddhost("--module /nonexistent.so --version");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, r.out.substr(0, r.out.find('\n') + 1));
    EXPECT_NE(missing.err.find("/nonexistent.so"), std::string::npos);
}

}  // namespace
