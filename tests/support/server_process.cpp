/*
 * Forks the server with its standard output on a pipe and waits for the first line to learn the
 * port; port 0 in the result means that no such line came.
 */
#include "support/server_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace nimbotest {

Child startServer(const std::string& config) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const char* exe = QUINDAL_SERVER_PROGRAM;
        execl(exe, exe, "--config", config.c_str(), "--port", "0", static_cast<char*>(nullptr));
        // Reached only if execl failed; _exit() skips the exit handlers inherited from the test
        // process.
        _exit(127);
    }
    // With this copy open, fgets would never see the end of the pipe if the child died silently.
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

}  // namespace nimbotest
