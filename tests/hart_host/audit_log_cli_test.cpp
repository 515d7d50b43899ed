// The device's audit log as ddhost reads and shows it: every record over pages the device reduced, the record in
// words and in JSON, and the one line a version 1 session or a device without HART-IP gets.
#include <qvr/hart/hart_ip_client.h>
#include <qvr/hart/hart_ip_server.h>

#include "hart_host/device_fixture.h"
#include "session/device_audit_log.h"
#include "support/hart_server.h"

#include <gtest/gtest.h>

namespace {

namespace hart = qvr::hart;
namespace ip = qvr::hart::ip;
using qvrtest::DeviceCliTest;

TEST(DeviceAuditLog, ReadsEveryRecordOverReducedPagesAndShowsThem) {
    hart::HartIpServerOptions options;
    options.plaintext_v2_for_tests = true;
    // Room for two records a message: five records take three pages.
    options.max_message_size = ip::header_size + ip::audit_reply_head_size + 2 * ip::audit_record_size;
    qvrtest::RunningHartIpServer server([](std::span<const uint8_t>) { return std::nullopt; }, options);
    auto o = qvrtest::loopback_client(hart::IpProtocol::tcp, server.port(), std::chrono::milliseconds(10000));
    for (int i = 0; i < 4; ++i) {
        auto earlier = hart::HartIpClient::connect(o);  // version 1, closed again at once
        ASSERT_TRUE(earlier.ok()) << earlier.error();
    }
    // Only a version 2 session may read the log; the four version 1 sessions above each left a
    // closed record, so with this one the device holds five.
    o.plaintext_v2_for_tests = true;
    auto client = hart::HartIpClient::connect(o);
    ASSERT_TRUE(client.ok()) << client.error();
    // With two records a message, the five records come back over three pages (2, 2 and 1), and
    // all of them must arrive in order.
    auto log = ddhost::read_device_audit_log(**client);
    ASSERT_TRUE(log.ok()) << log.error();
    ASSERT_EQ(log->records.size(), 5u);
    const ip::SessionRecord& first = log->records[0];
    EXPECT_EQ(first.server_port, server.port());
    // The first record is from a version 1 session that was closed, so its disconnect time is a
    // real time; only the reading session's own record, the last one, is still open.
    EXPECT_NE(first.disconnected, ip::still_connected);
    EXPECT_EQ(log->records[4].disconnected, ip::still_connected);

    const std::string line = ddhost::audit_record_line(first);
    EXPECT_TRUE(line.starts_with("127.0.0.1:" + std::to_string(first.client_port) + " to port " +
                                 std::to_string(server.port()) + ", connected 20"))
        << line;
    // The reading session sent no HART command, since the server's handler above answers none, so
    // every counter reads 0.
    EXPECT_NE(line.find("status: insecure session, configuration changes 0 to 0, 0 requests, 0 responses, "
                        "0 publishes"),
              std::string::npos)
        << line;
    EXPECT_NE(ddhost::audit_record_line(log->records[4]).find(", still connected, status: none"), std::string::npos);

    const auto json = ddhost::audit_record_json(log->records[4]);
    EXPECT_TRUE(json["disconnected"].is_null());
    EXPECT_TRUE(json["still_connected"].get<bool>());
    EXPECT_EQ(ddhost::audit_record_json(first)["status"], nlohmann::ordered_json::array({"insecure session"}));
    // Times are printed as UTC seconds since the epoch, as in 1'700'000'000 giving
    // 2023-11-14T22:13:20Z, while the still_connected value is written as words and never as a
    // date.
    EXPECT_EQ(ddhost::audit_time_text(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(ddhost::audit_time_text(1'700'000'000), "2023-11-14T22:13:20Z");
    EXPECT_EQ(ddhost::audit_time_text(ip::still_connected), "still connected");
}

TEST_F(DeviceCliTest, TheDevicesAuditLogNeedsASecureSession) {
    for (const std::string& device : {device_option(), std::string("--device sim")}) {
        const auto run = qvrtest::run_ddhost(device + " audit-log --json");
        EXPECT_EQ(run.exit_code, 1) << device;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("needs a secure HART-IP session: give --device hartips://HOST[:PORT]"),
                  std::string::npos)
            << run.err;
    }
    // The refusal comes before any command reaches the device.
    EXPECT_TRUE(commands().empty());  // nothing was asked of the device
}

}  // namespace
