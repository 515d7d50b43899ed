// Runs the ddhost built with the tests and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "support/temp_files.h"
#include "support/test_paths.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvrtest {

struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;  // empty when standard error went into `out`
    // How often the simulation notice was said; it is taken out of `err` (or `out`), so that what a test
    // compares is what the command itself printed.
    int simulation_notices = 0;
};

// `text` without its lines that are the simulation notice, in whichever language it was said; how many there were.
inline int take_simulation_notices(std::string& text) {
    int n = 0;
    for (const std::string& lang : ddhost::known_languages()) {
        const std::string notice = ddhost::tool_text(ddhost::Tx::simulation_notice, lang) + "\n";
        for (size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at)) {
            if (at == 0 || text[at - 1] == '\n') {
                text.erase(at, notice.size());
                ++n;
            } else {
                ++at;
            }
        }
    }
    return n;
}

enum class Stderr { separate, into_out };

// The audit trail a ddhost run by the tests keeps, one a test process (ctest runs each test as one), unless
// `env` names another: the user's own trail is never written.
inline std::string audit_trail() { return ::testing::TempDir() + std::to_string(getpid()) + "_audit.jsonl"; }
// The configuration archive likewise: the user's own archive is never written.
inline std::string archive_file() { return ::testing::TempDir() + std::to_string(getpid()) + "_archive.db"; }

// A ddhost run that has not ended after this long hangs: the slowest runs (a full read at a modem's speed, under
// a sanitizer, beside other tests on two cores) take well under a minute.
constexpr int kDdhostRunLimitSeconds = 300;

// `args` are shell words as typed, redirections included; `env` goes before the command. The device is the
// in-process simulation unless `args` or `env` name another: a device named for the user's own ddhost (QVR_DEVICE,
// the settings file) is never asked. A run that hangs is killed and fails the test.
inline CliRun run_ddhost(const std::string& args, Stderr stderr_to = Stderr::separate, const std::string& env = "") {
    // ctest runs test processes side by side: file names carry the process id.
    const std::string base = ::testing::TempDir() + std::to_string(getpid()) + "_ddhost_";
    const std::string out = base + "out.txt", err = base + "err.txt";
    const std::string cmd = "QVR_DEVICE=sim QVR_AUDIT=" + audit_trail() + " QVR_ARCHIVE=" + archive_file() + " " + env +
                            " timeout -k 10 " + std::to_string(kDdhostRunLimitSeconds) + " " + QVR_DDHOST_PATH + " " +
                            args + " >" + out + (stderr_to == Stderr::into_out ? " 2>&1" : " 2>" + err);
    const int status = std::system(cmd.c_str());
    CliRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), "", 0};
    if (run.exit_code == 124 || run.exit_code == 137)
        ADD_FAILURE() << "ddhost " << args << " did not end within " << kDdhostRunLimitSeconds << " s";
    if (stderr_to == Stderr::separate) run.err = slurp(err);
    run.simulation_notices = take_simulation_notices(stderr_to == Stderr::separate ? run.err : run.out);
    return run;
}

// A configuration uploaded from the simulation into a file of the test's own, with texts of it replaced.
inline std::string edited_upload(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& replacements) {
    const std::string file = ::testing::TempDir() + std::to_string(getpid()) + "_" + name + ".json";
    EXPECT_EQ(run_ddhost("upload --out " + file).exit_code, 0);
    std::string config = slurp(file);
    for (const auto& [from, to] : replacements) {
        const size_t at = config.find(from);
        EXPECT_NE(at, std::string::npos) << from << "\n" << config;
        if (at != std::string::npos) config.replace(at, from.size(), to);
    }
    std::FILE* out = std::fopen(file.c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (out) {
        std::fputs(config.c_str(), out);
        std::fclose(out);
    }
    return file;
}

}  // namespace qvrtest
