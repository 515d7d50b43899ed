// ddhost serve runs the program ddhost-serve, which alone links the HTTP server and what it pulls in (TLS,
// compression, PNG): every other subcommand starts without loading them. ddhost-serve is the same command line
// with the page; it gets ddhost's own arguments and takes this process over (its pid, signals, exit code), so
// that `ddhost serve` behaves as one program. It is found beside ddhost (a build tree) or in its installed
// folder, relative to ddhost's own, so that an installed tree can be moved.
#include "ddhost.h"

#include <qvr/hart/secure_channel.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ddhost {

namespace {

// This process's arguments as it was started, its own name first.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> out;
    for (size_t from = 0; from < all.size();) {
        const size_t end = all.find('\0', from);
        out.push_back(all.substr(from, end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

}  // namespace

int cmd_serve(const Options&) {
    const std::string folder = qvr::hart::tls::program_folder();
    const std::string beside = folder + "/ddhost-serve";
    const std::string installed = folder + "/" QVR_SERVE_DIR_FROM_BIN "/ddhost-serve";
    const std::string program = ::access(beside.c_str(), X_OK) == 0 ? beside : installed;
    std::vector<std::string> args = own_arguments();
    if (args.empty()) throw OperationError{"serve: cannot read this process's arguments from /proc/self/cmdline"};
    args[0] = program;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    ::execv(program.c_str(), argv.data());
    const int e = errno;
    if (e == ENOENT)
        throw OperationError{"serve: " + installed + " is missing; reinstall ddhost, which brings the page with it"};
    throw OperationError{"serve: cannot run " + program + ": " + std::strerror(e)};
}

}  // namespace ddhost
