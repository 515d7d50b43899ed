// ddhost run as a person and a script use it.
#include "run_fixture.h"
#include "support/ddhost_cli.h"

#include <cstdio>
#include <fstream>
#include <vector>
#include <string>

namespace methods_test {
namespace {

using Result = qvrtest::CliRun;

Result ddhost(const std::string& args) { return qvrtest::run_ddhost(args, qvrtest::Stderr::into_out); }

constexpr auto& count = qvrtest::occurrences;

TEST(DdhostRun, JsonHasTheTranscriptAndTheDeviceLog) {
    const Result r = ddhost("run method_actualize_default_values --respond 144=5,5,0 --json");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("{\n  \"transcript\": ["), 0u) << r.out;
    EXPECT_NE(r.out.find("{\"method\": \"method_actualize_default_values\", \"builtin\": \"AssignInteger\", "
                         "\"args\": [\"variable_array_index\", 149], \"result\": true}"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count(r.out, "{\"command\": 144, \"variable_array_index\": 149, \"response_code\": 5}"), 2u);
    EXPECT_EQ(count(r.out, "{\"command\": 144, \"variable_array_index\": 149, \"response_code\": 0}"), 1u);
}

// A terminal whose input ends chooses nothing: the question's first answer would write to the device.
TEST(DdhostRun, InteractiveInputThatEndsSendsNothing) {
    const Result r = ddhost("run post_edit_30 --interactive </dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("SEND VALUE?"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("sent command"), std::string::npos) << r.out;
}

TEST(DdhostRun, DialogueShowsThePromptWithItsValuesAndTheChoice) {
    const Result r = ddhost("run press_meth --abort-after 4 --select 0 --lang en");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The value comes from the device through command 144; the unit is pressure_unit's enumeration text.
    qvr::refhost::SimulatedDevice device;
    char value[64];
    std::snprintf(value, sizeof value, "%.4f", device.value(u"sensor_pressure_max")->dblVal);
    EXPECT_NE(r.out.find("MAX. PRESSURE        >" + std::string(value) + " mbar"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Reset value?"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("|049"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("chosen: 0 Yes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sent command 145 (variable_array_index 114) -> response code 0"), std::string::npos) << r.out;
}

TEST(DdhostRun, GermanDialogueAndSetValues) {
    const Result r = ddhost("run xy_table_X_meth --set linearization_mode=242 --lang de");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("PARAMETER NICHT GUELTIG"), std::string::npos) << r.out;
}

// With no answers the run goes on until the builtin limit; "Reset value?" then gets no answer and nothing is written.
TEST(DdhostRun, WithoutOptionsNothingIsWrittenAndTheLimitIsNamed) {
    for (const char* method : {"press_meth", "temp_meth", "last_diag_meth"}) {
        SCOPED_TRACE(method);
        const Result r = qvrtest::run_ddhost(std::string("run ") + method);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out.find("sent command 145"), std::string::npos);
        EXPECT_NE(r.out.find("no choice: no --select answer left, abort"), std::string::npos);
        EXPECT_EQ(r.err, "ddhost: run: " + std::string(method) +
                             " stopped at the limit of 10000 builtin calls (--max-builtins)\n");
    }
    const Result limited = qvrtest::run_ddhost("run temp_meth --max-builtins 50 --select 1 --json");
    EXPECT_EQ(limited.exit_code, 1);
    EXPECT_NE(limited.err.find("limit of 50 builtin calls"), std::string::npos) << limited.err;
}

// The check: an abort during the VarId steps writes the displayed index and nothing else.
TEST(DdhostRun, AnAbortAtAVarIdWritesOnlyTheDisplayedIndex) {
    const std::pair<const char*, int> displays[] = {{"press_meth", 114}, {"temp_meth", 116}, {"last_diag_meth", 145}};
    for (const auto& [method, index] : displays) {
        SCOPED_TRACE(method);
        const Result r = ddhost(std::string("run ") + method + " --abort-after 1 --select 0 --json");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("\"device\": [\n    {\"command\": 145, \"variable_array_index\": " +
                             std::to_string(index) + ", \"response_code\": 0}\n  ]"),
                  std::string::npos)
            << r.out;
    }
    const Result press = ddhost("run press_meth --abort-after 2 --select 0 --json");
    EXPECT_EQ(count(press.out, "\"command\": 145"), 1u);
    EXPECT_EQ(count(press.out, "\"variable_array_index\": 114"), 1u) << press.out;
}

// Answers that run out abort; a selection the dialog does not offer is a usage error found when it asks.
TEST(DdhostRun, ScriptedAnswersAreNeverInvented) {
    const Result none = qvrtest::run_ddhost("run post_edit_30 --json");
    EXPECT_EQ(none.exit_code, 0) << none.err;
    EXPECT_NE(none.out.find("\"builtin\": \"SelectFromList\", \"args\": "), std::string::npos);
    EXPECT_NE(none.out.find("\"result\": -1}"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("\"device\": []"), std::string::npos) << none.out;

    const Result beyond = qvrtest::run_ddhost("run press_meth --abort-after 2 --select 2");
    EXPECT_EQ(beyond.exit_code, 2);
    EXPECT_EQ(beyond.err, "ddhost: run: --select: selection 2 is not an option of \"Reset value?\" (0 to 1)\n");
    EXPECT_EQ(beyond.out.find("sent command 145"), std::string::npos);
}

// Text, NaN, infinity, numbers the variable's type cannot hold and numbers outside the module's range are asked
// again; the value taken is sent. (--force: with the simulation off the module calls the method not valid.)
TEST(DdhostRun, InteractiveEditRefusesWhatTheVariableCannotHold) {
    const std::string input = ::testing::TempDir() + std::to_string(getpid()) + "_edit_input.txt";
    std::ofstream(input) << "abc\nnan\ninf\n1e39\n99999\n12.5\n";
    const Result r = ddhost("run sim_value_meth --force --interactive --verbose <" + input);
    std::remove(input.c_str());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(count(r.out, "refused: "), 5u) << r.out;
    EXPECT_NE(r.out.find("refused: outside its range -19999 to 19999\n"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "sent command 145"), 1u) << r.out;
}

// At the terminal choices carry the numbers --select uses; an answer that is no choice is refused and asked again;
// sent commands show only with --verbose; the run ends with a line saying how.
TEST(DdhostRun, InteractiveChoicesNumberedAsSelect) {
    const std::string input = ::testing::TempDir() + std::to_string(getpid()) + "_select_input.txt";
    std::ofstream(input) << "x\n2\n0\n";
    const Result r = ddhost("run abort_dynamic --interactive <" + input);
    std::remove(input.c_str());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Reset value?\n  0) Yes\n  1) No\nchoice [0-1]: "), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "not a choice: "), 2u) << r.out;
    EXPECT_EQ(r.out.find("sent command"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("run abort_dynamic: completed; "), std::string::npos) << r.out;
    // The same choice given to --select sends the same command.
    const Result scripted = ddhost("run abort_dynamic --select 0");
    EXPECT_NE(scripted.out.find("chosen: 0 Yes"), std::string::npos) << scripted.out;
    EXPECT_NE(scripted.out.find("sent command 145"), std::string::npos) << scripted.out;
}

// A choice is taken by its text or the start of it as well ("y" for Yes, "no"), case aside.
TEST(DdhostRun, InteractiveChoicesByText) {
    struct Case {
        const char* typed;
        bool sent;  // Yes resets the value with command 145
    };
    const Case cases[] = {{"y\n", true}, {"YES\n", true}, {"no\n", false}, {"N\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string input = ::testing::TempDir() + std::to_string(getpid()) + "_choice_input.txt";
        std::ofstream(input) << c.typed;
        const Result r = ddhost("run abort_dynamic --interactive --verbose <" + input);
        std::remove(input.c_str());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(count(r.out, "not a choice: "), 0u) << r.out;
        EXPECT_EQ(r.out.find("sent command 145") != std::string::npos, c.sent) << r.out;
    }
}

TEST(DdhostRun, ValueEntryShowsUnitAndRange) {
    const std::string input = ::testing::TempDir() + std::to_string(getpid()) + "_entry_input.txt";
    std::ofstream(input) << "c\n";
    const Result r = ddhost("run sim_value_meth --force --interactive <" + input);
    std::remove(input.c_str());
    EXPECT_NE(r.out.find("  allowed: from -19999 to 19999 m\n"), std::string::npos) << r.out;
}

TEST(DdhostRun, PromptsInTheChosenLanguage) {
    struct Case {
        const char* lang;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"en",
         {"(Ctrl-C aborts the method)\n", "  allowed: from -19999 to 19999 m\n", "new value (Enter takes the one shown",
          "refused: not a number\n"}},
        {"de",
         {"(Strg-C bricht die Methode ab)\n", "  zulässig: von -19999 bis 19999 m\n",
          "neuer Wert (Enter übernimmt den gezeigten, c antwortet Abbrechen: ", "abgelehnt: keine Zahl\n"}},
        {"fr",
         {"  autorisé : de -19999 à 19999 m\n",
          "nouvelle valeur (Entrée prend celle affichée, c répond Annuler : ", "refusé : pas un nombre\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const std::string input = ::testing::TempDir() + std::to_string(getpid()) + "_lang_input.txt";
        std::ofstream(input) << "abc\nc\n";
        const Result r =
            ddhost(std::string("run sim_value_meth --force --interactive --lang ") + c.lang + " <" + input);
        std::remove(input.c_str());
        for (const std::string& text : c.shown) EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
    }
    // A choice that is none, in German.
    const std::string input = ::testing::TempDir() + std::to_string(getpid()) + "_lang_choice.txt";
    std::ofstream(input) << "vielleicht\nnein\n";
    const Result r = ddhost("run abort_dynamic --interactive --lang de <" + input);
    std::remove(input.c_str());
    EXPECT_NE(r.out.find("Auswahl [0-1]: keine Auswahl: \"vielleicht\"; eine Zahl von 0 bis 1 oder den Text der "
                         "Auswahl eingeben\n"),
              std::string::npos)
        << r.out;
}

// A method the module says is not valid now is refused as the page does not offer it, with one line naming what
// its condition looks at, in the chosen language; --force runs it, its body deciding what it does in that state.
TEST(DdhostRun, AMethodNotValidNowRunsOnlyWithForce) {
    for (const char* lang : {"en", "de"}) {
        SCOPED_TRACE(lang);
        const Result refused =
            qvrtest::run_ddhost(std::string("run sim_value_meth --set simulation_mode=0 --edit 1 --lang ") + lang);
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_EQ(count(refused.err, "\n"), 1u) << refused.err;
        EXPECT_NE(refused.err.find("simulation_mode"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_NE(qvrtest::run_ddhost("run sim_value_meth --set simulation_mode=0 --edit 1 --lang de")
                  .err.find("ist derzeit ungültig"),
              std::string::npos);
    const Result forced = ddhost("run sim_value_meth --set simulation_mode=0 --edit 1 --force");
    EXPECT_EQ(forced.exit_code, 0) << forced.out;
    EXPECT_NE(forced.out.find("[sim_value_meth] SIM. VALUE"), std::string::npos) << forced.out;  // its dialog ran
    const Result valid = ddhost("run sim_value_meth --set simulation_mode=1 --edit 1");
    EXPECT_EQ(valid.exit_code, 0) << valid.out;
}

TEST(DdhostRun, UsageErrorsExitWithTwoAndOneLine) {
    for (const char* args :
         {"run no_such_method", "run press_meth --respond 144", "run press_meth --select x",
          "run press_meth --abort-after 0", "run press_meth --select -1", "run press_meth --select 1,x",
          "run sim_value_meth --edit 2", "run sim_value_meth --edit -1", "run press_meth --respond 144=256"}) {
        SCOPED_TRACE(args);
        const Result r = ddhost(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(count(r.out, "\n"), 1u) << r.out;
    }
}

}  // namespace
}  // namespace methods_test
