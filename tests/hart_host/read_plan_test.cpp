// The read plan: which exchanges carry which variables, and the fewest that carry what an operation shows.
#include <qvr/hart/read_plan.h>

#include "hart_host/device_fixture.h"
#include "session/device_values.h"
#include "support/module_test.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

namespace {

using qvr::hart::Carrier;
using qvr::hart::ReadPlan;
using qvrtest::DeviceCliTest;
using qvrtest::ModuleTest;

class ReadPlanTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        engine = std::make_unique<qvr::hart::CommandEngine>(*host);
        plan = std::make_unique<ReadPlan>(*engine);
    }
    std::vector<Carrier> cover(std::vector<std::u16string> wanted, std::vector<Carrier> held = {}) {
        return plan->cover(wanted, held);
    }
    std::unique_ptr<qvr::hart::CommandEngine> engine;
    std::unique_ptr<ReadPlan> plan;
};

const Carrier kIdentity{0, std::nullopt, std::nullopt};
Carrier plain(int32_t command) { return {command, std::nullopt, std::nullopt}; }
Carrier unit_parameter(int32_t index) { return {144, index, u"variable_array_index"}; }

TEST_F(ReadPlanTest, CoversWhatIsAskedWithTheFewestExchangesInTheOrderAsked) {
    struct Case {
        const char* what;
        std::vector<std::u16string> wanted;
        std::vector<Carrier> held;
        std::vector<Carrier> expected;
    };
    const Case cases[] = {
        // One reply carries the measured value, its unit and the current where two others would be needed.
        {"command 3 over 1 and 2", {u"measured_parameter", u"displayed_unit", u"output_current"}, {}, {plain(3)}},
        // Each value under its own index; the unit comes with the value it belongs to.
        {"indexes", {u"fill_height", u"level_unit", u"sensor_pressure"}, {}, {unit_parameter(9), unit_parameter(8)}},
        // The shorter of two replies that carry a value alone.
        {"fewest bytes", {u"level_damping"}, {}, {unit_parameter(4)}},
        {"held identity", {u"device_id", u"manufacturer_id", u"tag"}, {kIdentity}, {plain(13)}},
        {"nothing carries it", {u"polling_address"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cover(c.wanted, c.held), c.expected);
    }
}

TEST_F(ReadPlanTest, AFullReadCarriesEveryValueOnceWithNothingThatBringsNothingNew) {
    const auto full = plan->full(std::vector<Carrier>{kIdentity});
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const Carrier& c : full) EXPECT_TRUE(seen.insert({c.command, c.index.value_or(-1)}).second) << c.command;
    EXPECT_EQ(std::count(full.begin(), full.end(), kIdentity), 0);
    // 144 under 7 and under 163 carry only what other replies bring too.
    EXPECT_EQ(std::count(full.begin(), full.end(), unit_parameter(7)), 0);
    EXPECT_EQ(std::count(full.begin(), full.end(), unit_parameter(163)), 0);
    // Every variable a read command carries is in some reply of the full read (or of the held command 0).
    std::set<std::u16string> carried;
    for (const auto& read : plan->carriers())
        if (read.carrier == kIdentity || std::find(full.begin(), full.end(), read.carrier) != full.end())
            carried.insert(read.variables.begin(), read.variables.end());
    for (const auto& read : plan->carriers())
        for (const auto& v : read.variables) EXPECT_TRUE(carried.count(v)) << qvrtest::utf8(v);
    // The plan is made from one pass: the engine's carriers of a variable are the plan's, same order.
    for (const char16_t* name : {u"measured_parameter", u"level_damping", u"empty_value", u"tag"})
        EXPECT_EQ(plan->carriers_of(name), engine->read_carriers(name)) << qvrtest::utf8(name);
}

// What a shown variable's display and validity follow, as the module looks it up: the setting itself, not what
// that setting's own attributes look up in turn.
TEST_F(ReadPlanTest, ConditionsNameTheSettingsADisplayFollows) {
    struct Case {
        const char16_t* variable;
        std::vector<std::u16string> follows;
    };
    const Case cases[] = {
        {u"measured_parameter", {u"format"}},     // its decimals
        {u"fill_height", {u"calibration_mode"}},  // its validity; calibration_mode's handling looks up the lock
        {u"last_diagnostic", {u"security_locking"}},
        {u"sensor_pressure", {}},
    };
    const auto before = messages();
    for (const Case& c : cases)
        EXPECT_EQ(ddhost::condition_variables(*host, c.variable), c.follows) << qvrtest::utf8(c.variable);
    EXPECT_EQ(messages(), before);
    EXPECT_TRUE(host->trace_lines().empty());
}

size_t count_of(const std::vector<int>& sent, int command) {
    return static_cast<size_t>(std::count(sent.begin(), sent.end(), command));
}

// What each operation costs on the wire, counted at the simulator: on a HART modem every exchange takes the
// better part of a second. Command 0 goes out once; no operation but watch's refreshes sends a request twice;
// and what is shown is still the device's, its display formats following the device's settings.
TEST_F(DeviceCliTest, EachOperationSendsTheFewestExchangesItsPlanNeeds) {
    // The measured value shows one decimal when the device says so.
    sim->set_value(u"format", qvr::Variant::i4(1));
    const std::string upload = ::testing::TempDir() + "/plan_upload.json";
    struct Case {
        std::string args;
        size_t most;
        const char* shown;  // a regular expression the output must match
    };
    const Case cases[] = {
        {"identify", 4, "SET TAG NUMBER: NIVO-01\n"},
        {"read tag", 2, "tag: NIVO-01\n"},
        {"diagnose", 8, "LAST DIAGNOSTIC  : 613 \\(SIMULATION WARNING NR. 613\\)\n"},
        {"upload --out " + upload, 40, "uploaded [0-9]+ variables"},
        // Each refresh: the dynamic values, and command 2 for the percent of range shown beside them.
        {"watch --count 3 --period 0.05", 18, "(MEASURED VALUE: +[0-9]+\\.[0-9] m\n[^]*){3}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        forget_requests();
        const auto run = ddhost(c.args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(std::regex_search(run.out, std::regex(c.shown))) << run.out;
        const auto sent = frames();
        EXPECT_LE(sent.size(), c.most);
        EXPECT_EQ(count_of(commands(), 0), 1u);
        std::map<std::vector<uint8_t>, size_t> times;
        for (const auto& f : sent) ++times[f];
        const size_t most_times = c.args.starts_with("watch") ? 3 : 1;
        for (const auto& [frame, n] : times)
            EXPECT_LE(n, most_times) << "command " << int(qvr::hart::decode_frame(frame)->command);
    }
}

}  // namespace
