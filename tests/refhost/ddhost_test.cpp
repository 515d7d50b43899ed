// ddhost's command line: --set values, errors with exit 2, and the subcommands this library serves.
#include "ddhost.h"
#include "support/ddhost_cli.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

using qvrtest::CliRun;
using qvrtest::slurp;

// Standard error is kept apart from standard output. env holds extra variable assignments for the
// child, and is empty by default.
CliRun ddhost(const std::string& args, const std::string& env = "") {
    return qvrtest::run_ddhost(args, qvrtest::Stderr::separate, env);
}

// Digits with no point become VT_I4, and any point gives VT_R8, including "3." and ".5". The bare
// word empty gives VT_EMPTY. Quoted text becomes a BSTR, whether empty or holding non-ASCII
// characters.
TEST(DdhostSetValue, AcceptedForms) {
    struct Case {
        const char* text;
        VARTYPE vt;
        double number;
        const char16_t* str;
    };
    const Case cases[] = {
        {"5", VT_I4, 5, nullptr},        {"-19999", VT_I4, -19999, nullptr},
        {"+7", VT_I4, 7, nullptr},       {"2147483647", VT_I4, 2147483647.0, nullptr},
        {"0.01", VT_R8, 0.01, nullptr},  {"-1.5", VT_R8, -1.5, nullptr},
        {"3.", VT_R8, 3, nullptr},       {".5", VT_R8, 0.5, nullptr},
        {"empty", VT_EMPTY, 0, nullptr}, {"\"TAG 1\"", VT_BSTR, 0, u"TAG 1"},
        {"\"\"", VT_BSTR, 0, u""},       {"\"Füllhöhe\"", VT_BSTR, 0, u"Füllhöhe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const qvr::Variant v = ddhost::parse_set_value(c.text);
        ASSERT_EQ(v->vt, c.vt);
        if (c.vt == VT_I4) {
            EXPECT_EQ(v->lVal, static_cast<int32_t>(c.number));
        } else if (c.vt == VT_R8) {
            EXPECT_DOUBLE_EQ(v->dblVal, c.number);
        } else if (c.vt == VT_BSTR) {
            // The length comes from SysStringLen, so the compare covers the BSTR's stored length
            // rather than stopping at the first zero.
            EXPECT_EQ(std::u16string(v->bstrVal, SysStringLen(v->bstrVal)), c.str);
        }
    }
}

TEST(DdhostSetValue, RejectedForms) {
    // The refused forms are exponents, hex, trailing space, an unclosed quote, and "Empty", since
    // only the lower-case word counts. "1,5" is refused with no language given. 2147483648 and
    // -2147483649 lie just outside int32 and are refused rather than turned into doubles.
    for (const char* text : {"", "abc", "1e5", "1.2.3", "0x10", "-", ".", "5 ", "\"open", "2147483648", "Empty", "1,5",
                             "-2147483649", "99999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ddhost::parse_set_value(text), ddhost::UsageError);
    }
    // Numbers whose digits no double holds: infinity or a fraction lost to zero.
    for (const std::string& text :
         {std::string(400, '9') + ".0", "-" + std::string(400, '1') + ".", "0." + std::string(400, '0') + "1"}) {
        SCOPED_TRACE(text.substr(0, 8));
        EXPECT_THROW(ddhost::parse_set_value(text), ddhost::UsageError);
    }
}

// A number is read alike wherever it is typed: the decimal comma where the language writes one, refused
// elsewhere, never dropped ("4,5" as 45) and never taken for digit grouping.
TEST(DdhostSetValue, DecimalCommaByLanguage) {
    struct Case {
        const char* text;
        const char* lang;
        double number;  // NAN: refused
    };
    // A comma may stand alone on either side ("4," and ",5"). "kt" is refused like "en". Mixing
    // point and comma, or using two commas, is refused rather than read as grouping, and so is a
    // comma with no digits.
    const Case cases[] = {
        {"4,5", "de", 4.5},     {"-0,25", "fr", -0.25}, {"4,", "de", 4},      {",5", "de", 0.5},
        {"4.5", "de", 4.5},     {"4,5", "en", NAN},     {"1,500", "en", NAN}, {"4,5", "kt", NAN},
        {"1.000,5", "de", NAN}, {"1,000,5", "de", NAN}, {"4,5.0", "de", NAN}, {",", "de", NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.lang);
        if (std::isnan(c.number)) {
            EXPECT_THROW(ddhost::parse_set_value(c.text, c.lang), ddhost::UsageError);
            continue;
        }
        const qvr::Variant v = ddhost::parse_set_value(c.text, c.lang);
        ASSERT_EQ(v->vt, VT_R8);
        EXPECT_DOUBLE_EQ(v->dblVal, c.number);
    }
    // The command line reads --set in the language it is given, wherever --lang stands.
    const auto de = ddhost("tree --set level_damping=4,5 --lang de");
    EXPECT_EQ(de.exit_code, 0) << de.err;
    // Without --lang, the same value fails as a usage error, and the reason says to use a point.
    const auto en = ddhost("tree --set level_damping=4,5");
    EXPECT_EQ(en.exit_code, 2);
    EXPECT_NE(en.err.find("decimal separator as a point"), std::string::npos) << en.err;
}

TEST(DdhostCli, ErrorsPrintOneLineAndExitTwo) {
    struct Case {
        const char* args;
        const char* names;  // a word the message must contain
    };
    // Unknown subcommands and options, a --set with no value or no "=", an unknown variable, an
    // impossible date, a bad trace kind or a missing name, and a --json given a value are all
    // usage errors.
    const Case cases[] = {
        {"", "usage"},
        {"frobnicate", "frobnicate"},
        {"dump --bogus", "--bogus"},
        {"dump --set", "--set"},
        {"dump --set level", "level"},
        {"dump --set tag=abc", "abc"},
        {"dump --set no_such_variable=1", "no_such_variable"},
        {"dump --set 'date=\"31/02/2024\"'", "a day of the calendar"},  // the date rule of write and the wire
        {"trace variable no_such_variable", "no_such_variable"},
        {"trace widget tag", "widget"},
        {"trace variable", "KIND NAME"},
        {"trace command tag", "tag"},
        {"info --json=1", "--json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(DdhostCli, HelpListsEverySubcommandAndExitsZero) {
    // All three spellings must print the same help on standard output alone, with exit 0.
    for (const char* args : {"--help", "-h", "help"}) {
        SCOPED_TRACE(args);
        const CliRun r = ddhost(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.err.empty()) << r.err;
        for (const char* sub :
             {"info", "register", "dump", "trace KIND NAME", "tree", "layout COMMAND", "run METHOD", "--interactive"})
            EXPECT_NE(r.out.find(sub), std::string::npos) << sub;
    }
}

TEST(DdhostCli, TracePrintsOneCallPerLine) {
    // A set value changes what the trace computes before the trace runs, so the call list comes
    // from a configured state.
    const CliRun r = ddhost("trace variable empty_value --set security_locking=2457");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each line has the form Interface.Method(arguments), with an interface name that starts with
    // I.
    const std::regex line(R"(I[A-Za-z]+\.[A-Za-z]+\(.*\))");
    std::istringstream in(r.out);
    std::string l;
    int lines = 0;
    bool asked_kernel = false;
    while (std::getline(in, l)) {
        ++lines;
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        // At least one line must be the kernel's Variable call whose argument is an item
        // reference.
        asked_kernel = asked_kernel || l.rfind("IHostKernel.Variable(<IHostItemRef#", 0) == 0;
    }
    EXPECT_GT(lines, 13);  // at least the class reset
    EXPECT_TRUE(asked_kernel);
}

// The device comes from --device, else QVR_DEVICE, else the settings file, else the in-process simulation,
// which a command that talks to it names on standard error.
TEST(DdhostCli, TheDefaultDeviceIsNamedOrTheSimulationSaysSo) {
    const qvrtest::TempDir dir;
    const std::string saved = (dir.path() / "saved.json").string();
    // The upload talks to the simulation, so one notice is expected; the saved file then serves as
    // a device.
    const CliRun upload = ddhost("upload --out " + saved);
    ASSERT_EQ(upload.exit_code, 0) << upload.err;
    EXPECT_EQ(upload.simulation_notices, 1);
    const std::string other = (dir.path() / "other.json").string();
    // A copy with the tag changed to OTHER lets each row tell which device file answered.
    std::ofstream(other) << std::regex_replace(slurp(saved), std::regex("\"NIVO-01\""), "\"OTHER\"");
    std::filesystem::create_directories(dir.path() / "config" / "qvr");
    const std::string settings = (dir.path() / "config" / "qvr" / "ddhost.json").string();
    std::ofstream(settings) << "{\"device\": \"file:" << saved << "\"}\n";
    // QVR_DEVICE is set to empty and the config home points into the temp directory, so only the
    // settings file written above can name a device.
    const std::string no_env = "QVR_DEVICE= XDG_CONFIG_HOME=" + (dir.path() / "config").string();

    struct Case {
        std::string args, env;
        int exit_code;
        std::string out, err;  // err: how standard error starts besides the notice (empty: nothing)
        int notices;
    };
    // A missing config directory falls back to the simulation with one notice. The environment
    // beats the settings file, and --device sim beats the environment. An unknown scheme in
    // QVR_DEVICE is a usage error, and dump talks to no device.
    const Case cases[] = {
        {"read tag", "QVR_DEVICE= XDG_CONFIG_HOME=/nonexistent", 0, "tag: NIVO-01\n", "", 1},
        {"read tag", no_env, 0, "tag: NIVO-01\n", "", 0},                              // the settings file
        {"read tag", no_env + " QVR_DEVICE=file:" + other, 0, "tag: OTHER\n", "", 0},  // the environment
        {"--device sim read tag", no_env + " QVR_DEVICE=file:" + other, 0, "tag: NIVO-01\n", "", 1},
        {"run press_meth --abort-after 2", "QVR_DEVICE=", 0, "", "", 1},  // said once, however much is sent
        {"read tag", "QVR_DEVICE=frob://x", 2, "", "ddhost: QVR_DEVICE: ", 0},
        {"dump", "", 0, "", "", 0},  // the module alone: no device talked to
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + " with " + c.env);
        const CliRun r = ddhost(c.args, c.env);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.simulation_notices, c.notices) << r.err;
        // rfind at position 0 is a prefix test, and an empty expected start always matches.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // When no error is expected, standard error must hold no newline at all.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.err.empty() ? 0 : 1) << r.err;
    }

    // A settings file that is no settings file fails with its name, whatever the command.
    std::ofstream(settings) << "device = sim\n";
    const CliRun broken = ddhost("read tag", no_env);
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.err.rfind("ddhost: " + settings + ": not a settings file", 0), 0u) << broken.err;
}

TEST(DdhostCli, RegisterAndUnregisterWriteTheRegistryFile) {
    // The name includes the process id, and the file is removed before and after, so a file left
    // by another run cannot affect the result.
    const std::string registry = ::testing::TempDir() + std::to_string(getpid()) + "_ddhost_registry.json";
    std::remove(registry.c_str());
    const std::string env = "QVR_REGISTRY=" + registry;

    const CliRun reg = ddhost("register", env);
    ASSERT_EQ(reg.exit_code, 0) << reg.err;
    // Standard output names the registry file that was written.
    EXPECT_NE(reg.out.find(registry), std::string::npos) << reg.out;
    const std::string after_register = slurp(registry);
    EXPECT_NE(after_register.find("QVR7E_2C_0305.DDDataModel"), std::string::npos);
    EXPECT_NE(after_register.find("QVR7E_2C_0305.KernelInformation"), std::string::npos);

    const CliRun unreg = ddhost("unregister", env);
    ASSERT_EQ(unreg.exit_code, 0) << unreg.err;
    EXPECT_EQ(slurp(registry).find("QVR7E_2C_0305.DDDataModel"), std::string::npos);
    std::remove(registry.c_str());
}

TEST(DdhostCli, InfoShowsTheStandardMenuTable) {
    const CliRun r = ddhost("info");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Rows are matched with their leading spaces, so the column alignment of numbers and names is
    // checked as well as their values.
    for (const char* row : {"   -1  \"\"", "    3  \"root_menu\"", "   12  \"__QVR__connection_menu\"", "   13  \"\"",
                            "\" 1.4.188.39\"", "32 x 32, 24 bits per pixel", "48 x 48, 24 bits per pixel"})
        EXPECT_NE(r.out.find(row), std::string::npos) << row;
}

}  // namespace
