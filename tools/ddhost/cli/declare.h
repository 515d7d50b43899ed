// How a subcommand declares its options: each with the parser, its value type, range or choices and a
// one-line description. The parser takes the words; the values are converted and checked here, once, into the
// typed fields of Options, and the help and the --list-options output are made from the same declarations.
#pragma once

#include "ddhost.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ddhost {

// For a whole number without an upper bound: "from 1 on".
inline constexpr long long kNoLimit = LLONG_MAX;

// A whole decimal number from lo to hi, else refuse_value naming the option, worded in `lang`.
long long whole_value(const std::string& name, const std::string& text, long long lo, long long hi,
                      const std::string& lang);

class Declare {
public:
    // What turns one value as given into its typed field; UsageError for a value it refuses.
    using Take = std::function<void(const std::string&)>;

    // `lang`: the language of the refusals, known before the options are taken.
    Declare(CLI::App& app, std::string lang) : app_(app), lang_(std::move(lang)) {}

    const std::string& lang() const { return lang_; }

    // `--name` alone.
    void flag(const char* name, bool& into, const char* description);
    // `--name VALUE`, the last one given counts.
    void text(const char* name, const char* value_name, std::string& into, const char* description);
    void text(const char* name, const char* value_name, std::optional<std::string>& into, const char* description);
    // A whole decimal number from lo to hi (kNoLimit: no upper bound) into an int or long long, or an optional
    // one that stays empty unless the option is given.
    template <class T>
    void whole(const char* name, const char* value_name, T& into, long long lo, long long hi, const char* description) {
        const std::string n = name;
        value(name, value_name, description, [&into, n, lo, hi, lang = lang_](const std::string& s) {
            into = static_cast<typename Held<T>::type>(whole_value(n, s, lo, hi, lang));
        });
    }
    // Whole numbers separated by commas, the option repeatable: every number in the order given.
    void wholes(const char* name, const char* value_name, std::vector<int32_t>& into, long long lo, long long hi,
                const char* description);
    // A decimal number of seconds from lo to hi.
    void seconds(const char* name, const char* value_name, double& into, double lo, double hi, const char* description);
    // A decimal number of metres from lo to hi, empty unless the option is given.
    void metres(const char* name, const char* value_name, std::optional<double>& into, double lo, double hi,
                const char* description);
    // One of `choices`, which the help shows as the value ("en|de|fr|kt").
    void choice(const char* name, std::string& into, const std::vector<std::string>& choices, const char* description);
    // ADDR:PORT, the port from 0 to 65535; an IPv6 address may stand in brackets.
    void endpoint(const char* name, Endpoint& into, const char* description);
    // A value with a syntax of its own; `take` converts and checks each value given, in order.
    CLI::Option* value(const char* name, const char* value_name, const char* description, Take take);

    // Converts every declared option of `app` that was given, in the order of the declarations and each
    // option's values in the order given. Options not declared through a Declare are left alone.
    static void take_given(const CLI::App& app);
    // Whether the option was declared through a Declare (not one of ddhost's own, as --help).
    static bool declared(const CLI::Option* option);
    // Forgets every declaration: the parser they were made on is gone (their options and the values they fill).
    static void forget_all();

private:
    template <class T>
    struct Held {
        using type = T;
    };
    template <class T>
    struct Held<std::optional<T>> {
        using type = T;
    };

    CLI::App& app_;
    std::string lang_;
};

// The one wording of a refused option value: `--NAME wants WHAT, got "VALUE"` in `lang`, WHAT worded in it.
[[noreturn]] void refuse_value(const std::string& name, const std::string& what, const std::string& given,
                               const std::string& lang);
// Whole numbers separated by commas ("1,0,2"), each from lo to hi.
std::vector<int32_t> whole_list(const std::string& name, const std::string& text, long long lo, long long hi,
                                const std::string& lang);

// The options that several subcommands take, declared once.
void lang_option(Declare& d, Options& opt);
void json_option(Declare& d, Options& opt, const char* description);
void set_option(Declare& d, Options& opt);
void fault_options(Declare& d, Options& opt);
// --device URL, --poll-address N, --no-rts; `device` describes --device where a subcommand takes fewer kinds.
void device_options(Declare& d, Options& opt);
void device_option(Declare& d, Options& opt, const char* description);
void poll_address_option(Declare& d, Options& opt, const char* description);
void no_rts_option(Declare& d, Options& opt, const char* description);
// --archive FILE, --no-archive: the configuration archive of the commands that keep snapshots.
void archive_options(Declare& d, Options& opt);
// --archive FILE alone: for the commands that read the archive.
void archive_file_option(Declare& d, Options& opt);

// The options section of a subcommand's help: "  --name VALUE  description", one a line, in declaration order.
std::string options_help(const CLI::App& app);
// "--name" or "--name VALUE" for each declared option of `app`, one a line: what the bash completion reads.
std::string options_list(const CLI::App& app);

}  // namespace ddhost
