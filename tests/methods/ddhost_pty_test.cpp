// ddhost on a real pseudo-terminal: run --interactive's live display rewrites one line, and Ctrl-C (the
// terminal's interrupt character) aborts the method through its abort processing, at a prompt as well;
// download asks before it writes, in the chosen language.
#include "support/ddhost_cli.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Reads what the terminal shows until `wanted` appears after `from`, or a few seconds pass.
bool read_until(int fd, std::string& shown, const std::string& wanted, size_t from = 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown.find(wanted, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return shown.find(wanted, from) != std::string::npos;
        shown.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// Waits for the child a few seconds, then kills it, so that a fault fails the test instead of hanging it.
int exit_status(pid_t pid) {
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

TEST(DdhostPty, CtrlCAbortsTheLiveDisplayAndThePrompt) {
    int fd = -1;
    const pid_t pid = ::forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(QVR_DDHOST_PATH, "ddhost", "run", "press_meth", "--interactive", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string shown;
    // Two showings of the live display, the second rewriting the first's line.
    ASSERT_TRUE(read_until(fd, shown, "\r\033[KMAX. PRESSURE")) << shown;
    const size_t first = shown.find("\r\033[KMAX. PRESSURE");
    ASSERT_TRUE(read_until(fd, shown, "\r\033[KMAX. PRESSURE", first + 1)) << shown;
    const size_t second = shown.find("\r\033[KMAX. PRESSURE", first + 1);
    EXPECT_TRUE(shown.find('\n', first) == std::string::npos || shown.find('\n', first) > second) << shown;

    // Ctrl-C at the live display: abort processing asks its question.
    ASSERT_EQ(::write(fd, "\x03", 1), 1);
    ASSERT_TRUE(read_until(fd, shown, "choice [0-1]: ")) << shown;
    // Ctrl-C at that prompt: no answer, the run ends as aborted by the user.
    ASSERT_EQ(::write(fd, "\x03", 1), 1);
    EXPECT_TRUE(read_until(fd, shown, "run press_meth: aborted by the user")) << shown;
    EXPECT_EQ(shown.find("sent command"), std::string::npos) << shown;  // no --verbose, and nothing chosen

    const int status = exit_status(pid);
    ::close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Without --yes, download asks on a terminal, in the language of --lang, and takes that language's yes; any
// other answer writes nothing.
TEST(DdhostPty, DownloadAsksInTheChosenLanguage) {
    const std::string file = qvrtest::edited_upload(
        "pty_config",
        // A setting the lock of the in-process simulation does not guard: the plan's check lets it to the question.
        {{"\"name\": \"descriptor\",\n      \"value\": \"LEVEL TANK 1\",",
          "\"name\": \"descriptor\",\n      \"value\": \"OTHER\","}});
    const std::string audit = qvrtest::audit_trail();

    const struct {
        const char* answer;
        const char* then;  // what the run says after the answer
    } cases[] = {{"n\n", "nichts geschrieben (--yes angeben"}, {"ja\n", " geschrieben, "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        int fd = -1;
        const pid_t pid = ::forkpty(&fd, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("QVR_DEVICE", "sim", 1);
            ::setenv("QVR_AUDIT", audit.c_str(), 1);
            ::execl(QVR_DDHOST_PATH, "ddhost", "download", file.c_str(), "--lang", "de", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string shown;
        ASSERT_TRUE(read_until(fd, shown, "1 Einstellung in das Gerät schreiben? [j/N] ")) << shown;
        ASSERT_EQ(::write(fd, c.answer, std::strlen(c.answer)), static_cast<ssize_t>(std::strlen(c.answer)));
        EXPECT_TRUE(read_until(fd, shown, c.then)) << shown;
        exit_status(pid);
        ::close(fd);
    }
    std::remove(file.c_str());
    std::remove(audit.c_str());
}

}  // namespace
