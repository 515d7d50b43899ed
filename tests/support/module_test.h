// The fixture most module tests share: the built module loaded once per suite, and for every test a fresh
// host model over it that has run the eight Init operations.
#pragma once

#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qvrtest {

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

    qvr::ComPtr<IDDDataModel> module;
    std::unique_ptr<qvr::refhost::HostModel> host;

private:
    static inline qvr::refhost::ModuleFile* file_ = nullptr;
};

}  // namespace qvrtest
