/*
 * Turns each subcommand's option declarations into CLI11 options and keeps, for each one, a taker
 * that converts and checks its text later. The parser runs first and only collects words;
 * take_given then walks the options in declaration order and feeds each given value to its taker,
 * which writes the typed field or throws UsageError through refuse_value. The takers live in one
 * process-wide map keyed by option pointer, so they must be dropped with forget_all once that
 * parser is gone. The help text and the completion list are built from the same map, so only
 * options declared here appear in them.
 */
#include "cli/declare.h"

#include "cli/fault.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ddhost {

namespace {

// The conversion of each declared option: the parser keeps the words, these turn them into typed values.
std::map<const CLI::Option*, Declare::Take>& takers() {
    // Keyed by the parser's own Option pointers and shared by every Declare, which is why the
    // static methods can reach it and why forget_all must clear it before those pointers go stale.
    static std::map<const CLI::Option*, Declare::Take> all;
    return all;
}

// A long pasted value is cut after 40 characters with "...", so the refusal stays one readable
// line.
std::string quoted(const std::string& text) {
    return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}

// A bound as big as a 32-bit count is no bound a person types: "from 1 on".
std::string whole_words(long long lo, long long hi, const std::string& lang) {
    // kNoLimit and any bound of at least INT32_MAX take the open wording, so `whole("--fail-at",
    // ..., 1, INT_MAX, ...)` reads "from 1 on".
    if (hi >= INT32_MAX) return tool_text(Tx::whole_from_on, lang, {std::to_string(lo)});
    return tool_text(Tx::whole_from_to, lang, {std::to_string(lo), std::to_string(hi)});
}

// %g prints 0.5 as "0.5" and 10 as "10", with no trailing zeros, for the range in a refusal.
std::string number_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

void refuse_value(const std::string& name, const std::string& what, const std::string& given, const std::string& lang) {
    throw UsageError{tool_text(Tx::wants, lang, {name, what, quoted(given)})};
}

long long whole_value(const std::string& name, const std::string& text, long long lo, long long hi,
                      const std::string& lang) {
    // Decimal only: a leading zero is not octal, and no sign, blank or suffix is read past.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    // errno is cleared first so a leftover value cannot refuse a good number; strtoll sets ERANGE
    // on overflow, so "99999999999999999999" is refused too.
    errno = 0;
    long long v = 0;
    if (text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos)
        v = std::strtoll(text.c_str(), nullptr, 10);
    else
        errno = EINVAL;
    // refuse_value throws, so the return is reached only for a value within lo to hi.
    if (errno != 0 || v < lo || v > hi) refuse_value(name, whole_words(lo, hi, lang), text, lang);
    return v;
}

std::vector<int32_t> whole_list(const std::string& name, const std::string& text, long long lo, long long hi,
                                const std::string& lang) {
    std::vector<int32_t> out;
    // Each piece runs from `at` to the next comma, or to the end when there is none. "1,0,2"
    // checks three pieces, while "1,,2" or "1," yield an empty piece that whole_value refuses.
    for (size_t at = 0;;) {
        const size_t comma = text.find(',', at);
        out.push_back(static_cast<int32_t>(whole_value(name, text.substr(at, comma - at), lo, hi, lang)));
        if (comma == std::string::npos) return out;
        at = comma + 1;
    }
}

CLI::Option* Declare::value(const char* name, const char* value_name, const char* description, Take take) {
    // Every value given is taken, in order: a single-valued option keeps the last, a list gathers them all.
    CLI::Option* o = app_.add_option(name)->description(description)->type_name(value_name);
    takers()[o] = std::move(take);
    return o;
}

void Declare::flag(const char* name, bool& into, const char* description) {
    CLI::Option* o = app_.add_flag(name)->description(description)->disable_flag_override();
    // The taker ignores the word and only sets true, so a flag left out keeps whatever `into`
    // held; `into` is captured by reference and must outlive take_given.
    takers()[o] = [&into](const std::string&) { into = true; };
}

void Declare::text(const char* name, const char* value_name, std::string& into, const char* description) {
    value(name, value_name, description, [&into](const std::string& s) { into = s; });
}

void Declare::text(const char* name, const char* value_name, std::optional<std::string>& into,
                   const char* description) {
    value(name, value_name, description, [&into](const std::string& s) { into = s; });
}

void Declare::wholes(const char* name, const char* value_name, std::vector<int32_t>& into, long long lo, long long hi,
                     const char* description) {
    const std::string n = name;
    // The name and language are copied into the taker because it runs in take_given, after this
    // Declare may be gone.
    value(name, value_name, description, [&into, n, lo, hi, lang = lang_](const std::string& s) {
        const std::vector<int32_t> list = whole_list(n, s, lo, hi, lang);
        // Appended, so `--x 1,2 --x 3` gives 1, 2, 3 across repeats.
        into.insert(into.end(), list.begin(), list.end());
    });
}

namespace {

// A decimal number from lo to hi, else refuse_value naming the option and `what` (a Tx worded "... from {1} to {2}").
double decimal_value(const std::string& name, double lo, double hi, Tx what, const std::string& given,
                     const std::string& lang) {
    // A decimal comma where the language writes one (`--period 0,5` under --lang de).
    const std::string s = with_decimal_point(given, lang);
    char* end = nullptr;
    errno = 0;
    // `end` shows where strtod stopped: "1.5.2" stops at the second point and is refused by the
    // check below.
    const double v = std::strtod(s.c_str(), &end);
    // Written as a decimal number: no hexadecimal, infinity or blank that strtod would read.
    const bool decimal = !s.empty() && s.find_first_not_of("0123456789.eE+-") == std::string::npos;
    // The character set rules out "0x1", "inf" and " 1" before strtod's reading counts; "1e999"
    // fails on ERANGE. The negated range test also refuses a NaN, which fails both comparisons.
    if (!decimal || *end != '\0' || errno == ERANGE || !(v >= lo && v <= hi))
        refuse_value(name, tool_text(what, lang, {number_text(lo), number_text(hi)}), given, lang);
    return v;
}

}  // namespace

void Declare::seconds(const char* name, const char* value_name, double& into, double lo, double hi,
                      const char* description) {
    const std::string n = name;
    value(name, value_name, description, [&into, n, lo, hi, lang = lang_](const std::string& s) {
        into = decimal_value(n, lo, hi, Tx::seconds_from_to, s, lang);
    });
}

void Declare::metres(const char* name, const char* value_name, std::optional<double>& into, double lo, double hi,
                     const char* description) {
    const std::string n = name;
    value(name, value_name, description, [&into, n, lo, hi, lang = lang_](const std::string& s) {
        into = decimal_value(n, lo, hi, Tx::metres_from_to, s, lang);
    });
}

void Declare::choice(const char* name, std::string& into, const std::vector<std::string>& choices,
                     const char* description) {
    std::string shown;
    for (size_t i = 0; i < choices.size(); ++i) shown += (i ? "|" : "") + choices[i];
    const std::string n = name;
    // value() sets an empty type name; the call below replaces it with the choices joined by "|",
    // e.g. "en|de|fr|kt".
    CLI::Option* o = value(name, "", description, [&into, n, choices, lang = lang_](const std::string& s) {
        if (std::find(choices.begin(), choices.end(), s) == choices.end())
            refuse_value(n, word_list(choices, Tx::or_word, lang), s, lang);
        into = s;
    });
    o->type_name(shown);
}

void Declare::endpoint(const char* name, Endpoint& into, const char* description) {
    const std::string n = name;
    value(name, "ADDR:PORT", description, [&into, n, lang = lang_](const std::string& s) {
        // The last colon splits off the port, so "[::1]:5094" gives host "[::1]" before the
        // brackets are stripped. A colon in first place means an empty host and is refused.
        const size_t colon = s.rfind(':');
        if (colon == std::string::npos || colon == 0) refuse_value(n, "ADDR:PORT", s, lang);
        std::string host = s.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        const std::string port = s.substr(colon + 1);
        // At most 5 digits are checked before stol, so stol cannot overflow; "65536" and an empty
        // port are refused.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(port) > 65535)
            refuse_value(n, tool_text(Tx::port_from_to, lang, {"0", "65535"}), port, lang);
        into = {host, static_cast<int>(std::stol(port))};
    });
}

void Declare::take_given(const CLI::App& app) {
    for (const CLI::Option* o : app.get_options()) {
        // Options not given are skipped, and so are options CLI11 holds but no Declare made, such
        // as --help.
        if (o->count() == 0) continue;
        const auto taker = takers().find(o);
        if (taker == takers().end()) continue;
        // results() holds each given value in order, so a single-valued taker ends on the last
        // one.
        for (const std::string& s : o->results()) taker->second(s);
    }
}

bool Declare::declared(const CLI::Option* option) { return takers().count(option) != 0; }

void Declare::forget_all() { takers().clear(); }

void lang_option(Declare& d, Options& opt) {
    d.choice("--lang", opt.lang, known_languages(), "language of labels and texts (default en)");
}

void json_option(Declare& d, Options& opt, const char* description) { d.flag("--json", opt.json, description); }

void set_option(Declare& d, Options& opt) {
    d.value("--set", "NAME=VALUE",
            "set a variable before anything is computed (repeatable); VALUE is a\n"
            "decimal integer, a number with a decimal point, empty, or \"text\"",
            [&opt, lang = d.lang()](const std::string& s) {
                // The value is read once every option is taken: numbers in the language the command is given.
                const size_t eq = s.find('=');
                // An empty name ("=5") or no "=" is refused, while an empty value ("A=") is kept.
                if (eq == std::string::npos || eq == 0)
                    throw UsageError{tool_text(Tx::wants, lang, {"--set", "NAME=VALUE", "\"" + s + "\""})};
                // Only the name and the text are kept here; the third field starts empty.
                opt.sets.push_back({s.substr(0, eq), s.substr(eq + 1), {}});
            });
}

void archive_file_option(Declare& d, Options& opt) {
    d.text("--archive", "FILE", opt.archive,
           "the configuration archive (default $QVR_ARCHIVE, else\n"
           "$XDG_DATA_HOME/ddhost/archive.db, ~/.local/share/ddhost/archive.db)");
}

void archive_options(Declare& d, Options& opt) {
    archive_file_option(d, opt);
    d.flag("--no-archive", opt.no_archive, "keep no snapshot in the archive this time");
}

void fault_options(Declare& d, Options& opt) {
    d.whole("--fail-at", "N", opt.fail_at, 1, INT_MAX, "the N-th host call of the module fails");
    // needs() makes CLI11 refuse --fail-with given without --fail-at.
    d.value("--fail-with", "CODE", "what that call returns (default E_FAIL; a name or 0x...)",
            [&opt](const std::string& s) { opt.fail_with = fault_code(s); })
        ->needs("--fail-at");
}

void device_option(Declare& d, Options& opt, const char* description) {
    d.text("--device", "URL", opt.device, description);
    // A key is read from a file only: a command line is visible to every user of the machine.
    d.text("--psk-identity", "ID", opt.psk_identity, "hartips://: the client identity the device knows");
    d.text("--psk-key-file", "FILE", opt.psk_key_file,
           "hartips://: the file with its pre-shared key, 32 hex digits (private: chmod 600)");
}

void poll_address_option(Declare& d, Options& opt, const char* description) {
    // HART 5 devices answer command 0 at polling addresses 0 to 15, HART 6 and 7 devices up to 63.
    d.whole("--poll-address", "N", opt.poll_address, 0, 63, description);
}

void no_rts_option(Declare& d, Options& opt, const char* description) { d.flag("--no-rts", opt.no_rts, description); }

void device_options(Declare& d, Options& opt) {
    device_option(d, opt,
                  "sim (the in-process simulation), hartip://HOST[:PORT] or\n"
                  "hartip+udp://HOST[:PORT] (port 5094 by default), hartips:// or\n"
                  "hartips+udp:// (HART-IP version 2 over TLS or DTLS), serial:PATH, or\n"
                  "file:CONFIG.json, a saved configuration without a device; default:\n"
                  "$QVR_DEVICE, else \"device\" in ~/.config/qvr/ddhost.json, else sim");
    poll_address_option(d, opt, "the device's polling address for command 0 (default 0)");
    no_rts_option(d, opt, "serial: the modem keys its carrier itself (RTS is not raised around requests)");
}

std::string options_help(const CLI::App& app) {
    std::string out;
    for (const CLI::Option* o : app.get_options()) {
        if (!takers().count(o)) continue;
        std::string left = "  " + o->get_name();
        // An expected count above 0 marks an option that takes a value; flags show no value name.
        if (o->get_expected_max() > 0) left += " " + o->get_type_name();
        // The description starts at column 22, or two blanks after a longer left part; each
        // further description line is indented by 22 blanks.
        left.resize(std::max<size_t>(22, left.size() + 2), ' ');
        const std::string& text = o->get_description();
        for (size_t at = 0;;) {
            const size_t nl = text.find('\n', at);
            // With no newline left, `nl` is npos and substr takes the rest of the text, then the
            // loop ends.
            out += (at == 0 ? left : std::string(22, ' ')) + text.substr(at, nl - at) + "\n";
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
    }
    return out;
}

std::string options_list(const CLI::App& app) {
    std::string out;
    for (const CLI::Option* o : app.get_options()) {
        if (!takers().count(o)) continue;
        out += o->get_name();
        if (o->get_expected_max() > 0) out += " " + o->get_type_name();
        out += "\n";
    }
    return out;
}

}  // namespace ddhost
