// `make play-two` (scripts/play-two): the second player's window opens beside the first one, not on
// top of it. The script runs as the player runs it, on a stand-in game that notes how it was started
// and a stand-in server that answers its health check on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers every connection with "200": the health check scripts/play makes before it plays.
class Salud {
public:
    Salud() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) break;
                char buf[512];
                (void)::read(c, buf, sizeof buf);
                const char ok[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
                (void)::write(c, ok, sizeof ok - 1);
                ::close(c);
            }
        });
    }
    ~Salud() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::vector<std::string> lineas(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(PlayTwo, the_second_window_opens_just_right_of_the_first) {
    const fs::path root = fs::temp_directory_path() / ("quindal-play-two-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path game = root / "build/platform/desktop/quindal";
    const fs::path data = root / "data";
    fs::create_directories(game.parent_path());
    fs::create_directories(data);
    const fs::path calls = root / "calls";
    // The stand-in game notes its arguments and stays a moment, as a window would.
    std::ofstream(game) << "#!/bin/sh\necho \"$*\" >> '" << calls.string() << "'\nsleep 3\n";
    fs::permissions(game, fs::perms::owner_all);
    Salud salud;
    ASSERT_GT(salud.port(), 0);
    std::ofstream(data / "server.json") << R"({"listen":"127.0.0.1","port":)" << salud.port() << "}\n";
    std::ofstream(data / "server.log") << "quindal-server: listening on 127.0.0.1\n";

    const std::string script = std::string(QUINDAL_SOURCE_DIR) + "/scripts/play-two";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QUINDAL_DATA_DIR", data.c_str(), 1);
        setenv("DISPLAY", ":quindal-test", 1);
        setenv("QUINDAL_PLAYER_NAME", "ana", 1);
        const std::string out = (root / "play-two.log").string();
        FILE* f = std::freopen(out.c_str(), "w", stdout);
        if (f) dup2(fileno(stdout), STDERR_FILENO);
        const std::string build = (root / "build").string();
        execl("/bin/bash", "bash", script.c_str(), build.c_str(), "--window", "800x600",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << std::ifstream(root / "play-two.log").rdbuf();
    std::vector<std::string> started = lineas(calls);
    ASSERT_EQ(started.size(), 2u) << std::ifstream(root / "play-two.log").rdbuf();
    std::sort(started.begin(), started.end());
    // 800 wide: the second starts 16 points right of the first's right edge, at the same height.
    EXPECT_NE(started[0].find("--window-at 20,40 --window 800x600"), std::string::npos) << started[0];
    EXPECT_NE(started[1].find("--window-at 836,40 --window 800x600"), std::string::npos) << started[1];
    EXPECT_NE(started[1].find((data / "second-player").string()), std::string::npos) << started[1];
    fs::remove_all(root);
}

}  // namespace
