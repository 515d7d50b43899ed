// The people in front of `ddhost run`: a script whose dialogue is printed, and a person at the terminal.
#pragma once

#include <qvr/refhost/method_context.h>
#include <qvr/refhost/model.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ddhost {

// A prompt with its values in one language: the values may carry language segments of their own.
std::string prompt_text(const qvr::refhost::ShownPrompt& prompt, const std::string& lang);
// The options of a SelectFromList list in one language, in order.
std::vector<std::string> option_texts(std::u16string_view options, const std::string& lang);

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

// A person answering at the terminal. The interrupt key (Ctrl-C) asks for an abort; DelayFor really waits.
// An edited number must fit the variable's type as `model` computed it.
class TerminalUser : public qvr::refhost::MethodUser {
public:
    TerminalUser(qvr::refhost::HostModel& model, std::string lang, std::FILE* in, std::FILE* out);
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

private:
    bool read_line(std::string* line);
    qvr::refhost::HostModel& model_;
    std::string lang_;
    std::FILE* in_;
    std::FILE* out_;
    bool input_ended_ = false;
};

}  // namespace ddhost
