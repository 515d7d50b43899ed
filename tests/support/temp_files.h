// Folders and files of a test's own: a temporary folder, a component registry pointed at by QVR_REGISTRY,
// and reading a file back as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qvrtest {

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A folder of its own below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvr-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = std::filesystem::canonical(pattern);
        else
            ADD_FAILURE() << "mkdtemp failed";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points QVR_REGISTRY at a file in a fresh folder (whose parent folder does not exist yet) for the
// lifetime of the object.
class TempRegistry {
public:
    TempRegistry() : file_(dir_.path() / "sub" / "registry.json") {
        if (const char* old = std::getenv("QVR_REGISTRY")) old_ = old;
        ::setenv("QVR_REGISTRY", file_.c_str(), 1);
    }
    ~TempRegistry() {
        if (old_)
            ::setenv("QVR_REGISTRY", old_->c_str(), 1);
        else
            ::unsetenv("QVR_REGISTRY");
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::filesystem::path& dir() const { return dir_.path(); }
    const std::filesystem::path& file() const { return file_; }

private:
    TempDir dir_;
    std::filesystem::path file_;
    std::optional<std::string> old_;
};

}  // namespace qvrtest
