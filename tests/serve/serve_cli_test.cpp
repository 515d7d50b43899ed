// ddhost serve as a browser's peer sees it on loopback: requests a page never sends (broken, oversized, for
// another host, without the token) get a 4xx with a one-line JSON error, and the server keeps serving.
#include "support/ddhost_cli.h"
#include "support/simulator_process.h"
#include "support/test_paths.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct Answer {
    int status = 0;
    std::string head;  // the status line and headers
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
    if (blank != std::string::npos) {
        out.head = raw.substr(0, blank);
        out.body = raw.substr(blank + 4);
    }
    return out;
}

int connect_to(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closes the connection (what it sends first is read and dropped). The bound is liveness
// only, far beyond the server's own bounds of a few seconds: tests run under sanitizers beside others.
bool closed_by_server(int fd) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buf[4096];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        if (recv(fd, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
}

// Whether the server has neither sent anything on the connection nor closed it yet.
bool untouched(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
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
        serve = std::make_unique<qvrtest::SimulatorProcess>(std::vector<std::string>{"serve", "--http", "127.0.0.1:0"},
                                                            std::vector<std::string>{"--device", device});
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
        // What is not UTF-8 is echoed as U+FFFD: the answer stays JSON.
        {"name not UTF-8", post(port, "/api/write", "name=%FF%FEx&value=1"), 404,
         "unknown variable \\\"\xEF\xBF\xBD\xEF\xBF\xBDx\\\""},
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
    EXPECT_THAT(page.body, HasSubstr("<script type=\"module\" src=\"/app.js\""));
    // A browser runs a module only when it comes as JavaScript: the entry and every module it imports.
    std::vector<std::string> modules{"app.js"}, seen;
    while (!modules.empty()) {
        const std::string name = modules.back();
        modules.pop_back();
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        SCOPED_TRACE(name);
        const Answer module = http_exchange(port, get("/" + name, host));
        EXPECT_EQ(module.status, 200);
        EXPECT_THAT(module.head, HasSubstr("Content-Type: text/javascript"));
        const std::regex import_re(R"re(from "\./([a-z_]+\.js)")re");
        for (std::sregex_iterator i(module.body.begin(), module.body.end(), import_re), end; i != end; ++i)
            modules.push_back((*i)[1]);
    }
    EXPECT_GT(seen.size(), 1u);
    const Answer icon = http_exchange(port, get("/api/icon/device.png", host));
    EXPECT_EQ(icon.status, 200);
    EXPECT_THAT(icon.body, StartsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_THAT(
        http_exchange(port, get("/api/menu/4", host)).body,
        StartsWith(
            R"({"kind":"menu","name":"observe_menu","label":"Observe","items":[{"kind":"variable","name":"measured_parameter")"));
    EXPECT_THAT(http_exchange(port, get("/api/menu/3?lang=de", host)).body, HasSubstr("\"MATRIXGRUPPENWAHL\""));
}

// The page offers the methods `list method` offers: not those the module runs itself (edit actions, abort
// methods), in the module's order.
TEST_F(ServeTest, ThePageOffersTheMethodsListOffers) {
    const Answer methods = http_exchange(port, get("/api/methods", host));
    ASSERT_EQ(methods.status, 200);
    const qvrtest::CliRun list = qvrtest::run_ddhost("list method --json");
    ASSERT_EQ(list.exit_code, 0) << list.err;
    std::vector<std::string> offered, listed;
    for (const auto& m : nlohmann::json::parse(methods.body)) offered.push_back(m.at("name"));
    for (const auto& m : nlohmann::json::parse(list.out))
        if (m.at("runnable")) listed.push_back(m.at("name"));
    EXPECT_EQ(offered, listed);
    EXPECT_THAT(offered, Not(::testing::Contains("abort_dynamic")));
    EXPECT_THAT(offered, ::testing::Contains("press_meth"));
}

// The page's menus and `read --json` carry the one item object of the session: the same keys, the same values.
TEST_F(ServeTest, APagesItemIsReadsItemKeyByKey) {
    const std::function<const nlohmann::json*(const nlohmann::json&, const std::string&)> find =
        [&](const nlohmann::json& menu, const std::string& name) -> const nlohmann::json* {
        if (!menu.contains("items")) return nullptr;
        for (const auto& item : menu.at("items")) {
            if (item.at("kind") == "variable" && item.at("name") == name) return &item;
            if (item.at("kind") == "menu")
                if (const nlohmann::json* found = find(item, name)) return found;
        }
        return nullptr;
    };
    const std::string device = "--device hartip://127.0.0.1:" + std::to_string(sim.port());
    for (const char* name : {"tag", "level_damping", "empty_value"}) {
        SCOPED_TRACE(name);
        const nlohmann::json tree = nlohmann::json::parse(http_exchange(port, get("/api/menu/3?lang=de", host)).body);
        const nlohmann::json* page = find(tree, name);
        ASSERT_NE(page, nullptr);
        const qvrtest::CliRun read = qvrtest::run_ddhost(device + " read " + name + " --json --lang de");
        ASSERT_EQ(read.exit_code, 0) << read.err;
        const nlohmann::json item = nlohmann::json::parse(read.out).at("values").at(name);
        EXPECT_GT(item.size(), 10u);
        for (const auto& [key, value] : item.items()) EXPECT_EQ(page->value(key, nlohmann::json()), value) << key;
        EXPECT_EQ(page->size(), item.size());
    }
}

// Requests whose body cannot come as announced are answered at once, not after the bound on reading a request,
// and the connection is closed. "At once" without a clock: each is answered while a request with a short body,
// sent before them all, still waits for the rest of its body; that one is then ended by the bound.
TEST_F(ServeTest, AnswersBrokenBodiesAtOnce) {
    const std::string head =
        "POST /api/write HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const int waiting = connect_to(port);
    ASSERT_GE(waiting, 0);
    const std::string short_body = head + "Content-Length: 100\r\n\r\nname=tag";
    ASSERT_EQ(send(waiting, short_body.data(), short_body.size(), MSG_NOSIGNAL), ssize_t(short_body.size()));
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"negative length", head + "Content-Length: -1\r\n\r\nname=tag", 400},
        {"length not a number", head + "Content-Length: 12abc\r\n\r\nname=tag", 400},
        {"length beyond the limit", head + "Content-Length: 99999999999999\r\n\r\nname=tag", 413},
        {"no length", head + "\r\nname=tag&value=X", 411},
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nname=\r\n", 411},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = http_exchange(port, c.request);
        EXPECT_EQ(a.status, c.status) << a.body;
    }
    EXPECT_TRUE(untouched(waiting)) << "the short body's request was ended before the broken ones were answered";
    // The body never comes whole: the bound on reading a request ends the wait.
    char buf[4096];
    pollfd p{waiting, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 30000), 1) << "no answer to a request whose body never came";
    const ssize_t n = recv(waiting, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0).rfind("HTTP/1.1 400", 0), 0u);
    EXPECT_TRUE(closed_by_server(waiting));
    close(waiting);
}

// A configuration goes out as `ddhost upload` writes it and comes back to be compared; a file is larger than any
// form, so the configuration paths alone take a body beyond 8 KiB. The review's check sends nothing.
TEST_F(ServeTest, ConfigurationsAndTheReviewsCheck) {
    const Answer file = http_exchange(port, get("/api/config", host));
    ASSERT_EQ(file.status, 200) << file.body;
    EXPECT_NE(file.head.find("Content-Disposition: attachment; filename=\"configuration.json\""), std::string::npos);
    EXPECT_NE(file.body.find("\"format\": \"qvr-configuration\""), std::string::npos) << file.body;
    ASSERT_GT(file.body.size(), 8u * 1024);
    const std::string compare = "POST /api/config/compare HTTP/1.1\r\nHost: " + host +
                                "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(file.body.size()) + "\r\n\r\n" + file.body;
    const Answer same = http_exchange(port, compare);
    EXPECT_EQ(same.status, 200) << same.body;
    EXPECT_EQ(same.body.rfind("{\"items\":[],\"unchanged\":", 0), 0u) << same.body;
    const Answer large = http_exchange(port, post(port, "/api/write", "name=tag&value=" + std::string(9000, 'A')));
    EXPECT_EQ(large.status, 413) << large.body;
    const Answer other = http_exchange(port, post(port, "/api/config/compare", "{\"format\":1}"));
    EXPECT_EQ(other.status, 422) << other.body;
    EXPECT_NE(other.body.find("not a configuration file"), std::string::npos) << other.body;

    const Answer refused = http_exchange(port, post(port, "/api/check", "name=security_locking&value=50000"));
    EXPECT_EQ(refused.status, 422);
    EXPECT_NE(refused.body.find("SECURITY LOCKING is outside its range 0 to 19999; nothing written"), std::string::npos)
        << refused.body;
    const Answer review = http_exchange(port, post(port, "/api/check", "name=security_locking&value=738"));
    EXPECT_EQ(review.status, 200) << review.body;
    EXPECT_NE(review.body.find("\"label\":\"SECURITY LOCKING\""), std::string::npos) << review.body;
    EXPECT_NE(review.body.find("\"new\":{\"text\":\"738\""), std::string::npos) << review.body;
    const Answer now = http_exchange(port, get("/api/menu/3", host));
    EXPECT_EQ(now.body.find("\"value\":738"), std::string::npos);  // nothing written by the check
}

// A request refused before its body was read ends its connection: the body is never taken for a request.
TEST_F(ServeTest, ARequestRefusedBeforeItsBodyEndsTheConnection) {
    const std::string refused = "POST /api/write HTTP/1.1\r\nHost: " + host +
                                "\r\nOrigin: http://attacker.example\r\nContent-Type: application/x-www-form-urlencoded"
                                "\r\nContent-Length: 15\r\n\r\nname=tag&value=";
    const Answer a = http_exchange(port, refused + "GET /api/identity HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    EXPECT_EQ(a.status, 403);
    EXPECT_THAT(a.body, Not(HasSubstr("HTTP/1.1 400")));
}

TEST_F(ServeTest, SlowClientsDoNotKeepOthersWaiting) {
    // 64 clients that begin a request and then send a header line a second, for as long as they are let: more
    // than there are workers.
    std::vector<int> slow;
    const std::string start = "GET /api/identity HTTP/1.1\r\nHost: " + host + "\r\n";
    for (int i = 0; i < 64; ++i) {
        const int fd = connect_to(port);
        ASSERT_GE(fd, 0);
        send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int line = 0; line < 15 && !done; ++line) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (int fd : slow) send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
        }
    });
    // The slow ones were accepted first (the listen queue keeps the order): a request that waited for a worker
    // would be answered only once the bound on reading a request has cut them off.
    const Answer a = http_exchange(port, get("/api/identity", host));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(untouched(slow.back())) << "answered only after the slow clients were cut off";
    // The trickling request itself is cut off, though each of its lines came within the read timeout.
    EXPECT_TRUE(closed_by_server(slow.front()));
    done = true;
    trickle.join();
    for (int fd : slow) close(fd);
}

// Requests sent together on one connection are answered in turn, also when the client has closed its side after
// sending them: what came whole is answered before the connection ends.
TEST_F(ServeTest, PipelinedRequestsOnAHalfClosedConnectionAreAnswered) {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    const std::string both = "GET /api/identity HTTP/1.1\r\nHost: " + host + "\r\n\r\n" + get("/api/texts", host);
    ASSERT_EQ(send(fd, both.data(), both.size(), MSG_NOSIGNAL), ssize_t(both.size()));
    shutdown(fd, SHUT_WR);
    timeval timeout{30, 0};  // liveness only: an answer comes at once
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string raw;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<size_t>(n));
    close(fd);
    const size_t first = raw.find("HTTP/1.1 200");
    ASSERT_EQ(first, 0u) << raw.substr(0, 200);
    EXPECT_NE(raw.find("HTTP/1.1 200", first + 1), std::string::npos) << "the second request was not answered";
}

TEST_F(ServeTest, LiveStreamsTurnedAwayAreClosedAndLeaveRoomForRequests) {
    const std::string request = "GET /api/live HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    std::vector<int> fds;
    int streaming = 0, refused = 0;
    for (int i = 0; i < 30; ++i) {
        // Opened first and left without a request: the server closes it only at its idle bound.
        const int idle = connect_to(port);
        ASSERT_GE(idle, 0);
        const int fd = connect_to(port);
        ASSERT_GE(fd, 0);
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
        pollfd p{fd, POLLIN, 0};
        char buf[512];
        const ssize_t n = poll(&p, 1, 30000) > 0 ? recv(fd, buf, sizeof buf - 1, 0) : 0;
        const std::string head(buf, n > 0 ? static_cast<size_t>(n) : 0);
        if (head.rfind("HTTP/1.1 200", 0) == 0) {
            ++streaming;
        } else if (head.rfind("HTTP/1.1 503", 0) == 0) {
            ++refused;
            // Closed with its answer, not at the idle bound: the connection opened before it is still open.
            EXPECT_TRUE(closed_by_server(fd)) << "turned-away stream " << i << " kept open";
            EXPECT_TRUE(untouched(idle)) << "turned-away stream " << i << " closed only as idle";
        }
        close(idle);
    }
    EXPECT_EQ(streaming, 8);
    EXPECT_EQ(refused, 22);
    // Answered while the streams hold their places (http_exchange gives up after 10 s without an answer).
    EXPECT_EQ(http_exchange(port, get("/api/identity", host)).status, 200);
    for (int fd : fds) close(fd);
}

TEST_F(ServeTest, ASecondServerOnThePortFailsWithOneLine) {
    // `timeout`: a second server that started anyway would serve until killed.
    const auto run = qvrtest::run_ddhost("serve --http " + host, qvrtest::Stderr::separate, "timeout 10");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("serve: cannot listen on " + host + ": the port is in use"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(http_exchange(port, get("/api/identity", host)).status, 200);
}

// A method whose page has gone (no request about it for the bound) is aborted, its abort processing answered
// as Abort, and writes are taken again.
TEST_F(ServeTest, AMethodNoPageFollowsIsAborted) {
    qvrtest::SimulatorProcess own({"serve", "--http", "127.0.0.1:0", "--method-timeout", "2"},
                                  {"--device", "hartip://127.0.0.1:" + std::to_string(sim.port())});
    const uint16_t p = own.port();
    ASSERT_NE(p, 0) << own.line();
    const Answer started = http_exchange(p, post(p, "/api/method/start", "name=press_meth"));
    ASSERT_EQ(started.status, 200) << started.body;
    // Asking after the method would count as following it: a write is refused while it runs and taken once the
    // server has ended it.
    int status = 409;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         status == 409 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = http_exchange(p, post(p, "/api/write", "name=message&value=A")).status;
    }
    EXPECT_EQ(status, 200) << "the method no page followed was not ended";
    const Answer state = http_exchange(p, get("/api/method", "127.0.0.1:" + std::to_string(p)));
    EXPECT_THAT(state.body, HasSubstr("\"phase\":\"ended\""));
    EXPECT_THAT(state.body, HasSubstr("No page has followed the method for 2 s: aborted."));
    EXPECT_THAT(state.body, HasSubstr("The method was aborted; its abort processing has run."));
    EXPECT_EQ(own.terminate(), 0);
}

// What another host writes is shown: at once after a refresh, and without one when the device's
// configuration-changed bit comes on.
TEST_F(ServeTest, ValuesChangedByAnotherHostAreReadAgain) {
    const std::string device = "--device hartip://127.0.0.1:" + std::to_string(sim.port());
    ASSERT_EQ(qvrtest::run_ddhost(device + " write 'message=\"OTHER HOST\"'").exit_code, 0);
    bool seen = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !seen && std::chrono::steady_clock::now() < until;) {
        seen = http_exchange(port, get("/api/menu/3", host)).body.find("OTHER HOST") != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(seen) << "the configuration-changed bit did not bring the other host's value";
    // The bit stays on: a second change shows on a refresh.
    ASSERT_EQ(qvrtest::run_ddhost(device + " write 'message=\"THIRD\"'").exit_code, 0);
    EXPECT_EQ(http_exchange(port, get("/api/refresh", host)).status, 200);
    EXPECT_THAT(http_exchange(port, get("/api/menu/3", host)).body, HasSubstr("THIRD"));
}

TEST(ServeCli, UsageErrors) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"serve --http 127.0.0.1", "--http wants ADDR:PORT"},
        {"serve --http 127.0.0.1:70000", "--http wants a port from 0 to 65535"},
        {"serve --token short", "--token wants at least 8 characters"},
        {"serve --lang xx", "--lang wants en, de, fr or kt, got \"xx\""},
        {"serve extra", "serve takes no arguments"},
        {"serve --method-timeout 0", "--method-timeout wants a whole number from 1 to 86400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = qvrtest::run_ddhost(c.args, qvrtest::Stderr::separate);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

// The page lives in ddhost-serve: the other subcommands load no HTTP or TLS library, and a ddhost whose
// ddhost-serve is missing says so in one line rather than failing some other way.
TEST(ServeCli, RunsInAProgramOfItsOwn) {
    const auto version = qvrtest::run_ddhost("--version", qvrtest::Stderr::separate, "LD_DEBUG=files");
    ASSERT_EQ(version.exit_code, 0) << version.err;
    for (const char* library : {"libssl", "libcrypto", "libcpp-httplib", "libpng"})
        EXPECT_THAT(version.err, Not(HasSubstr(library)));

    const std::string alone = ::testing::TempDir() + std::to_string(getpid()) + "_alone";
    ASSERT_EQ(std::system(("mkdir -p " + alone + " && cp " + QVR_DDHOST_PATH + " " + alone + "/").c_str()), 0);
    const int status = std::system(
        ("QVR_DEVICE=sim " + alone + "/ddhost --module " + QVR_MODULE_PATH + " serve 2>" + alone + "/err").c_str());
    const std::string err = qvrtest::slurp(alone + "/err");
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_THAT(err, HasSubstr("ddhost-serve is missing; reinstall ddhost"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    std::system(("rm -rf " + alone).c_str());
}

}  // namespace
