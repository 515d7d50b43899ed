// ddhost conform against the simulated transmitter, in-process behind HART-IP and the serial line so that every
// request is seen and any reply can be spoilt on its way to the host: the simulator conforms, with writes too,
// and holds what it held; each fault put into a reply is reported as that fault, by command and index value, with
// the reply's bytes; nothing is written unless asked; the JUnit report validates against the common schema.
#include "hart_host/device_fixture.h"
#include "support/simulator_process.h"
#include "support/temp_files.h"
#include "format/value_texts.h"
#include "support/test_paths.h"

#include <qvr/hart/data_types.h>
#include <qvr/hart/universal_commands.h>
#include <qvr/refhost/objects.h>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// A reply changed on its way to the host: its data field, response code and device status first.
struct Fault {
    const char* what;
    int command;
    std::optional<int> index;  // the index value the request carries, for an indexed command
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* check;  // what conform must report
    const char* item;   // and about what ("" for the reply as a whole)
};

template <class Link>
class Conform : public Link {
protected:
    std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> frame) override {
        auto reply = Link::answer(frame);
        const auto request = qvr::hart::decode_frame(frame);
        if (!reply || !request || !fault || request->command != fault->command) return reply;
        if (fault->index && (request->data.empty() || request->data[0] != *fault->index)) return reply;
        auto decoded = qvr::hart::decode_frame(*reply);
        fault->spoil(decoded->data);
        std::lock_guard lock(this->mutex);
        spoilt = decoded->data;
        return qvr::hart::encode_frame(*decoded).value();
    }

    // conform --json, parsed; its exit code in `exit_code`.
    json conform(const std::string& args, int& exit_code) {
        const auto run = this->ddhost("conform --json " + args);
        exit_code = run.exit_code;
        EXPECT_TRUE(json::accept(run.out)) << run.out << run.err;
        return json::accept(run.out) ? json::parse(run.out) : json::object();
    }

    // The device's values, but those it changes by itself (measured, diagnostic).
    std::map<std::u16string, std::string> held() {
        std::map<std::u16string, std::string> out;
        for (const auto& var : this->sim->state().template registered<qvr::refhost::HostVariable>()) {
            const std::u16string name = var->bound_name();
            const auto computed = this->sim->state().template computed<qvr::refhost::HostVariable>(name);
            // An index variable is the selection the last indexed request made, not a value the device keeps.
            bool changing =
                computed && computed->type_descriptor() && computed->type_descriptor()->code == HOST_TYPE_INDEX;
            for (int member : {9, 10, 11})
                changing =
                    changing || (computed && computed->classes && computed->classes->flags[member].value_or(false));
            if (!changing) out[name] = ddhost::json_value(*this->sim->value(name));
        }
        return out;
    }

    // What the device holds now that differs from `before`, as "name: before -> now".
    std::vector<std::string> changed(const std::map<std::u16string, std::string>& before) {
        std::vector<std::string> out;
        for (const auto& [name, now] : held())
            if (auto it = before.find(name); it == before.end() || it->second != now)
                out.push_back(qvr::to_utf8(name) + ": " + (it == before.end() ? "none" : it->second) + " -> " + now);
        return out;
    }

    bool writes_sent() {
        for (int c : this->commands())
            if (this->sim->engine().operation(c) == HOST_OP_WRITE) return true;
        return false;
    }

    const Fault* fault = nullptr;
    std::vector<uint8_t> spoilt;
};
using ConformTest = Conform<qvrtest::DeviceCliTest>;
using ConformSerialTest = Conform<qvrtest::SerialDeviceCliTest>;

// Every check of a run with this outcome, as "command[index] check item".
std::vector<std::string> outcomes(const json& report, const std::string& outcome) {
    std::vector<std::string> out;
    for (const json& c : report["commands"])
        for (const json& k : c["checks"])
            if (k["outcome"] == outcome)
                out.push_back((c["command"].is_null() ? std::string("writes") : c["command"].dump()) +
                              (c["index"].is_null() ? "" : "[" + c["index"].dump() + "]") + " " +
                              k["check"].get<std::string>() +
                              (k["item"].is_null() ? "" : " " + k["item"].get<std::string>()));
    return out;
}

TEST_F(ConformTest, TheSimulatorConformsAndAWritingRunChangesNothing) {
    unlock();
    const auto before = held();
    int exit_code = -1;
    const json reads = conform("", exit_code);
    EXPECT_EQ(exit_code, 0) << reads.dump(1);
    EXPECT_EQ(outcomes(reads, "failed"), std::vector<std::string>{});
    EXPECT_EQ(reads["view"], "module");
    EXPECT_EQ(reads["described"], true);
    // Every read command, every index value of the indexed ones.
    std::set<int> commands;
    size_t unit_parameters = 0;
    for (const json& c : reads["commands"]) {
        if (!c["command"].is_null()) commands.insert(c["command"].get<int>());
        if (c["command"] == 144) ++unit_parameters;
    }
    for (int read : {0, 1, 2, 3, 11, 12, 13, 14, 15, 16, 48, 142, 144}) EXPECT_TRUE(commands.count(read)) << read;
    EXPECT_GT(unit_parameters, 20u);
    EXPECT_FALSE(writes_sent()) << "a counting proxy sees no write command without --writes";
    EXPECT_THAT(outcomes(reads, "skipped"), ::testing::Contains("18 write"));

    // --universal: ours too on the universal commands alone, and the report says why.
    const json universal = conform("--universal", exit_code);
    EXPECT_EQ(exit_code, 0) << universal.dump(1);
    EXPECT_EQ(universal["view"], "universal");
    EXPECT_EQ(universal["described"], true);
    EXPECT_EQ(universal["view_text"], "universal commands only, as --universal asks");

    forget_requests();
    const json writes = conform("--writes --yes", exit_code);
    EXPECT_EQ(exit_code, 0) << writes.dump(1);
    EXPECT_EQ(outcomes(writes, "failed"), std::vector<std::string>{});
    EXPECT_TRUE(writes_sent());
    const auto read_back = outcomes(writes, "passed");
    for (const char* expected : {"18 read_back tag", "18 read_back descriptor", "17 read_back message",
                                 "19 read_back final_assembly_number", "34 read_back level_damping"})
        EXPECT_THAT(read_back, ::testing::Contains(std::string(expected)));
    EXPECT_EQ(changed(before), std::vector<std::string>{}) << "the device holds every value it held before";

    // Locked, the device refuses the writes: reported as locked, never unlocked, and no failure.
    sim->set_value(u"security_locking", qvr::Variant::i4(0));
    const json locked = conform("--writes --yes", exit_code);
    EXPECT_EQ(exit_code, 0) << locked.dump(1);
    EXPECT_THAT(outcomes(locked, "locked"), ::testing::Contains("18 write"));
    EXPECT_EQ(sim->value(u"security_locking")->lVal, 0);
}

TEST_F(ConformTest, WritesAreRefusedUnlessConfirmedAndNothingIsSent) {
    const auto run = ddhost("conform --writes", "</dev/null");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err,
              "ddhost: conform: --writes sends write commands to the device: give --yes as well (nothing sent)\n");
    EXPECT_TRUE(commands().empty());
}

TEST_F(ConformTest, EachFaultIsReportedAsWhatItIsWithTheBytes) {
    unlock();
    const auto set_float = [](size_t at, float value) {
        return [at, value](std::vector<uint8_t>& data) {
            std::vector<uint8_t> bytes;
            qvr::hart::append_float(bytes, value);
            std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(at));
        };
    };
    const Fault faults[] = {
        {"a reply one byte short", 15, {}, [](auto& d) { d.pop_back(); }, "length", ""},
        {"a reply one byte long", 144, 4, [](auto& d) { d.push_back(0); }, "length", ""},
        {"an unknown enumeration value", 15, {}, [](auto& d) { d[3] = 0xEE; }, "value", "output_transfer_function"},
        {"a float out of its range", 144, 4, set_float(4, 1e9f), "value", "level_damping"},
        {"a response code the command does not list", 13, {}, [](auto& d) { d[0] = 10; }, "response_code", ""},
        {"a unit that differs between two commands",
         3,
         {},
         [](auto& d) { d[6] = d[6] == 45 ? 47 : 45; },
         "unit",
         "displayed_unit"},
        {"a reserved status bit", 48, {}, [](auto& d) { d[4] |= 0x80; }, "status_bits", "xmtr_specific_status_2"},
        {"a wrong identity", 11, {}, [](auto& d) { d[7] ^= 0x01; }, "identity", ""},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        fault = &f;
        int exit_code = -1;
        const json report = conform("", exit_code);
        EXPECT_EQ(exit_code, 1);
        const json* found = nullptr;
        for (const json& c : report["commands"])
            if (c["command"] == f.command && (f.index ? c["index"] == *f.index : c["index"].is_null()))
                for (const json& k : c["checks"])
                    if (k["outcome"] == "failed" && k["check"] == f.check &&
                        (*f.item ? k["item"] == f.item : k["item"].is_null()))
                        found = &k;
        ASSERT_NE(found, nullptr) << ::testing::PrintToString(outcomes(report, "failed"));
        EXPECT_EQ((*found)["bytes"], qvr::hart::hex_text(spoilt));
        // That fault alone: the other commands still pass.
        for (const std::string& other : outcomes(report, "failed"))
            EXPECT_EQ(other.rfind(std::to_string(f.command), 0), 0u) << other;
    }
}

TEST_F(ConformTest, TheJUnitReportValidates) {
    qvrtest::TempDir dir;
    const std::string schema = std::string(QVR_SOURCE_DIR) + "/tests/data/junit.xsd";
    const Fault shortened{"short", 15, {}, [](auto& d) { d.pop_back(); }, "length", ""};
    for (const Fault* f : {static_cast<const Fault*>(nullptr), &shortened}) {
        fault = f;
        const std::string file = (dir.path() / "report.xml").string();
        const auto run = ddhost("conform --junit " + file);
        EXPECT_EQ(run.exit_code, f ? 1 : 0) << run.err;
        EXPECT_EQ(std::system(("xmllint --noout --schema " + schema + " " + file + " 2>/dev/null").c_str()), 0);
        const auto report = qvrtest::slurp(file);
        EXPECT_EQ(report.find("<failure") != std::string::npos, f != nullptr);
        if (f) {
            EXPECT_THAT(report, HasSubstr("name=\"command 15 (read_pv_output_info)\""));
        }
        EXPECT_THAT(report, HasSubstr("name=\"command 144 (read_unit_parameter), variable_array_index 4\""));
    }
}

TEST_F(ConformSerialTest, TheSimulatorConformsOverTheSerialLine) {
    unlock();
    const auto before = held();
    const auto run = ddhost("conform --writes --yes");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_THAT(run.err, HasSubstr("commands over a 1,200 bit/s line: about "));
    EXPECT_THAT(run.out, HasSubstr(" 0 failed, "));
    EXPECT_EQ(changed(before), std::vector<std::string>{});
}

// The simulator's HART 7 device of another make: the universal commands alone, and they conform.
TEST(ConformForeign, TheForeignDeviceConformsOnTheUniversalCommands) {
    qvrtest::SimulatorProcess sim({"--listen", "127.0.0.1:0", "--poll-address", "1", "--foreign", "0"});
    ASSERT_NE(sim.port(), 0) << sim.line();
    const auto run =
        qvrtest::run_ddhost("--device hartip://127.0.0.1:" + std::to_string(sim.port()) + " conform --json");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    const json report = json::parse(run.out);
    EXPECT_EQ(report["view"], "universal");
    EXPECT_EQ(report["described"], false);
    EXPECT_EQ(report["device"]["universal_revision"], 7);
    EXPECT_EQ(outcomes(report, "failed"), std::vector<std::string>{});
    EXPECT_GE(outcomes(report, "passed").size(), 20u);
}

}  // namespace
