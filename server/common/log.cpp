/*
 * Writes log lines to stderr, filtered by one process-wide level. setLogLevel changes that level
 * and logLine reads it on each call, so a change takes effect while other threads are logging. A
 * line that passes is formatted into a fixed buffer, stamped with UTC time and written out in one
 * go.
 */
#include "common/log.h"
#include "common/limits.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace qserver {

namespace {

// Relaxed order is enough, as no other data is published through the level.
std::atomic<int> gLevel{static_cast<int>(LogLevel::Info)};

}  // namespace

void setLogLevel(LogLevel level) {
    gLevel.store(static_cast<int>(level), std::memory_order_relaxed);
}

LogLevel logLevel() {
    return static_cast<LogLevel>(gLevel.load(std::memory_order_relaxed));
}

bool parseLogLevel(std::string_view text, LogLevel* out) {
    static constexpr std::pair<std::string_view, LogLevel> kNames[] = {{"error", LogLevel::Error},
                                                                       {"warn", LogLevel::Warn},
                                                                       {"info", LogLevel::Info},
                                                                       {"debug", LogLevel::Debug}};
    for (const auto& [name, level] : kNames) {
        // The match is exact, so "Info" fails, and a failure leaves *out untouched.
        if (text == name) {
            *out = level;
            return true;
        }
    }
    return false;
}

void logLine(LogLevel level, const char* format, ...) {
    // Higher numbers are more detailed: at Info (2), Debug (3) is dropped.
    if (static_cast<int>(level) > gLevel.load(std::memory_order_relaxed)) return;
    char message[kMaxLogLine];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a long message to kMaxLogLine - 1 bytes and still ends it with a null.
    vsnprintf(message, sizeof message, format, args);
    va_end(args);

    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // One fprintf per line so lines from several threads do not interleave.
    std::fprintf(stderr, "%s [%s] %s\n", stamp, logLevelName(level), message);
}

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "error";
        case LogLevel::Warn:
            return "warn";
        case LogLevel::Info:
            return "info";
        case LogLevel::Debug:
            return "debug";
    }
    return "?";
}

}  // namespace qserver
