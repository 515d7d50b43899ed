// The technician's words on the command line: values as enumeration texts and bare texts, the module's help
// texts, and a refusal that names the lock.
#include "support/ddhost_cli.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using qvrtest::CliRun;

CliRun ddhost(const std::string& args) { return qvrtest::run_ddhost(args, qvrtest::Stderr::separate); }

// The simulated transmitter starts locked; 738 opens it in the same command.
TEST(DdhostWords, ValuesInWords) {
    struct Case {
        const char* args;
        int exit_code;
        const char* shown;  // on standard output when it succeeds, on standard error when not
    };
    const Case cases[] = {
        {"write security_locking=738 'OUTPUT DAMPING=3.5'", 0, "level_damping:    4 s (= 3.5)"},
        {"write linearization_mode=LINEAR", 0, "linearization_mode: LINEAR"},
        {"write linearization_mode=' manual '", 0, "linearization_mode: MANUAL"},
        {"write linearization_mode=241", 0, "linearization_mode: MANUAL"},
        {"write linearization_mode=MANUELL --lang de", 0, "linearization_mode: MANUELL"},
        {"write security_locking=738 tag=TANK-7", 0, "tag: TANK-7"},
        {"write security_locking=738 tag=123", 0, "tag: 123"},  // a text variable takes digits as text
        {"write security_locking=738 'message=\"TWO WORDS\"'", 0, "message: TWO WORDS"},
        {"write linearization_mode=LINEARX", 2, "\"LINEARX\" is not one of its values: 0 LINEAR,"},
        {"write 'CALIBR. UNIT=1'", 2, "is the label of \"calibration_unit\" and \"calibration_unit2\""},
        {"write security_locking=738 level_damping=fast", 2, "bad value \"fast\""},  // numbers stay numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE((c.exit_code == 0 ? r.out : r.err).find(c.shown), std::string::npos) << r.out << r.err;
    }
}

// The simulation says what it is in the chosen language too (run_ddhost takes the notice out of what it
// captures, so this run is the test's own).
TEST(DdhostWords, TheSimulationNoticeInTheChosenLanguage) {
    const std::string file = ::testing::TempDir() + std::to_string(getpid()) + "_notice.txt";
    for (const auto& [lang, notice] : {std::pair{"de", "Simulation im Programm: nichts wird an ein Gerät gesendet\n"},
                                       std::pair{"en", "in-process simulation: nothing is sent to a device\n"}}) {
        SCOPED_TRACE(lang);
        const std::string cmd = "QVR_DEVICE=sim QVR_AUDIT=" + qvrtest::audit_trail() + " " + QVR_DDHOST_PATH +
                                " read tag --lang " + lang + " >/dev/null 2>" + file;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(qvrtest::slurp(file), notice);
    }
    std::remove(file.c_str());
}

TEST(DdhostWords, LockedWriteNamesTheLock) {
    const CliRun locked = ddhost("write tag=TANK-7");
    EXPECT_EQ(locked.exit_code, 1);
    EXPECT_NE(locked.err.find("tag is read-only: the device is locked (security_locking 2457); unlock with write "
                              "security_locking=CODE; nothing written"),
              std::string::npos)
        << locked.err;
    // What no lock code opens keeps the handling's word.
    const CliRun fixed = ddhost("write device_id=3");
    EXPECT_EQ(fixed.exit_code, 1);
    EXPECT_NE(fixed.err.find("device_id is read-only now (the module's handling)"), std::string::npos) << fixed.err;
    // The unlock goes first whatever its place on the line.
    const CliRun after = ddhost("write tag=TANK-7 security_locking=738");
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_NE(after.out.find("tag: TANK-7"), std::string::npos) << after.out;
}

TEST(DdhostWords, HelpOfAVariable) {
    struct Case {
        const char* args;
        const char* shown;
    };
    const Case cases[] = {
        {"help tag", "tag (SET TAG NUMBER)\n  Tag- Text that is associated with the Field Device installation."},
        {"help tag --lang de", "Messstellenbezeichnung- Text"},
        {"help 'set tag number'", "tag (SET TAG NUMBER)"},
        {"help level_damping", "level_damping (OUTPUT DAMPING)\n  the module gives no help text for it"},
        {"help level_damping --lang de", "level_damping (INTEGRATIONSZEIT)\n  das Modul gibt keinen Hilfetext dazu"},
        {"read tag --help", "tag (SET TAG NUMBER)\n  Tag- Text"},
        {"read tag --help --lang fr", "Repère- Texte"},
        {"help read", "usage: ddhost [--module PATH] read NAME..."},  // a subcommand's help stays
        {"read --help", "usage: ddhost [--module PATH] read NAME..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    }
    const CliRun unknown = ddhost("help level_dampin");
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("did you mean \"level_damping\""), std::string::npos) << unknown.err;
}

}  // namespace

namespace {

// The tool's own words follow --lang: an error, the legend. (The prompts: DdhostRun.PromptsInTheChosenLanguage.)
TEST(DdhostWords, TheToolsOwnWordsInTheChosenLanguage) {
    struct Case {
        const char* args;
        int exit_code;
        const char* shown;  // on standard output when it succeeds, on standard error when not
    };
    const Case cases[] = {
        {"write tag=TANK-7 --lang de", 1,
         "tag ist schreibgeschützt: das Gerät ist verriegelt (security_locking 2457); entriegeln mit write "
         "security_locking=CODE"},
        {"write tag=TANK-7 --lang fr", 1,
         "tag est en lecture seule : l'appareil est verrouillé (security_locking 2457)"},
        {"write device_id=3 --lang de", 1, "device_id ist derzeit schreibgeschützt (Vorgabe des Moduls)"},
        {"tree --menu USER_INFORMATION --lang de", 0, "[RO] nur lesen   [WO] nur schreiben (kein Wert gezeigt)"},
        {"tree --menu USER_INFORMATION", 0, "[RO] read-only   [WO] write-only (no value shown)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE((c.exit_code == 0 ? r.out : r.err).find(c.shown), std::string::npos) << r.out << r.err;
    }
}

// The usage errors and the unknown names follow --lang too, even where the bad word comes before --lang; the
// names offered stay as the module and the command line know them.
TEST(DdhostWords, UsageErrorsInTheChosenLanguage) {
    struct Case {
        const char* args;
        const char* shown;  // the whole error line after "ddhost: "
    };
    const Case cases[] = {
        {"read --jsn tag --lang de", "unbekannte Option \"--jsn\"; meinten Sie \"--json\"?"},
        {"read tag --poll-address 99 --lang de",
         "--poll-address verlangt eine ganze Zahl von 0 bis 63, erhalten: \"99\""},
        {"read tag --lang de --device", "--device braucht einen Wert"},
        {"tree extra --lang de", "tree: nimmt keinen Elementnamen"},
        {"identify --all --lang de", "identify nimmt --all nicht an"},
        {"raed tag --lang de", "unbekannter Unterbefehl \"raed\"; meinten Sie \"read\"? (ddhost --help zeigt sie)"},
        {"read dampin --lang de",
         "read: unbekannte Variable \"dampin\"; meinten Sie \"damping_unit\" oder \"level_damping\"?"},
        {"tree --menu root_mnu --lang de", "tree: unbekanntes Menü \"root_mnu\"; meinten Sie \"root_menu\"?"},
        {"read --lang de", "read: einen oder mehrere Variablennamen (NAME) angeben"},
        {"write tag --lang de", "write: NAME=VALUE erwartet, erhalten: \"tag\""},
        {"send 70000 --lang de", "send: CMD ist eine Kommandonummer von 0 bis 65535, erhalten: \"70000\""},
        {"tree --set dampin=1 --lang de",
         "--set: unbekannte Variable \"dampin\"; meinten Sie \"damping_unit\" oder \"level_damping\"?"},
        {"read dampin --lang fr",
         "read: variable inconnue \"dampin\" ; vouliez-vous dire \"damping_unit\" ou \"level_damping\" ?"},
        {"read tag --poll-address 99 --lang kt",
         "--poll-address niwa 0 kara 63 made no seisuu ga hituyou, nyuuryoku: \"99\""},
        {"upload extra --out x.json --lang de", "upload nimmt keine Argumente (die Datei steht nach --out)"},
        {"read tag --psk-identity me --lang fr",
         "--psk-identity et --psk-key-file valent pour --device hartips:// et hartips+udp://"},
        {"read tag --no-rts --lang de", "--no-rts gilt für --device serial:PATH"},
        {"send 6 --lang de",
         "send: Kommando 6 (write polling address) ändert das Gerät; nichts gesendet (--yes angeben, um es zu "
         "senden)"},
        // A language ddhost does not know is refused in English.
        {"read --jsn tag --lang xx", "unknown option \"--jsn\"; did you mean \"--json\"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        // tree opens the simulation before it looks the menu up, and says so first.
        std::string err = r.err;
        qvrtest::take_simulation_notices(err);
        EXPECT_EQ(err, std::string("ddhost: ") + c.shown + "\n");
    }
}

// Why a value is refused follows --lang as well; the names, the numbers and the module's labels stay. Nothing
// is sent: standard output stays empty.
TEST(DdhostWords, RefusalsInTheChosenLanguage) {
    struct Case {
        const char* args;
        int exit_code;
        const char* why;  // on standard error
    };
    const Case cases[] = {
        {"write security_locking=738 level_damping=abc --lang de", 2,
         "write level_damping: ungültiger Wert \"abc\": die Variable hält eine Zahl: eine angeben wie 4,5"},
        {"write security_locking=738 level_damping=150 --lang de", 1,
         "level_damping liegt außerhalb seines Bereichs 0 bis 99 s; nichts geschrieben"},
        {"write linearization_mode=2.5 --lang de", 1,
         "linearization_mode verlangt eine ganze Zahl; nichts geschrieben"},
        {"write security_locking=738 tag=TOOLONGTAG --lang de", 1,
         "tag ist länger als seine 8 Zeichen; nichts geschrieben"},
        {"write linearization_mode=LINEARX --lang de", 2, "\"LINEARX\" ist keiner der Werte: 0 "},
        // French reads the comma as the decimal separator: a fraction, not a malformed value.
        {"write linearization_mode=2,5 --lang fr", 1, "linearization_mode demande un nombre entier ; rien n'est écrit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// tree --help-texts puts each item's help under it, wrapped; without it the tree has none.
TEST(DdhostWords, TreeShowsHelpTextsUnderTheItems) {
    const CliRun plain = ddhost("tree --menu USER_INFORMATION");
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.out.find("Tag- Text"), std::string::npos) << plain.out;

    for (const char* lang : {"en", "de"}) {
        SCOPED_TRACE(lang);
        const CliRun r = ddhost(std::string("tree --menu USER_INFORMATION --help-texts --lang ") + lang);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const size_t tag = r.out.find("  - SET TAG NUMBER:");
        const size_t tag_de = r.out.find("  - MESSTELLE:");
        const size_t item = tag != std::string::npos ? tag : tag_de;
        ASSERT_NE(item, std::string::npos) << r.out;
        // The next line is the help, indented past the item's marker.
        const size_t next = r.out.find('\n', item) + 1;
        EXPECT_EQ(r.out.compare(next, 8, "      " + std::string(lang == std::string("en") ? "Ta" : "Me")), 0)
            << r.out.substr(item, 300);
        size_t widest = 0;
        for (size_t at = 0; at < r.out.size();) {
            const size_t end = r.out.find('\n', at);
            widest = std::max(widest, (end == std::string::npos ? r.out.size() : end) - at);
            at = end == std::string::npos ? r.out.size() : end + 1;
        }
        EXPECT_LE(widest, 105u) << r.out;  // wrapped (a German umlaut takes two bytes)
    }
}

// A configuration file that cannot be read or written, and upload's report, in the chosen language; the file's
// name and the device's tag stay.
TEST(DdhostWords, ConfigurationFilesInTheChosenLanguage) {
    const std::string base = ::testing::TempDir() + std::to_string(getpid()) + "_words_";
    const std::string missing = base + "missing.json", broken = base + "broken.json", locked = base + "locked.json";
    { std::ofstream(broken) << "{"; }
    { std::ofstream(locked) << "{}"; }
    ::chmod(locked.c_str(), 0444);
    const struct {
        std::string args;
        int exit_code;
        std::string shown;  // the start of standard error, or of standard output when it succeeds
    } cases[] = {
        {"download " + missing + " --lang de", 1,
         "ddhost: " + missing + ": kann nicht geöffnet werden: Datei oder Verzeichnis nicht gefunden\n"},
        {"download " + missing, 1, "ddhost: " + missing + ": cannot open: No such file or directory\n"},
        {"download " + broken + " --lang fr", 1,
         "ddhost: " + broken + " : pas un fichier de configuration (JSON mal formé)\n"},
        {"upload --out " + locked + " --lang de", 1,
         "ddhost: " + locked +
             ": die Datei ist schreibgeschützt; beschreibbar machen (chmod u+w) oder anderswo speichern\n"},
        {"upload --out " + missing + " --lang de", 0, "Variablen ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = ddhost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (c.exit_code == 0) {
            EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("(NIVO-01) nach " + missing + " hochgeladen\n"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.err, c.shown);
        }
    }
    for (const std::string& f : {missing, broken, locked}) std::remove(f.c_str());
}

// read shows a number as tree does, through its display format, with the value held beside it where the display
// rounds it; enumeration texts without the blanks the module pads them with.
TEST(DdhostWords, ReadShowsTheDisplayAndTheExactValue) {
    const std::string file = qvrtest::edited_upload(
        "words_config",
        {{"\"name\": \"level_damping\",\n      \"value\": 2,", "\"name\": \"level_damping\",\n      \"value\": 7.5,"}});
    const CliRun r = ddhost("read --device file:" + file + " level_damping linearization_mode security_locking");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "level_damping: 8 s (= 7.5)\nlinearization_mode: 0 (LINEAR)\nsecurity_locking: 2457\n");
    std::remove(file.c_str());
}

// What download says of each setting follows --lang as well: the difference, the refusal, what was not sent
// and the count at the end.
TEST(DdhostWords, DownloadSaysWhatItDidInTheChosenLanguage) {
    const std::string file = qvrtest::edited_upload(
        "words_download",
        {{"\"value\": \"LEVEL TANK 1\"", "\"value\": \"NEW DESC\""},
         {"\"name\": \"level_damping\",\n      \"value\": 2,", "\"name\": \"level_damping\",\n      \"value\": 7.5,"}});
    // The device's lock is closed: the module refuses the damping, and the descriptor is not sent after it.
    const CliRun r = ddhost("download " + file + " --yes --lang de");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    for (const char* line :
         {"abweichend: descriptor: LEVEL TANK 1 -> NEW DESC\n", "abweichend: level_damping: 2 s -> 8 s (= 7,5)\n",
          "nicht geschrieben: descriptor: nicht gesendet\n",
          "abgelehnt: level_damping: ", "\n0 geschrieben, 1 abgelehnt, "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    std::remove(file.c_str());
}

}  // namespace
