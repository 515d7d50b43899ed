// The configuration archive against the simulated transmitter on loopback: upload, write and download each keep
// a snapshot, history and compare word them as the module does, download @N restores one; processes storing at
// once lose none; a damaged, foreign or newer archive is refused in one line and left as it was, and so is any
// archive when SQLite cannot be loaded; one made by the first schema is migrated.
#include "hart_host/device_fixture.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

class ArchiveCliTest : public qvrtest::DeviceCliTest {
protected:
    void SetUp() override {
        DeviceCliTest::SetUp();
        std::filesystem::remove(qvrtest::archive_file());
        std::filesystem::remove(qvrtest::audit_trail());
        unlock();
    }
    // A damaged or newer archive stays with its test, not with the next test of the process.
    void TearDown() override {
        std::filesystem::remove(qvrtest::archive_file());
        DeviceCliTest::TearDown();
    }
    json history() {
        const auto run = ddhost("history --json");
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return json::parse(run.out, nullptr, false);
    }
    // The snapshots of the one device, newest first.
    json snapshots() {
        const json h = history();
        if (!h.is_object() || h["devices"].size() != 1) return json::array();
        return h["devices"][0]["snapshots"];
    }
};

TEST_F(ArchiveCliTest, UploadWriteAndDownloadKeepSnapshotsThatHistoryAndCompareWord) {
    const auto upload = ddhost("upload");
    ASSERT_EQ(upload.exit_code, 0) << upload.err;
    EXPECT_THAT(upload.out, HasSubstr("to @1"));
    ASSERT_EQ(ddhost("write level_damping=8 displayed_unit=44").exit_code, 0);

    // The change in the technician's words: label, old -> new with unit and enumeration text, the name.
    const auto compared = ddhost("compare @1 @2");
    ASSERT_EQ(compared.exit_code, 0) << compared.err;
    EXPECT_THAT(compared.out, HasSubstr("OUTPUT DAMPING: 2 s -> 8 s (level_damping)\n"));
    EXPECT_THAT(compared.out, HasSubstr("SELECT UNIT: m -> ft (displayed_unit)\n"));
    // A value whose unit changed with it is marked, not passed off as the same number.
    EXPECT_THAT(compared.out, HasSubstr("(display_value_at_20_mA) [unit changed from m to ft"));
    EXPECT_THAT(ddhost("compare @1 @2 --lang de").out, HasSubstr("INTEGRATIONSZEIT: 2 s -> 8 s (level_damping)"));

    // History: newest first, why each was taken, the changes and the audit trail's writes that led to it.
    const auto listed = ddhost("history");
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_THAT(listed.out, HasSubstr("@2  "));
    EXPECT_THAT(listed.out, HasSubstr("after a write"));
    EXPECT_THAT(listed.out, HasSubstr("written: level_damping 2 -> 8 (command 34, response code 0)"));
    EXPECT_LT(listed.out.find("@2  "), listed.out.find("@1  "));
    const json snaps = snapshots();
    ASSERT_EQ(snaps.size(), 2u) << snaps.dump();
    EXPECT_EQ(snaps[0]["why"], "after-write");
    EXPECT_EQ(snaps[1]["why"], "upload");
    EXPECT_EQ(snaps[1]["first"], true);
    EXPECT_EQ(snaps[0]["changes"]["changed"][0]["label"], "OUTPUT DAMPING");

    // download @1 restores through the write transaction, archived before and after; an upload then equals @1.
    const auto restored = ddhost("download @1 --yes");
    ASSERT_EQ(restored.exit_code, 0) << restored.out << restored.err;
    EXPECT_DOUBLE_EQ(device_value(u"level_damping"), 2.0);
    ASSERT_EQ(ddhost("upload").exit_code, 0);
    const json after = snapshots();
    ASSERT_EQ(after.size(), 5u) << after.dump();
    EXPECT_EQ(after[1]["why"], "after-download");
    EXPECT_EQ(after[2]["why"], "before-download");
    EXPECT_THAT(ddhost("compare @1 @latest").out, HasSubstr("@1 and @5 hold the same settings"));
    EXPECT_THAT(ddhost("compare @latest device").out, HasSubstr("hold the same settings"));

    // --no-archive keeps none; an upload without the archive needs its file.
    ASSERT_EQ(ddhost("write level_damping=3 --no-archive").exit_code, 0);
    EXPECT_EQ(snapshots().size(), 5u);
    EXPECT_EQ(ddhost("upload --no-archive").exit_code, 2);
    // The exact number beside a rounded one takes the language's decimal sign as well.
    ASSERT_EQ(ddhost("write level_damping=7.5 --no-archive").exit_code, 0);
    EXPECT_THAT(ddhost("compare @latest device --lang de").out, HasSubstr("INTEGRATIONSZEIT: 2 s -> 8 s (= 7,5)"));
}

TEST_F(ArchiveCliTest, ExportAndImportCarryTheArchiveAndSavedFiles) {
    ASSERT_EQ(ddhost("upload").exit_code, 0);
    ASSERT_EQ(ddhost("write level_damping=6").exit_code, 0);
    const std::string dir = ::testing::TempDir() + std::to_string(getpid());
    const std::string exported = dir + "_export.json", saved = dir + "_saved.json", other = dir + "_other.db";
    ASSERT_EQ(ddhost("upload --out " + saved).exit_code, 0);
    const auto out = ddhost("history --export " + exported);
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_THAT(out.out, HasSubstr("exported 3 snapshots of 1 devices"));

    std::filesystem::remove(other);
    const auto imported = ddhost("history --archive " + other + " --import " + exported + " --import " + saved);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_THAT(imported.out, HasSubstr(": stored as @4"));
    const auto moved = ddhost("history --archive " + other + " --json");
    const json h = json::parse(moved.out, nullptr, false);
    ASSERT_TRUE(h.is_object()) << moved.out;
    ASSERT_EQ(h["devices"][0]["snapshots"].size(), 4u);
    EXPECT_EQ(h["devices"][0]["snapshots"][0]["why"], "import");
    EXPECT_EQ(h["devices"][0]["snapshots"][2]["why"], "after-write");  // as it was taken, not re-dated
    EXPECT_THAT(ddhost("compare --archive " + other + " @2 @4").out, HasSubstr("hold the same settings"));
    for (const auto& f : {exported, saved, other}) std::filesystem::remove(f);
}

// Two `ddhost write` processes and the page's writes through `serve`, all at once: every snapshot is kept.
TEST_F(ArchiveCliTest, ConcurrentWritersLoseNoSnapshot) {
    const std::string archive = qvrtest::archive_file();
    const std::string device = "--device hartip://127.0.0.1:" + std::to_string(server->port());
    qvrtest::SimulatorProcess serve({"serve", "--http", "127.0.0.1:0", "--archive", archive},
                                    {"--device", "hartip://127.0.0.1:" + std::to_string(server->port())});
    ASSERT_NE(serve.port(), 0) << serve.line();
    constexpr int kEach = 3;
    const auto writer = [&](int n, const std::string& variable) {
        for (int i = 0; i < kEach; ++i) {
            const std::string base = ::testing::TempDir() + std::to_string(getpid()) + "_writer" + std::to_string(n);
            const std::string cmd = "QVR_AUDIT=" + qvrtest::audit_trail() + " QVR_ARCHIVE=" + archive +
                                    " timeout -k 10 300 " + std::string(QVR_DDHOST_PATH) + " " + device + " write '" +
                                    variable + "=\"W" + std::to_string(n) + "-" + std::to_string(i) + "\"' >" + base +
                                    ".out 2>&1";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << qvrtest::slurp(base + ".out");
        }
    };
    const auto page = [&] {
        httplib::Client client("127.0.0.1", serve.port());
        // A write waits for the device behind the other writers: a generous bound on a loaded machine.
        client.set_read_timeout(60, 0);
        for (int i = 0; i < kEach; ++i) {
            const auto res = client.Post("/api/write", "name=level_damping&value=" + std::to_string(3 + i),
                                         "application/x-www-form-urlencoded");
            EXPECT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no answer"));
        }
    };
    std::thread one(writer, 1, "descriptor"), two(writer, 2, "message"), three(page);
    one.join();
    two.join();
    three.join();
    const json snaps = snapshots();
    ASSERT_EQ(snaps.size(), 3u * kEach) << snaps.dump();
    int from_page = 0;
    for (const json& s : snaps) from_page += s["why"] == "page";
    EXPECT_EQ(from_page, kEach);

    // The page's History pane reads the same archive, and compares two snapshots in the page's language.
    httplib::Client client("127.0.0.1", serve.port());
    client.set_read_timeout(30, 0);
    const auto listed = client.Get("/api/history");
    ASSERT_TRUE(listed && listed->status == 200) << (listed ? listed->body : "no answer");
    EXPECT_EQ(json::parse(listed->body)["devices"][0]["snapshots"].size(), 3u * kEach);
    const auto compared = client.Get("/api/history/compare?a=@1&b=device&lang=de");
    ASSERT_TRUE(compared && compared->status == 200) << (compared ? compared->body : "no answer");
    EXPECT_EQ(json::parse(compared->body)["changed"][0]["label"].get<std::string>().empty(), false) << compared->body;
    EXPECT_EQ(client.Get("/api/history/compare?a=@99&b=device")->status, 404);
    EXPECT_EQ(serve.terminate(), 0);
}

// What is not an archive this ddhost can write is refused in one line before the device is asked, and is left
// byte for byte as it was; --no-archive lets the command go on without it.
TEST_F(ArchiveCliTest, ADamagedForeignOrNewerArchiveIsRefusedAndLeftAsItWas) {
    const std::string file = qvrtest::archive_file();
    ASSERT_EQ(ddhost("upload").exit_code, 0);
    const std::string good = qvrtest::slurp(file);
    std::string torn = good;
    torn.resize(good.size() / 2);
    for (size_t at = 2048; at < torn.size(); at += 97) torn[at] = '\x5a';
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"text", "this is no database\n", "not an SQLite database"},
        {"torn", torn, "not an archive ddhost can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes; }
        forget_requests();
        for (const char* command : {"upload", "write level_damping=4", "history", "download @1 --yes"}) {
            const auto run = ddhost(command);
            EXPECT_EQ(run.exit_code, 1) << command << ": " << run.out;
            EXPECT_THAT(run.err, HasSubstr(c.says)) << command;
            EXPECT_THAT(run.err, HasSubstr("--no-archive"));
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(qvrtest::slurp(file), c.bytes) << command;
        }
        EXPECT_TRUE(commands().empty()) << "the device was asked before the archive was refused";
        EXPECT_EQ(ddhost("write level_damping=4 --no-archive").exit_code, 0);
        EXPECT_EQ(qvrtest::slurp(file), c.bytes);
    }
}

TEST_F(ArchiveCliTest, WithoutSQLiteOnlyWhatKeepsASnapshotIsRefused) {
    // An empty file where the loader looks first stands for a missing or broken libsqlite3.
    const std::filesystem::path folder = qvrtest::archive_file() + ".no-sqlite";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / "libsqlite3.so.0", std::ios::trunc); }
    const std::string env = "LD_LIBRARY_PATH=" + folder.string();
    const auto refused = ddhost("upload", env);
    EXPECT_EQ(refused.exit_code, 1) << refused.out;
    EXPECT_THAT(refused.err, HasSubstr("libsqlite3"));
    EXPECT_THAT(refused.err, HasSubstr("--no-archive"));
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_TRUE(commands().empty()) << "the device was asked before the archive was refused";
    // The library is loaded for the archive alone: the rest of ddhost works without it.
    const auto read = ddhost("read tag", env);
    EXPECT_EQ(read.exit_code, 0) << read.err;
    EXPECT_THAT(read.out, HasSubstr("tag: "));
    const auto saved = ddhost("upload --no-archive --out " + (folder / "upload.json").string(), env);
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    std::filesystem::remove_all(folder);
}

TEST_F(ArchiveCliTest, AnArchiveOfTheFirstSchemaIsMigratedAndANewerOneRefused) {
    // Made by the first schema: two uploads of 2 November, level_damping 2 s, then 4.5 s.
    const std::string file = qvrtest::archive_file();
    std::filesystem::copy_file(std::string(QVR_SOURCE_DIR) + "/tests/data/archive_v1.db", file,
                               std::filesystem::copy_options::overwrite_existing);
    const auto old = ddhost("history");
    ASSERT_EQ(old.exit_code, 0) << old.err;
    EXPECT_THAT(old.out, HasSubstr("@2  2026-11-02T09:15:00.000Z  upload, by tech on plant-pc"));
    EXPECT_THAT(old.out, HasSubstr("OUTPUT DAMPING: 2 s -> 4 s (= 4.5) (level_damping)"));
    // Stored into after the migration: the device's revisions (schema 2) beside the old snapshots.
    ASSERT_EQ(ddhost("upload").exit_code, 0);
    const json h = history();
    ASSERT_EQ(h["devices"][0]["snapshots"].size(), 3u) << h.dump();
    EXPECT_TRUE(h["devices"][0]["device_revision"].is_number()) << h["devices"][0].dump();

    // A newer ddhost's archive: its version is beyond this one's, and it stays as it is.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE archive_schema SET version = 9", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string newer = qvrtest::slurp(file);
    const auto refused = ddhost("upload");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_THAT(refused.err, HasSubstr("made by a newer ddhost (archive version 9, this one reads up to 2)"));
    EXPECT_EQ(qvrtest::slurp(file), newer);
}

}  // namespace
