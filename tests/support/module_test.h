// The fixture most module tests share: the built module loaded once per suite, and for every test a fresh
// host model over it that has run the eight Init operations.
#pragma once

#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_paths.h"

namespace qvrtest {

inline std::string utf8(std::u16string_view s) { return qvr::to_utf8(s); }

class ModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        file_ = qvr::refhost::ModuleFile::load(QVR_MODULE_PATH, &error).release();
        ASSERT_NE(file_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete file_;
        file_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(file_->create_data_model(&module), S_OK);
        host = std::make_unique<qvr::refhost::HostModel>(module);
        ASSERT_EQ(host->init(), S_OK);
    }

    void set(std::u16string_view variable, const qvr::Variant& value) {
        ASSERT_EQ(host->set_value(variable, *value), S_OK) << utf8(variable);
    }
    void set(std::u16string_view variable, int32_t value) { set(variable, qvr::Variant::i4(value)); }

    // The messages the module left on the host, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& m : host->messages()) out.push_back(utf8(m));
        return out;
    }

    // The calls the module makes on host objects while `body` runs.
    template <class F>
    std::vector<std::string> traced(F&& body) {
        host->clear_trace();
        host->enable_trace(true);
        body();
        host->enable_trace(false);
        return host->trace_lines();
    }

    qvr::ComPtr<IDDDataModel> module;
    std::unique_ptr<qvr::refhost::HostModel> host;

private:
    static inline qvr::refhost::ModuleFile* file_ = nullptr;
};

}  // namespace qvrtest
