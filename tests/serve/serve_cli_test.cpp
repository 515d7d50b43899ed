// ddhost serve as a browser's peer sees it on loopback: requests a page never sends (broken, oversized, for
// another host, without the token) get a 4xx with a one-line JSON error, and the server keeps serving.
#include "support/ddhost_cli.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Answer {
    int status = 0;
    std::string body;
};

// One request as raw bytes on a fresh connection; the answer read until the server closes it.
Answer http_exchange(uint16_t port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Answer out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return out;
    }
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may answer and close before a large body is through
        sent += static_cast<size_t>(n);
    }
    std::string raw;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<size_t>(n));
    close(fd);
    std::smatch m;
    if (std::regex_search(raw, m, std::regex(R"(^HTTP/1\.1 (\d{3}))"))) out.status = std::stoi(m[1]);
    const size_t blank = raw.find("\r\n\r\n");
    if (blank != std::string::npos) out.body = raw.substr(blank + 4);
    return out;
}

std::string get(const std::string& path, const std::string& host) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

std::string post(uint16_t port, const std::string& path, const std::string& body, const std::string& extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(sim.port(), 0) << sim.line();
        const std::string device = "hartip://127.0.0.1:" + std::to_string(sim.port());
        serve = std::make_unique<qvrtest::SimulatorProcess>(
            std::vector<std::string>{"serve", "--http", "127.0.0.1:0"}, std::vector<std::string>{"--device", device});
        port = serve->port();
        ASSERT_NE(port, 0) << serve->line();
        host = "127.0.0.1:" + std::to_string(port);
    }

    qvrtest::SimulatorProcess sim{{"--listen", "127.0.0.1:0"}};
    std::unique_ptr<qvrtest::SimulatorProcess> serve;
    uint16_t port = 0;
    std::string host;
};

TEST_F(ServeTest, RefusesWhatAPageNeverSendsAndKeepsServing) {
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"garbage", "HELLO THERE\r\n\r\n", 400, ""},
        {"oversized body", post(port, "/api/write", "name=tag&value=" + std::string(64 * 1024, 'A')), 413,
         "the request is too large"},
        {"another host", get("/api/identity", "attacker.example:" + std::to_string(port)), 403,
         "this server answers requests for"},
        {"another origin", post(port, "/api/method/abort", "", "Origin: http://attacker.example\r\n"), 403,
         "requests from another origin are refused"},
        {"missing parameter", post(port, "/api/write", "value=1"), 400, "missing parameter \\\"name\\\""},
        {"unknown variable", post(port, "/api/write", "name=no_such&value=1"), 404, "unknown variable"},
        {"not a number", post(port, "/api/write", "name=security_locking&value=12abc"), 422, "security_locking"},
        {"out of range", post(port, "/api/write", "name=security_locking&value=50000"), 422,
         "outside its range 0 to 19999; nothing written"},
        {"unknown language", get("/api/menu/3?lang=xx", host), 400, "unknown language"},
        {"no such menu", get("/api/menu/7", host), 404, "names no menu for standard entry 7"},
        {"no such page", get("/../../etc/passwd", host), 404, ""},
        {"no method running", post(port, "/api/method/answer", "answer=0"), 409, "not waiting for an answer"},
        {"unknown method", post(port, "/api/method/start", "name=no_such_meth"), 404, "unknown method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = http_exchange(port, c.request);
        EXPECT_EQ(a.status, c.status) << a.body;
        if (*c.error) {
            EXPECT_THAT(a.body, HasSubstr(c.error));
        }
        const Answer still = http_exchange(port, get("/api/identity", host));
        EXPECT_EQ(still.status, 200);
        EXPECT_THAT(still.body, HasSubstr("\"tag\""));
    }
    EXPECT_EQ(serve->terminate(), 0);
}

TEST_F(ServeTest, ServesThePageIconsAndTheStandardMenus) {
    const Answer page = http_exchange(port, get("/", host));
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body, HasSubstr("<script src=\"/app.js\""));
    const Answer icon = http_exchange(port, get("/api/icon/device.png", host));
    EXPECT_EQ(icon.status, 200);
    EXPECT_THAT(icon.body, StartsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_THAT(http_exchange(port, get("/api/menu/4", host)).body,
                StartsWith(R"({"kind":"menu","name":"observe_menu","label":"Observe","items":[{"kind":"variable","name":"measured_parameter")"));
    EXPECT_THAT(http_exchange(port, get("/api/menu/3?lang=de", host)).body, HasSubstr("\"MATRIXGRUPPENWAHL\""));
}

TEST(ServeCli, UsageErrors) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"serve --http 127.0.0.1", "serve: --http wants ADDR:PORT"},
        {"serve --http 127.0.0.1:70000", "serve: --http wants a port from 0 to 65535"},
        {"serve --token short", "serve: --token wants at least 8 characters"},
        {"serve --lang xx", "serve: unknown language \"xx\""},
        {"serve extra", "serve takes no arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = qvrtest::run_ddhost(c.args, qvrtest::Stderr::separate);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

}  // namespace
