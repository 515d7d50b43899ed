// ddhost: parses the command line and hands over to one subcommand.
#include "archive/archive_store.h"
#include "cli/declare.h"
#include "cli/names.h"
#include "cli/usage.h"
#include "ddhost.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "session/audit_trail.h"
#include "session/device_session.h"

#include <qvr/hart/secure_channel.h>
#include <qvr/hart/simulated_transmitter.h>
#include <qvr/hart/universal_commands.h>
#include <qvr/refhost/dump.h>
#include <qvr/refhost/module_file.h>

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>

namespace ddhost {
namespace {

constexpr const char* kUsage =
    "usage: ddhost [--module PATH] info | list [KIND] | register | unregister | dump | trace KIND NAME | tree | "
    "layout COMMAND | run METHOD | identify | read NAME... | write NAME=VALUE... | watch | diagnose | send CMD | "
    "conform | scan | "
    "upload [--out FILE] | download FILE|@N | history | compare A B | audit | audit-log | "
    "simulate | serve [options]; "
    "ddhost --help for more";

constexpr const char* kHelp =
    "usage:\n"
    "  ddhost [--module PATH] info\n"
    "  ddhost [--module PATH] list  [KIND] [--all] [--lang en|de|fr|kt] [--json]  # registered items, labels\n"
    "  ddhost [--module PATH] register | unregister        # DllRegisterServer / DllUnregisterServer\n"
    "  ddhost [--module PATH] dump  [--set NAME=VALUE]... [FAULT]  # the whole model as JSON\n"
    "  ddhost [--module PATH] trace KIND NAME [--set NAME=VALUE]... [FAULT]\n"
    "  ddhost [--module PATH] tree  [--menu NAME | --std N] [--lang en|de|fr|kt] [--set NAME=VALUE]... [--all]\n"
    "  ddhost [--module PATH] layout COMMAND [--set NAME=VALUE]...\n"
    "  ddhost [--module PATH] run METHOD [--set ...] [--respond CMD=RC[,RC...]]... [--select N[,N...]]\n"
    "                                [--edit 0|1[,...]] [--abort-after N] [--max-builtins N] [--json]\n"
    "                                [--interactive] [--verbose] [--force] [--lang en|de|fr|kt] [FAULT]\n"
    "  ddhost [--device URL] [--poll-address N] identify [--json]        # commands 0, 12, 13, 16\n"
    "  ddhost [--device URL] [--poll-address N] read NAME... [--json]\n"
    "  ddhost [--device URL] [--poll-address N] write NAME=VALUE...\n"
    "  ddhost [--device URL] [--poll-address N] watch [--period S] [--count N] [--json]\n"
    "  ddhost [--device URL] [--poll-address N] diagnose [--json]      # the diagnosis menu, status bits in words\n"
    "  ddhost [--device URL] [--poll-address N] send CMD [--data HEX] [--yes] [--json]   # one command, raw\n"
    "  ddhost [--device URL] [--poll-address N] conform [--writes [--yes]] [--json] [--junit FILE]\n"
    "                                # every command checked against the module's description\n"
    "  ddhost [--device URL] scan [FIRST-LAST] [--json]   # command 0 at polling addresses 0-63; HART-IP, serial\n"
    "  ddhost [--device URL] [--poll-address N] upload [--out FILE.json]  # the configuration, archived\n"
    "  ddhost [--device URL] [--poll-address N] download FILE.json|@N [--yes] # its settings, written back\n"
    "  ddhost history [--device URL | --tag TAG | --long-address HEX] [--json] [--export FILE.json]\n"
    "                 [--import FILE.json]...   # the archive: each device's snapshots and their changes\n"
    "  ddhost compare A B [--json] [--lang en|de|fr|kt]   # A, B: @N, @latest, a saved file or device\n"
    "  ddhost audit [--since TIME] [--lang en|de|fr|kt] [--json]   # every write the host made, from the audit trail\n"
    "  ddhost [--device URL] audit-log [--json]   # the device's log of HART-IP sessions (version 2)\n"
    "  ddhost [--module PATH] simulate [--listen ADDR:PORT] [--poll-address N[,N...]] [--foreign N]...\n"
    "                                  [--pty [--baud N [--turnaround MS]]] [--state FILE.json]\n"
    "                                  [--psk-file FILE [--allow-v1]] [--level M] [--fault NAME]\n"
    "                                # HART-IP on 127.0.0.1:5094; with --pty a serial line on a pseudo-terminal\n"
    "                                # as well (its path printed), one device behind both; --baud paces it\n"
    "  ddhost [--device URL] [--poll-address N] serve [--http ADDR:PORT] [--lang en|de|fr|kt] [--token TOKEN]\n"
    "                                [--method-timeout S]\n"
    "                                # the configurator page, http://127.0.0.1:8080/\n"
    "  FAULT: --fail-at N [--fail-with CODE]   # the N-th host call of the module fails (default E_FAIL)\n"
    "\n"
    "--device: sim (the in-process simulation, the default), hartip://HOST[:PORT] (TCP) or\n"
    "hartip+udp://HOST[:PORT], port 5094 by default, hartips:// or hartips+udp:// (HART-IP version 2 over TLS\n"
    "or DTLS, with --psk-identity ID and --psk-key-file FILE), or serial:PATH, a HART modem at 1200 bit/s 8O1 with RTS\n"
    "keyed around each request (--no-rts for a modem that keys itself); tree, dump and run read from it as well.\n"
    "file:CONFIG.json opens a saved configuration (upload's file) without a device: tree shows the offline\n"
    "root menu, write changes its settings (checked by the module, the file written whole), download applies it\n"
    "to a device later; watch, scan, download to it and run (every method) refuse it.\n"
    "--universal (identify, read, write, watch, diagnose, serve): the universal view, which a device no\n"
    "installed module describes always gets: universal commands decoded by ddhost (read pv loop_current ...).\n"
    "--module defaults to the module beside ddhost. --set values: a decimal integer, a number with a\n"
    "decimal point, empty, or a double-quoted string, which the variable's type must hold. KIND: variable,\n"
    "command, menu, method, array, collection, unit, refresh. Exit codes: 0 success, 1 the operation\n"
    "failed (module, device, file), 2 usage error.\n"
    "Every write to a device (write, download, the page, a method's write commands) is recorded before it is\n"
    "sent and after, in $XDG_STATE_HOME/ddhost/audit.jsonl (~/.local/state/ddhost/audit.jsonl; QVR_AUDIT sets\n"
    "another file); a trail that cannot be written stops the write before it is sent.\n"
    "upload, write, download and the page keep a snapshot of the configuration in the archive,\n"
    "$XDG_DATA_HOME/ddhost/archive.db (~/.local/share/ddhost/archive.db; QVR_ARCHIVE or --archive FILE sets\n"
    "another); --no-archive keeps none for one command.\n"
    "\n"
    "ddhost SUBCOMMAND --help (or ddhost help SUBCOMMAND) shows one subcommand's options; ddhost help VARIABLE\n"
    "(or read VARIABLE --help) the module's help text of a variable; ddhost --version\n"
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

// Each subcommand and the options it takes besides --module, declared with their types, ranges and
// descriptions (cli/declare.h), in the order its help lists them.
struct Subcommand {
    const char* name;
    int (*run)(const Options&);
    void (*declare)(Declare&, Options&);
};

void none(Declare&, Options&) {}

void dump_options(Declare& d, Options& o) {
    set_option(d, o);
    fault_options(d, o);
    device_options(d, o);
}

void trace_options(Declare& d, Options& o) {
    set_option(d, o);
    fault_options(d, o);
}

void tree_options(Declare& d, Options& o) {
    lang_option(d, o);
    set_option(d, o);
    d.flag("--all", o.tree.all, "show invalid items too, marked [invalid]");
    d.flag("--help-texts", o.tree.help_texts, "show each item's help text from the module under it");
    d.text("--menu", "NAME", o.tree.menu, "show this menu instead of the root menu");
    // The standard menu slots a module may name.
    d.whole("--std", "N", o.tree.std_menu, 1, 12, "show the module's standard menu N");
    device_options(d, o);
}

void run_options(Declare& d, Options& o) {
    set_option(d, o);
    lang_option(d, o);
    d.value("--respond", "CMD=RC[,RC...]", "the device answers command CMD with these response codes in turn",
            [&o, lang = d.lang()](const std::string& s) {
                const size_t eq = s.find('=');
                if (eq == std::string::npos) refuse_value("--respond", "CMD=RC[,RC...]", s, lang);
                const std::vector<int32_t> codes = whole_list("--respond", s.substr(eq + 1), 0, 255, lang);
                o.run.respond.push_back({static_cast<int>(whole_value("--respond", s.substr(0, eq), 0, 255, lang)),
                                         std::vector<int>(codes.begin(), codes.end())});
            });
    // A selection's options count from 0 (whether the dialog has that one shows only when it asks); an edit is
    // accepted (0) or cancelled (1).
    d.wholes("--select", "N[,N...]", o.run.select, 0, INT32_MAX,
             "the option chosen at each selection, 0-based, in turn");
    d.wholes("--edit", "0|1[,...]", o.run.edit, 0, 1, "each value entry: 0 accepts the value, 1 cancels");
    d.whole("--abort-after", "N", o.run.abort_after, 1, kNoLimit,
            "Abort reads true from the N-th abort-checked builtin call on");
    d.whole("--max-builtins", "N", o.run.max_builtins, 1, kNoLimit,
            "end a run that does not end by itself (default 10000)");
    d.flag("--interactive", o.run.interactive, "answer on the terminal");
    d.flag("--verbose", o.run.verbose, "also show each command sent to the device");
    d.flag("--force", o.run.force, "run the method even where the module says it is not valid now");
    json_option(d, o, "the run as JSON");
    fault_options(d, o);
    device_options(d, o);
}

void simulate_options(Declare& d, Options& o) {
    d.endpoint("--listen", o.simulate.listen, "where to serve (default 127.0.0.1:5094)");
    d.flag("--pty", o.simulate.pty, "also answer on a pseudo-terminal, as a serial line");
    d.whole("--baud", "N", o.simulate.baud, 300, 115200,
            "pace that line at N bit/s (a HART modem: 1200); default: no pacing");
    d.whole("--turnaround", "MS", o.simulate.turnaround, 0, 1000,
            "the device's pause before each answer (default 20-50, varying)");
    // HART 5 devices answer command 0 at polling addresses 0 to 15; a HART 7 device up to 63.
    d.wholes("--poll-address", "N[,N...]", o.simulate.poll_addresses, 0, 15,
             "the device's polling address (0-15); a list puts a transmitter at each");
    d.wholes("--foreign", "N", o.simulate.foreign, 0, 63,
             "also a HART 7 transmitter of another make at polling address N\n"
             "(0-63), answering universal commands only; may be repeated");
    d.text("--state", "FILE.json", o.simulate.state,
           "keep the devices in this file: loaded at start, saved by each write");
    d.text("--psk-file", "FILE", o.simulate.psk_file,
           "serve HART-IP version 2 over TLS and DTLS with the keys of FILE, lines\n"
           "\"IDENTITY HEXKEY\" (private: chmod 600); version 1 is then refused");
    d.flag("--allow-v1", o.simulate.allow_v1, "with --psk-file: also serve version 1 sessions, in the clear");
    d.metres("--level", "M", o.simulate.level, 0, 100,
             "hold the process level at M metres of liquid above the sensor\n(default: it drifts slowly around 2.1 m)");
    std::vector<std::string> faults;
    for (const auto& fault : qvr::hart::SimulatedTransmitter::faults()) faults.push_back(fault.first);
    d.choice("--fault", o.simulate.fault, faults,
             "a sensor fault: its error in the status (command 48), the device\n"
             "status's malfunction bit and the alarm current alarm_selection_code_1 selects");
}

// scan goes through every polling address itself.
void scan_options(Declare& d, Options& o) {
    device_option(d, o, "hartip://, hartip+udp://, hartips://, hartips+udp:// or serial:PATH");
    no_rts_option(d, o, "serial: the modem keys its carrier itself");
    lang_option(d, o);
    json_option(d, o, "as JSON");
}

void device_lang(Declare& d, Options& o) {
    device_options(d, o);
    lang_option(d, o);
}

void device_lang_json(Declare& d, Options& o) {
    device_lang(d, o);
    json_option(d, o, "as JSON");
}

// The subcommands with a universal view take --universal (before the subcommand too).
void universal_option(Declare& d, Options& o) {
    d.flag("--universal", o.universal,
           "the universal view for this module's device too (universal commands decoded\n"
           "by ddhost); a device no installed module describes always gets it");
}

void universal_json(Declare& d, Options& o) {
    device_lang_json(d, o);
    universal_option(d, o);
}

void write_options(Declare& d, Options& o) {
    device_lang(d, o);
    universal_option(d, o);
    archive_options(d, o);
}

void watch_options(Declare& d, Options& o) {
    device_lang(d, o);
    d.seconds("--period", "S", o.watch.period, 0.05, 3600, "seconds between refreshes");
    d.whole("--count", "N", o.watch.count, 1, kNoLimit, "stop after N refreshes");
    json_option(d, o, "one JSON object a refresh");
    universal_option(d, o);
}

void send_options(Declare& d, Options& o) {
    device_lang_json(d, o);
    d.value("--data", "HEX", "the request's data bytes, as 0A1B or \"0A 1B\"",
            [&o, lang = d.lang()](const std::string& s) {
                auto bytes = qvr::hart::parse_hex(s);
                if (!bytes) refuse_value("--data", tool_text(Tx::hex_bytes, lang, {"0A1B", "\"0A 1B\""}), s, lang);
                o.data = std::move(*bytes);
            });
    d.flag("--yes", o.yes, "send a command that may change the device");
}

void conform_options(Declare& d, Options& o) {
    universal_json(d, o);
    d.flag("--writes", o.conform.writes, "also send each write command with the values just read, and read back");
    d.flag("--yes", o.yes, "with --writes: send them without asking");
    d.text("--junit", "FILE", o.conform.junit, "also write the report as JUnit XML to FILE");
}

void serve_options(Declare& d, Options& o) {
    device_lang(d, o);
    d.endpoint("--http", o.serve.http, "where to serve the page (default 127.0.0.1:8080; port 0: a free one)");
    d.value("--token", "TOKEN", "what every write and method run must carry (8 characters or more)",
            [&o, lang = d.lang()](const std::string& s) {
                if (s.size() < 8) throw UsageError{tool_text(Tx::at_least_chars, lang, {"--token", "8"})};
                o.serve.token = s;
            });
    d.whole("--method-timeout", "S", o.serve.method_timeout, 1, 86400,
            "a method run no open page follows for S seconds is aborted (default 30)");
    universal_option(d, o);
    archive_options(d, o);
}

void list_options(Declare& d, Options& o) {
    lang_option(d, o);
    json_option(d, o, "a JSON array of {kind, name, label}, commands with a number, methods with runnable");
    d.flag("--all", o.list_all, "list the methods the module runs itself (pre-/post-edit actions) too, marked");
}

void upload_options(Declare& d, Options& o) {
    device_lang(d, o);
    d.text("--out", "FILE.json", o.out, "also save the configuration to this file");
    archive_options(d, o);
}

void download_options(Declare& d, Options& o) {
    device_lang(d, o);
    d.flag("--yes", o.yes, "write without asking");
    archive_options(d, o);
}

void history_options(Declare& d, Options& o) {
    device_lang_json(d, o);
    d.text("--tag", "TAG", o.history.tag, "only the device last seen with this tag");
    d.value("--long-address", "HEX", "only the device of this long address (5 bytes in hex)",
            [&o, lang = d.lang()](const std::string& s) {
                o.history.long_address = normal_long_address(s);
                if (o.history.long_address->empty())
                    refuse_value("--long-address", tool_text(Tx::hex_bytes, lang, {"115E04A824", "\"11 5E 04 A8 24\""}),
                                 s, lang);
            });
    d.text("--export", "FILE.json", o.history.export_file, "write the whole archive (or the device's part) to FILE");
    d.value("--import", "FILE.json", "store a saved configuration or an exported archive (repeatable)",
            [&o](const std::string& s) { o.history.import_files.push_back(s); });
    archive_file_option(d, o);
}

void compare_options(Declare& d, Options& o) {
    device_lang_json(d, o);
    archive_file_option(d, o);
}

void audit_options(Declare& d, Options& o) {
    json_option(d, o, "a JSON array of the records");
    lang_option(d, o);
    d.value("--since", "TIME", "only records from this UTC date or date-time on (ISO 8601)",
            [&o, lang = d.lang()](const std::string& s) {
                o.since = audit_time_from(s);
                if (o.since.empty())
                    refuse_value("--since", tool_text(Tx::date_or_time, lang, {"YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS]"}),
                                 s, lang);
            });
}

void audit_log_options(Declare& d, Options& o) {
    device_option(d, o,
                  "the HART-IP device, hartips://HOST[:PORT] (a version 2 session); default:\n"
                  "$QVR_DEVICE, else \"device\" in ~/.config/qvr/ddhost.json");
    lang_option(d, o);
    json_option(d, o, "a JSON array of the session records");
}

const Subcommand kSubcommands[] = {
    {"info", cmd_info, none},
    {"register", cmd_register, none},
    {"unregister", cmd_unregister, none},
    {"dump", cmd_dump, dump_options},
    {"trace", cmd_trace, trace_options},
    {"tree", cmd_tree, tree_options},
    {"layout", cmd_layout, set_option},
    {"run", cmd_run, run_options},
    {"simulate", cmd_simulate, simulate_options},
    {"scan", cmd_scan, scan_options},
    {"identify", cmd_identify, universal_json},
    {"read", cmd_read, universal_json},
    {"write", cmd_write, write_options},
    {"watch", cmd_watch, watch_options},
    {"serve", cmd_serve, serve_options},
    {"list", cmd_list, list_options},
    {"diagnose", cmd_diagnose, universal_json},
    {"send", cmd_send, send_options},
    {"conform", cmd_conform, conform_options},
    {"upload", cmd_upload, upload_options},
    {"download", cmd_download, download_options},
    {"audit", cmd_audit, audit_options},
    {"audit-log", cmd_audit_log, audit_log_options},
    {"history", cmd_history, history_options},
    {"compare", cmd_compare, compare_options},
};

std::vector<std::string> subcommand_names() {
    std::vector<std::string> out;
    for (const Subcommand& s : kSubcommands) out.emplace_back(s.name);
    return out;
}

// The parser, built once by parse(); the help and the --list-options output read its declarations.
// The parser of the last parse: made anew for each, and never destroyed (a one-shot run has no use for that).
CLI::App*& parser_slot() {
    static CLI::App* app = nullptr;
    return app;
}

CLI::App& parser() { return *parser_slot(); }

const CLI::App* subcommand(const std::string& name) {
    for (const CLI::App* sub : parser().get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

// A word the parser left over: an unknown subcommand or option, or an option in the wrong place.
[[noreturn]] void refuse(const std::string& word, const CLI::App* command, const std::string& lang) {
    if (word.empty() || word[0] != '-')
        throw UsageError{unknown_name(Tx::unknown_subcommand, word, subcommand_names(), lang) +
                         tool_text(Tx::help_lists_subcommands, lang, {"ddhost --help"})};
    const std::string name = word.substr(0, word.find('='));
    std::vector<std::string> known = {"--module", "--help", "--version"};
    for (const CLI::App* sub : parser().get_subcommands([](const CLI::App*) { return true; }))
        for (const CLI::Option* o : sub->get_options())
            if (!o->get_positional()) known.push_back(o->get_name());
    if (std::find(known.begin(), known.end(), name) == known.end())
        throw UsageError{unknown_name(Tx::unknown_option, name, known, lang)};
    if (!command) throw UsageError{kUsage};
    if (command->get_option_no_throw(name))
        throw UsageError{tool_text(Tx::goes_after, lang, {name, command->get_name()})};
    throw UsageError{tool_text(Tx::does_not_take, lang, {command->get_name(), name})};
}

// The --set values, read once every option is taken: numbers in the language the command is given.
void read_set_values(Options& opt) {
    for (SetValue& s : opt.sets) {
        try {
            s.value = parse_set_value(s.text, opt.lang);
        } catch (const UsageError& e) {
            throw UsageError{"--set " + s.name + ": " + e.message};
        }
    }
}

// The language the line asks for (the last --lang), taken before the parser runs, so that an error about an
// option before --lang is worded in it; English for none or one ddhost does not know.
std::string language_on_line(int argc, char** argv) {
    std::string lang = "en";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--lang" && i + 1 < argc)
            lang = argv[++i];
        else if (arg.rfind("--lang=", 0) == 0)
            lang = arg.substr(7);
    }
    const std::vector<std::string>& known = known_languages();
    return std::find(known.begin(), known.end(), lang) == known.end() ? "en" : lang;
}

// `lang`: the language of the usage errors, from language_on_line.
// Parses the line with the options of every subcommand declared (all), or only of those a word of the line names:
// declaring them all costs more than a short operation's own work. A subcommand no word names cannot be chosen,
// and its options can only be refused, which the caller then does with every subcommand declared.
Options parse_declaring(int argc, char** argv, const std::string& lang, bool all) {
    Options opt;
    delete std::exchange(parser_slot(), new CLI::App);
    Declare::forget_all();  // a second parse: the first one's options and values are gone
    CLI::App& app = parser();
    // Our own help texts. Words the parser does not know come back to us, so that each error is worded here; an
    // option of ddhost itself (--module) may follow the subcommand; one subcommand, so that its arguments are
    // never taken for another.
    app.set_help_flag();
    app.allow_extras()->fallthrough()->require_subcommand(0, 1);
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("-h,--help");
    app.add_flag("--version");
    app.add_flag("--list-options");  // for the bash completion
    app.add_option("--module", opt.module_path);
    // The device options also go before the subcommand, as `ddhost --device URL identify`.
    Declare ddhost_options(app, lang);
    device_options(ddhost_options, opt);
    universal_option(ddhost_options, opt);
    lang_option(ddhost_options, opt);  // as --device is: `ddhost --lang de read tag`
    const auto named = [&](const char* name) {
        return all || std::any_of(argv + 1, argv + argc, [&](const char* arg) { return std::strcmp(arg, name) == 0; });
    };
    for (const Subcommand& s : kSubcommands) {
        if (!named(s.name)) continue;
        CLI::App* sub = app.add_subcommand(s.name);
        sub->add_option("args", opt.positional);
        Declare declare(*sub, lang);
        s.declare(declare, opt);
    }
    CLI::App* help = app.add_subcommand("help");
    help->add_option("args", opt.positional);
    Declare help_options(*help, lang);
    lang_option(help_options, opt);

    // `--name=` gives the empty value, as `--name ''` does (the parser would take the next word instead).
    auto takes_value = [&](const std::string& name) {
        auto apps = app.get_subcommands([](const CLI::App*) { return true; });
        apps.push_back(&app);
        for (const CLI::App* a : apps)
            if (const CLI::Option* o = a->get_option_no_throw(name); o && o->get_expected_max() > 0) return true;
        return false;
    };
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const size_t eq = args[i].find('=');
        if (eq + 1 == args[i].size() && args[i].rfind("--", 0) == 0 && takes_value(args[i].substr(0, eq))) {
            args[i].pop_back();
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(++i), "");
        }
    }
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::ArgumentMismatch& e) {
        // A value missing at the end of the line, or given to a flag.
        const std::string what = e.what();
        std::string name = what.substr(0, what.find_first_of(": "));
        if (name.rfind("--", 0) != 0) name = "--" + name;
        const bool flag = what.find("flag override") != std::string::npos;
        throw UsageError{tool_text(flag ? Tx::takes_no_value : Tx::needs_value, lang, {name})};
    } catch (const CLI::RequiresError& e) {
        // "--fail-with requires --fail-at"
        const std::string what = e.what();
        const size_t at = what.find(" requires ");
        if (at == std::string::npos) throw UsageError{what};
        throw UsageError{tool_text(Tx::needs_option, lang, {what.substr(0, at), what.substr(at + 10)})};
    } catch (const CLI::ParseError& e) {
        throw UsageError{e.what()};
    }

    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const CLI::App* command = chosen.empty() ? nullptr : chosen.front();
    if (command) opt.command = command->get_name();
    for (const std::string& word : app.remaining()) refuse(word, command, lang);
    // Device options before a subcommand that talks to no device.
    for (const CLI::Option* o : app.get_options())
        if (command && o->count() && Declare::declared(o) && !command->get_option_no_throw(o->get_name()))
            throw UsageError{tool_text(Tx::does_not_take, lang, {command->get_name(), o->get_name()})};
    if (app.count("--help")) {
        // `ddhost SUBCOMMAND ... --help` asks for that subcommand's help; `read NAME --help` for the variable's.
        const bool variable = opt.command == "read" && opt.positional.size() == 1;
        if (variable) {
            Declare::take_given(app);
            Declare::take_given(*command);
        }
        opt.positional.insert(opt.positional.begin(), opt.command);
        if (!variable) opt.positional.resize(1);
        if (opt.command.empty() || opt.command == "help") opt.positional.clear();
        opt.command = "help";
    } else if (app.count("--list-options")) {
        opt.positional.assign(1, opt.command);
        opt.command = "list-options";
    } else if (app.count("--version")) {
        opt.command = "version";
        opt.positional.clear();
    } else {
        Declare::take_given(app);
        if (command) Declare::take_given(*command);
        read_set_values(opt);
    }
    if (app.count("--module") && opt.module_path.empty())
        throw UsageError{tool_text(Tx::needs_file, lang, {"--module"})};
    if (opt.module_path.empty()) opt.module_path = default_module_path();
    return opt;
}

Options parse(int argc, char** argv, const std::string& lang) {
    try {
        return parse_declaring(argc, argv, lang, false);
    } catch (const UsageError&) {
        // The refusal names what every subcommand takes.
        return parse_declaring(argc, argv, lang, true);
    }
}

// `ddhost --help`, `ddhost help SUBCOMMAND`, `ddhost SUBCOMMAND --help`; `ddhost help VARIABLE` and
// `ddhost read VARIABLE --help` for the module's help text of a variable.
int print_help(const Options& opt) {
    if (opt.positional.empty()) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (opt.positional.size() == 2 && opt.positional[0] == "read") return cmd_help_item(opt, opt.positional[1]);
    if (opt.positional.size() > 1)
        throw UsageError{tool_text(Tx::help_at_most_one, opt.lang, {"help", "SUBCOMMAND", "VARIABLE"})};
    const CLI::App* sub = subcommand(opt.positional[0]);
    const std::string text = sub ? subcommand_help(opt.positional[0], options_help(*sub)) : std::string();
    // A word that is no subcommand may name a variable, whose help text the module gives.
    if (text.empty() && !closest_names(opt.positional[0], subcommand_names()).empty())
        throw UsageError{unknown_name(Tx::unknown_subcommand, opt.positional[0], subcommand_names(), opt.lang)};
    if (text.empty()) return cmd_help_item(opt, opt.positional[0]);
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

// The options a subcommand takes (ddhost's own without one), one a line as "--name" or "--name VALUE": what the
// parser is given, for the bash completion.
int print_options(const std::string& command) {
    const CLI::App* sub = command.empty() ? nullptr : subcommand(command);
    std::printf("--module PATH\n%s", options_list(sub ? *sub : parser()).c_str());
    return 0;
}

int dispatch(const Options& opt) {
    if (opt.command == "help") return print_help(opt);
    if (opt.command == "version") return print_version(opt);
    if (opt.command == "list-options") return print_options(opt.positional[0]);
    for (const Subcommand& s : kSubcommands)
        if (opt.command == s.name) return s.run(opt);
    throw UsageError{kUsage};  // no subcommand given
}

// The error line with every long piece of an argument it echoes cut short (a whole argument, a --set value, a
// URL's host), so that the line stays one readable line.
std::string cut_echoes(std::string message, int argc, char** argv) {
    // Longer than any name or path a person types; long enough to recognise.
    constexpr size_t kLongest = 256, kKept = 64;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() <= kLongest) continue;
        // The pieces that may be echoed: the argument, and what comes before and after its first few '=', ':' or
        // '/' (a name, a value, a URL's host), longest first.
        std::vector<std::string_view> pieces{arg};
        for (size_t p = arg.find_first_of("=:/"), n = 0; p != std::string_view::npos && n < 4;
             p = arg.find_first_of("=:/", p + 1), ++n) {
            pieces.push_back(arg.substr(0, p));
            pieces.push_back(arg.substr(p + 1));
        }
        std::sort(pieces.begin(), pieces.end(), [](auto a, auto b) { return a.size() > b.size(); });
        for (const std::string_view piece : pieces) {
            if (piece.size() <= kLongest) break;
            size_t keep = kKept;
            while (keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80) --keep;  // whole characters
            const std::string shortened = std::string(piece.substr(0, keep)) + "...";
            for (size_t at = message.find(piece); at != std::string::npos;
                 at = message.find(piece, at + shortened.size()))
                message.replace(at, piece.size(), shortened);
        }
    }
    return message;
}

}  // namespace
}  // namespace ddhost

int main(int argc, char** argv) {
#ifdef QVR_SERVE_DIR_FROM_BIN
    qvr::hart::tls::add_secure_library_folder(QVR_SERVE_DIR_FROM_BIN);  // installed beside ddhost-serve
#endif
    const auto report = [&](const std::string& message) {
        std::fflush(stdout);
        std::fprintf(stderr, "ddhost: %s\n", ddhost::cut_echoes(message, argc, argv).c_str());
    };
    try {
        const ddhost::Options opt = ddhost::parse(argc, argv, ddhost::language_on_line(argc, argv));
        // The process ends with the command: what its device session built is left for the exit to take back.
        if (opt.command != "serve") ddhost::keep_sessions_until_exit();
        const int code = ddhost::dispatch(opt);
        ddhost::say_universal_notice();
        return code;
    } catch (const ddhost::UsageError& e) {
        report(e.message);
        return 2;
    } catch (const ddhost::OperationError& e) {
        report(e.message);
        return 1;
    } catch (const std::exception& e) {
        report(e.what());
        return 1;
    }
}
