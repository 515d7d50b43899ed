// The one device session behind `ddhost serve`: every page shares it. Reads, writes and method runs take the
// session in turn (writes are serialised); answers are JSON texts for the page. A device no installed module
// describes (or ours with --universal) is served through the universal view (served_universal.cpp): its
// identity says "view": "universal", its live values are pv, loop current and percent of range, and it has no
// menus, methods or writes on the page.
#pragma once

#include "archive/archive_store.h"
#include "session/conformance.h"
#include "session/device_session.h"

#include <nlohmann/json.hpp>

#include <qvr/hart/universal_commands.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ddhost {

class ValueTexts;

// Where the page's method run is: none yet, running, waiting for the page's answer to a dialog, or ended.
enum class MethodPhase { idle, running, waiting, ended };
// Its word in the page's JSON ("idle", "running", "waiting", "ended").
const char* phase_word(MethodPhase phase);

// What a request asked that the module or the device refused: the HTTP status and one clear line.
struct Refusal {
    int status;
    std::string message;
};

// A value shown as the variable shows its own (display format, enumeration text), the variable left as it was.
std::string shown_as(ValueTexts& texts, qvr::refhost::HostVariable& var, const VARIANT& value);

class ServedDevice {
public:
    // A method run that no page has asked after for `orphan_after` (its page closed) is aborted.
    ServedDevice(const Options& opt, std::string lang, std::chrono::seconds orphan_after);
    ~ServedDevice();

    const std::string& default_lang() const { return lang_; }

    // `token_required`: whether this server wants its token with every write (the page asks for it then).
    std::string identity_json(const std::string& lang, bool token_required);
    // The page's views from the module's standard menus (kStdViews): each with its menu's name and label and
    // whether it can show here; on a saved configuration the views that need a device say so.
    std::string panes_json(const std::string& lang);
    // A standard menu (3 online tree, 4 observe, 6 diagnosis, ...) with its submenus, values and edit controls.
    std::string menu_json(int32_t std_menu, const std::string& lang);
    // The methods a technician runs (methods_to_run: as `list method` lists them), in the module's order: no
    // standard menu of this module lists one.
    std::string methods_json(const std::string& lang);
    // "device" or "manufacturer"; empty when the module has no such icon.
    std::string icon_png(const std::string& which);
    // Checks, writes, reads back; the answer says the command, its response text and what was refreshed. On a
    // saved configuration: checks and saves it in the file, the answer naming the file.
    std::string write(const std::string& name, const std::string& text, const std::string& lang);
    // The review before a write: the module's check of the value as write() would send it, nothing sent. The
    // answer holds the label, the value now and the value asked for, each with its unit; a refusal says why.
    std::string check(const std::string& name, const std::string& text, const std::string& lang);

    // The History pane: the archive's snapshots of this device with their changes (history_json); two of them,
    // or one and the device now ("device"), compared in the module's words (comparison_json); one of them as a
    // configuration file, for the page's review and download. A Refusal while the archive is off.
    std::string history(const std::string& lang);
    std::string history_compare(const std::string& a, const std::string& b, const std::string& lang);
    std::string snapshot_configuration(const std::string& which, const std::string& lang);

    // The device's values as `ddhost upload` saves them (the configuration file's JSON).
    std::string configuration();
    // A configuration file (its JSON text) against the device: the settings that differ, by label with units.
    std::string compare(const std::string& file_json, const std::string& lang);
    // The settings of a configuration file that differ, written by one write transaction.
    std::string download(const std::string& file_json, const std::string& lang);

    // Live values: the observe menu read once a period by one poller; `wait_live` blocks until a reading newer
    // than `seen` (or the timeout, or the end of serving) and returns it with its number.
    std::pair<uint64_t, std::string> wait_live(uint64_t seen, int timeout_ms);
    // Reads every value from the device again (another host may have changed them); pages reload their menus.
    // Not while a method runs: it holds values of its own in the model.
    std::string refresh();
    // Reads the named variables from the device again (a page's open menu, at most kMaxReadNames): {"time"}.
    static constexpr size_t kMaxReadNames = 200;
    std::string read_values(const std::vector<std::string>& names, const std::string& lang);

    // Methods, one run at a time, as a small state machine: idle, waiting for an answer, running, ended.
    std::string method_start(const std::string& name, const std::string& lang);
    std::string method_state();
    std::string method_answer(const std::string& answer);
    std::string method_abort();

    // Conform: the device checked against its description, read-only (no write command from the page), on a
    // thread of its own; the session is taken one command at a time, so that other pages go on between. One run
    // at a time: another start while one runs, or while a method runs, is a Refusal; writes and method runs wait
    // for its end. The state holds the report as `conform --json` prints it, the cases so far while running.
    std::string conform_start(const std::string& lang);
    std::string conform_state();
    bool conform_busy();

    void stop();
    bool stopping();

    class WebUser;

private:
    void poll_loop();
    bool method_busy();
    std::string method_phase_word();
    // Under session_mutex_: read_all, and the pages told; false when a method runs or the device cannot be read.
    bool reread_all();
    std::string read_live(const std::string& lang);
    // The variable a page named and what it sent for it, read as write() reads it; a Refusal when the module has
    // no such variable or the text is no value.
    std::pair<qvr::ComPtr<qvr::refhost::HostVariable>, qvr::Variant> asked_value(const std::u16string& name,
                                                                                 const std::string& text,
                                                                                 const std::string& lang);
    // The settings (values a write command carries) as they are now, for what a method run changes.
    std::vector<std::pair<std::u16string, qvr::Variant>> settings_now();
    // The live reading as JSON, its items already laid out; `error` empty while the device answers.
    std::string live_json(const std::string& error, const std::vector<std::string>& status,
                          nlohmann::ordered_json items);
    // Under session_mutex_: every value read from the device again, by the module's view or the universal one.
    void read_everything();
    // The universal view (served_universal.cpp).
    bool universal() const { return session_->universal(); }
    void read_universal_identity();
    // Where the device is: the in-process simulation, a saved file or its address, as the page's header says.
    nlohmann::ordered_json where_json() const;
    std::string universal_identity_json(const std::string& lang, bool token_required);
    std::string universal_live(const std::string& lang);
    nlohmann::ordered_json menu_items_json(const std::u16string& menu, const std::string& lang,
                                           std::vector<std::u16string>& open, ValueTexts& texts);
    nlohmann::ordered_json method_json(const std::u16string& name, ValueTexts& texts);
    std::string method_state_locked() const;
    // True once no page has asked after the run for the bound: the run is then aborted (said once in its log)
    // and its dialogs, the abort processing's included, answered as Abort.
    bool orphaned();
    void show(const std::string& kind, const std::string& text, nlohmann::ordered_json extra);
    void log(const std::string& line);

    std::string lang_;
    Options opt_;               // as served: the in-process simulation's conform opens a line of its own
    std::mutex session_mutex_;  // the device session and its model
    std::unique_ptr<DeviceSession> session_;
    std::unique_ptr<Archive> archive_;                      // where the page's writes are kept; none with --no-archive
    std::unique_ptr<qvr::refhost::HostModel> words_model_;  // the archive's snapshots worded by the module
    Archive& archive_on(const std::string& lang);
    std::vector<std::u16string> observe_;
    std::vector<std::u16string> methods_;   // the methods a technician runs, in the module's order
    std::vector<std::u16string> changing_;  // of observe_, what a poll reads again
    // The home view's primary value, its percent of range and loop current: the members of the module's
    // collection that describes the primary value (empty where the module names none).
    std::u16string home_pv_, home_percent_, home_current_;
    std::optional<std::u16string> lock_;  // the module's lock variable, where it has one
    // Under session_mutex_: the online tree's variables the lock keeps read only, for the lock's value now.
    const std::set<std::u16string>& lock_gated();
    std::set<std::u16string> lock_gated_;
    std::string lock_seen_;                                      // the lock's value they were worked out for (JSON)
    std::vector<qvr::hart::UniversalField> universal_identity_;  // the universal view's identity reads
    std::map<std::string, qvr::hart::UniversalField> universal_values_;  // and its last live reading
    int device_status_ = 0;
    uint64_t changes_ = 0;    // writes, method runs and full reads so far: pages reload their menus when it moves
    int64_t lost_since_ = 0;  // when the device stopped answering (ms since the epoch), 0 while it answers

    std::mutex live_mutex_;
    std::condition_variable live_changed_;
    uint64_t live_seq_ = 0;
    std::string live_json_;
    bool stopping_ = false;
    std::thread poller_;

    // Method runs: guarded by method_mutex_, never held while waiting for session_mutex_.
    mutable std::mutex method_mutex_;
    std::condition_variable method_changed_;
    std::thread method_thread_;
    MethodPhase method_phase_ = MethodPhase::idle;
    bool method_busy_locked() const {
        return method_phase_ == MethodPhase::running || method_phase_ == MethodPhase::waiting;
    }
    std::string method_name_, method_label_, method_lang_;
    std::string prompt_kind_, prompt_text_;
    nlohmann::ordered_json prompt_extra_;  // the prompt's fields beside its kind and text
    std::vector<std::string> method_log_;
    std::string method_end_;
    std::vector<std::string> method_written_;  // the settings the run changed, "LABEL: old → new UNIT"
    std::vector<std::string> method_refused_;  // the replies the device refused, "command N: WORDS"
    bool answer_ready_ = false;
    std::string answer_;
    std::atomic<bool> abort_requested_{false};
    uint64_t method_step_ = 0;
    std::chrono::seconds orphan_after_;
    std::chrono::steady_clock::time_point method_seen_;  // the last request about the run

    // The conform run: guarded by conform_mutex_, which is taken after session_mutex_ where both are held, and
    // before method_mutex_.
    void conform_run();
    std::string conform_state_locked() const;
    // A Refusal while a run goes: a change between two of its commands would read as the device's own
    // inconsistency. Asked before the session is taken (a run holds it while the device answers), and again
    // under it, where a run that started meanwhile shows.
    void refuse_while_conform(const std::string& lang);
    mutable std::mutex conform_mutex_;
    std::thread conform_thread_;
    bool conform_running_ = false;
    std::string conform_lang_, conform_error_;
    std::optional<ConformReport> conform_report_;  // the cases so far; none before the first run
    int conform_command_ = -1;                     // the command going out, with its index value
    std::optional<int32_t> conform_index_;
    size_t conform_done_ = 0, conform_total_ = 0;
    std::chrono::steady_clock::time_point conform_since_;
    uint64_t conform_step_ = 0;
};

}  // namespace ddhost
