// log.cpp — formatting, level filtering, secret masking and the sinks of the engine log.
//
// A line is formatted in full, masked, and only then cut to kMaxLineBytes, so that a cut can never leave
// the beginning of a secret behind.
#include "engine/log.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace engine {

namespace detail {
std::atomic<LogLevel> gLogLevel{LogLevel::Info};
}  // namespace detail

namespace {

// Longest line handed to a sink; longer ones (whole request bodies, say) are cut with a marker.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr std::string_view kCutMarker = " [...]";
constexpr std::string_view kMask = "***";

std::mutex gMutex;  // guards the sink pointer and the secrets
std::shared_ptr<const LogSink> gSink;

// Built on first use, so a static initializer elsewhere may already register a secret.
std::set<std::string, std::less<>>& secrets() {
    static std::set<std::string, std::less<>> values;
    return values;
}
std::once_flag gEnvironmentOnce;

void applyEnvironmentOnce() {
    std::call_once(gEnvironmentOnce, [] {
        const char* name = std::getenv("QUINDAL_LOG_LEVEL");
        if (name == nullptr) return;
        if (auto level = logLevelFromName(name)) detail::gLogLevel.store(*level, std::memory_order_relaxed);
    });
}

// Reads the environment at start-up too, so ENGINE_LOGD honours it before the first line is written.
[[maybe_unused]] const bool gEnvironmentApplied = (applyEnvironmentOnce(), true);

const char* prefixFor(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "[debug] ";
        case LogLevel::Info:
            return "[info] ";
        case LogLevel::Warning:
            return "[warning] ";
        case LogLevel::Error:
            return "[error] ";
        case LogLevel::None:
            break;
    }
    return "";
}

// One fwrite per line: stdio locks the stream per call, so lines of several threads do not mix.
void writeToStderr(LogLevel level, std::string_view line) {
    std::string out = prefixFor(level);
    out.append(line);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
}

std::string formatLine(const char* format, va_list args) {
    if (format == nullptr) return {};
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return "(bad log format)";
    if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
    std::string big(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(needed));
    return big;
}

std::string maskLocked(std::string_view line) {
    if (secrets().empty() || line.empty()) return std::string(line);
    // Mark every byte covered by any occurrence of any secret, then collapse each covered run into one
    // mask: overlapping secrets and secrets inside secrets are all hidden.
    std::vector<bool> covered(line.size(), false);
    bool any = false;
    for (const auto& secret : secrets()) {
        for (size_t at = line.find(secret); at != std::string_view::npos; at = line.find(secret, at + 1)) {
            std::fill(covered.begin() + static_cast<long>(at),
                      covered.begin() + static_cast<long>(at + secret.size()), true);
            any = true;
        }
    }
    if (!any) return std::string(line);
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (!covered[i]) {
            out.push_back(line[i]);
            continue;
        }
        if (i == 0 || !covered[i - 1]) out.append(kMask);
    }
    return out;
}

}  // namespace

void setLogLevel(LogLevel level) {
    applyEnvironmentOnce();  // so a later first use cannot undo an explicit choice
    detail::gLogLevel.store(level, std::memory_order_relaxed);
}

LogLevel getLogLevel() {
    applyEnvironmentOnce();
    return detail::gLogLevel.load(std::memory_order_relaxed);
}

std::optional<LogLevel> logLevelFromName(std::string_view name) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "debug") return LogLevel::Debug;
    if (lower == "info") return LogLevel::Info;
    if (lower == "warning" || lower == "warn") return LogLevel::Warning;
    if (lower == "error") return LogLevel::Error;
    if (lower == "none" || lower == "off") return LogLevel::None;
    return std::nullopt;
}

void logMessage(LogLevel level, const char* format, ...) {
    applyEnvironmentOnce();
    if (level == LogLevel::None || !logEnabled(level)) return;
    va_list args;
    va_start(args, format);
    std::string raw = formatLine(format, args);
    va_end(args);

    std::string line;
    std::shared_ptr<const LogSink> sink;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        line = maskLocked(raw);
        sink = gSink;
    }
    if (line.size() > kMaxLineBytes) {
        line.resize(kMaxLineBytes);
        line.append(kCutMarker);
    }
    // Called outside the lock, so a sink may itself log or change the sink.
    if (sink) {
        (*sink)(level, line);
    } else {
        writeToStderr(level, line);
    }
}

void setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
}

void resetLogSink() {
    setLogSink(nullptr);
}

void addSecret(std::string_view value) {
    if (value.size() < kMinSecretLength) return;
    std::lock_guard<std::mutex> lock(gMutex);
    secrets().emplace(value);
}

void removeSecret(std::string_view value) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = secrets().find(value);
    if (it != secrets().end()) secrets().erase(it);
}

std::string maskSecrets(std::string_view line) {
    std::lock_guard<std::mutex> lock(gMutex);
    return maskLocked(line);
}

}  // namespace engine
