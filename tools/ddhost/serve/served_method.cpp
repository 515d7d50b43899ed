// Method runs for the page: the method body runs on a thread of its own holding the device session; each
// dialog it opens parks the run (the session released) until the page answers or aborts.
#include "serve/served_device.h"

#include "format/entry_hint.h"
#include "format/text_lang.h"
#include "format/tool_texts.h"
#include "format/value_texts.h"
#include "session/audit_trail.h"
#include "session/method_list.h"
#include "session/run_users.h"
#include "session/universal_view.h"

#include <qvr/refhost/dump.h>
#include <qvr/refhost/method_context.h>

#include <chrono>

namespace ddhost {

using namespace qvr::refhost;

// The method user behind the page: each dialog becomes a prompt in the run's state, and the run
// parks there until the page answers, aborts or goes quiet. It holds a reference to the method
// thread's lock on session_mutex_ and releases it while parked, so other pages can read and write
// meanwhile. It locks it again before handing control back to the method body.
class ServedDevice::WebUser : public MethodUser {
public:
    // The lock must be owned when the user is built and must outlive it; the user never owns it,
    // only unlocks and relocks it.
    WebUser(ServedDevice& served, std::unique_lock<std::mutex>& session) : s_(served), session_(session) {}

    void acknowledge(const std::string&, const ShownPrompt& prompt) override { ask("acknowledge", prompt, ""); }
    // The answer must be a plain decimal index into the options. With three options, "2" gives 2,
    // while "3", "-1", "1x" or an empty answer (abort, orphaned run, stopping) each give -1.
    int32_t select(const std::string&, const ShownPrompt& prompt, std::u16string_view options) override {
        const auto texts = option_texts(options, s_.method_lang_);
        const std::string answer = ask("select", prompt, {{"options", texts}});
        char* end = nullptr;
        const long choice = std::strtol(answer.c_str(), &end, 10);
        if (answer.empty() || *end || choice < 0 || choice >= static_cast<long>(texts.size())) return -1;
        return static_cast<int32_t>(choice);
    }
    // A typo or a value outside the variable's type is asked for again, the unit, what is allowed and why the
    // last entry was refused shown with it: the checks are those of `ddhost run` at a terminal.
    int32_t edit(const std::string&, const ShownPrompt& prompt, std::u16string_view variable, std::u16string_view label,
                 qvr::Variant& value) override {
        // The unit and the allowed values are worked out once, before the loop; a name the model
        // does not know leaves the type null for entered_value.
        HostModel& model = s_.session_->model();
        const auto var = model.computed<HostVariable>(variable);
        const HostVarType* type = var ? var->type_descriptor() : nullptr;
        const std::string unit = unit_of(model, variable, s_.method_lang_);
        const std::string allowed = allowed_values(type, s_.method_lang_);
        std::string refused;
        for (;;) {
            const std::string answer = ask("edit", prompt,
                                           {{"variable", qvr::to_utf8(variable)},
                                            {"label", qvr::to_utf8(pick_language(label, s_.method_lang_))},
                                            {"value", value_json(*value)},
                                            {"unit", nullable(unit)},
                                            {"allowed", nullable(allowed)},
                                            {"refused", nullable(refused)}});
            // An empty answer, which is what abort, an orphaned run or a stopping server produce,
            // returns 1 and leaves the value as it was.
            if (answer.empty()) return 1;
            std::string why;
            if (auto entered = entered_value(type, answer, *value, s_.method_lang_, &why)) {
                value = std::move(*entered);
                return 0;
            }
            // Shown with the next prompt of the same dialog; for example, an entry of abc gives
            // "\"abc\": " followed by the reason. The loop ends only on a valid entry or an empty
            // answer.
            refused = "\"" + answer + "\": " + why;
        }
    }
    // Negative seconds count as zero. The wait runs in 50 ms slices with the session released, and
    // ends early on abort, stop or orphaning. Showing "running" afterwards clears the prompt,
    // because show() turns that kind into an empty one.
    void delay(const std::string&, const ShownPrompt& prompt, int32_t seconds) override {
        nlohmann::ordered_json extra = {{"seconds", seconds}};
        if (repeats("delay", prompt)) extra["repeats"] = true;
        s_.show("delay", prompt_text(prompt, s_.method_lang_), std::move(extra));
        session_.unlock();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(0, seconds));
        while (!s_.abort_requested_ && !s_.stopping() && !s_.orphaned() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        session_.lock();
        s_.show("running", "", nullptr);
    }
    // Each reply in words; one that is neither a success nor a warning is what the device refused, and the run's
    // end says so.
    void response_status(const std::string&, int command, int code, std::u16string_view text) override {
        // An empty text from the module falls back to the universal view's wording for the code.
        const std::string words = text.empty() ? UniversalView::response_text(code, s_.method_lang_)
                                               : qvr::to_utf8(pick_language(text, s_.method_lang_));
        const std::string line = tool_text(Tx::method_response, s_.method_lang_, {std::to_string(command), words});
        s_.log(line);
        // Only codes 0 and 8 stay out of the refused list. The lock is taken here because the
        // page's state requests read method_refused_ from other threads; log() has already
        // released it by this point.
        if (code != 0 && code != 8) {
            std::lock_guard m(s_.method_mutex_);
            s_.method_refused_.push_back(line);
        }
    }
    void sent(const std::string&, int, std::optional<int32_t>, int) override {}
    // Checking orphaned() here lets a run whose page has closed be aborted at the method's next
    // check, even between dialogs.
    bool abort_requested() override { return s_.abort_requested_ || s_.orphaned(); }

private:
    // An empty text becomes JSON null, so the page can tell "none" apart from an empty string.
    static nlohmann::ordered_json nullable(const std::string& text) {
        return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
    }

    // Shows the dialog and waits, with the device session free for the other pages, for the answer.
    // A step shown before in this run goes round until Abort ends it (a loop of the module): it says so.
    bool repeats(const std::string& kind, const ShownPrompt& prompt) {
        // Counts every showing, keyed by the kind and the prompt text with a separator between
        // them. It must be called only once per dialog, because each call adds to the count.
        return ++shown_[kind + '\x1f' + qvr::to_utf8(prompt.text)] > 1;
    }

    std::string ask(const std::string& kind, const ShownPrompt& prompt, nlohmann::ordered_json extra) {
        // acknowledge passes "", which is a JSON string, so it is replaced by an empty object
        // before the "repeats" key is set.
        if (!extra.is_object()) extra = nlohmann::ordered_json::object();
        if (repeats(kind, prompt)) extra["repeats"] = true;
        // Asked even after an abort: the method's abort processing may have questions of its own. When the
        // server stops, every dialog is taken as Abort at once.
        if (s_.stopping()) return {};
        // Two locks take turns here. method_mutex_ is taken while the session is still held, then
        // the session is released before waiting. On the way out, method_mutex_ is released before
        // the session is taken again. This keeps the rule that method_mutex_ is never held while
        // waiting for session_mutex_.
        std::unique_lock m(s_.method_mutex_);
        s_.method_phase_ = MethodPhase::waiting;
        s_.prompt_kind_ = kind;
        s_.prompt_text_ = prompt_text(prompt, s_.method_lang_);
        s_.prompt_extra_ = std::move(extra);
        s_.answer_ready_ = false;
        ++s_.method_step_;
        s_.method_changed_.notify_all();
        session_.unlock();
        while (!s_.method_changed_.wait_for(m, std::chrono::milliseconds(250),
                                            [&] { return s_.answer_ready_ || s_.stopping(); })) {
            // orphaned() takes method_mutex_ itself, and that mutex is not recursive, so it must
            // be released around the call.
            m.unlock();
            const bool gone = s_.orphaned();
            m.lock();
            // If an answer arrived while the mutex was free, it is kept: the loop goes round
            // again, and wait_for sees the predicate true at once.
            if (gone && !s_.answer_ready_) {
                s_.answer_.clear();
                break;
            }
        }
        std::string answer = std::move(s_.answer_);
        s_.answer_ready_ = false;
        s_.method_phase_ = MethodPhase::running;
        s_.prompt_kind_.clear();
        ++s_.method_step_;
        m.unlock();
        session_.lock();
        return answer;
    }

    ServedDevice& s_;
    std::unique_lock<std::mutex>& session_;
    std::map<std::string, int> shown_;  // the steps shown so far: kind and the module's prompt text
};

// Any phase not listed, idle included, reads as "idle".
const char* phase_word(MethodPhase phase) {
    switch (phase) {
        case MethodPhase::running:
            return "running";
        case MethodPhase::waiting:
            return "waiting";
        case MethodPhase::ended:
            return "ended";
        case MethodPhase::idle:
            break;
    }
    return "idle";
}

// Each change bumps method_step_, so a page polling the state can see that something moved.
void ServedDevice::show(const std::string& kind, const std::string& text, nlohmann::ordered_json extra) {
    std::lock_guard m(method_mutex_);
    prompt_kind_ = kind == "running" ? "" : kind;
    prompt_text_ = text;
    prompt_extra_ = std::move(extra);
    ++method_step_;
    method_changed_.notify_all();
}

void ServedDevice::log(const std::string& line) {
    std::lock_guard m(method_mutex_);
    // The log keeps at most 200 lines and later lines are dropped, yet the step still moves.
    // Pushes made straight onto method_log_ (orphaning, abort) skip this cap.
    if (method_log_.size() < 200) method_log_.push_back(line);
    ++method_step_;
}

// method_seen_ is refreshed by method_start, method_state, method_answer and method_abort. For
// example, with orphan_after_ at 60 s and the last request 61 s ago, this returns true. The
// exchange writes the log line only on the first such call, but every later call still returns
// true.
bool ServedDevice::orphaned() {
    std::lock_guard m(method_mutex_);
    if (std::chrono::steady_clock::now() - method_seen_ < orphan_after_) return false;
    if (!abort_requested_.exchange(true))
        method_log_.push_back(tool_text(Tx::method_orphaned, method_lang_, {std::to_string(orphan_after_.count())}));
    return true;
}

// The conform check comes first, without the session: a conform run holds the session while the
// device answers, so waiting for session_mutex_ first would block this request.
std::string ServedDevice::method_start(const std::string& name_utf8, const std::string& lang) {
    const std::u16string name = qvr::from_utf8(name_utf8);
    // At once: a conform run holds the session while the device answers.
    if (conform_busy()) throw Refusal{409, tool_text(Tx::conform_running_method, lang)};
    std::string label;
    {
        std::lock_guard lock(session_mutex_);
        auto method = session_->model().computed<HostMethod>(name);
        if (!method) throw Refusal{404, tool_text(Tx::unknown_method, lang, {name_utf8})};
        if (const OfflineDevice* file = session_->offline())
            throw Refusal{409, tool_text(Tx::method_needs_device, lang, {file->path()})};
        if (!method_valid(session_->model(), name)) throw Refusal{409, tool_text(Tx::method_unavailable, lang)};
        ValueTexts texts(session_->model(), lang);
        label = texts.pick(method->label);
    }
    {
        // The conform run's lock first, as conform_start takes them: neither starts while the other runs.
        std::lock_guard c(conform_mutex_);
        // Checked again under conform_mutex_, since a conform run may have started after the first
        // check.
        if (conform_running_) throw Refusal{409, tool_text(Tx::conform_running_method, lang)};
        std::lock_guard m(method_mutex_);
        if (method_busy_locked()) throw Refusal{409, tool_text(Tx::method_running, lang)};
        // Joins the thread of a run that has already ended. That thread set "ended" under this
        // mutex, so it has released the mutex and is only returning, and the join does not wait
        // long.
        if (method_thread_.joinable()) method_thread_.join();
        method_phase_ = MethodPhase::running;
        method_name_ = name_utf8;
        method_label_ = label.empty() ? name_utf8 : label;
        method_lang_ = lang;
        prompt_kind_.clear();
        prompt_text_.clear();
        method_log_.clear();
        method_end_.clear();
        method_written_.clear();
        method_refused_.clear();
        answer_ready_ = false;
        abort_requested_ = false;
        method_seen_ = std::chrono::steady_clock::now();
        ++method_step_;
    }
    // The thread holds the session for the whole run, except while WebUser releases it for dialogs
    // and delays. The settings are recorded first so that changes can be reported at the end.
    method_thread_ = std::thread([this, name] {
        std::string end;
        std::vector<std::string> written;
        {
            std::unique_lock lock(session_mutex_);
            const auto before = settings_now();
            WebUser user(*this, lock);
            AuditedDevice audited(*session_);  // the method's writes go on the audit trail
            MethodSession run(session_->model(), audited, user);
            const HRESULT hr = run.run(name);
            if (FAILED(hr)) {
                const std::string why = audited.error();
                end = tool_text(Tx::method_error, method_lang_, {hresult_text(hr) + (why.empty() ? "" : ": " + why)});
            } else if (run.abort_cause() != AbortCause::none || abort_requested_) {
                end = tool_text(Tx::method_aborted, method_lang_);
            } else {
                end = tool_text(Tx::method_finished, method_lang_);
            }
            // Bumped whatever the outcome, so pages reload their menus after any run.
            ++changes_;
            try {
                session_->read_all();  // what the method changed shows in the tree
                // What the run changed of the device's settings, as read back: the page says so at the end.
                ValueTexts texts(session_->model(), method_lang_);
                for (const auto& [setting, was] : before) {
                    auto var = session_->model().computed<HostVariable>(setting);
                    // Settings the model no longer knows, or whose JSON value is unchanged, are
                    // skipped. Each change is reported as "LABEL: old → new UNIT".
                    if (!var || json_value(*was) == json_value(*var->value)) continue;
                    const std::string unit = texts.unit_text(setting, *var);
                    written.push_back(texts.label(setting, *var) + ": " + shown_as(texts, *var, *was) + " → " +
                                      texts.value_text(*var) + (unit.empty() ? "" : " " + unit));
                }
            } catch (const OperationError& e) {
                // A failed read-back is added to the end text, and the run still ends.
                end += tool_text(Tx::method_read_after_failed, method_lang_, {e.message});
            }
        }
        // Taken only after the session scope above has closed, which keeps method_mutex_ from
        // being held while the session is waited for.
        std::lock_guard m(method_mutex_);
        method_phase_ = MethodPhase::ended;
        method_end_ = end;
        method_written_ = std::move(written);
        prompt_kind_.clear();
        ++method_step_;
        method_changed_.notify_all();
    });
    // Answers at once, normally with phase "running", while the thread goes on; method_state()
    // also counts as a request about the run.
    return method_state();
}

std::string ServedDevice::method_state_locked() const {
    nlohmann::ordered_json out = {
        {"phase", phase_word(method_phase_)}, {"step", method_step_}, {"name", method_name_}, {"label", method_label_}};
    if (!prompt_kind_.empty()) {
        nlohmann::ordered_json prompt = {{"kind", prompt_kind_}, {"text", prompt_text_}};
        // Extra fields are merged into the prompt and overwrite "kind" or "text" if they carry
        // those keys.
        if (prompt_extra_.is_object()) prompt.update(prompt_extra_);
        out["prompt"] = std::move(prompt);
    }
    out["log"] = method_log_;
    out["written"] = method_written_;
    out["refused"] = method_refused_;
    out["end"] = method_end_.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(method_end_);
    return json_text(out);
}

std::string ServedDevice::method_state() {
    std::lock_guard m(method_mutex_);
    method_seen_ = std::chrono::steady_clock::now();
    return method_state_locked();
}

std::string ServedDevice::method_answer(const std::string& answer) {
    std::lock_guard m(method_mutex_);
    method_seen_ = std::chrono::steady_clock::now();
    // The refusal is worded in the run's language, not in the language of this request.
    if (method_phase_ != MethodPhase::waiting) throw Refusal{409, tool_text(Tx::method_not_waiting, method_lang_)};
    answer_ = answer;
    answer_ready_ = true;
    method_changed_.notify_all();
    return method_state_locked();
}

// Only one flag is set for a run that is going. A run parked in a dialog is woken with an empty
// answer, which edit turns into 1 and select into -1. A run inside a delay notices the flag within
// 50 ms.
std::string ServedDevice::method_abort() {
    std::lock_guard m(method_mutex_);
    method_seen_ = std::chrono::steady_clock::now();
    if (!method_busy_locked()) throw Refusal{409, tool_text(Tx::no_method_running, method_lang_)};
    abort_requested_ = true;
    method_log_.push_back(tool_text(Tx::method_abort_requested, method_lang_));
    if (method_phase_ == MethodPhase::waiting) {
        answer_.clear();
        answer_ready_ = true;
        method_changed_.notify_all();
    }
    return method_state_locked();
}

}  // namespace ddhost
