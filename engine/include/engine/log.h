// log.h — the printf-style log with levels.
//
// ENGINE_LOGD costs one comparison when debug lines are off: the arguments are not evaluated. Values
// registered with addSecret() are replaced by "***" in every line before it is written anywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, None = 4 };

// The level starts at Info; QUINDAL_LOG_LEVEL ("debug", "info", "warning", "error", "none") overrides it
// unless setLogLevel was called first.
void setLogLevel(LogLevel level);
LogLevel getLogLevel();
// The level named by text (case-insensitive), or nothing for an unknown name.
std::optional<LogLevel> logLevelFromName(std::string_view name);
inline bool logEnabled(LogLevel level);

void logMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Where lines go; the default writes to stderr. Tests install a sink to read what was logged.
using LogSink = std::function<void(LogLevel, std::string_view line)>;
void setLogSink(LogSink sink);
void resetLogSink();

// A secret (password, token, API secret) is never written: any line that contains it has it masked.
// Empty and very short values are ignored, since masking them would garble every line.
constexpr size_t kMinSecretLength = 4;
void addSecret(std::string_view value);
void removeSecret(std::string_view value);
std::string maskSecrets(std::string_view line);

namespace detail {
// Atomic so that worker threads may log while the main thread changes the level.
extern std::atomic<LogLevel> gLogLevel;
}  // namespace detail
inline bool logEnabled(LogLevel level) {
    return level >= detail::gLogLevel.load(std::memory_order_relaxed);
}

}  // namespace engine

#define ENGINE_LOG_AT(level, ...)                                                  \
    do {                                                                           \
        if (::engine::logEnabled(level)) ::engine::logMessage(level, __VA_ARGS__); \
    } while (0)
#define ENGINE_LOGD(...) ENGINE_LOG_AT(::engine::LogLevel::Debug, __VA_ARGS__)
#define ENGINE_LOG(...) ENGINE_LOG_AT(::engine::LogLevel::Info, __VA_ARGS__)
#define ENGINE_LOGW(...) ENGINE_LOG_AT(::engine::LogLevel::Warning, __VA_ARGS__)
#define ENGINE_LOGE(...) ENGINE_LOG_AT(::engine::LogLevel::Error, __VA_ARGS__)
