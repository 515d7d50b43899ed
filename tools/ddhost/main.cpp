// ddhost: parses the command line and hands over to one subcommand.
#include "ddhost.h"
#include "names.h"
#include "usage.h"

#include <qvr/refhost/dump.h>
#include <qvr/refhost/module_file.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string_view>

namespace ddhost {
namespace {

constexpr const char* kUsage =
    "usage: ddhost [--module PATH] info | list [KIND] | register | unregister | dump | trace KIND NAME | tree | "
    "layout COMMAND | run METHOD | identify | read NAME... | write NAME=VALUE... | watch | diagnose | scan | "
    "upload --out FILE | download FILE | "
    "simulate | serve [options]; "
    "ddhost --help for more";

constexpr const char* kHelp =
    "usage:\n"
    "  ddhost [--module PATH] info\n"
    "  ddhost [--module PATH] list  [KIND] [--lang en|de|fr|kt] [--json]  # registered items and their labels\n"
    "  ddhost [--module PATH] register | unregister        # DllRegisterServer / DllUnregisterServer\n"
    "  ddhost [--module PATH] dump  [--set NAME=VALUE]... [FAULT]  # the whole model as JSON\n"
    "  ddhost [--module PATH] trace KIND NAME [--set NAME=VALUE]... [FAULT]\n"
    "  ddhost [--module PATH] tree  [--menu NAME | --std N] [--lang en|de|fr|kt] [--set NAME=VALUE]... [--all]\n"
    "  ddhost [--module PATH] layout COMMAND [--set NAME=VALUE]...\n"
    "  ddhost [--module PATH] run METHOD [--set ...] [--respond CMD=RC[,RC...]]... [--select N[,N...]]\n"
    "                                [--edit 0|1[,...]] [--abort-after N] [--max-builtins N] [--json]\n"
    "                                [--interactive] [--verbose] [--lang en|de|fr|kt] [FAULT]\n"
    "  ddhost [--device URL] [--poll-address N] identify [--json]        # commands 0, 12, 13, 16\n"
    "  ddhost [--device URL] [--poll-address N] read NAME... [--json]\n"
    "  ddhost [--device URL] [--poll-address N] write NAME=VALUE...\n"
    "  ddhost [--device URL] [--poll-address N] watch [--period S] [--count N] [--json]\n"
    "  ddhost [--device URL] [--poll-address N] diagnose [--json]      # the diagnosis menu, status bits in words\n"
    "  ddhost [--device URL] scan [--json]   # command 0 at polling addresses 0-15; HART-IP or serial\n"
    "  ddhost [--device URL] [--poll-address N] upload --out FILE.json   # the configuration, saved\n"
    "  ddhost [--device URL] [--poll-address N] download FILE.json [--yes] # its settings, written back\n"
    "  ddhost [--module PATH] simulate [--listen ADDR:PORT] [--poll-address N] [--pty] [--state FILE.json]\n"
    "                                # HART-IP on 127.0.0.1:5094; with --pty a serial line on a pseudo-terminal\n"
    "                                # as well (its path printed), one device behind both\n"
    "  ddhost [--device URL] [--poll-address N] serve [--http ADDR:PORT] [--lang en|de|fr|kt] [--token TOKEN]\n"
    "                                # the configurator page, http://127.0.0.1:8080/\n"
    "  FAULT: --fail-at N [--fail-with CODE]   # the N-th host call of the module fails (default E_FAIL)\n"
    "\n"
    "--device: sim (the in-process simulation, the default), hartip://HOST[:PORT] (TCP) or\n"
    "hartip+udp://HOST[:PORT], port 5094 by default, or serial:PATH, a HART modem at 1200 bit/s 8O1 with RTS\n"
    "keyed around each request (--no-rts for a modem that keys itself); tree, dump and run read from it as well.\n"
    "file:CONFIG.json opens a saved configuration (upload's file) without a device: tree shows the offline\n"
    "root menu, write changes its settings (checked by the module, the file written whole), download applies it\n"
    "to a device later; watch, scan, download to it and run (every method) refuse it.\n"
    "--module defaults to the module beside ddhost. --set values: a decimal integer, a number with a\n"
    "decimal point, empty, or a double-quoted string, which the variable's type must hold. KIND: variable,\n"
    "command, menu, method, array, collection, unit, refresh. Exit codes: 0 success, 1 the operation\n"
    "failed (module, device, file), 2 usage error.\n"
    "\n"
    "ddhost SUBCOMMAND --help (or ddhost help SUBCOMMAND) shows one subcommand's options; ddhost --version\n"
    "the tool's and the module's versions.\n";

// The module beside the tool (the build tree), else the installed one, found relative to the tool's own folder
// so that an installed tree can be moved.
std::string default_module_path() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "QVR7E_2C_0305.so";
    std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    const std::string beside = dir + "/QVR7E_2C_0305.so";
    const std::string installed = dir + "/" QVR_MODULE_DIR_FROM_BIN "/QVR7E_2C_0305.so";
    if (::access(beside.c_str(), F_OK) != 0 && ::access(installed.c_str(), F_OK) == 0) return installed;
    return beside;
}

constexpr const char* kValueOptions[] = {"--module", "--set", "--lang", "--respond", "--select", "--edit",
                                         "--abort-after", "--max-builtins", "--fail-at", "--fail-with", "--listen",
                                         "--poll-address", "--device", "--period", "--count", "--menu", "--std",
                                         "--out", "--state", "--http", "--token"};
constexpr const char* kFlags[] = {"--json", "--interactive", "--all", "--verbose", "--pty", "--no-rts", "--yes"};

bool takes_value(std::string_view option) {
    for (const char* o : kValueOptions)
        if (option == o) return true;
    return false;
}

bool is_flag(std::string_view option) {
    for (const char* o : kFlags)
        if (option == o) return true;
    return false;
}

std::vector<std::string> all_options() {
    std::vector<std::string> out(std::begin(kValueOptions), std::end(kValueOptions));
    out.insert(out.end(), std::begin(kFlags), std::end(kFlags));
    out.emplace_back("--help");
    out.emplace_back("--version");
    return out;
}

Options parse(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // `ddhost SUBCOMMAND ... --help` asks for that subcommand's help.
            opt.positional.assign(1, opt.command);
            if (opt.command.empty() || opt.command == "help") opt.positional.clear();
            opt.command = "help";
            return opt;
        }
        if (arg == "--version") {
            opt.command = "version";
            opt.positional.clear();
            continue;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (opt.command.empty()) opt.command = arg;
            else opt.positional.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        if (is_flag(name)) {
            if (has_value) throw UsageError{name + " takes no value"};
            opt.extra.emplace_back(name, "");
            continue;
        }
        if (!takes_value(name)) throw UsageError{unknown_name("option", name, all_options())};
        if (!has_value) {
            if (i + 1 >= argc) throw UsageError{name + " needs a value"};
            value = argv[++i];
        }
        if (name == "--module") {
            if (value.empty()) throw UsageError{"--module needs a file name"};
            opt.module_path = value;
        } else if (name == "--set") {
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError{"--set wants NAME=VALUE, got \"" + value + "\""};
            const std::string variable = value.substr(0, eq);
            try {
                opt.sets.push_back({variable, value.substr(eq + 1), parse_set_value(value.substr(eq + 1))});
            } catch (const UsageError& e) {
                throw UsageError{"--set " + variable + ": " + e.message};
            }
        } else {
            opt.extra.emplace_back(name, value);
        }
    }
    if (opt.module_path.empty()) opt.module_path = default_module_path();
    return opt;
}

// The options each subcommand takes besides --module.
struct Takes {
    const char* command;
    std::initializer_list<std::string_view> options;
};
const Takes kTakes[] = {
    {"info", {}},
    {"register", {}},
    {"unregister", {}},
    {"dump", {"--set", "--fail-at", "--fail-with"}},
    {"trace", {"--set", "--fail-at", "--fail-with"}},
    {"tree", {"--set", "--lang", "--all", "--menu", "--std"}},
    {"layout", {"--set"}},
    {"run", {"--set", "--respond", "--select", "--edit", "--abort-after", "--max-builtins", "--json", "--interactive",
             "--lang", "--fail-at", "--fail-with", "--verbose"}},
    {"simulate", {"--listen", "--poll-address", "--pty", "--state"}},
    {"scan", {"--json"}},
    {"identify", {"--json", "--lang"}},
    {"read", {"--json", "--lang"}},
    {"write", {"--lang"}},
    {"watch", {"--period", "--count", "--json", "--lang"}},
    {"serve", {"--http", "--lang", "--token"}},
    {"list", {"--json", "--lang"}},
    {"diagnose", {"--json", "--lang"}},
    {"upload", {"--out", "--lang"}},
    {"download", {"--yes", "--lang"}},
};

// Where the device is: the subcommands that talk to one take these besides their own.
bool device_option(std::string_view option, std::string_view command) {
    if (option != "--device" && option != "--no-rts" && option != "--poll-address") return false;
    // scan goes through every polling address itself.
    if (command == "scan") return option != "--poll-address";
    for (std::string_view c :
         {"identify", "read", "write", "watch", "diagnose", "upload", "download", "tree", "dump", "run", "serve"})
        if (command == c) return true;
    return false;
}

void refuse_foreign_options(const Options& opt) {
    for (const Takes& t : kTakes) {
        if (opt.command != t.command) continue;
        auto refuse = [&](std::string_view option) {
            if (device_option(option, opt.command)) return;
            for (std::string_view o : t.options)
                if (o == option) return;
            throw UsageError{opt.command + " does not take " + std::string(option)};
        };
        if (!opt.sets.empty()) refuse("--set");
        for (const auto& kv : opt.extra) refuse(kv.first);
        if (opt.has("--fail-with") && !opt.has("--fail-at")) throw UsageError{"--fail-with needs --fail-at"};
    }
}

std::vector<std::string> subcommand_names() {
    std::vector<std::string> out;
    for (const Takes& t : kTakes) out.emplace_back(t.command);
    return out;
}

// `ddhost --help`, `ddhost help SUBCOMMAND`, `ddhost SUBCOMMAND --help`.
int print_help(const Options& opt) {
    if (opt.positional.empty()) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (opt.positional.size() > 1) throw UsageError{"help takes at most one SUBCOMMAND"};
    const std::vector<std::string> names = subcommand_names();
    std::string text = subcommand_help(opt.positional[0]);
    // A subcommand without a help page of its own is described in the general help.
    if (text.empty() && std::find(names.begin(), names.end(), opt.positional[0]) != names.end()) text = kHelp;
    if (text.empty()) throw UsageError{unknown_name("subcommand", opt.positional[0], names)};
    std::fputs(text.c_str(), stdout);
    return 0;
}

// The tool's version, then the module's as its version block states it.
int print_version(const Options& opt) {
    std::printf("ddhost %s\n", QVR_VERSION);
    std::fflush(stdout);
    std::string error;
    const auto file = qvr::refhost::ModuleFile::load(opt.module_path, &error);
    if (!file) throw OperationError{error};
    const QvrVersionInfo* v = file->version();
    if (!v) throw OperationError{opt.module_path + " has no version block"};
    std::printf("module %s %s (file version %s)\n", opt.module_path.c_str(),
                qvr::refhost::version_text(v->product_version).c_str(),
                qvr::refhost::version_text(v->file_version).c_str());
    return 0;
}

int dispatch(const Options& opt) {
    const std::string& c = opt.command;
    if (c.empty()) throw UsageError{kUsage};
    if (c == "help") return print_help(opt);
    if (c == "version") return print_version(opt);
    refuse_foreign_options(opt);
    if (c == "info") return cmd_info(opt);
    if (c == "register") return cmd_register(opt);
    if (c == "unregister") return cmd_unregister(opt);
    if (c == "dump") return cmd_dump(opt);
    if (c == "trace") return cmd_trace(opt);
    if (c == "tree") return cmd_tree(opt);
    if (c == "layout") return cmd_layout(opt);
    if (c == "run") return cmd_run(opt);
    if (c == "identify") return cmd_identify(opt);
    if (c == "read") return cmd_read(opt);
    if (c == "write") return cmd_write(opt);
    if (c == "watch") return cmd_watch(opt);
    if (c == "diagnose") return cmd_diagnose(opt);
    if (c == "upload") return cmd_upload(opt);
    if (c == "download") return cmd_download(opt);
    if (c == "simulate") return cmd_simulate(opt);
    if (c == "scan") return cmd_scan(opt);
    if (c == "serve") return cmd_serve(opt);
    if (c == "list") return cmd_list(opt);
    throw UsageError{unknown_name("subcommand", c, subcommand_names()) + " (ddhost --help lists them)"};
}

}  // namespace
}  // namespace ddhost

int main(int argc, char** argv) {
    try {
        return ddhost::dispatch(ddhost::parse(argc, argv));
    } catch (const ddhost::UsageError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "ddhost: %s\n", e.message.c_str());
        return 2;
    } catch (const ddhost::OperationError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "ddhost: %s\n", e.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "ddhost: %s\n", e.what());
        return 1;
    }
}
