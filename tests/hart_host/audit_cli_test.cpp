// The audit trail over a transmitter on loopback: what a write leaves on it, that a trail which cannot be
// written stops the write before it goes, and `ddhost audit` reading it back.
#include <qvr/hart/simulated_transmitter.h>

#include "hart_host/device_fixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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

// A trail that is no regular file (a FIFO, with or without a reader) is refused in one line at once: nothing
// blocks, nothing is sent.
TEST_F(DeviceCliTest, ATrailThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = ::testing::TempDir() + std::to_string(getpid()) + "_audit.fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    unlock();
    const std::string before = message_on(*sim);
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader holds it open" : "no reader");
        const int held = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        forget_requests();
        const auto started = std::chrono::steady_clock::now();
        const auto run =
            run_ddhost(device_option() + " write 'message=\"LOST\"'", qvrtest::Stderr::separate, "QVR_AUDIT=" + fifo);
        // Liveness only (it used to block for ever), generous for sanitizers.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_THAT(run.err, HasSubstr(fifo + " (not a regular file)"));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_THAT(commands(), Not(::testing::Contains(17)));
        if (held >= 0) ::close(held);
    }
    EXPECT_EQ(message_on(*sim), before);
    std::remove(fifo.c_str());
}

// On a full disk a record that fits only in part is cut off again: the trail keeps every whole record and no torn
// one, the write is not sent, and the next record once there is room starts on a line of its own.
TEST_F(DeviceCliTest, AFullDiskLeavesNoTornRecord) {
    namespace fs = std::filesystem;
    const fs::path disk = fs::path(::testing::TempDir()) / (std::to_string(getpid()) + "_audit_disk");
    fs::create_directories(disk);
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small file system to fill needs root";
    struct Unmount {
        fs::path at;
        ~Unmount() {
            ::umount2(at.c_str(), MNT_DETACH);
            fs::remove(at);
        }
    } unmount{disk};
    const std::string trail = (disk / "audit.jsonl").string();
    const std::string env = "QVR_AUDIT=" + trail;
    unlock();
    ASSERT_EQ(run_ddhost(device_option() + " write 'message=\"KEPT\"'", qvrtest::Stderr::separate, env).exit_code, 0);
    // Whole records up to 100 bytes short of a page, the rest of the file system taken: the next record starts in
    // the trail's last page and cannot get another.
    {
        std::ofstream out(trail, std::ios::app);
        const std::string head = R"({"time":"2026-01-01T00:00:00.000Z","event":"sent","command":17,"pad":")";
        const size_t size = fs::file_size(trail);
        const size_t room = 4096 - size % 4096 - 100;
        ASSERT_GT(room, head.size() + 3);
        out << head << std::string(room - head.size() - 3, 'x') << "\"}\n";
    }
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()).flush(); ++i) {}
    }
    const auto whole = fs::file_size(trail);
    forget_requests();
    const auto full = run_ddhost(device_option() + " write 'message=\"LOST\"'", qvrtest::Stderr::separate, env);
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_THAT(full.err, HasSubstr("No space left on device"));
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    EXPECT_THAT(commands(), Not(::testing::Contains(17)));
    EXPECT_EQ(fs::file_size(trail), whole);  // the part that fitted was cut off
    const auto read = run_ddhost("audit --json", qvrtest::Stderr::separate, env);
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(nlohmann::json::parse(read.out).size(), 3u);  // sending and sent, and the padding record
    // Room again: the write goes, recorded whole.
    fs::remove(disk / "filler");
    EXPECT_EQ(run_ddhost(device_option() + " write 'message=\"AGAIN\"'", qvrtest::Stderr::separate, env).exit_code, 0);
    const auto again = run_ddhost("audit --json", qvrtest::Stderr::separate, env);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(nlohmann::json::parse(again.out).size(), 5u);
}

// What a torn record left behind (by an older writer, or a crash): said in one line each, skipped to the next
// line, a record joined to it on the same line read; a trail ending inside a record gets the next one on a line
// of its own.
TEST_F(DeviceCliTest, TornRecordsAreSaidAndSkipped) {
    const std::string trail = ::testing::TempDir() + std::to_string(getpid()) + "_torn.jsonl";
    const std::string env = "QVR_AUDIT=" + trail;
    {
        std::ofstream out(trail, std::ios::trunc);
        out << R"({"time":"2026-01-01T10:00:00.000Z","event":"sent","command":18})"
            << "\n"
            << R"({"time":"2026-01-01T10:00:01.000Z","event":"sen)"
            << R"({"time":"2026-01-01T10:00:02.000Z","event":"sent","command":17})"
            << "\n"
            << R"({"time":"2026-01-01T10:00:03.000Z","event":"sent","command":6})"
            << "\n"
            << R"({"time":"2026-01-01T10:00:04.000Z","ev)";
    }
    const auto read = run_ddhost("audit --json", qvrtest::Stderr::separate, env);
    ASSERT_EQ(read.exit_code, 0) << read.err;
    const auto records = nlohmann::json::parse(read.out);
    ASSERT_EQ(records.size(), 3u) << read.out;
    EXPECT_EQ(records[1]["command"], 17);
    EXPECT_EQ(read.err, "ddhost: audit: " + trail + " line 2 is a torn record (cut short); skipped\n" +
                            "ddhost: audit: " + trail + " line 4 is a torn record (cut short); skipped\n");
    unlock();
    ASSERT_EQ(run_ddhost(device_option() + " write 'message=\"AFTER\"'", qvrtest::Stderr::separate, env).exit_code, 0);
    const auto after = run_ddhost("audit --json", qvrtest::Stderr::separate, env);
    EXPECT_EQ(nlohmann::json::parse(after.out).size(), 5u) << after.out;
    std::remove(trail.c_str());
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
