// The audit trail over a transmitter on loopback: what a write leaves on it, that a trail which cannot be
// written stops the write before it goes, and `ddhost audit` reading it back.
#include <qvr/hart/simulated_transmitter.h>

#include "hart_host/device_fixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace {

using qvrtest::DeviceCliTest;
using qvrtest::run_ddhost;
using ::testing::HasSubstr;
using ::testing::Not;

std::string message_on(qvr::hart::SimulatedTransmitter& sim) {
    return qvr::to_utf8(qvr::view_of(sim.value(u"message")->bstrVal));
}

TEST_F(DeviceCliTest, AuditTrailHoldsEachSentWriteWithItsOldAndNewValueAndNothingUnsent) {
    std::remove(qvrtest::audit_trail().c_str());
    // Refused by the module (the lock is closed): nothing went out, so nothing was sent on the trail either.
    ASSERT_EQ(ddhost("write level_damping=5.0").exit_code, 1);
    EXPECT_THAT(qvrtest::slurp(qvrtest::audit_trail()), Not(HasSubstr("\"sent\"")));

    unlock();
    const std::string before = message_on(*sim);
    const auto run = ddhost("write 'message=\"AUDITED\"'");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto shown = run_ddhost("audit --json");
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    const auto records = nlohmann::json::parse(shown.out);
    ASSERT_EQ(records.size(), 2u) << shown.out;
    for (const auto& r : records) {
        EXPECT_EQ(r["variable"], "message");
        EXPECT_EQ(r["old"], before);
        EXPECT_EQ(r["new"], "AUDITED");
        EXPECT_EQ(r["command"], 17);
        EXPECT_EQ(r["device"]["long_address"], "11 5E 04 A8 24");
        EXPECT_EQ(r["device"]["tag"], "NIVO-01");
        EXPECT_FALSE(r["user"].get<std::string>().empty());
        EXPECT_THAT(r["time"].get<std::string>(), ::testing::MatchesRegex("20[0-9-]+T[0-9:.]+Z"));
    }
    // Before it was sent, then with the device's answer.
    EXPECT_EQ(records[0]["event"], "sending");
    EXPECT_TRUE(records[0]["response_code"].is_null());
    EXPECT_EQ(records[1]["event"], "sent");
    EXPECT_EQ(records[1]["response_code"], 0);
    const auto text = run_ddhost("audit");
    EXPECT_THAT(text.out, HasSubstr(" sent "));
    EXPECT_THAT(text.out, HasSubstr("message \"" + before + "\" -> \"AUDITED\", command 17, response code 0\n"));
}

TEST_F(DeviceCliTest, AWriteTheAuditTrailCannotRecordIsNotSent) {
    // A folder where a file stands: no one, root included, can make the trail there.
    const std::string blocker = ::testing::TempDir() + std::to_string(getpid()) + "_not_a_folder";
    std::ofstream(blocker) << "x";
    const std::string trail = blocker + "/audit.jsonl";
    unlock();
    const std::string before = message_on(*sim);
    forget_requests();
    const auto run =
        run_ddhost(device_option() + " write 'message=\"LOST\"'", qvrtest::Stderr::separate, "QVR_AUDIT=" + trail);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr(trail));
    EXPECT_THAT(run.err, HasSubstr("QVR_AUDIT"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_THAT(commands(), Not(::testing::Contains(17)));
    EXPECT_EQ(message_on(*sim), before);
    // Said in the chosen language as well.
    const auto german = run_ddhost(device_option() + " write 'message=\"LOST\"' --lang de", qvrtest::Stderr::separate,
                                   "QVR_AUDIT=" + trail);
    EXPECT_EQ(german.exit_code, 1);
    EXPECT_THAT(german.err, HasSubstr("kann nicht an das Änderungsprotokoll " + trail + " anhängen"));
    EXPECT_THAT(commands(), Not(::testing::Contains(17)));
    std::remove(blocker.c_str());
}

TEST(AuditCli, ShowsTheTrailSinceATimeAndSkipsMalformedLines) {
    const std::string trail = qvrtest::audit_trail();
    {
        std::ofstream out(trail, std::ios::trunc);
        out << R"({"time":"2026-01-01T10:00:00.000Z","event":"sent","variable":"tag","command":18})"
            << "\n"
            << "not a record\n"
            << R"({"time":"2026-03-05T08:30:00.000Z","event":"sent","variable":"message","command":17})"
            << "\n";
    }
    struct Case {
        const char* since;
        size_t records;
    };
    for (const Case& c : {Case{"", 2}, Case{"--since 2026-01-02", 1}, Case{"--since 2026-03-05T08:30", 1},
                          Case{"--since 2026-03-05T08:30:01Z", 0}}) {
        SCOPED_TRACE(c.since);
        const auto run = run_ddhost(std::string("audit --json ") + c.since);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out).size(), c.records);
        EXPECT_THAT(run.err, HasSubstr(trail + " line 2 is not a record; skipped"));
    }
    EXPECT_EQ(run_ddhost("audit --since yesterday").exit_code, 2);

    std::remove(trail.c_str());
    const auto none = run_ddhost("audit --json");
    EXPECT_EQ(none.exit_code, 0) << none.err;
    EXPECT_EQ(nlohmann::json::parse(none.out), nlohmann::json::array());
}

}  // namespace
