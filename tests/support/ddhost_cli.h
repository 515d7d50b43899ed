// Runs the ddhost built with the tests and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include "support/temp_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qvrtest {

struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;  // empty when standard error went into `out`
};

enum class Stderr { separate, into_out };

// `args` are shell words as typed, redirections included; `env` goes before the command.
inline CliRun run_ddhost(const std::string& args, Stderr stderr_to = Stderr::separate, const std::string& env = "") {
    // ctest runs test processes side by side: file names carry the process id.
    const std::string base = ::testing::TempDir() + std::to_string(getpid()) + "_ddhost_";
    const std::string out = base + "out.txt", err = base + "err.txt";
    const std::string cmd = env + " " + QVR_DDHOST_PATH + " " + args + " >" + out +
                            (stderr_to == Stderr::into_out ? " 2>&1" : " 2>" + err);
    const int status = std::system(cmd.c_str());
    CliRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), ""};
    if (stderr_to == Stderr::separate) run.err = slurp(err);
    return run;
}

}  // namespace qvrtest
