// Method runs against the simulated device: the builtins object that a running method gets from
// IHostComponentModel.MethodContext, the user who answers its questions, and the transcript of every call.
#pragma once

#include <qvr/host/module.h>
#include <qvr/ptr.h>
#include <qvr/refhost/export.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::refhost {

class HostModel;
class Device;

// A prompt as the method gave it (a multi-language text with "%{0}", "%{1}") and the texts of the values its
// ids stand for, in id order. A value text may itself be multi-language (an enumeration description).
struct ShownPrompt {
    std::u16string text;
    std::vector<std::u16string> values;
};

// Replaces "%{n}" by values[n] (nothing when there is no such value). Pick the language of the prompt and of
// each value first: the values may carry segments of their own.
QVR_HOST_API std::u16string fill_prompt(std::u16string_view text, const std::vector<std::u16string>& values);

// The person (or script) in front of the host. `method` names the method whose builtins object asks.
class QVR_HOST_API MethodUser {
public:
    virtual ~MethodUser();
    virtual void acknowledge(const std::string& method, const ShownPrompt& prompt) = 0;
    // options: the multi-language list text, options separated by ";". Returns the 0-based choice.
    virtual int32_t select(const std::string& method, const ShownPrompt& prompt, std::u16string_view options) = 0;
    // value: the variable's current value, which the user may change. Returns 0 when a value was accepted.
    virtual int32_t edit(const std::string& method, const ShownPrompt& prompt, std::u16string_view variable,
                         std::u16string_view label, Variant& value) = 0;
    virtual void delay(const std::string& method, const ShownPrompt& prompt, int32_t seconds) = 0;
    // text: the response code's description from the command's response-code list ("" when not listed).
    virtual void response_status(const std::string& method, int command, int code, std::u16string_view text) = 0;
    virtual void sent(const std::string& method, int command, std::optional<int32_t> variable_array_index,
                      int response_code) = 0;
    // True once the person asked to abort (a terminal's interrupt key); the method then reads Aborted as true.
    virtual bool abort_requested() { return false; }
};

// Answers from lists, in turn: selections (0-based) and edit results. A script never invents an answer: once
// the list a dialog needs has run out, the user is taken to have pressed Abort, as at a terminal whose input
// ended: the dialog makes no choice (SelectFromList -1, EditDeviceValue 1, the value untouched) and
// abort_requested() is true from then on. A selection that is not one of the dialog's options is not taken
// either: it ends the run the same way and refused() names it.
class QVR_HOST_API ScriptedUser : public MethodUser {
public:
    ScriptedUser(std::vector<int32_t> selections, std::vector<int32_t> edit_results);
    void acknowledge(const std::string&, const ShownPrompt&) override {}
    int32_t select(const std::string& method, const ShownPrompt& prompt, std::u16string_view options) override;
    int32_t edit(const std::string& method, const ShownPrompt& prompt, std::u16string_view variable,
                 std::u16string_view label, Variant& value) override;
    void delay(const std::string&, const ShownPrompt&, int32_t) override {}
    void response_status(const std::string&, int, int, std::u16string_view) override {}
    void sent(const std::string&, int, std::optional<int32_t>, int) override {}
    bool abort_requested() override { return gave_up_; }

    // Why a scripted selection was not taken; empty when every one was.
    const std::string& refused() const { return refused_; }

private:
    std::vector<int32_t> selections_;
    std::vector<int32_t> edit_results_;
    size_t next_selection_ = 0;
    size_t next_edit_ = 0;
    bool gave_up_ = false;
    std::string refused_;
};

// The number of options of a SelectFromList list: each language's list separates its options by ";".
QVR_HOST_API size_t option_count(std::u16string_view options);

struct MethodLimits {
    // Aborted reads true from the N-th call of an abort-checked builtin on (Send, DisplayResponseStatus,
    // Acknowledge, SelectFromList, EditDeviceValue, DelayFor, VarId).
    std::optional<int64_t> abort_after;
    // After this many builtin calls Aborted reads true, so that a run without an exit of its own ends.
    int64_t max_builtins = 10000;
};

// What made Aborted read true first in a session.
enum class AbortCause { none, abort_after, builtin_limit, user };

// One call that a method body made on a builtins object, as JSON texts.
struct BuiltinCall {
    std::string method;
    std::string builtin;
    std::string args;    // a JSON array
    std::string result;  // a JSON value; null for calls without a result
};

// Runs methods of the model's module against the device. While the session lives it answers the model's
// MethodContext requests; every builtins object it hands out shares the session's abort state, abort-method
// list, answers and transcript.
class QVR_HOST_API MethodSession {
public:
    MethodSession(HostModel& model, Device& device, MethodUser& user, MethodLimits limits = {});
    ~MethodSession();
    MethodSession(const MethodSession&) = delete;
    MethodSession& operator=(const MethodSession&) = delete;

    // Whether the model has a method of that name.
    bool has_method(std::u16string_view method) const;
    // ExecuteMethodBody with the method's registry entry and InAbort as given; the module's HRESULT.
    HRESULT run(std::u16string_view method, bool in_abort = false);

    const std::vector<BuiltinCall>& transcript() const;
    // The keys of every SetLocals call, in order, and whether every handed-over local was by reference.
    const std::vector<std::vector<std::string>>& locals_handed_over() const;
    bool locals_by_reference() const;
    // Why Aborted first read true (none while it never did).
    AbortCause abort_cause() const;

    // {"transcript": [...], "device": [...]}
    std::string json() const;

    struct State;

private:
    std::shared_ptr<State> state_;  // shared with the builtins objects it hands out
};

}  // namespace qvr::refhost
