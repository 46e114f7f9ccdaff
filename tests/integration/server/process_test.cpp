// The quindal-server program as a child process: it prints its port, survives kill -9 with every
// answered write kept, and stops cleanly on SIGTERM.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "server_fixture.h"

namespace nimbotest {
namespace {

struct Child {
    pid_t pid = -1;
    uint16_t port = 0;
};

// Starts the server with a settings file and --port 0; reads the "listening on" line.
Child startServer(const std::string& config) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::string exe = std::string(QUINDAL_BINARY_DIR) + "/server/quindal-server";
        execl(exe.c_str(), exe.c_str(), "--config", config.c_str(), "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256] = {0};
    Child c;
    c.pid = pid;
    if (f != nullptr && fgets(line, sizeof line, f) != nullptr) {
        unsigned port = 0;
        if (sscanf(line, "listening on 127.0.0.1:%u", &port) == 1) c.port = static_cast<uint16_t>(port);
    }
    if (f != nullptr) fclose(f);
    return c;
}

int waitExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ServerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("quindal-server-process-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        config_ = (dir_ / "server.json").string();
        std::ofstream(config_) << R"({"listen":"127.0.0.1","database":"db.sqlite3","apiKey":")" << kApiKey
                               << R"(","apiSecret":")" << kSecret
                               << R"(","requiredVersion":"1.2","logLevel":"error","threads":2,"argon2Ops":1,"argon2MemoryKiB":8})";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string config_;
};

TEST_F(ServerProcess, answered_writes_survive_kill_9_and_sigterm_stops_cleanly) {
    Child first = startServer(config_);
    ASSERT_GT(first.port, 0);
    NimboTestClient api(first.port, kApiKey, kSecret);
    std::string udid = "udid-process";
    ASSERT_EQ(api.post("/account/create", R"({"profile":{"nickname":"uno"},"credentials":{"type":["silent"],"open_udid":")" + udid + "\"}}").status, 200);
    std::string cred = base64("silent|" + udid);
    Answer login = api.post("/account/login", R"({"Authorization":")" + cred + "\"}", "", cred);
    ASSERT_EQ(login.status, 200);
    std::string token = parse(login.body)["session_token"].GetString();
    std::string uid = parse(login.body)["_id"].GetString();
    Answer avatar = api.post("/data/Avatars/create", R"({"image":"AAAA","timestamp":1,"uid":")" + uid + "\"}", token);
    ASSERT_EQ(avatar.status, 200);
    std::string id = parse(avatar.body)["_id"].GetString();

    kill(first.pid, SIGKILL);
    EXPECT_EQ(waitExit(first.pid), 128 + SIGKILL);

    Child second = startServer(config_);
    ASSERT_GT(second.port, 0);
    NimboTestClient again(second.port, kApiKey, kSecret);
    EXPECT_EQ(again.get("/data/Avatars/get/" + id, "", token).status, 200);
    EXPECT_EQ(again.get("/account/me", "", token).status, 200);

    kill(second.pid, SIGTERM);
    EXPECT_EQ(waitExit(second.pid), 0);
}

TEST_F(ServerProcess, a_bad_settings_file_is_refused_with_a_reason) {
    std::ofstream(config_) << R"({"port":"eighty"})";
    Child c = startServer(config_);
    EXPECT_EQ(c.port, 0);
    EXPECT_EQ(waitExit(c.pid), 1);
}

}  // namespace
}  // namespace nimbotest
