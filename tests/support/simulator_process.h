// `ddhost simulate` as a child process on a loopback port, for tests that talk to it as a user would; and any
// other long-running program a test starts and must end (ChildProcess).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_paths.h"

namespace qvrtest {

// How long a started program may take to say it is ready, or to end once asked: far more than it needs, since
// tests run under sanitizers beside others on two cores; a program that takes longer hangs.
constexpr auto kProcessLiveness = std::chrono::seconds(30);

// A program run in the background (`argv[0]` found on the PATH), its standard output (and standard error, with
// `merge_stderr`) read as it comes; standard error goes to `error_file` when one is given. Its standard input is a
// pipe kept open until the process is ended. The destructor kills a process that is still running and reaps it.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv, const std::string& error_file = "",
                          bool merge_stderr = false) {
        // A ddhost started here keeps its archive beside the test's own, never in the user's, unless told another.
        // The environment is made before the fork.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        if (!std::getenv("QVR_ARCHIVE")) {
            const char* tmp = std::getenv("TMPDIR");
            env.push_back("QVR_ARCHIVE=" + std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::to_string(getpid()) +
                          "_archive.db");
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2], in[2];
        if (pipe(out) != 0) return;
        if (pipe(in) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            if (merge_stderr) {
                dup2(out[1], STDERR_FILENO);
            } else if (!error_file.empty()) {
                const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err >= 0) dup2(err, STDERR_FILENO);
            }
            for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execvpe(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        out_ = out[0];
        in_ = in[1];
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0 && !exit_code_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (in_ >= 0) close(in_);
    }

    // Reads more output until it holds `text`; false when it does not come within kProcessLiveness.
    bool wait_for(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kProcessLiveness;
        while (line_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            if (!read_some()) break;
        return line_.find(text) != std::string::npos;
    }

    // The rest of the first whole line of output that begins with `start`; nullopt when none comes within
    // kProcessLiveness.
    std::optional<std::string> line_after(const std::string& start) {
        const auto deadline = std::chrono::steady_clock::now() + kProcessLiveness;
        for (;;) {
            for (size_t at = line_.find(start); at != std::string::npos; at = line_.find(start, at + 1)) {
                const size_t end = line_.find('\n', at);
                if ((at == 0 || line_[at - 1] == '\n') && end != std::string::npos)
                    return line_.substr(at + start.size(), end - at - start.size());
            }
            if (std::chrono::steady_clock::now() >= deadline || !read_some()) return std::nullopt;
        }
    }

    // What it has printed so far.
    const std::string& line() const { return line_; }

    // Sends SIGTERM and waits for the exit code (-1 when it does not exit within kProcessLiveness).
    int terminate() {
        if (exit_code_) return *exit_code_;
        kill(pid_, SIGTERM);
        return wait_exit();
    }

    // Waits for the process to end by itself, reading what it prints meanwhile; its exit code (128 + the signal's
    // number for a signal), or -1 when it does not end within kProcessLiveness.
    int wait_exit() {
        if (exit_code_) return *exit_code_;
        const auto deadline = std::chrono::steady_clock::now() + kProcessLiveness;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                while (read_some()) {}
                return *exit_code_;
            }
            if (!read_some())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));  // output closed: exit is near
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
    // Takes what has come within a tenth of a second; false once the output is closed.
    bool read_some() {
        if (out_ < 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) return true;
        char buf[256];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) {
            close(out_);
            out_ = -1;
            return false;
        }
        line_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    std::string line_;
    std::optional<int> exit_code_;
};

// `ddhost simulate ARGS` (or another long-running ddhost command line) in the background, its first line of
// output read; its standard error goes to `error_file` when one is given.
class SimulatorProcess : public ChildProcess {
public:
    explicit SimulatorProcess(std::vector<std::string> args, std::vector<std::string> command = {"simulate"},
                              const std::string& error_file = "")
        : ChildProcess(argv(command, args), error_file) {
        wait_for("\n");  // the line that says where it serves
    }

    // The serial line of `simulate --pty` ("" until its line has come).
    std::string pty_path() {
        if (!wait_for(")\n")) return "";
        const size_t at = line().find("serial line on ");
        if (at == std::string::npos) return "";
        const size_t from = at + 15;
        return line().substr(from, line().find(' ', from) - from);
    }
    uint16_t port() const {
        const size_t at = line().find("127.0.0.1:");
        return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(line().substr(at + 10)));
    }

private:
    static std::vector<std::string> argv(const std::vector<std::string>& command,
                                         const std::vector<std::string>& args) {
        std::vector<std::string> all{QVR_DDHOST_PATH};
        all.insert(all.end(), command.begin(), command.end());
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

}  // namespace qvrtest
