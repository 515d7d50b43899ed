// The people in front of `ddhost run`: a script whose dialogue is printed, and a person at the terminal.
#pragma once

#include <qvr/refhost/method_context.h>
#include <qvr/refhost/model.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace ddhost {

// A prompt with its values in one language: the values may carry language segments of their own.
std::string prompt_text(const qvr::refhost::ShownPrompt& prompt, const std::string& lang);
// The options of a SelectFromList list in one language, in order.
std::vector<std::string> option_texts(std::u16string_view options, const std::string& lang);

// A value typed at a method's edit prompt, read and checked by the variable's type: the value, or nothing with
// why it is refused in `why`. Text where the variable holds text, else a number in the language's writing.
std::optional<qvr::Variant> entered_value(const qvr::refhost::HostVarType* type, const std::string& typed,
                                          const VARIANT& current, const std::string& lang, std::string* why);

// Answers from the scripted lists and prints the dialogue as a person would have seen it.
class PrintedScriptedUser : public qvr::refhost::MethodUser {
public:
    PrintedScriptedUser(qvr::refhost::ScriptedUser& script, std::string lang, std::FILE* out)
        : script_(script), lang_(std::move(lang)), out_(out) {}

    void acknowledge(const std::string& method, const qvr::refhost::ShownPrompt& prompt) override;
    int32_t select(const std::string& method, const qvr::refhost::ShownPrompt& prompt,
                   std::u16string_view options) override;
    int32_t edit(const std::string& method, const qvr::refhost::ShownPrompt& prompt, std::u16string_view variable,
                 std::u16string_view label, qvr::Variant& value) override;
    void delay(const std::string& method, const qvr::refhost::ShownPrompt& prompt, int32_t seconds) override;
    void response_status(const std::string& method, int command, int code, std::u16string_view text) override;
    void sent(const std::string& method, int command, std::optional<int32_t> variable_array_index,
              int response_code) override;
    bool abort_requested() override { return script_.abort_requested(); }

private:
    qvr::refhost::ScriptedUser& script_;
    std::string lang_;
    std::FILE* out_;
};

// A person answering at the terminal. Choices are numbered from 0, as --select numbers them. The interrupt key
// (Ctrl-C) asks for an abort, at a prompt as well: that prompt gets no answer and the method's abort processing
// runs. DelayFor really waits; on a terminal each showing rewrites one line. Sent commands are shown only when
// `verbose`. An edited number must fit the variable's type as `model` computed it.
class TerminalUser : public qvr::refhost::MethodUser {
public:
    TerminalUser(qvr::refhost::HostModel& model, std::string lang, bool verbose, std::FILE* in, std::FILE* out);
    ~TerminalUser() override;

    void acknowledge(const std::string& method, const qvr::refhost::ShownPrompt& prompt) override;
    int32_t select(const std::string& method, const qvr::refhost::ShownPrompt& prompt,
                   std::u16string_view options) override;
    int32_t edit(const std::string& method, const qvr::refhost::ShownPrompt& prompt, std::u16string_view variable,
                 std::u16string_view label, qvr::Variant& value) override;
    void delay(const std::string& method, const qvr::refhost::ShownPrompt& prompt, int32_t seconds) override;
    void response_status(const std::string& method, int command, int code, std::u16string_view text) override;
    void sent(const std::string& method, int command, std::optional<int32_t> variable_array_index,
              int response_code) override;
    bool abort_requested() override;

    // Whether the interrupt key ended a prompt.
    bool interrupted_at_prompt() const { return interrupted_at_prompt_; }

private:
    enum class Read { line, ended, interrupted };
    Read read_line(std::string* line);
    // Ends a live display's line before anything else is printed.
    void end_live_line();
    qvr::refhost::HostModel& model_;
    std::string lang_;
    bool verbose_;
    std::FILE* in_;
    std::FILE* out_;
    bool terminal_;            // out_ is a terminal: a live display rewrites its line
    std::string last_prompt_;  // the last entry's or display's text: the same again is a loop
    bool loop_told_ = false;
    // Says once, when an entry or display comes again, that only an abort ends it, and how.
    void tell_loop(const std::string& prompt);
    bool live_line_ = false;  // a live display's line is open
    bool input_ended_ = false;
    bool interrupted_at_prompt_ = false;
};

}  // namespace ddhost
