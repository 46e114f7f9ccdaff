// Starting the real quindal-server binary as a child process, for the tests that need a whole process
// (kill -9, SIGTERM, two servers on one database).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace nimbotest {

struct Child {
    pid_t pid = -1;
    uint16_t port = 0;
};

// Starts the server with a settings file and --port 0; reads the "listening on" line for the port.
Child startServer(const std::string& config);

// The child's exit code, or 128 + the signal that ended it.
int waitExit(pid_t pid);

}  // namespace nimbotest
