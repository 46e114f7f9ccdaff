// The server's own log: one line per event on stderr, with a level filter. Nothing here ever receives a
// secret, a password, a token or a request body; callers pass methods, paths, codes and counts.
#pragma once

#include <string>
#include <string_view>

namespace qserver {

enum class LogLevel { Error = 0, Warn = 1, Info = 2, Debug = 3 };

void setLogLevel(LogLevel level);
LogLevel logLevel();
// Parses "error", "warn", "info" or "debug"; false for anything else.
bool parseLogLevel(std::string_view text, LogLevel* out);
// The level's name as parseLogLevel reads it: "error", "warn", "info", "debug".
const char* logLevelName(LogLevel level);

// printf-style; a line below the current level costs one comparison.
void logLine(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define QLOG_ERROR(...) ::qserver::logLine(::qserver::LogLevel::Error, __VA_ARGS__)
#define QLOG_WARN(...) ::qserver::logLine(::qserver::LogLevel::Warn, __VA_ARGS__)
#define QLOG_INFO(...) ::qserver::logLine(::qserver::LogLevel::Info, __VA_ARGS__)
#define QLOG_DEBUG(...)                                                  \
    do {                                                                 \
        if (::qserver::logLevel() >= ::qserver::LogLevel::Debug)         \
            ::qserver::logLine(::qserver::LogLevel::Debug, __VA_ARGS__); \
    } while (0)

}  // namespace qserver
