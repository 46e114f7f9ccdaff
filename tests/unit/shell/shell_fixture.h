// A fresh writable folder and a log capture for the shell's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "shell/local_storage.h"
#include "shell/nb.h"

namespace shelltest {

// Base fixture that gives each test its own folder under /tmp and clears the shared singletons
// both before and after, so state left by one test can't reach the next.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quindal-shell-XXXXXX";
        // mkdtemp overwrites the X's in place, so the template must be a writable array. The slash
        // lets file names be appended directly.
        dir = std::string(mkdtemp(tmpl)) + "/";
        engine::FileUtils::getInstance()->setWritablePath(dir);
        sys::LocalStorage::reset();
        velmorix::nb::reset();
        // The sink holds this, so TearDown must reset it before the fixture is destroyed.
        engine::setLogSink([this](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
    }
    void TearDown() override {
        engine::resetLogSink();
        sys::LocalStorage::reset();
        velmorix::nb::reset();
        engine::Director::reset();
        std::filesystem::remove_all(dir);
    }
    bool logged(const std::string& text) const {
        for (const auto& l : lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::string dir;
    std::vector<std::string> lines;
};

}  // namespace shelltest
