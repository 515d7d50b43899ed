// ddhost against a transmitter over HART-IP on loopback: identify, read, write (taken, refused by the module
// before anything is sent, refused by the device), tree, watch and a method run; and connections that fail.
#include <qvr/hart/frame.h>
#include <qvr/hart/simulated_transmitter.h>

#include "hart_host/device_fixture.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>

namespace {

using qvr::Variant;
using qvrtest::DeviceCliTest;
using qvrtest::run_ddhost;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// The commands whose request writes a setting into the device.
bool is_write(int command) {
    static constexpr int writes[] = {6, 17, 18, 19, 34, 44, 59, 108, 109, 145};
    return std::find(std::begin(writes), std::end(writes), command) != std::end(writes);
}

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(DeviceCli, IdentifiesTheSimulatorOverTcpAndUdp) {
    qvrtest::SimulatorProcess sim({"--listen", "127.0.0.1:0"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    for (const char* scheme : {"hartip", "hartip+udp"}) {
        SCOPED_TRACE(scheme);
        const auto run = run_ddhost(std::string("--device ") + scheme + "://127.0.0.1:" + std::to_string(sim.port()) +
                                    " identify --json");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        for (const char* field : {"\"manufacturer_id\": 17,", "\"device_type\": 94,", "\"device_id\": 305188,",
                                  "\"universal_revision\": 5,", "\"tag\": \"NIVO-01\"", "\"date\": \"14/03/2024\"",
                                  "\"final_assembly_number\": 520188", "\"device_revision\": 1,",
                                  "\"long_address\": \"11 5E 04 A8 24\",", "\"described\": true,"})
            EXPECT_THAT(run.out, HasSubstr(field));
    }
    EXPECT_EQ(sim.terminate(), 0);
}

TEST_F(DeviceCliTest, IdentifyNamesTheManufacturerFromTheCompanyTable) {
    const auto run = ddhost("identify");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(": 17 (Korvendalmatic)\n"));
    EXPECT_THAT(run.out, HasSubstr(": NIVO-01\n"));
    // Command 0 by short frame first, then 12, 13 and 16 to the long address.
    const auto sent = frames();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0][0], 0x02);
    EXPECT_EQ(sent[0][1], 0x80);
    EXPECT_EQ(sent.back()[0], 0x82);
    EXPECT_EQ(std::vector<uint8_t>(sent.back().begin() + 1, sent.back().begin() + 6),
              (std::vector<uint8_t>{0x91, 0x5E, 0x04, 0xA8, 0x24}));
}

TEST_F(DeviceCliTest, ReadSendsEachNeededCommandOnceAndShowsValueUnitAndText) {
    sim->set_value(u"sensor_pressure_max", Variant::r8(612.5));
    const auto run = ddhost("read sensor_pressure_max pressure_unit write_protect sensor_lower_limit --json");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Each value is the item object the page carries as well: value, unit and words as ever, and the rest.
    const nlohmann::json values = nlohmann::json::parse(run.out).at("values");
    const auto shown = [&](const char* name) {
        const nlohmann::json& v = values.at(name);
        return nlohmann::json{{"value", v.at("value")}, {"unit", v.at("unit")}, {"text", v.at("text")}};
    };
    EXPECT_EQ(shown("sensor_pressure_max"), (nlohmann::json{{"value", 612.5}, {"unit", "mbar"}, {"text", nullptr}}));
    EXPECT_EQ(shown("pressure_unit"), (nlohmann::json{{"value", 8}, {"unit", nullptr}, {"text", "mbar"}}));
    EXPECT_EQ(shown("write_protect"), (nlohmann::json{{"value", 0}, {"unit", nullptr}, {"text", "No"}}));
    EXPECT_THAT(run.out, HasSubstr("\"device_status\": 0\n"));
    auto sent = frames();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(std::adjacent_find(sent.begin(), sent.end()), sent.end()) << "a request went out twice";
    const auto numbers = commands();
    // 144 under 114 carries sensor_pressure_max with its unit, pressure_unit.
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 144), 1);

    EXPECT_EQ(ddhost("read no_such_variable").exit_code, 2);
}

TEST_F(DeviceCliTest, WritesAWritableValueAndReadsItBack) {
    unlock();
    const auto run = ddhost("write level_damping=7.5 'tag=\"tank-9\"'");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("command 34 (write_pv_damping_value): response code 0 ("));
    EXPECT_THAT(run.out, HasSubstr("command 18 (write_tag_descriptor_date): response code 0 ("));
    EXPECT_THAT(run.out, HasSubstr("tag: TANK-9\n"));
    // The display shows whole seconds: the value read back stands beside it, not only its rounding.
    EXPECT_THAT(run.out, HasSubstr("8 s (= 7.5)\n"));
    EXPECT_DOUBLE_EQ(device_value(u"level_damping"), 7.5);
    EXPECT_EQ(qvr::to_utf8(qvr::view_of(sim->value(u"tag")->bstrVal)), "TANK-9");
    // Command 18 carries descriptor and date too: the device keeps what it had.
    EXPECT_EQ(qvr::to_utf8(qvr::view_of(sim->value(u"descriptor")->bstrVal)), "LEVEL TANK 1");
    EXPECT_TRUE(sim->device_status() & qvr::hart::device_status::configuration_changed);

    // The method resets the configuration-changed flag on the device with command 38.
    forget_requests();
    const auto reset = ddhost("run __QVR__ResetCCFMethod");
    ASSERT_EQ(reset.exit_code, 0) << reset.err;
    EXPECT_THAT(commands(), ::testing::Contains(38));
    EXPECT_FALSE(sim->device_status() & qvr::hart::device_status::configuration_changed);
}

TEST_F(DeviceCliTest, RefusesWhatTheModuleRefusesBeforeSendingAnything) {
    struct Case {
        bool unlocked;
        const char* assignment;
        const char* why;
    };
    const Case cases[] = {
        {false, "level_damping=5.0", "level_damping is read-only: the device is locked"},  // the lock is closed
        {true, "device_id=5", "device_id is read-only now"},
        {true, "level_damping=1000.0", "level_damping is outside its range 0 to 99"},
        {true, "density_factor=0.001", "outside its range 0.01 to 9.999"},
        {true, "calibration_mode=77", "calibration_mode is not one of its values: 0 LEVEL"},
        {true, "level_damping='\"fast\"'", "level_damping wants a number"},
        {true, "'date=\"31/02/2024\"'", "wants a date"},
        // Judged with the lock it closes first: nothing at all is sent.
        {true, "security_locking=0 level_damping=5.0", "level_damping is read-only: the device is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        if (c.unlocked) unlock();
        forget_requests();
        const auto run = ddhost(std::string("write ") + c.assignment);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_THAT(run.err, HasSubstr(c.why));
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        for (int command : commands()) EXPECT_FALSE(is_write(command)) << "sent write command " << command;
    }
    EXPECT_DOUBLE_EQ(device_value(u"level_damping"), 2.0);

    // A malformed value is a usage error: nothing goes out at all.
    forget_requests();
    const auto bad = ddhost("write level_damping=abc");
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(lines(bad.err), 1u) << bad.err;
    EXPECT_TRUE(commands().empty());
}

TEST_F(DeviceCliTest, ADeviceRefusalStopsTheWriteAndIsReportedWithTheCommandsText) {
    unlock();
    refuse_command(34, 16);
    forget_requests();
    const auto run = ddhost("write 'message=\"FIRST\"' level_damping=5.0 'descriptor=\"AFTER\"'");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("write: the device refused command 34 (write_pv_damping_value): response code 16 "
                                   "(Access restricted); level_damping not written; the write stopped there"));
    EXPECT_EQ(lines(run.err), 1u) << run.err;
    // Each item as it stands: what went before is written, what comes after is never sent.
    EXPECT_THAT(run.out, HasSubstr("command 17 (write_message): response code 0 ("));
    EXPECT_THAT(run.out, HasSubstr("written: message = \"FIRST\"\n"));
    EXPECT_THAT(run.out, HasSubstr("refused: level_damping: the device refused command 34"));
    EXPECT_THAT(run.out, HasSubstr("not written: descriptor: not sent\n"));
    EXPECT_THAT(commands(), Not(::testing::Contains(18)));
    EXPECT_DOUBLE_EQ(device_value(u"level_damping"), 2.0);
    EXPECT_EQ(qvr::to_utf8(qvr::view_of(sim->value(u"message")->bstrVal)), "FIRST");
    EXPECT_EQ(qvr::to_utf8(qvr::view_of(sim->value(u"descriptor")->bstrVal)), "LEVEL TANK 1");
}

// A method's closing line says what it wrote and what the device refused, the code in words, also when it ends by
// an abort; --json gives the same typed.
TEST_F(DeviceCliTest, AMethodRunSaysWhatItWroteAndWhatTheDeviceRefused) {
    unlock();
    refuse_command(145, 16);
    const auto denied = ddhost("run xy_table_X_meth --force --edit 0");
    EXPECT_EQ(denied.exit_code, 0) << denied.err;
    EXPECT_THAT(denied.out, HasSubstr("run xy_table_X_meth: completed; nothing written; the device refused command "
                                      "145 (write_unit_parameter): response code 16 (Access restricted)\n"));
    const auto typed = ddhost("run xy_table_X_meth --force --edit 0 --json");
    EXPECT_THAT(typed.out, HasSubstr("\"writes\": [{\"command\":145,\"outcome\":\"refused\",\"response_code\":16,"));
    {
        std::lock_guard lock(mutex);
        refused.clear();
    }
    // The simulation value's entry comes back until the run is aborted (here by the input's end): what it wrote
    // is said, and the entry's second showing says how it ends.
    const std::string input = ::testing::TempDir() + std::to_string(getpid()) + "_entry.txt";
    std::ofstream(input) << "4.5\n";
    const auto aborted = ddhost("run sim_value_meth --force --interactive <" + input);
    std::remove(input.c_str());
    EXPECT_THAT(aborted.out, HasSubstr("(the method shows this again until it is aborted: Ctrl-C)\n"));
    EXPECT_THAT(aborted.out, HasSubstr("run sim_value_meth: aborted by the user; written: simulation_value = 4.500 m"));
}

// Units go first whatever the order given, and what the module's refresh relations tie to a written value is
// read back and shown with it.
TEST_F(DeviceCliTest, WriteSendsUnitsFirstAndShowsWhatChangesWithAValue) {
    unlock();
    forget_requests();
    const auto run = ddhost("write display_value_at_20_mA=450.0 displayed_unit=48");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<int> writes;
    for (int c : commands())
        if (is_write(c)) writes.push_back(c);
    EXPECT_EQ(writes, (std::vector<int>{44, 145}));
    EXPECT_THAT(run.out, HasSubstr("display_value_at_20_mA: 450.000 cm\n"));

    ASSERT_EQ(ddhost("write linearization_mode=241").exit_code, 0);
    // The device's value at the point selected next: it keeps one for each point of the table.
    sim->set_value(u"xy_table_index_1", Variant::i4(2));
    sim->set_value(u"xy_table_X", Variant::r8(9.25));
    sim->set_value(u"xy_table_index_1", Variant::i4(1));
    const auto point = ddhost("write xy_table_index_1=2");
    ASSERT_EQ(point.exit_code, 0) << point.err;
    EXPECT_THAT(point.out, HasSubstr("xy_table_index_1: POINT  2\n"));
    EXPECT_THAT(point.out, HasSubstr("xy_table_X:  9.250 m\n"));
}

TEST_F(DeviceCliTest, TreeShowsTheDevicesValues) {
    unlock();
    sim->set_value(u"level_damping", Variant::r8(7.0));
    const auto run = ddhost("tree");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("- OUTPUT DAMPING:    7 s\n"));  // unlocked: writable, so no [RO]
}

TEST_F(DeviceCliTest, WatchListsTheObserveMenusItemsOnceEachRefresh) {
    std::vector<std::string> expected;
    auto menu = host->compute_menu(u"observe_menu");
    ASSERT_TRUE(menu);
    for (const auto& item : (*menu->items)->items) expected.push_back(qvr::to_utf8(*(*item->ref)->name));
    expected.insert(expected.begin() + 1, "percent_range");       // beside the primary value, though the menu lacks it
    sim->set_value(u"xmtr_specific_status_0", Variant::i4(128));  // sensor error: more status available

    const auto run = ddhost("watch --count 2 --period 0.1 --json");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(lines(run.out), 2u) << run.out;
    std::istringstream in(run.out);
    std::string line;
    const std::regex name("\"name\": \"([^\"]+)\"");
    while (std::getline(in, line)) {
        std::vector<std::string> names;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), name); it != std::sregex_iterator(); ++it)
            names.push_back((*it)[1]);
        EXPECT_EQ(names, expected);
        EXPECT_THAT(line, HasSubstr("\"unit\": \"m\""));
        EXPECT_THAT(line, HasSubstr("\"status\": [\""));
    }
    const auto text = ddhost("watch --count 2 --period 0.1");
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("device status: 0x"));
    EXPECT_THAT(text.out, ContainsRegex("\n  PERCENT RANGE: +-?[0-9]+\\.[0-9] %\n"));
    EXPECT_THAT(text.out, Not(HasSubstr("\x1b[")));  // not a terminal: blocks one after another

    // The first block comes at once, its status that of the full read, not after a period.
    const auto first = ddhost("watch --count 1 --period 60 --json", "timeout 20");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(lines(first.out), 1u) << first.out;
    EXPECT_THAT(first.out, HasSubstr("\"status\": [\""));

    // Without --count it runs until interrupted, and an interrupt is a normal end.
    const auto stopped = ddhost("watch --period 0.1", "timeout --preserve-status -s INT 4");
    EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
    size_t blocks = 0;
    for (size_t at = stopped.out.find("device status:"); at != std::string::npos;
         at = stopped.out.find("device status:", at + 1))
        ++blocks;
    EXPECT_GE(blocks, 2u) << stopped.out;
}

// The variable names of each JSON line, in order.
std::vector<std::vector<std::string>> json_names(const std::string& out) {
    std::vector<std::vector<std::string>> all;
    std::istringstream in(out);
    const std::regex name("\"name\": \"([^\"]+)\"");
    for (std::string line; std::getline(in, line);) {
        all.emplace_back();
        for (auto it = std::sregex_iterator(line.begin(), line.end(), name); it != std::sregex_iterator(); ++it)
            all.back().push_back((*it)[1]);
    }
    return all;
}

std::vector<std::string> menu_item_names(qvr::refhost::HostModel& host, std::u16string_view menu_name) {
    std::vector<std::string> names;
    auto menu = host.compute_menu(menu_name);
    if (menu)
        for (const auto& item : (*menu->items)->items) names.push_back(qvr::to_utf8(*(*item->ref)->name));
    return names;
}

// As a user runs it: `ddhost simulate` on a loopback port the system chose, watched by another ddhost.
TEST_F(DeviceCliTest, WatchOfASimulatorProcessListsTheObserveMenuInOrder) {
    qvrtest::SimulatorProcess simulator({"--listen", "127.0.0.1:0"});
    ASSERT_NE(simulator.port(), 0) << simulator.line();
    const auto run =
        run_ddhost("--device hartip://127.0.0.1:" + std::to_string(simulator.port()) + " watch --count 1 --json");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> expected = menu_item_names(*host, u"observe_menu");
    ASSERT_FALSE(expected.empty());
    expected.insert(expected.begin() + 1, "percent_range");  // beside the primary value
    EXPECT_EQ(json_names(run.out), std::vector<std::vector<std::string>>{expected}) << run.out;
    EXPECT_THAT(run.out, HasSubstr("\"device_status\": "));
}

TEST_F(DeviceCliTest, DiagnoseShowsTheDiagnosisMenuWithEachSetBitInWords) {
    const std::string sensor_en = "CHECK SENSOR AND SENSOR WIRING REFER INSTR. MANUAL ERROR NO. 112";
    const std::string eeprom_de = "PRUEFSUMMENFEHLER EEPROM S. BETRIEBSANLEITUNG FEHLER NR. 101";
    struct Case {
        int status_0;
        const char* args;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {128,
         "diagnose --json",
         {"\"name\": \"xmtr_specific_status_0\"", "\"value\": 128", "\"bits\": [\"" + sensor_en + "\"]",
          "\"name\": \"diagnostic_code\"", "\"bits\": null"},
         {"EEPROM"}},
        {128 | 64, "diagnose --lang de", {"    SENSORANSCHLUSS ", "    " + eeprom_de + "\n"}, {"CHECK SENSOR"}},
        {0, "diagnose --json", {"\"value\": 0, \"unit\": null, \"bits\": []"}, {"ERROR NO."}},
        {0, "diagnose", {"Diagnosis\n", "  device status: 0x"}, {"ERROR NO."}},
    };
    const std::vector<std::string> expected = menu_item_names(*host, u"diagnosis_menu");
    ASSERT_FALSE(expected.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + std::string(" with status 0 = ") + std::to_string(c.status_0));
        sim->set_value(u"xmtr_specific_status_0", Variant::i4(c.status_0));
        const auto run = ddhost(c.args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        for (const auto& text : c.present) EXPECT_THAT(run.out, HasSubstr(text));
        for (const auto& text : c.absent) EXPECT_THAT(run.out, Not(HasSubstr(text)));
        if (std::string(c.args).find("--json") != std::string::npos) {
            EXPECT_EQ(json_names(run.out), std::vector<std::vector<std::string>>{expected}) << run.out;
            // A set bit of a transmitter-specific status also sets "more status available" in the device status.
            EXPECT_THAT(run.out, HasSubstr(c.status_0 ? "\"status\": [\"" : "\"status\": []"));
        }
    }
}

// A diagnostic code is told in the words of the status bit that carries the same number; one the module has no
// words for says so; a status byte with no bit set says that too.
TEST_F(DeviceCliTest, DiagnosticCodesInTheModulesWords) {
    sim->set_value(u"last_diagnostic", Variant::i4(613));
    sim->set_value(u"diagnostic_code", Variant::i4(999));
    sim->set_value(u"xmtr_specific_status_0", Variant::i4(0));
    struct Case {
        const char* args;
        std::vector<std::string> present;
    };
    const std::vector<Case> cases = {
        {"diagnose",
         {"Diagnosis\n", "DIAGNOSTIC CODE: 999 (no description in the device description)\n",
          ": 613 (SIMULATION WARNING NR. 613)\n", "Status group 1: 0x00 (no bit set)\n"}},
        {"diagnose --lang de",
         {"Diagnose\n", "DIAGNOSE CODE: 999 (keine Beschreibung in der Gerätebeschreibung)\n",
          ": 613 (SIMULATION WARNUNG NR. 613)\n", "Zustandsgruppe 1: 0x00 (kein Bit gesetzt)\n"}},
        {"read last_diagnostic diagnostic_code",
         {"last_diagnostic: 613 (SIMULATION WARNING NR. 613)\n",
          "diagnostic_code: 999 (no description in the device description)\n"}},
        {"tree --menu diagnosis_menu", {": 613 (SIMULATION WARNING NR. 613)", "Status group 1: 0x00 (no bit set)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = ddhost(c.args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        for (const auto& text : c.present) EXPECT_THAT(run.out, HasSubstr(text));
    }
}

TEST_F(DeviceCliTest, WatchShowsBurstsAsTheyArriveWithoutAsking) { watch_listens_to_bursts(server->server()); }

TEST(DeviceCli, ConnectionFailuresAreOneLineAndExitOne) {
    uint16_t closed_port;
    {
        qvrtest::RunningHartIpServer gone([](std::span<const uint8_t>) { return std::nullopt; });
        closed_port = gone.port();
    }
    for (const char* scheme : {"hartip", "hartip+udp"}) {
        SCOPED_TRACE(scheme);
        const auto run =
            run_ddhost(std::string("--device ") + scheme + "://127.0.0.1:" + std::to_string(closed_port) + " identify");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(lines(run.err), 1u) << run.err;
    }

    // In the chosen language, at the place the user gave; English keeps the line's whole story.
    const std::string closed = "hartip://127.0.0.1:" + std::to_string(closed_port);
    qvrtest::RunningHartIpServer silent([](std::span<const uint8_t>) { return std::nullopt; });
    const std::string quiet = "hartip://127.0.0.1:" + std::to_string(silent.port());
    const std::string no_port = "serial:/dev/no-such-serial-port";
    const struct {
        std::string device, lang, line;
    } told[] = {
        {closed, "fr", closed + ": rien n'écoute à cette adresse (connexion refusée) : vérifier l'adresse et le port"},
        {closed, "en", closed + ": cannot connect: Connection refused"},
        {quiet, "de", quiet + ": kein Gerät antwortet an Abfrageadresse 0"},
        {no_port, "kt", no_port + ": sono pooto wa nai"},
    };
    for (const auto& t : told) {
        SCOPED_TRACE(t.device + " " + t.lang);
        const auto run = run_ddhost("--device " + t.device + " identify --lang " + t.lang);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "ddhost: " + t.line + "\n");
    }

    // Another make's device answers command 0: refused with both identities named by what has no universal view
    // (identify would show it).
    qvrtest::RunningHartIpServer other([](std::span<const uint8_t> request) -> std::optional<std::vector<uint8_t>> {
        auto f = qvr::hart::decode_frame(request);
        if (!f || f->command != 0) return std::nullopt;
        qvr::hart::Frame reply;
        reply.type = qvr::hart::FrameType::ack;
        reply.address = f->address;
        reply.command = 0;
        reply.data = {0, 0, 254, 23, 0x12, 5, 5, 1, 1, 8, 0, 0x01, 0x02, 0x03};
        auto bytes = qvr::hart::encode_frame(reply);
        return bytes ? std::optional(*bytes) : std::nullopt;
    });
    const auto run = run_ddhost("--device hartip://127.0.0.1:" + std::to_string(other.port()) + " tree");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(lines(run.err), 1u) << run.err;
    EXPECT_THAT(run.err, HasSubstr("manufacturer 23"));
    EXPECT_THAT(run.err, HasSubstr("device type 0x12"));
    EXPECT_THAT(run.err, HasSubstr("manufacturer 17 (Korvendalmatic), device type 0x5E"));
    const auto german = run_ddhost("--device hartip://127.0.0.1:" + std::to_string(other.port()) + " tree --lang de");
    EXPECT_EQ(german.exit_code, 1);
    EXPECT_THAT(german.err, HasSubstr(": kein installiertes Modul beschreibt dieses Gerät: Hersteller 23 "));
    EXPECT_THAT(german.err, HasSubstr(", Gerätetyp 0x12 (das Modul beschreibt Hersteller 17 (Korvendalmatic), "
                                      "Gerätetyp 0x5E (QK 5..)); `ddhost identify` zeigt es\n"));

    const auto usage = run_ddhost("--device telnet://127.0.0.1 identify");
    EXPECT_EQ(usage.exit_code, 2);
}

}  // namespace
