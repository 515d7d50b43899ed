// `ddhost simulate` as a child process on a loopback port, for tests that talk to it as a user would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qvrtest {

// `ddhost simulate ARGS` (or another long-running ddhost command line) in the background, its first line of
// output read; its standard error goes to `error_file` when one is given.
class SimulatorProcess {
public:
    explicit SimulatorProcess(std::vector<std::string> args, std::vector<std::string> command = {"simulate"},
                              const std::string& error_file = "") {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            if (!error_file.empty()) {
                const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err >= 0) dup2(err, STDERR_FILENO);
            }
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>(QVR_DDHOST_PATH)};
            for (auto& a : command) argv.push_back(a.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(QVR_DDHOST_PATH, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        // Wait for the line that says where it serves, at most ten seconds.
        wait_for("\n");
    }

    // Reads more output until it holds `text`, at most ten seconds; false when it does not come.
    bool wait_for(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            line_.append(buf, static_cast<size_t>(n));
        }
        return line_.find(text) != std::string::npos;
    }
    // The serial line of `simulate --pty` ("" until its line has come).
    std::string pty_path() {
        if (!wait_for(")\n")) return "";
        const size_t at = line_.find("serial line on ");
        if (at == std::string::npos) return "";
        const size_t from = at + 15;
        return line_.substr(from, line_.find(' ', from) - from);
    }
    ~SimulatorProcess() {
        if (pid_ > 0 && !exit_code_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    const std::string& line() const { return line_; }
    uint16_t port() const {
        const size_t at = line_.find("127.0.0.1:");
        return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(line_.substr(at + 10)));
    }
    // Sends SIGTERM and waits up to five seconds for the exit code (-1 when it does not exit).
    int terminate() {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return *exit_code_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // SIGKILL at once, as a power cut would; waits for the process to be gone.
    void kill_now() {
        if (pid_ <= 0 || exit_code_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exit_code_ = 128 + SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string line_;
    std::optional<int> exit_code_;
};

}  // namespace qvrtest
