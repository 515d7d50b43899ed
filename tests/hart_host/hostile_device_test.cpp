// ddhost against a transmitter that answers badly: a busy device whose error replies carry data, and a device
// that goes away in the middle of a download. Nothing from an error reply is taken for a value, and every item
// a download touched is accounted for.
#include "hart_host/device_fixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Test fixture whose simulator can make one command busy or stop answering partway through. Each
// test gets its own scratch directory for the JSON files it uploads and edits.
class HostileDeviceTest : public qvrtest::DeviceCliTest {
protected:
    void SetUp() override {
        DeviceCliTest::SetUp();
        // The directory name includes the process id and the test name, so parallel runs and
        // different tests never share files. remove_all clears anything left behind by an earlier
        // run that had the same pid.
        dir = fs::path(::testing::TempDir()) / ("ddhost-hostile-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        DeviceCliTest::TearDown();
        fs::remove_all(dir);
    }

    // The simulator's answer, then: command `busy_command` answered with `busy_code` and its data kept; once
    // `writes_before_gone` write commands have been answered, nothing answered any more.
    std::optional<std::vector<uint8_t>> answer(std::span<const uint8_t> frame) override {
        // This check runs before the gone flag and before the frame is forwarded. The first write
        // that arrives once writes_answered has reached writes_before_gone sets gone, so every
        // later frame goes unanswered. With writes_before_gone = 1, the first write is answered
        // and the count becomes 1; the second write finds 1 >= 1 and sets gone.
        const auto request = qvr::hart::decode_frame(frame);
        if (request && request->command != 0 && sim->engine().operation(request->command) == HOST_OP_WRITE &&
            writes_answered >= writes_before_gone) {
            gone = true;
            return std::nullopt;
        }
        if (gone) return std::nullopt;
        auto reply = DeviceCliTest::answer(frame);
        // An undecodable request, or one the base fixture leaves unanswered, is passed on
        // untouched.
        if (!reply || !request) return reply;
        // Only writes that actually got a reply are counted, so the cut-off falls after exactly
        // writes_before_gone answered writes.
        if (sim->engine().operation(request->command) == HOST_OP_WRITE) ++writes_answered;
        if (request->command != busy_command) return reply;
        // Only the first data byte, the response code, is replaced. The rest of the reply's data
        // stays, so a host that took values from an error reply would show the real tag.
        auto decoded = qvr::hart::decode_frame(*reply);
        decoded->data[0] = busy_code;
        return qvr::hart::encode_frame(*decoded).value();
    }
    // Counts the requests of busy_command among all commands sent since the last forget_requests.
    int busy_requests() {
        const auto sent = commands();
        return static_cast<int>(std::count(sent.begin(), sent.end(), busy_command));
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    // These fields are atomic because the test body sets them and answer reads them. A
    // busy_command of -1 matches no command, and a writes_before_gone of 1000 keeps the device
    // present unless a test lowers it.
    std::atomic<int> busy_command{-1};
    std::atomic<uint8_t> busy_code{0};
    std::atomic<int> writes_answered{0};
    std::atomic<int> writes_before_gone{1000};
    std::atomic<bool> gone{false};
    fs::path dir;
};

TEST_F(HostileDeviceTest, DataOfABusyOrDelayedReplyIsNeverShownNorWritten) {
    unlock();
    const auto before = ddhost("tree");
    ASSERT_EQ(before.exit_code, 0) << before.err;
    // The tag must appear before the device turns busy, so its absence later is due to the busy
    // code alone.
    ASSERT_THAT(before.out, HasSubstr("NIVO-01")) << "command 13 carries the tag";
    ASSERT_EQ(ddhost("upload --out " + file("a.json")).exit_code, 0);
    json doc = json::parse(std::ifstream(file("a.json")));
    // Changing level_damping gives the download a difference to report, and so a write it must
    // hold back.
    for (auto& v : doc["variables"])
        if (v["name"] == "level_damping") v["value"] = 9.0;
    std::ofstream(file("b.json")) << doc.dump(1);

    for (const uint8_t code : {32, 33, 34}) {
        SCOPED_TRACE("response code " + std::to_string(code));
        busy_command = 13;
        busy_code = code;
        // The counters restart for each response code, so busy_requests counts only this tree
        // run's retries of command 13.
        forget_requests();
        const auto tree = ddhost("tree");
        EXPECT_THAT(tree.out, Not(HasSubstr("NIVO-01")));
        EXPECT_THAT(tree.err,
                    HasSubstr("command 13 (read_tag_descriptor_date) answered response code " + std::to_string(code)));
        EXPECT_EQ(busy_requests(), 4) << "asked again a bounded number of times";

        // A write says what the device answered and sends nothing; so does a download, which shows the
        // items it could not read as unknown.
        forget_requests();
        const auto write = ddhost("write level_damping=2.0");
        EXPECT_EQ(write.exit_code, 1);
        EXPECT_THAT(write.err, HasSubstr("answered response code " + std::to_string(code)));
        EXPECT_THAT(write.err, Not(HasSubstr("read-only")));
        EXPECT_EQ(std::count(write.err.begin(), write.err.end(), '\n'), 1) << "one error, one line: " << write.err;
        const auto download = ddhost("download --yes " + file("b.json"));
        EXPECT_EQ(download.exit_code, 1);
        EXPECT_THAT(download.out, HasSubstr("unknown: tag: device value unknown, file \"NIVO-01\""));
        EXPECT_THAT(download.out, HasSubstr("differs: level_damping:"));
        EXPECT_THAT(download.out, Not(HasSubstr("device null")));
        EXPECT_THAT(download.err, HasSubstr("at the read, command 13"));
        EXPECT_THAT(download.err, HasSubstr("nothing written"));
        EXPECT_EQ(std::count(download.err.begin(), download.err.end(), '\n'), 1) << download.err;
        // No write command may appear, from either the write or the download, while command 13 is
        // busy.
        for (int c : commands()) EXPECT_NE(sim->engine().operation(c), HOST_OP_WRITE) << "command " << c << " sent";
    }
}

TEST_F(HostileDeviceTest, ADownloadCutShortSaysWhatWasWrittenWhatNotAndWhatIsUnknown) {
    unlock();
    ASSERT_EQ(ddhost("upload --out " + file("a.json")).exit_code, 0);
    json doc = json::parse(std::ifstream(file("a.json")));
    // Three changed items give three writes. With the cut-off at 1, exactly one lands in each of
    // the written, unknown and not written groups.
    const std::map<std::string, json> changed{
        {"descriptor", "OTHER"}, {"level_damping", 7.5}, {"display_value_at_20_mA", 4.0}};
    for (auto& v : doc["variables"])
        if (auto it = changed.find(v["name"]); it != changed.end()) v["value"] = it->second;
    std::ofstream(file("b.json")) << doc.dump(1);

    // The first write command is answered, the second gets no reply, the third is never sent.
    writes_before_gone = 1;
    const auto run = ddhost("download --yes " + file("b.json"));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr("the download stopped there"));
    std::set<std::string> written, unknown, unsent;
    std::istringstream lines(run.out);
    // A "written:" line ends its name at the first space. The other two kinds end the name at the
    // colon; for example, "not written: level_damping: ..." gives level_damping from name(13).
    for (std::string line; std::getline(lines, line);) {
        const auto name = [&](size_t from) { return line.substr(from, line.find(':', from) - from); };
        if (line.starts_with("written: ")) written.insert(line.substr(9, line.find(' ', 9) - 9));
        if (line.starts_with("unknown: ")) unknown.insert(name(9));
        if (line.starts_with("not written: ")) unsent.insert(name(13));
    }
    EXPECT_EQ(written.size(), 1u) << run.out;
    EXPECT_EQ(unknown.size(), 1u) << run.out;
    EXPECT_EQ(unsent.size(), 1u) << run.out;
    EXPECT_THAT(run.out, HasSubstr(": sent, no reply"));
    EXPECT_THAT(run.out, HasSubstr("1 written, 0 refused, "));
    // What it says is what the device holds: the item written is there, the others are not.
    auto holds = [&](const std::string& name) {
        const auto v = sim->value(qvr::from_utf8(name));
        const json& want = changed.at(name);
        if (want.is_string())
            return v->vt == VT_BSTR && qvr::to_utf8(qvr::view_of(v->bstrVal)) == want.get<std::string>();
        return v->vt == VT_R8 && v->dblVal == want.get<double>();
    };
    for (const auto& name : written) EXPECT_TRUE(holds(name)) << name;
    // The write that got no reply must not have changed the device.
    for (const auto& name : unknown) EXPECT_FALSE(holds(name)) << name << " never reached the device";
    for (const auto& name : unsent) EXPECT_FALSE(holds(name)) << name;
}

}  // namespace
