/*
 * Makes a unique folder with mkdtemp and removes it on destruction.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <system_error>

namespace qtest {

TempDir::TempDir(const std::string& prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("quindal-" + prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's inside `pattern` itself, which then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder like " << pattern;
        return;
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // An empty path means that no folder was made.
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace qtest
