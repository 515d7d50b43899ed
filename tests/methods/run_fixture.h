// A method run against the built module: reference host model, simulated device and scripted user.
#pragma once

#include <qvr/refhost/device.h>
#include <qvr/refhost/method_context.h>
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/test_paths.h"

namespace methods_test {

using qvr::refhost::BuiltinCall;
// (command, variable_array_index or -1, response code) per command the device received.
using Received = std::vector<std::tuple<int, int, int>>;

struct Script {
    std::vector<std::pair<std::u16string, qvr::Variant>> values;  // current values before the run
    std::vector<std::pair<int, std::vector<int>>> responses;      // command -> response codes in turn
    std::vector<int32_t> selections;
    std::vector<int32_t> edits;
    std::optional<int64_t> abort_after;
    int64_t max_builtins = 10000;
    bool in_abort = false;
};

class MethodRun {
public:
    explicit MethodRun(const Script& script) : user_(script.selections, script.edits) {
        std::string error;
        file_ = qvr::refhost::ModuleFile::load(QVR_MODULE_PATH, &error);
        if (!file_) throw std::runtime_error(error);
        qvr::ComPtr<IDDDataModel> dm;
        if (FAILED(file_->create_data_model(&dm))) throw std::runtime_error("no data model");
        model_ = std::make_unique<qvr::refhost::HostModel>(dm);
        if (FAILED(model_->init())) throw std::runtime_error("init failed");
        device_.load_into(*model_);
        for (const auto& [name, value] : script.values)
            if (FAILED(model_->set_value(name, *value))) throw std::runtime_error("cannot set " + qvr::to_utf8(name));
        for (const auto& [command, codes] : script.responses) device_.script_responses(command, codes);
        qvr::refhost::MethodLimits limits;
        limits.abort_after = script.abort_after;
        limits.max_builtins = script.max_builtins;
        session_ = std::make_unique<qvr::refhost::MethodSession>(*model_, device_, user_, limits);
        in_abort_ = script.in_abort;
    }
    ~MethodRun() {
        session_.reset();
        model_.reset();
    }

    HRESULT run(std::u16string_view method) { return session_->run(method, in_abort_); }

    // Numbers and records the host calls from here on.
    void start_trace() {
        model_->reset_calls();
        model_->clear_trace();
        model_->enable_trace(true);
    }
    // The 1-based position of the first traced call that begins with `prefix`; 0 when there is none.
    int first_call(std::string_view prefix) const {
        const auto& lines = model_->trace_lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].starts_with(prefix)) return static_cast<int>(i) + 1;
        return 0;
    }

    qvr::refhost::HostModel& model() { return *model_; }
    qvr::refhost::SimulatedDevice& device() { return device_; }
    qvr::refhost::MethodSession& session() { return *session_; }
    const std::vector<BuiltinCall>& transcript() const { return session_->transcript(); }

    // "Builtin" per call, optionally only those of one method.
    std::vector<std::string> builtins(const std::string& method = "") const {
        std::vector<std::string> out;
        for (const auto& c : transcript())
            if (method.empty() || c.method == method) out.push_back(c.builtin);
        return out;
    }
    // The calls of one builtin.
    std::vector<BuiltinCall> calls(const std::string& builtin) const {
        std::vector<BuiltinCall> out;
        for (const auto& c : transcript())
            if (c.builtin == builtin) out.push_back(c);
        return out;
    }
    Received received() const {
        Received out;
        for (const auto& r : device_.received())
            out.emplace_back(r.command, r.variable_array_index.value_or(-1), r.response_code);
        return out;
    }

private:
    std::unique_ptr<qvr::refhost::ModuleFile> file_;
    std::unique_ptr<qvr::refhost::HostModel> model_;
    qvr::refhost::SimulatedDevice device_;
    qvr::refhost::ScriptedUser user_;
    std::unique_ptr<qvr::refhost::MethodSession> session_;
    bool in_abort_ = false;
};

}  // namespace methods_test
