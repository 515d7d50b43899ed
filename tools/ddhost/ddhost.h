// ddhost: the command-line host. Each subcommand lives in a file of its own.
#pragma once

#include <qvr/ptr.h>

#include <string>
#include <utility>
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

struct Options {
    std::string module_path;              // --module, default: the module beside the tool
    std::string command;                  // info, register, unregister, dump, trace, tree, layout, run
    std::vector<std::string> positional;  // the subcommand's own arguments (KIND NAME, COMMAND, METHOD)
    std::vector<SetValue> sets;           // --set NAME=VALUE, in order
    // Options that only some subcommands take, as given: "--lang" -> "de", "--respond" -> ["144=1,0"], ...
    std::vector<std::pair<std::string, std::string>> extra;

    std::vector<std::string> all(const std::string& option) const;
    std::string last(const std::string& option, const std::string& fallback) const;
    bool has(const std::string& option) const;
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
int cmd_send(const Options& opt);

}  // namespace ddhost
