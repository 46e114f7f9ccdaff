#include "test_display.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

// D-Bus keeps its connection until dbus_shutdown, which SDL does not call: a leak of the system
// library, not of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace sdltest {
namespace {

// Xvfb writes its display number once it listens; a loaded machine may take a few seconds.
constexpr int kXvfbStartTimeoutMs = 15000;
constexpr auto kXvfbStopTimeout = std::chrono::seconds(5);
constexpr auto kStopPoll = std::chrono::milliseconds(20);

pid_t gXvfb = -1;
std::string gMode;
bool gTried = false;

void reap(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kXvfbStopTimeout;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(kStopPoll);
    }
}

// The display number Xvfb chose (-displayfd picks a free one, so parallel runs do not collide).
std::string startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(fds[1]);
    // -noreset: the server would otherwise reset when the probe below disconnects, refusing the next
    // client for a moment.
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                          "1024x768x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return "";
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kXvfbStartTimeoutMs);
    while (number.empty() || number.back() != '\n') {
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        kill(pid, SIGTERM);
        reap(pid);
        return "";
    }
    number.pop_back();
    gXvfb = pid;
    return number;
}

void stopXvfb() {
    if (gXvfb <= 0) return;
    kill(gXvfb, SIGTERM);
    reap(gXvfb);
    gXvfb = -1;
}

bool videoWorks() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

}  // namespace

std::string ensureDisplay() {
    if (gTried) return gMode;
    gTried = true;
    std::string number = startXvfb();
    if (!number.empty()) {
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (videoWorks()) return gMode = "xvfb";
        stopXvfb();
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (videoWorks()) return gMode = "offscreen";
    return gMode = "";
}

void stopDisplay() {
    stopXvfb();
    gTried = false;
    gMode.clear();
}

}  // namespace sdltest

namespace sdltest {

void pinLoadedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t at = line.find('/');
        if (at == std::string::npos || line.find(".so", at) == std::string::npos) continue;
        // NOLOAD: only what is loaded already; NODELETE: never unloaded after this.
        dlopen(line.c_str() + at, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

}  // namespace sdltest
