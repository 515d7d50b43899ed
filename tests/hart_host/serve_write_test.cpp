// The page's writes (`serve`, POST /api/write) against the simulated transmitter on loopback, through the same
// write transaction as the command line: the answer's JSON as the page reads it, the device's refusal, a value
// that reads back otherwise, and a read with gaps that leaves nothing sent.
#include "hart_host/device_fixture.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

class ServeWriteTest : public qvrtest::DeviceCliTest {
protected:
    void SetUp() override {
        DeviceCliTest::SetUp();
        unlock();
        serve = std::make_unique<qvrtest::SimulatorProcess>(
            std::vector<std::string>{"serve", "--http", "127.0.0.1:0"},
            std::vector<std::string>{"--device", "hartip://127.0.0.1:" + std::to_string(server->port())});
        ASSERT_NE(serve->port(), 0) << serve->line();
    }
    void TearDown() override {
        serve.reset();
        DeviceCliTest::TearDown();
    }
    struct Answer {
        int status = 0;
        json body;
    };
    Answer post(const std::string& path, const std::string& body) {
        httplib::Client client("127.0.0.1", serve->port());
        client.set_read_timeout(10, 0);
        const auto res = client.Post(path, body, "application/x-www-form-urlencoded");
        if (!res) return {};
        return {res->status, json::parse(res->body, nullptr, false)};
    }
    int get(const std::string& path) {
        httplib::Client client("127.0.0.1", serve->port());
        client.set_read_timeout(10, 0);
        const auto res = client.Get(path);
        return res ? res->status : 0;
    }
    Answer write(const std::string& name, const std::string& value) {
        return post("/api/write", "name=" + name + "&value=" + value);
    }
    bool any_write_sent() {
        for (int c : commands())
            if (sim->engine().operation(c) == HOST_OP_WRITE) return true;
        return false;
    }

    std::unique_ptr<qvrtest::SimulatorProcess> serve;
};

TEST_F(ServeWriteTest, APagesWriteIsOneTransactionAnsweredInTheApisJson) {
    // Taken: the answer's keys as the page reads them, with what the refresh relations tie to the value.
    ASSERT_EQ(write("linearization_mode", "241").status, 200);
    const Answer point = write("xy_table_index_1", "2");
    ASSERT_EQ(point.status, 200) << point.body.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : point.body.items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::UnorderedElementsAre("name", "command", "response_code", "response", "text", "unit",
                                                      "exact", "refreshed"));
    EXPECT_EQ(point.body["response_code"], 0);
    EXPECT_THAT(point.body["refreshed"], ::testing::Contains("xy_table_X"));

    // The device refuses it: said with its response code, and nothing changed.
    refuse_command(34, 16);
    const Answer refused = write("level_damping", "5");
    EXPECT_EQ(refused.status, 409);
    EXPECT_THAT(refused.body.value("error", std::string()),
                HasSubstr(": Access restricted (response code 16); not written"));
    EXPECT_DOUBLE_EQ(device_value(u"level_damping"), 2.0);

    // Answered as taken, but the device does not hold it: not reported as written.
    keep_value(u"message");
    const Answer kept = write("message", "A");
    EXPECT_EQ(kept.status, 409) << kept.body.dump();
    EXPECT_THAT(kept.body.value("error", std::string()), HasSubstr("reads back"));
    // In the page's language: the same refusal in German.
    const Answer german = post("/api/write?lang=de", "name=message&value=B");
    EXPECT_EQ(german.status, 409) << german.body.dump();
    EXPECT_THAT(german.body.value("error", std::string()), HasSubstr("liest \"TANK 1 HYDROSTATIC LEVEL\" zurück"));
}

TEST_F(ServeWriteTest, AReadWithGapsSendsNoWrite) {
    // The device is busy for one read command: the module's checks would judge by values it did not give.
    refuse_command(13, 32);
    ASSERT_EQ(get("/api/refresh"), 200);
    forget_requests();
    const Answer run = write("level_damping", "5");
    EXPECT_EQ(run.status, 409) << run.body.dump();
    EXPECT_THAT(
        run.body.value("error", std::string()),
        HasSubstr("at the read before writing, command 13 (read_tag_descriptor_date) answered response code 32"));
    EXPECT_FALSE(any_write_sent());
    EXPECT_DOUBLE_EQ(device_value(u"level_damping"), 2.0);
}

// With the audit trail a FIFO the page's write is refused at once, nothing sent, and the server answers on.
TEST_F(ServeWriteTest, AWriteWhoseTrailIsAFifoIsRefusedAndTheServerAnswersOn) {
    const std::string fifo = ::testing::TempDir() + std::to_string(getpid()) + "_serve_audit.fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const char* had = std::getenv("QVR_AUDIT");
    const std::string kept = had ? had : "";
    ::setenv("QVR_AUDIT", fifo.c_str(), 1);
    serve = std::make_unique<qvrtest::SimulatorProcess>(
        std::vector<std::string>{"serve", "--http", "127.0.0.1:0"},
        std::vector<std::string>{"--device", "hartip://127.0.0.1:" + std::to_string(server->port())});
    had ? ::setenv("QVR_AUDIT", kept.c_str(), 1) : ::unsetenv("QVR_AUDIT");
    ASSERT_NE(serve->port(), 0) << serve->line();
    ASSERT_EQ(get("/api/refresh"), 200);
    forget_requests();
    const Answer refused = write("level_damping", "5");
    EXPECT_NE(refused.status, 200) << refused.body.dump();
    EXPECT_NE(refused.status, 0);  // answered, within the client's bound
    EXPECT_THAT(refused.body.value("error", std::string()), HasSubstr("not a regular file"));
    EXPECT_FALSE(any_write_sent());
    EXPECT_EQ(get("/api/identity"), 200);
    EXPECT_EQ(serve->terminate(), 0);  // and it ends when told to
    std::remove(fifo.c_str());
}

}  // namespace
