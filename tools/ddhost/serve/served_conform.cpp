// Conform for the page: the checks of `ddhost conform` (session/conformance.h), read-only, on a thread of their
// own. The run takes the device session one command at a time, so that live values and the other pages' reads
// go on between commands; the page follows it by polling its state, each command's case there once checked.
#include "serve/served_device.h"

#include "format/tool_texts.h"
#include "format/value_texts.h"

namespace ddhost {

using Json = nlohmann::ordered_json;

std::string ServedDevice::conform_start(const std::string& lang) {
    if (const OfflineDevice* file = session_->offline())
        throw Refusal{409, tool_text(Tx::conform_needs_device, lang, {file->path()})};
    std::lock_guard c(conform_mutex_);
    if (conform_running_) throw Refusal{409, tool_text(Tx::conform_running, lang)};
    {
        std::lock_guard m(method_mutex_);
        if (method_busy_locked()) throw Refusal{409, tool_text(Tx::conform_method_running, lang)};
    }
    if (conform_thread_.joinable()) conform_thread_.join();  // the last run has ended
    conform_running_ = true;
    conform_lang_ = lang;
    conform_error_.clear();
    conform_report_.reset();
    conform_command_ = -1;
    conform_index_.reset();
    conform_done_ = conform_total_ = 0;
    conform_since_ = std::chrono::steady_clock::now();
    ++conform_step_;
    conform_thread_ = std::thread([this] { conform_run(); });
    return conform_state_locked();
}

void ServedDevice::conform_run() {
    std::string lang;
    {
        std::lock_guard c(conform_mutex_);
        lang = conform_lang_;
    }
    const auto progress = [this](int command, std::optional<int32_t> index, size_t done) {
        std::lock_guard c(conform_mutex_);
        conform_command_ = command;
        conform_index_ = index;
        conform_done_ = done;
        ++conform_step_;
    };
    // The cases the run added since it last said; `whole` takes the report as it is (the checks across commands
    // add to cases said before).
    const auto publish = [this](const ConformReport& report, bool whole) {
        std::lock_guard c(conform_mutex_);
        if (whole || !conform_report_) {
            conform_report_ = report;
        } else {
            for (size_t i = conform_report_->cases.size(); i < report.cases.size(); ++i)
                conform_report_->cases.push_back(report.cases[i]);
        }
        ++conform_step_;
    };
    std::string error;
    try {
        // The in-process simulation the page shows gives no bytes to judge: the check opens its line of frames
        // as `conform` does, a simulation of the same module.
        std::unique_ptr<DeviceSession> own;
        if (!session_->wire()) {
            Options on_wire = opt_;
            on_wire.universal = true;
            on_wire.lang = lang;
            own = std::make_unique<DeviceSession>(on_wire, false, qvr::hart::WireDevice::Accept::any);
        }
        std::unique_lock lock(session_mutex_, std::defer_lock);
        const auto take = [&] {
            if (!own) lock.lock();
        };
        const auto give = [&] {
            if (lock.owns_lock()) lock.unlock();
        };
        take();
        Conformance conformance(own ? *own : *session_, opt_.universal, false, lang);
        ConformReport report = conformance.begin(progress);
        {
            std::lock_guard c(conform_mutex_);
            conform_total_ = conformance.planned();
        }
        give();
        publish(report, true);
        for (bool more = true; more;) {
            if (stopping()) throw OperationError{tool_text(Tx::conform_stopped, lang)};
            take();
            more = conformance.step(report);
            give();
            publish(report, false);
        }
        take();
        conformance.end(report);
        give();
        publish(report, true);
    } catch (const OperationError& e) {
        error = e.message;
    } catch (const UsageError& e) {
        error = e.message;
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::lock_guard c(conform_mutex_);
    conform_running_ = false;
    conform_error_ = error;
    conform_command_ = -1;
    ++conform_step_;
}

std::string ServedDevice::conform_state_locked() const {
    const char* phase = conform_running_ ? "running" : conform_report_ || !conform_error_.empty() ? "ended" : "idle";
    Json out = {{"phase", phase}, {"step", conform_step_}};
    Json progress(nullptr);
    if (conform_running_ && conform_command_ >= 0) {
        // Time left as the command line's progress line reckons it: the time so far over the exchanges made.
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - conform_since_).count();
        const size_t left = conform_total_ - std::min(conform_done_, conform_total_);
        progress = {
            {"command", conform_command_},
            {"index", conform_index_ ? Json(*conform_index_) : Json(nullptr)},
            {"done", conform_done_},
            {"total", conform_total_},
            {"seconds_left",
             conform_done_
                 ? Json(static_cast<long>(spent / static_cast<double>(conform_done_) * static_cast<double>(left) + 0.5))
                 : Json(nullptr)}};
    }
    out["progress"] = std::move(progress);
    out["report"] = conform_report_ ? report_json(*conform_report_, opt_.universal, conform_lang_) : Json(nullptr);
    out["error"] = conform_error_.empty() ? Json(nullptr) : Json(conform_error_);
    return json_text(out);
}

std::string ServedDevice::conform_state() {
    std::lock_guard c(conform_mutex_);
    return conform_state_locked();
}

void ServedDevice::refuse_while_conform(const std::string& lang) {
    if (conform_busy()) throw Refusal{409, tool_text(Tx::conform_running_change, lang)};
}

bool ServedDevice::conform_busy() {
    std::lock_guard c(conform_mutex_);
    return conform_running_;
}

}  // namespace ddhost
