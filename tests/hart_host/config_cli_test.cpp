// ddhost upload and download against the simulated transmitter over HART-IP: the file's shape (upload menu
// first), the round trip, a refused value that sends nothing, a device's refusal that stops the download, and
// files refused before anything is sent; a saved configuration opened offline (--device file:), edited and downloaded.
#include "hart_host/device_fixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

class ConfigCliTest : public qvrtest::DeviceCliTest {
protected:
    void SetUp() override {
        DeviceCliTest::SetUp();
        dir = fs::path(::testing::TempDir()) / ("ddhost-config-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        DeviceCliTest::TearDown();
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    // ddhost with the saved configuration `name` as its device.
    qvrtest::CliRun offline(const std::string& name, const std::string& args) {
        return qvrtest::run_ddhost("--device file:" + file(name) + " " + args);
    }
    json load(const std::string& name) {
        std::ifstream in(file(name));
        return json::parse(in, nullptr, false);
    }
    json upload(const std::string& name) {
        const auto run = ddhost("upload --out " + file(name));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        std::ifstream in(file(name));
        return json::parse(in, nullptr, false);
    }
    void save(const json& doc, const std::string& name) { std::ofstream(file(name)) << doc.dump(1); }
    static std::map<std::string, json> settings(const json& doc) {
        std::map<std::string, json> out;
        for (const auto& v : doc["variables"])
            if (v["kind"] == "setting") out[v["name"]] = v["value"];
        return out;
    }
    // A saved value as a write on the command line takes it.
    static std::string saved_value(const json& doc, const std::string& name) {
        for (const auto& v : doc["variables"])
            if (v["name"] == name) return v["value"].is_string() ? "'" + v["value"].dump() + "'" : v["value"].dump();
        return {};
    }
    static void set(json& doc, const std::string& name, json value) {
        for (auto& v : doc["variables"])
            if (v["name"] == name) v["value"] = std::move(value);
    }
    // `base` with some values changed, saved as `name` and downloaded with --yes.
    qvrtest::CliRun download_changed(json base, const std::map<std::string, json>& values, const std::string& name) {
        for (const auto& [variable, value] : values) set(base, variable, value);
        save(base, name);
        return ddhost("download --yes " + file(name));
    }
    // The write commands among the requests the simulator received.
    std::set<int> writes() {
        std::set<int> out;
        for (int c : commands())
            if (sim->engine().operation(c) == HOST_OP_WRITE) out.insert(c);
        return out;
    }

    fs::path dir;
};

TEST_F(ConfigCliTest, UploadPutsTheUploadMenuFirstAndTellsSettingsFromMeasurements) {
    const json doc = upload("a.json");
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["format"], "qvr-configuration");
    EXPECT_EQ(doc["device"]["device_id"], 305188);
    EXPECT_EQ(doc["device"]["tag"], "NIVO-01");
    EXPECT_FALSE(doc["module"]["version"].get<std::string>().empty());
    const auto& vars = doc["variables"];
    ASSERT_FALSE(vars.empty());
    // The upload menu's first item leads, and no marked item follows an unmarked one.
    EXPECT_EQ(vars[0]["name"], "device_id");
    bool marked = true;
    std::map<std::string, json> by_name;
    for (const auto& v : vars) {
        if (v["upload"] == true)
            EXPECT_TRUE(marked) << v["name"] << " marked after an unmarked item";
        else
            marked = false;
        by_name[v["name"]] = v;
    }
    EXPECT_EQ(by_name["device_id"]["kind"], "measurement");  // identity: read-only
    EXPECT_EQ(by_name["fill_height"]["kind"], "measurement");
    EXPECT_EQ(by_name["fill_height"]["unit"], "m");
    EXPECT_EQ(by_name["level_damping"]["kind"], "setting");
    EXPECT_EQ(by_name["tag"]["kind"], "setting");
    EXPECT_EQ(by_name["tag"]["upload"], true);

    // A file that cannot be written leaves nothing behind and says so.
    const auto bad = ddhost("upload --out " + file("missing/a.json"));
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_THAT(bad.err, HasSubstr("missing/a.json: cannot write"));
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1);
}

TEST_F(ConfigCliTest, RoundTripRestoresEverySetting) {
    unlock();
    const json saved = upload("a.json");
    ASSERT_TRUE(saved.is_object());
    // Change three settings on the device, then restore the saved file.
    ASSERT_EQ(ddhost("write level_damping=7.5 'descriptor=\"OTHER\"' display_value_at_20_mA=4.0").exit_code, 0);
    ASSERT_NE(settings(upload("changed.json")), settings(saved));
    forget_requests();
    const auto run = ddhost("download --yes " + file("a.json"));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("written: level_damping = 2\n"));
    EXPECT_THAT(run.out, HasSubstr("written: descriptor = \"LEVEL TANK 1\"\n"));
    EXPECT_THAT(run.out, HasSubstr("3 written, 0 refused, "));
    // Only the commands carrying the three settings were sent as writes: 34 damping, 18 descriptor, 145 the
    // display range (an indexed parameter).
    EXPECT_EQ(writes(), (std::set<int>{18, 34, 145}));
    EXPECT_EQ(settings(upload("again.json")), settings(saved));

    // Nothing to do the second time; without --yes nothing is written.
    EXPECT_THAT(ddhost("download --yes " + file("a.json")).out, HasSubstr("the device holds every setting"));
    json changed = saved;
    set(changed, "level_damping", 9.0);
    save(changed, "b.json");
    forget_requests();
    const auto dry = ddhost("download " + file("b.json") + " </dev/null");
    EXPECT_EQ(dry.exit_code, 0);
    EXPECT_THAT(dry.out, HasSubstr("differs: level_damping: 2 s -> 9 s\n"));
    EXPECT_THAT(dry.out, HasSubstr("nothing written"));
    EXPECT_TRUE(writes().empty());
}

TEST_F(ConfigCliTest, AValueTheModuleRefusesSendsNothingAndEachItemIsReported) {
    json saved = upload("a.json");  // the device is locked: the module refuses the guarded settings
    ASSERT_TRUE(saved.is_object());
    forget_requests();
    const auto locked = download_changed(saved, {{"descriptor", "OTHER"}, {"level_damping", 7.5}}, "locked.json");
    EXPECT_EQ(locked.exit_code, 1);
    EXPECT_THAT(locked.out,
                HasSubstr("refused: level_damping: the module refuses it: is read-only: the device is locked"));
    EXPECT_THAT(locked.out, HasSubstr("not written: descriptor: not sent\n"));
    EXPECT_THAT(locked.out, HasSubstr("0 written, 1 refused, "));
    EXPECT_THAT(locked.out, HasSubstr(", 1 not written\n"));
    EXPECT_THAT(locked.err,
                HasSubstr("download: level_damping is read-only: the device is locked (security_locking 2457); unlock "
                          "with write security_locking=CODE; nothing written\n"));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(settings(upload("after.json")), settings(saved));

    // Unlocked: a value out of range keeps the other one from being written as well.
    unlock();
    saved = upload("unlocked.json");
    forget_requests();
    const auto range = download_changed(saved, {{"descriptor", "OTHER"}, {"level_damping", 100000.0}}, "range.json");
    EXPECT_EQ(range.exit_code, 1);
    EXPECT_THAT(range.out, HasSubstr("not written: descriptor: not sent\n"));
    EXPECT_THAT(range.out, HasSubstr("refused: level_damping: the module refuses it: is outside its range 0 to 99"));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(settings(upload("after2.json")), settings(saved));
}

// A refusal by the device stops the download: what went before stays written, nothing after it is sent.
TEST_F(ConfigCliTest, ADeviceRefusalStopsTheDownloadThere) {
    unlock();
    const json saved = upload("a.json");
    ASSERT_TRUE(saved.is_object());
    const std::map<std::string, json> changed{{"descriptor", "OTHER"},
                                              {"message", "CHANGED"},
                                              {"level_damping", 7.5},
                                              {"display_value_at_20_mA", 4.0},
                                              {"tag", "T2"}};
    refuse_command(34, 16);
    forget_requests();
    const auto run = download_changed(saved, changed, "b.json");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.out, HasSubstr("refused: level_damping: the device refused command 34 (write_pv_damping_value): "
                                   "response code 16 (Access restricted)\n"));
    EXPECT_THAT(run.err, HasSubstr("download: the device refused command 34"));
    EXPECT_THAT(run.err, HasSubstr("; the download stopped there"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Item lines in the order sent: written up to the refusal, not written after it, and not on the device.
    const auto now = settings(upload("after.json"));
    std::istringstream lines(run.out);
    bool after = false;
    size_t unsent = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("refused: ")) after = true;
        if (line.starts_with("written: ")) {
            EXPECT_FALSE(after) << line;
        }
        if (line.starts_with("not written: ")) {
            EXPECT_TRUE(after) << line;
            const std::string name = line.substr(13, line.find(':', 13) - 13);
            EXPECT_EQ(now.at(name), settings(saved).at(name)) << name << " was sent";
            ++unsent;
        }
    }
    EXPECT_GT(unsent, 0u) << run.out;
}

TEST_F(ConfigCliTest, BadFilesAreRefusedBeforeAnythingIsSent) {
    const json saved = upload("a.json");
    ASSERT_TRUE(saved.is_object());
    json other_type = saved, unknown = saved, no_format = saved, bad_value = saved;
    other_type["device"]["device_type"] = 95;
    unknown["variables"].push_back(
        {{"name", "no_such_variable"}, {"value", 1}, {"unit", nullptr}, {"kind", "setting"}, {"upload", false}});
    no_format.erase("format");
    set(bad_value, "level_damping", json::array({1}));
    save(other_type, "other.json");
    save(unknown, "unknown.json");
    save(no_format, "noformat.json");
    save(bad_value, "badvalue.json");
    std::ofstream(file("broken.json")) << "{\"format\": \"qvr-configuration\", ";
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"broken.json", "malformed JSON"},
        {"noformat.json", "not a configuration file"},
        {"other.json", "device type 95, not of the device this module describes"},
        {"unknown.json", "unknown variable \"no_such_variable\""},
        {"badvalue.json", "variable level_damping: \"value\" must be a number, a string or null"},
        {"absent.json", "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        forget_requests();
        const auto run = ddhost("download --yes " + file(c.file));
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(commands().empty()) << "a request went out";
    }
}

}  // namespace

namespace {

TEST_F(ConfigCliTest, AConfigurationEditedOfflineDownloadsToTheDevice) {
    unlock();
    const json saved = upload("saved.json");
    ASSERT_TRUE(saved.is_object());
    fs::permissions(file("saved.json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The module's tree for a saved configuration, its values from the file.
    const auto tree = offline("saved.json", "tree");
    ASSERT_EQ(tree.exit_code, 0) << tree.err;
    EXPECT_THAT(tree.out, ::testing::StartsWith("[OFFLINE]\n  + Communication\n"));
    EXPECT_THAT(tree.out, HasSubstr("\n  + DEVICE DATA\n"));
    EXPECT_THAT(tree.out, HasSubstr("- Descriptor: LEVEL TANK 1\n"));
    EXPECT_THAT(tree.out, Not(HasSubstr("[Online]")));

    forget_requests();
    const auto write = offline("saved.json", "write level_damping=7.5 'descriptor=\"offline edit\"'");
    ASSERT_EQ(write.exit_code, 0) << write.err;
    EXPECT_THAT(write.out, HasSubstr("descriptor: OFFLINE EDIT\n"));
    EXPECT_TRUE(commands().empty()) << "the device was asked";
    // Those two settings changed in the file, nothing else; the file kept its permissions.
    auto expected = settings(saved);
    expected["level_damping"] = 7.5;
    expected["descriptor"] = "OFFLINE EDIT";
    EXPECT_EQ(settings(load("saved.json")), expected);
    EXPECT_EQ(fs::status(file("saved.json")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_THAT(offline("saved.json", "tree").out, HasSubstr("- Descriptor: OFFLINE EDIT\n"));

    const auto download = ddhost("download --yes " + file("saved.json"));
    ASSERT_EQ(download.exit_code, 0) << download.out << download.err;
    EXPECT_THAT(download.out, HasSubstr("2 written, 0 refused, "));
    EXPECT_THAT(download.out, HasSubstr("written: level_damping = 7.5 (shown as 8 s)\n"));
    const auto read = ddhost("read level_damping descriptor");
    EXPECT_THAT(read.out, HasSubstr("level_damping: 8 s (= 7.5)\n"));
    EXPECT_THAT(read.out, HasSubstr("descriptor: OFFLINE EDIT\n"));
}

TEST_F(ConfigCliTest, WhatASavedConfigurationCannotDoIsRefusedAndLeavesItAsItWas) {
    unlock();
    json saved = upload("saved.json");
    ASSERT_TRUE(saved.is_object());
    set(saved, "security_locking", 2457);
    save(saved, "locked.json");
    saved["device"]["device_type"] = 95;
    save(saved, "other.json");
    std::ofstream(file("broken.json")) << "{\"format\": \"qvr-configuration\", ";
    const struct {
        const char* file;
        const char* args;
        int exit_code;
        const char* says;
    } cases[] = {
        {"saved.json", "write device_id=5", 1, "device_id is a measurement in "},
        {"saved.json", "write response_code=5", 1, "response_code is not held by "},
        {"saved.json", "write level_damping=100000.0", 1, "level_damping is outside its range"},
        {"saved.json", "write level_damping=7.5 linearization_mode=1", 1,
         "linearization_mode is not one of its values"},
        {"saved.json", "write xy_table_index_1=2", 1,
         "xy_table_index_1 changes what the device holds in linearization_mode, xy_table_X, xy_table_Y"},
        {"saved.json", "write no_such=1", 2, "unknown variable \"no_such\""},
        {"locked.json", "write level_damping=7.5", 1, "level_damping is read-only: the device is locked"},
        // Checked with the values before it in place, as on a device: the lock closed first.
        {"saved.json", "write security_locking=2457 level_damping=7.5", 1,
         "level_damping is read-only: the device is locked (security_locking 2457); unlock with write "
         "security_locking=CODE; nothing written"},
        {"saved.json", "run press_meth", 1,
         "saved.json is a saved configuration, not a device: methods run on a device"},
        {"saved.json", "watch --count 1", 1, "saved.json is a saved configuration, not a device: live values need"},
        {"saved.json", "download --yes saved.json", 1, "saved.json is a saved configuration, not a device: download"},
        {"saved.json", "watch --count 1 --lang de", 1,
         "saved.json ist eine gespeicherte Konfiguration, kein Gerät: Live-Werte brauchen ein Gerät"},
        {"other.json", "tree", 1, "device type 95, not of the device this module describes"},
        {"broken.json", "tree", 1, "malformed JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.args);
        const std::string before = qvrtest::slurp(file(c.file));
        forget_requests();
        const auto run = offline(c.file, c.args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(qvrtest::slurp(file(c.file)), before);
        EXPECT_TRUE(commands().empty()) << "a request went out";
    }
    // A lock opened first lets the settings it guards be saved.
    const auto opened = offline("locked.json", "write security_locking=738 level_damping=7.5");
    ASSERT_EQ(opened.exit_code, 0) << opened.err;
    EXPECT_EQ(settings(load("locked.json"))["level_damping"], 7.5);
    EXPECT_EQ(settings(load("locked.json"))["security_locking"], 738);
}

// A simulation value entered while simulation is off (the entry method runs whatever the mode) is saved, but
// not valid on a device with simulation off: the download says so, sends it not, and writes the rest.
TEST_F(ConfigCliTest, ASettingNotValidInTheRestoredStateIsNotApplicableAndTheRestIsWritten) {
    unlock();
    std::ofstream(file("entry.txt")) << "4.5\n";
    ddhost("run sim_value_meth --force --interactive <" + file("entry.txt"));
    ASSERT_EQ(ddhost("write level_damping=7.5").exit_code, 0);
    const json saved = upload("saved.json");
    ASSERT_EQ(settings(saved)["simulation_value"], 4.5);
    {
        std::lock_guard lock(mutex);
        sim = std::make_unique<qvr::hart::SimulatedTransmitter>(module);  // restarted
    }
    unlock();
    forget_requests();
    const auto run = ddhost("download --yes " + file("saved.json"));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // The plan first, each change in words and units; then what was written.
    const size_t plan = run.out.find("differs: level_damping: 2 s -> 8 s (= 7.5)\n");
    const size_t left = run.out.find("not applicable now: simulation_value: 0.000 m -> 4.500 m (not valid");
    const size_t written = run.out.find("written: level_damping = 7.5");
    ASSERT_NE(plan, std::string::npos) << run.out;
    ASSERT_NE(left, std::string::npos) << run.out;
    ASSERT_NE(written, std::string::npos) << run.out;
    EXPECT_LT(plan, written);
    EXPECT_LT(left, written);
    EXPECT_THAT(run.out, HasSubstr("1 written, 0 refused, "));
    EXPECT_THAT(run.out, HasSubstr(", 1 not applicable now\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(writes(), std::set<int>{34});
}

// Under --lang de what a technician reads while working has no English words: the plan, the items and the sums
// of a download, a method's prompts and closing line, a refusal by the device, the audit trail, a watch.
TEST_F(ConfigCliTest, GermanOutputsHaveNoEnglishWords) {
    unlock();
    std::ofstream(file("entry.txt")) << "4,5\n";
    std::ofstream(file("enter.txt")) << "\n";
    json saved = upload("saved.json");
    set(saved, "level_damping", 7.5);
    set(saved, "simulation_value", 4.5);
    save(saved, "changed.json");
    struct Run {
        std::string args;
        std::function<void()> before;
        bool device = true;
    };
    const Run runs[] = {
        {"download --yes " + file("changed.json"), {}},
        {"download " + file("changed.json") + " </dev/null", {}},
        {"run sim_value_meth --force --interactive <" + file("entry.txt"), {}},
        {"run xy_table_X_meth --force --interactive <" + file("enter.txt"), [&] { refuse_command(145, 16); }},
        {"run sim_value_meth --force --edit 0 --verbose", {}},  // the transcript of a scripted run
        {"write level_damping=3,5 'tag=\"tank\"'", {}},
        {"audit", {}, false},  // the records of the writes above: the trail, no device
        {"watch --count 1", {}},
    };
    const char* english[] = {"completed", "aborted",  "written", "refused", "unchanged", "applicable", "response code",
                             "command ",  "differs",  "nothing", "device",  "user",      "new value",  "warning",
                             "saved",     "accepted", "sent ",   "chosen",  "shown for"};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.args);
        if (r.before) r.before();
        const auto run = r.device ? ddhost(r.args + " --lang de") : qvrtest::run_ddhost(r.args + " --lang de");
        for (const char* word : english) {
            EXPECT_THAT(run.out, Not(HasSubstr(word))) << run.out;
            EXPECT_THAT(run.err, Not(HasSubstr(word))) << run.err;
        }
    }
}

// Restore always works: from any state the device can reach by writes and by methods (here seeded random ones),
// upload, a fresh device, download and upload again give back every setting the module says is valid in that
// state; the others are "not applicable now", not sent, and each of them is one the saved configuration itself
// refuses as not valid. QVR_ROUNDTRIP_SEEDS=N tries seeds 1 to N (a few by default: each seed is a dozen runs).
TEST_F(ConfigCliTest, ARestoreOfAnyReachableStateGivesBackItsValidSettings) {
    struct Step {
        const char* name;
        std::vector<const char*> values;
    };
    // Values the module takes in some state; a write refused in the state reached stays a reachable state.
    const std::vector<Step> steps{
        {"level_damping", {"0.5", "7.5", "40"}},
        {"descriptor", {"'\"OTHER\"'", "'\"TANK 2\"'"}},
        {"display_value_at_20_mA", {"4.0", "12.5"}},
        {"current_low_limit", {"0", "1"}},
        {"calibration_mode", {"0", "1", "3"}},
        {"linearization_mode", {"0", "241"}},
        {"simulation_mode", {"0", "1", "2"}},
        {"simulation_value", {"12.0", "4.5"}},  // the entry method, whatever the mode: a value it writes anyway
    };
    const char* env = std::getenv("QVR_ROUNDTRIP_SEEDS");
    const int seeds = env ? std::max(1, std::atoi(env)) : 3;
    auto fresh_device = [&] {
        std::lock_guard lock(mutex);
        sim = std::make_unique<qvr::hart::SimulatedTransmitter>(module);
    };
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (QVR_ROUNDTRIP_SEEDS=" + std::to_string(seed) + " repeats it)");
        std::mt19937 random(static_cast<unsigned>(seed));
        fresh_device();
        unlock();
        std::string done;
        for (int n = 0; n < 5; ++n) {
            const Step& step = steps[random() % steps.size()];
            const std::string value = step.values[random() % step.values.size()];
            if (std::string(step.name) == "simulation_value") {
                std::ofstream(file("entry.txt")) << value << "\n";
                ddhost("run sim_value_meth --force --interactive <" + file("entry.txt"));
            } else {
                ddhost("write " + std::string(step.name) + "=" + value);
            }
            done += std::string(step.name) + "=" + value + " ";
        }
        SCOPED_TRACE("state reached by " + done);
        const json saved = upload("saved.json");
        ASSERT_TRUE(saved.is_object());

        fresh_device();
        unlock();
        const auto download = ddhost("download --yes " + file("saved.json"));
        ASSERT_EQ(download.exit_code, 0) << download.out << download.err;
        std::map<std::string, json> expected = settings(saved), restored = settings(upload("restored.json"));
        std::istringstream lines(download.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("not applicable now: ")) continue;
            const std::string name = line.substr(20, line.find(':', 20) - 20);
            const auto edit = offline("saved.json", "write " + name + "=" + saved_value(saved, name));
            EXPECT_THAT(edit.err, ::testing::AnyOf(HasSubstr("is not valid now"),
                                                   HasSubstr("is read-only now (the module's handling)")))
                << name << " was left out: " << line;
            expected.erase(name), restored.erase(name);
        }
        EXPECT_EQ(restored, expected) << download.out;
    }
}

// The xy point's values were saved under the file's index: with the device at another point they are written
// after the index, never compared with (or left at) the other point's.
TEST_F(ConfigCliTest, ValuesSavedUnderAnIndexAreWrittenUnderIt) {
    unlock();
    ASSERT_EQ(ddhost("write linearization_mode=241 xy_table_index_1=1").exit_code, 0);
    ASSERT_TRUE(upload("point1.json").is_object());
    ASSERT_EQ(ddhost("write xy_table_index_1=2").exit_code, 0);

    const auto download = ddhost("download --yes " + file("point1.json"));
    ASSERT_EQ(download.exit_code, 0) << download.out << download.err;
    EXPECT_THAT(download.out, HasSubstr("follows xy_table_index_1: xy_table_X: "));
    const size_t index = download.out.find("written: xy_table_index_1 = 1\n");
    const size_t x = download.out.find("written: xy_table_X = ");
    const size_t y = download.out.find("written: xy_table_Y = ");
    ASSERT_NE(index, std::string::npos) << download.out;
    ASSERT_NE(x, std::string::npos) << download.out;
    ASSERT_NE(y, std::string::npos) << download.out;
    EXPECT_LT(index, x);
    EXPECT_LT(index, y);
    EXPECT_THAT(ddhost("read xy_table_index_1").out, HasSubstr("xy_table_index_1: 1 (POINT  1)\n"));
}

// Saving writes the file a link leads to (the link stays) and refuses what is no regular file or is read-only,
// leaving it as it was; reading takes a regular file only, and ends at once for a device or a FIFO.
TEST_F(ConfigCliTest, OnlyRegularFilesAreSavedAndReadAndLinksStay) {
    unlock();
    ASSERT_TRUE(upload("saved.json").is_object());
    fs::create_symlink("saved.json", file("link.json"));  // relative, as people make them
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0644), 0);
    fs::copy_file(file("saved.json"), file("readonly.json"));
    fs::permissions(file("readonly.json"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const auto through = offline("link.json", "write level_damping=7.5");
    ASSERT_EQ(through.exit_code, 0) << through.err;
    EXPECT_TRUE(fs::is_symlink(file("link.json")));
    EXPECT_EQ(settings(load("saved.json"))["level_damping"], 7.5);
    const auto uploaded = ddhost("upload --out " + file("link.json"));
    ASSERT_EQ(uploaded.exit_code, 0) << uploaded.err;
    EXPECT_TRUE(fs::is_symlink(file("link.json")));
    EXPECT_NE(settings(load("saved.json"))["level_damping"], 7.5);

    const struct {
        std::string args;
        const char* path;  // what must stay as it was
        const char* says;
    } cases[] = {
        {"upload --out " + file("fifo"), "fifo", "not a regular file"},
        {"upload --out " + file("readonly.json"), "readonly.json", "read-only"},
        {"--device file:" + file("readonly.json") + " write level_damping=7.5", "readonly.json", "read-only"},
        {"--device file:" + file("fifo") + " read tag", "fifo", "not a regular file"},
        {"--device file:/dev/zero read tag", nullptr, "not a regular file"},
        {"--device file:" + dir.string() + " read tag", nullptr, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto fifo_before = fs::is_fifo(file("fifo"));
        const std::string before = c.path && !fs::is_fifo(file(c.path)) ? qvrtest::slurp(file(c.path)) : "";
        // Bounded: reading a device or a FIFO never ended.
        const auto run = ddhost(c.args, "timeout 10");
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(fs::is_fifo(file("fifo")), fifo_before);
        if (c.path && !fs::is_fifo(file(c.path))) {
            EXPECT_EQ(qvrtest::slurp(file(c.path)), before);
        }
    }
}

}  // namespace
