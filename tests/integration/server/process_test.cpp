// The quindal-server program as a child process: it prints its port, survives kill -9 with every
// answered write kept, and stops cleanly on SIGTERM.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "support/server_fixture.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace nimbotest {
namespace {

// Runs the server as a child process, so that signals and exit codes can be tested without
// touching the test program. SetUp writes a settings file into a new temporary directory,
// startServer launches a child from it and reports its pid and port, and waitExit collects the
// exit code. Starting again from the same file names the same database, which is how the first
// test looks for its earlier writes. The second test overwrites the file before starting anything.
class ServerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<qtest::TempDir>("server-process");
        dir_ = temp_->path();
        config_ = (dir_ / "server.json").string();
        std::ofstream(config_)
            << R"({"listen":"127.0.0.1","database":"db.sqlite3","apiKey":")" << kApiKey
            << R"(","apiSecret":")" << kSecret
            << R"(","requiredVersion":"1.2","logLevel":"error","threads":2,"argon2Ops":1,"argon2MemoryKiB":8})";
    }
    void TearDown() override { temp_.reset(); }

    std::unique_ptr<qtest::TempDir> temp_;
    std::filesystem::path dir_;
    std::string config_;
};

TEST_F(ServerProcess, answered_writes_survive_kill_9_and_sigterm_stops_cleanly) {
    Child first = startServer(config_);
    ASSERT_GT(first.port, 0);
    NimboTestClient api(first.port, kApiKey, kSecret);
    std::string udid = "udid-process";
    ASSERT_EQ(api.post("/account/create",
                       R"({"profile":{"nickname":"uno"},"credentials":{"type":["silent"],"open_udid":")" +
                           udid + "\"}}")
                  .status,
              200);
    std::string cred = base64("silent|" + udid);
    Answer login = api.post("/account/login", R"({"Authorization":")" + cred + "\"}", "", cred);
    ASSERT_EQ(login.status, 200);
    std::string token = parse(login.body)["session_token"].GetString();
    std::string uid = parse(login.body)["_id"].GetString();
    Answer avatar =
        api.post("/data/Avatars/create", R"({"image":"AAAA","timestamp":1,"uid":")" + uid + "\"}", token);
    ASSERT_EQ(avatar.status, 200);
    std::string id = parse(avatar.body)["_id"].GetString();

    kill(first.pid, SIGKILL);
    // waitExit reports death by a signal as 128 plus its number, here 128 + 9 = 137. Waiting also
    // makes sure the first process is gone before the next one opens the database.
    EXPECT_EQ(waitExit(first.pid), 128 + SIGKILL);

    Child second = startServer(config_);
    ASSERT_GT(second.port, 0);
    NimboTestClient again(second.port, kApiKey, kSecret);
    // The old token is used without a new login, so the session must have survived as well as the
    // avatar.
    EXPECT_EQ(again.get("/data/Avatars/get/" + id, "", token).status, 200);
    EXPECT_EQ(again.get("/account/me", "", token).status, 200);

    kill(second.pid, SIGTERM);
    EXPECT_EQ(waitExit(second.pid), 0);
}

TEST_F(ServerProcess, a_bad_settings_file_is_refused_with_a_reason) {
    std::ofstream(config_) << R"({"port":"eighty"})";
    Child c = startServer(config_);
    // Port 0 means that the child never announced a port; the exit code then tells a refusal from
    // a crash by signal.
    EXPECT_EQ(c.port, 0);
    EXPECT_EQ(waitExit(c.pid), 1);
}

}  // namespace
}  // namespace nimbotest
