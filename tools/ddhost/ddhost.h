// ddhost: the command-line host. Each subcommand lives in a file of its own.
#pragma once

#include <qvr/ptr.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ddhost {

// Every error prints one line on standard error. A usage error (unknown option, item or variable, bad value, an
// option the subcommand does not take) exits 2; an operation that failed (module, device, file) exits 1.
struct UsageError {
    std::string message;
};
struct OperationError {
    std::string message;
};

struct SetValue {
    std::string name;    // variable name (UTF-8)
    std::string text;    // the value as given
    qvr::Variant value;  // VT_I4, VT_R8, VT_EMPTY or VT_BSTR
};

// ADDR:PORT as --http and --listen take it.
struct Endpoint {
    std::string host;
    int port = 0;
};

// The command line, its option values converted and checked by the parser (cli/declare.h): each subcommand
// reads the fields of the options it declares; an option not given keeps the default here.
struct Options {
    std::string module_path;              // --module, default: the module beside the tool
    std::string command;                  // info, register, unregister, dump, trace, tree, layout, run
    std::vector<std::string> positional;  // the subcommand's own arguments (KIND NAME, COMMAND, METHOD)
    std::vector<SetValue> sets;           // --set NAME=VALUE, in order

    // Options that several subcommands take.
    std::string lang = "en";                  // --lang: one of known_languages()
    bool json = false;                        // --json
    std::optional<std::string> device;        // --device; else $QVR_DEVICE, the settings file, sim (device_url)
    std::optional<std::string> psk_identity;  // --psk-identity ID (hartips://); else the settings file
    std::optional<std::string> psk_key_file;  // --psk-key-file FILE; else the settings file
    int poll_address = 0;                     // --poll-address, 0-15
    bool no_rts = false;                      // --no-rts
    bool universal = false;                   // --universal: the universal view for the module's device too
    std::optional<int> fail_at;               // --fail-at N (cli/fault.h)
    std::optional<HRESULT> fail_with;         // --fail-with CODE

    struct Tree {
        std::optional<std::string> menu;  // --menu NAME
        std::optional<int> std_menu;      // --std N
        bool all = false;                 // --all
        bool help_texts = false;          // --help-texts
    } tree;
    struct Response {
        int command = 0;
        std::vector<int> codes;
    };
    struct Run {
        std::vector<Response> respond;         // --respond CMD=RC[,RC...], each given
        std::vector<int32_t> select, edit;     // --select, --edit: every number given, in order
        std::optional<long long> abort_after;  // --abort-after N
        long long max_builtins = 10000;        // --max-builtins N
        bool interactive = false;              // --interactive
        bool verbose = false;                  // --verbose
        bool force = false;                    // --force: a method not valid now runs as well
    } run;
    struct Watch {
        double period = 1;               // --period S
        std::optional<long long> count;  // --count N
    } watch;
    struct Serve {
        Endpoint http{"127.0.0.1", 8080};  // --http ADDR:PORT
        std::optional<std::string> token;  // --token TOKEN, 8 characters or more
        int method_timeout = 30;           // --method-timeout S
    } serve;
    struct Simulate {
        Endpoint listen{"127.0.0.1", 5094};   // --listen ADDR:PORT
        bool pty = false;                     // --pty
        std::optional<int> baud;              // --baud N: the serial line paced as a modem's
        std::optional<int> turnaround;        // --turnaround MS
        std::optional<std::string> state;     // --state FILE
        std::vector<int32_t> poll_addresses;  // --poll-address N[,N...] after the subcommand: one transmitter at each
        std::vector<int32_t> foreign;         // --foreign N[,N...]: a device of another make at each
        std::optional<std::string> psk_file;  // --psk-file FILE: serve version 2 with these keys
        bool allow_v1 = false;                // --allow-v1: and version 1 beside it
        std::optional<double> level;          // --level M: the process level held, in metres
        std::string fault;                    // --fault NAME: a sensor fault; empty for none
    } simulate;
    struct Conform {
        bool writes = false;               // --writes: each write command sent with the values just read
        std::optional<std::string> junit;  // --junit FILE: the report as JUnit XML too
    } conform;
    std::optional<std::string> archive;  // --archive FILE; else $QVR_ARCHIVE, else the default (archive_store.h)
    bool no_archive = false;             // --no-archive: this command neither stores nor reads a snapshot
    struct History {
        std::optional<std::string> tag;           // --tag TAG
        std::optional<std::string> long_address;  // --long-address HEX, as normal_long_address gives it
        std::optional<std::string> export_file;   // --export FILE.json
        std::vector<std::string> import_files;    // --import FILE.json, each given
    } history;
    std::string out;            // upload --out FILE
    bool yes = false;           // download --yes, send --yes, conform --yes
    std::vector<uint8_t> data;  // send --data HEX
    bool list_all = false;      // list --all: the methods the module runs itself too
    std::string since;          // audit --since, as the trail's times begin ("YYYY-MM-DDTHH:MM:SS")
};

// Parses a value as every place that takes one reads it (--set, write, the page, a method's entry): decimal
// integer (32-bit), number with a decimal separator (a finite double), empty, "string". The decimal point is
// read in every language; the decimal comma only where the language writes one (de, fr), and refused elsewhere;
// digit grouping never. Anything else, or a number out of those ranges, is a UsageError.
qvr::Variant parse_set_value(const std::string& text, const std::string& lang = "en");

// Whether numbers are written with a decimal comma in the language.
bool decimal_comma(const std::string& lang);
// The number text with its decimal comma as a point, by the rule above; a UsageError for a comma the language
// does not read, or for more than one separator. Text without a comma comes back as it is.
std::string with_decimal_point(const std::string& text, const std::string& lang);

int cmd_info(const Options& opt);
int cmd_register(const Options& opt);
int cmd_unregister(const Options& opt);
int cmd_dump(const Options& opt);
int cmd_trace(const Options& opt);
int cmd_tree(const Options& opt);
int cmd_layout(const Options& opt);
int cmd_run(const Options& opt);
int cmd_identify(const Options& opt);
int cmd_read(const Options& opt);
int cmd_write(const Options& opt);
int cmd_watch(const Options& opt);
int cmd_diagnose(const Options& opt);
int cmd_upload(const Options& opt);
int cmd_download(const Options& opt);
int cmd_simulate(const Options& opt);
int cmd_serve(const Options& opt);
int cmd_list(const Options& opt);
int cmd_scan(const Options& opt);
// help VARIABLE: the module's help text of a variable named by name or label.
int cmd_help_item(const Options& opt, const std::string& word);
int cmd_audit(const Options& opt);
int cmd_audit_log(const Options& opt);
int cmd_send(const Options& opt);
int cmd_conform(const Options& opt);
int cmd_history(const Options& opt);
int cmd_compare(const Options& opt);

}  // namespace ddhost
