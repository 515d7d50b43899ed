// Helpers shared by the platform tests: an object that reports its reference count and lifetime,
// and a component registry file of the test's own.
#pragma once

#include <qvr/impl.h>
#include <qvr/ptr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace qvr::test {

class Probe : public Object<Probe, IUnknown> {
public:
    explicit Probe(int* alive) : alive_(alive) { ++*alive_; }
    ~Probe() override { --*alive_; }
    // The current reference count.
    ULONG refs() {
        AddRef();
        return Release();
    }

private:
    int* alive_;
};

// Points QVR_REGISTRY at a file in a fresh directory for the lifetime of the object.
class TempRegistry {
public:
    TempRegistry() {
        std::string dir_template = (std::filesystem::temp_directory_path() / "qvr-registry-XXXXXX").string();
        if (!::mkdtemp(dir_template.data())) ADD_FAILURE() << "mkdtemp failed";
        dir_ = dir_template;
        file_ = dir_ / "sub" / "registry.json";
        if (const char* old = std::getenv("QVR_REGISTRY")) old_ = old;
        ::setenv("QVR_REGISTRY", file_.c_str(), 1);
    }
    ~TempRegistry() {
        if (old_)
            ::setenv("QVR_REGISTRY", old_->c_str(), 1);
        else
            ::unsetenv("QVR_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path file_;
    std::optional<std::string> old_;
};

}  // namespace qvr::test
