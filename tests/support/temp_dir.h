// A fresh folder of its own under the system's temporary folder for one test, removed with all it
// holds when the TempDir goes. Tests that run in parallel (or one test run twice) never share one.
#pragma once

#include <filesystem>
#include <string>

namespace qtest {

class TempDir {
public:
    // The folder is named "quindal-<prefix>-XXXXXX"; a folder that cannot be made fails the test.
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path with a trailing "/", as the engine's file lookup takes folders.
    std::string slashed() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

}  // namespace qtest
