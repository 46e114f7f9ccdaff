// Slows down failed logins: per key (an account, an address), the first few failures are free; after
// them every further failure doubles a back-off during which attempts are refused outright.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/limits.h"

namespace qserver {

// Failures older than this are forgotten.
constexpr int64_t kThrottleMemorySeconds = 15 * 60;
// The longest back-off.
constexpr int64_t kMaxBackoffSeconds = 15 * 60;

class LoginThrottle {
public:
    LoginThrottle(int freeFailures, int64_t baseBackoffSeconds)
        : freeFailures_(freeFailures), baseBackoff_(baseBackoffSeconds) {}

    // 0 when an attempt may go ahead now, else the seconds to wait.
    int64_t retryAfter(const std::string& key, int64_t now);
    void recordFailure(const std::string& key, int64_t now);
    void recordSuccess(const std::string& key);

private:
    struct Entry {
        int failures = 0;
        int64_t lastFailure = 0;
        int64_t blockedUntil = 0;
    };

    void evict(int64_t now);

    int freeFailures_;
    int64_t baseBackoff_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace qserver
