/*
 * Provides the two MethodUser answerers for `ddhost run`, along with helpers that turn prompts,
 * option lists and typed text into one language's strings and checked values. PrintedScriptedUser
 * takes each answer from a ScriptedUser and prints the dialogue it stands for. TerminalUser reads
 * stdin through read_line, which polls in short steps so that the SIGINT flag `interrupted`, set
 * by on_interrupt and installed by the constructor, can end a prompt. abort_requested reports that
 * flag or ended input. A delay's live line stays open until end_live_line, which every other
 * output calls first.
 */
#include "session/run_users.h"

#include <poll.h>

#include "ddhost.h"
#include "format/entry_hint.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/tree_format.h"
#include "format/value_types.h"
#include "session/write_check.h"

#include <qvr/ptr.h>

#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace ddhost {

using qvr::refhost::ShownPrompt;

std::string prompt_text(const ShownPrompt& prompt, const std::string& lang) {
    std::vector<std::u16string> values;
    for (const auto& v : prompt.values) values.emplace_back(pick_language(v, lang));
    // The template text is picked in the language first, then filled with the already-picked
    // values.
    return qvr::to_utf8(qvr::refhost::fill_prompt(pick_language(prompt.text, lang), values));
}

std::vector<std::string> option_texts(std::u16string_view options, const std::string& lang) {
    std::vector<std::string> out;
    std::u16string_view list = pick_language(options, lang);
    // The list is split on ';'. For example, "Yes;No" gives {"Yes","No"}, and "Yes;No;" adds a
    // trailing empty option. An empty list still gives one empty string.
    while (true) {
        const size_t semi = list.find(u';');
        out.push_back(qvr::to_utf8(list.substr(0, semi)));
        if (semi == std::u16string_view::npos) break;
        list.remove_prefix(semi + 1);
    }
    return out;
}

std::optional<qvr::Variant> entered_value(const qvr::refhost::HostVarType* type, const std::string& typed,
                                          const VARIANT& current, const std::string& lang, std::string* why) {
    // Text is never treated as negative, so minus is passed as false.
    if (holds_text(type, current)) {
        qvr::Variant text = qvr::Variant::str(qvr::from_utf8(typed));
        *why = type_refusal(type, *text, false, lang);
        if (why->empty()) return text;
        return std::nullopt;
    }
    // typed_number may itself refuse, leaving its reason in why.
    std::optional<qvr::Variant> number = typed_number(type, typed, current, lang, why);
    // The module's range, as `write` checks it: what is shown as allowed is all that is taken.
    if (number && type && ((*number)->vt == VT_R8 || (*number)->vt == VT_I4)) {
        // A VT_I4 result is widened to double so the range check works the same for both types.
        const double d = (*number)->vt == VT_R8 ? (*number)->dblVal : (*number)->lVal;
        if (std::string outside = outside_ranges(d, *type, lang, true); !outside.empty()) {
            *why = outside;
            return std::nullopt;
        }
    }
    return number;
}

namespace {

// Example: "Not Now" folds to "notnow".
std::string folded_choice(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A choice typed as its text ("no"), or the start of one choice's text alone ("y" for "Yes"), case and blanks
// aside; -1 when none or several fit.
int32_t choice_by_text(const std::string& typed, const std::vector<std::string>& texts) {
    const std::string key = folded_choice(typed);
    // A key that folds to nothing (for example "  ") would be a prefix of every choice, so it
    // matches none.
    if (key.empty()) return -1;
    int32_t found = -1;
    for (size_t i = 0; i < texts.size(); ++i)
        if (folded_choice(texts[i]) == key) return static_cast<int32_t>(i);
    for (size_t i = 0; i < texts.size(); ++i)
        if (folded_choice(texts[i]).rfind(key, 0) == 0) {
            // A second prefix match makes the input ambiguous. For example, "n" with "No" and
            // "Null" gives -1.
            if (found >= 0) return -1;
            found = static_cast<int32_t>(i);
        }
    return found;
}

// A value as a prompt shows it, numbers with the decimal sign the language writes.
std::string value_text(const VARIANT& v, const std::string& lang) {
    // A null BSTR shows as "".
    if (v.vt == VT_BSTR) return "\"" + qvr::to_utf8(v.bstrVal ? v.bstrVal : u"") + "\"";
    if (v.vt == VT_EMPTY) return "empty";
    std::string number = format_number(v, u"%G");
    // Example: 1.5 in a decimal-comma language shows as "1,5", and 1.5E+06 as "1,5E+06".
    if (decimal_comma(lang)) std::replace(number.begin(), number.end(), '.', ',');
    return number;
}

std::string index_text(std::optional<int32_t> index) {
    // This is appended to the command number, for example "3 (variable_array_index 2)".
    return index ? " (variable_array_index " + std::to_string(*index) + ")" : std::string();
}

// volatile sig_atomic_t is the type a signal handler may set. This one flag is shared by every
// TerminalUser in the process.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int) { interrupted = 1; }

}  // namespace

// ---- printed script -------------------------------------------------------------------------

void PrintedScriptedUser::acknowledge(const std::string& method, const ShownPrompt& prompt) {
    // The script's acknowledge is not consulted; the prompt is only printed.
    std::fprintf(out_, "[%s] %s\n    %s\n", method.c_str(), prompt_text(prompt, lang_).c_str(),
                 tool_text(Tx::run_acknowledged, lang_).c_str());
}

int32_t PrintedScriptedUser::select(const std::string& method, const ShownPrompt& prompt, std::u16string_view options) {
    // The answer is taken before printing. A negative choice is reported either as a refused
    // selection (refused() non-empty) or as the script running out.
    const int32_t choice = script_.select(method, prompt, options);
    const auto texts = option_texts(options, lang_);
    std::fprintf(out_, "[%s] %s\n", method.c_str(), prompt_text(prompt, lang_).c_str());
    for (size_t i = 0; i < texts.size(); ++i) std::fprintf(out_, "    %zu) %s\n", i, texts[i].c_str());
    if (choice < 0)
        std::fprintf(
            out_, "    %s\n",
            tool_text(script_.refused().empty() ? Tx::run_no_select_left : Tx::run_select_not_option, lang_).c_str());
    else
        std::fprintf(
            out_, "    %s\n",
            tool_text(Tx::run_chosen, lang_, {std::to_string(choice), texts[static_cast<size_t>(choice)]}).c_str());
    return choice;
}

int32_t PrintedScriptedUser::edit(const std::string& method, const ShownPrompt& prompt, std::u16string_view variable,
                                  std::u16string_view label, qvr::Variant& value) {
    const int32_t result = script_.edit(method, prompt, variable, label, value);
    // An abort takes precedence over the edit's result when choosing the outcome line.
    const std::string outcome = script_.abort_requested() ? tool_text(Tx::run_no_edit_left, lang_)
                                : result == 0             ? tool_text(Tx::run_value_accepted, lang_)
                                              : tool_text(Tx::run_cancelled, lang_, {std::to_string(result)});
    std::fprintf(out_, "[%s] %s\n    %s = %s\n    %s\n", method.c_str(), prompt_text(prompt, lang_).c_str(),
                 qvr::to_utf8(variable).c_str(), value_text(*value, lang_).c_str(), outcome.c_str());
    return result;
}

void PrintedScriptedUser::delay(const std::string& method, const ShownPrompt& prompt, int32_t seconds) {
    // Nothing waits here; only the seconds are printed.
    std::fprintf(out_, "[%s] %s    %s\n", method.c_str(), prompt_text(prompt, lang_).c_str(),
                 tool_text(Tx::run_shown_for, lang_, {std::to_string(seconds)}).c_str());
}

void PrintedScriptedUser::response_status(const std::string& method, int command, int code, std::u16string_view text) {
    std::fprintf(out_, "[%s] %s\n", method.c_str(),
                 tool_text(Tx::run_response, lang_,
                           {std::to_string(command), std::to_string(code), qvr::to_utf8(pick_language(text, lang_))})
                     .c_str());
}

void PrintedScriptedUser::sent(const std::string& method, int command, std::optional<int32_t> index,
                               int response_code) {
    std::fprintf(
        out_, "[%s] %s\n", method.c_str(),
        tool_text(Tx::run_sent, lang_, {std::to_string(command) + index_text(index), std::to_string(response_code)})
            .c_str());
}

// ---- terminal -------------------------------------------------------------------------------

TerminalUser::TerminalUser(qvr::refhost::HostModel& model, std::string lang, bool verbose, std::FILE* in,
                           std::FILE* out)
    : model_(model),
      lang_(std::move(lang)),
      verbose_(verbose),
      in_(in),
      out_(out),
      terminal_(::isatty(::fileno(out)) == 1) {
    // The flag is cleared before installing the handler, so a Ctrl-C left over from an earlier
    // user does not abort this run.
    interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: Ctrl-C ends the read of a prompt, which then is aborted
    sigaction(SIGINT, &sa, nullptr);
    // Unbuffered, so that waiting on the descriptor never misses input that stdio already holds.
    std::setvbuf(in_, nullptr, _IONBF, 0);
    std::fprintf(out_, "%s\n", tool_text(Tx::ctrl_c_aborts, lang_).data());
}

TerminalUser::~TerminalUser() {
    // Closes an open live line, then puts SIGINT back to its default action rather than to any
    // earlier handler.
    end_live_line();
    std::signal(SIGINT, SIG_DFL);
}

// Input that ended leaves nobody to answer: from then on the method reads Aborted as true.
bool TerminalUser::abort_requested() { return interrupted != 0 || input_ended_; }

void TerminalUser::end_live_line() {
    if (!live_line_) return;
    std::fputc('\n', out_);
    live_line_ = false;
}

TerminalUser::Read TerminalUser::read_line(std::string* line) {
    line->clear();
    // A pending Ctrl-C is saved and restored after a normal line. Example: before=1, the user
    // types a line, and the flag goes back to 1, so the method still sees the abort.
    const std::sig_atomic_t before = interrupted;
    interrupted = 0;  // before the prompt shows, so that a Ctrl-C answering it is not cleared
    std::fflush(out_);
    const int fd = ::fileno(in_);
    int c = EOF;
    for (;;) {
        // Wait in short steps: a Ctrl-C that lands just before a blocking read would otherwise be lost.
        if (fd >= 0) {
            pollfd ready{fd, POLLIN, 0};
            // The loop waits 100 ms at a time. It leaves on input, on a poll error, or when the
            // flag is set. A negative descriptor skips the wait and blocks in fgetc.
            while (!interrupted && ::poll(&ready, 1, 100) == 0) {}
            if (interrupted) break;
        }
        c = std::fgetc(in_);
        if (c == EOF || c == '\n') break;
        *line += static_cast<char>(c);
    }
    // A Ctrl-C counts unless the line had already ended with '\n'. Without SA_RESTART, fgetc can
    // return EOF with the error indicator set, hence clearerr.
    if (interrupted && c != '\n') {
        std::clearerr(in_);
        interrupted_at_prompt_ = true;
        std::fprintf(out_, "\n%s\n", tool_text(Tx::aborted, lang_).data());
        return Read::interrupted;
    }
    interrupted = before;
    // A partial last line such as "abc" at EOF is returned as a line; the next read then finds EOF
    // with nothing read and marks input as ended for good.
    if (c == EOF && line->empty()) input_ended_ = true;
    return input_ended_ ? Read::ended : Read::line;
}

void TerminalUser::tell_loop(const std::string& prompt) {
    // The note prints the second time in a row that the same text appears, and only once per user.
    if (prompt == last_prompt_ && !loop_told_) {
        end_live_line();
        std::fprintf(out_, "%s\n", tool_text(Tx::run_loop_note, lang_).data());
        loop_told_ = true;
    }
    last_prompt_ = prompt;
}

void TerminalUser::acknowledge(const std::string&, const ShownPrompt& prompt) {
    end_live_line();
    std::fprintf(out_, "%s\n%s", prompt_text(prompt, lang_).c_str(), tool_text(Tx::press_enter, lang_).data());
    std::string line;
    // The outcome is not returned: an interrupt or ended input shows up through abort_requested.
    read_line(&line);
}

int32_t TerminalUser::select(const std::string&, const ShownPrompt& prompt, std::u16string_view options) {
    end_live_line();
    const auto texts = option_texts(options, lang_);
    std::fprintf(out_, "%s\n", prompt_text(prompt, lang_).c_str());
    for (size_t i = 0; i < texts.size(); ++i) std::fprintf(out_, "  %zu) %s\n", i, texts[i].c_str());
    for (;;) {
        // option_texts always returns at least one entry, so size() - 1 does not wrap.
        std::fputs(tool_text(Tx::choice, lang_, {std::to_string(texts.size() - 1)}).c_str(), out_);
        std::string line;
        // Input that ends makes no choice: answering the first option ("Yes") would write to the device.
        switch (read_line(&line)) {
            case Read::interrupted:
                return -1;
            case Read::ended:
                std::fprintf(out_, "%s\n", tool_text(Tx::input_ended, lang_).data());
                return -1;
            case Read::line:
                break;
        }
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(line.c_str(), &end, 10);
        // Example with three options: "2" picks index 2, while "3" or "2x" falls through to the
        // text match.
        if (!line.empty() && errno == 0 && *end == '\0' && n >= 0 && static_cast<size_t>(n) < texts.size())
            return static_cast<int32_t>(n);
        if (const int32_t by_text = choice_by_text(line, texts); by_text >= 0) return by_text;
        // Input that is neither a number nor a text match is refused, and the prompt asks again.
        std::fprintf(out_, "%s\n",
                     tool_text(Tx::not_a_choice, lang_, {line, std::to_string(texts.size() - 1)}).c_str());
    }
}

int32_t TerminalUser::edit(const std::string&, const ShownPrompt& prompt, std::u16string_view variable,
                           std::u16string_view label, qvr::Variant& value) {
    end_live_line();
    tell_loop(prompt_text(prompt, lang_));
    const auto var = model_.computed<qvr::refhost::HostVariable>(variable);
    const qvr::refhost::HostVarType* type = var ? var->type_descriptor() : nullptr;
    const std::string unit = unit_of(model_, variable, lang_);
    const std::string allowed = allowed_values(type, lang_);
    const std::string shown = value_text(*value, lang_);
    std::fprintf(out_, "%s\n  %s = %s%s\n", prompt_text(prompt, lang_).c_str(),
                 qvr::to_utf8(label.empty() ? variable : pick_language(label, lang_)).c_str(), shown.c_str(),
                 unit.empty() ? "" : (" " + unit).c_str());
    if (!allowed.empty())
        std::fprintf(out_, "  %s\n",
                     tool_text(Tx::allowed, lang_, {allowed + (unit.empty() ? "" : " " + unit)}).c_str());
    for (;;) {
        std::fputs(tool_text(Tx::new_value, lang_).data(), out_);
        std::string line;
        // An interrupt, ended input or "c" cancels with 1. An empty line keeps the current value
        // and returns 0.
        if (read_line(&line) != Read::line || line == "c") return 1;
        if (line.empty()) return 0;
        std::string why;
        if (auto entered = entered_value(type, line, *value, lang_, &why)) {
            // The value is replaced only when the entry is accepted; a refused entry leaves it
            // unchanged and asks again.
            value = std::move(*entered);
            return 0;
        }
        std::fprintf(out_, "%s\n", tool_text(Tx::refused, lang_, {why}).c_str());
    }
}

void TerminalUser::delay(const std::string&, const ShownPrompt& prompt, int32_t seconds) {
    // On a terminal a live display rewrites one line; elsewhere each showing is a line of its own.
    const std::string text = one_line(prompt_text(prompt, lang_));
    if (terminal_) {
        // The live line says how it ends: only an abort does.
        std::fprintf(out_, "\r\033[K%s  %s", text.c_str(), tool_text(Tx::ctrl_c_aborts, lang_).data());
        live_line_ = true;
    } else {
        tell_loop(text);
        std::fprintf(out_, "%s\n", text.c_str());
    }
    std::fflush(out_);
    // The wait runs in 50 ms steps, so a Ctrl-C ends it within about 50 ms. A count of zero or
    // less does not wait at all.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!interrupted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void TerminalUser::response_status(const std::string&, int command, int code, std::u16string_view text) {
    end_live_line();
    std::fprintf(out_, "%s\n",
                 tool_text(Tx::run_response, lang_,
                           {std::to_string(command), std::to_string(code), qvr::to_utf8(pick_language(text, lang_))})
                     .c_str());
}

void TerminalUser::sent(const std::string&, int command, std::optional<int32_t> index, int response_code) {
    // Commands sent are shown only when verbose; otherwise they leave any live line untouched.
    if (!verbose_) return;
    end_live_line();
    std::fprintf(
        out_, "  %s\n",
        tool_text(Tx::run_sent, lang_, {std::to_string(command) + index_text(index), std::to_string(response_code)})
            .c_str());
}

}  // namespace ddhost
