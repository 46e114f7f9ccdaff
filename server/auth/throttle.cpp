/*
 * Counts failed attempts per key and turns them into a time until which the key is refused.
 * retryAfter only reads that time; recordFailure and recordSuccess change it once the outcome is
 * known. One mutex guards the map, and evict takes no lock itself but relies on recordFailure
 * holding it.
 */
#include "auth/throttle.h"

#include <algorithm>

namespace qserver {

int64_t LoginThrottle::retryAfter(const std::string& key, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    return it->second.blockedUntil > now ? it->second.blockedUntil - now : 0;
}

void LoginThrottle::recordFailure(const std::string& key, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kMaxThrottleKeys && entries_.find(key) == entries_.end()) evict(now);
    Entry& e = entries_[key];
    // Measured from the latest failure, not the first, so failures in close succession keep adding
    // up.
    if (now - e.lastFailure > kThrottleMemorySeconds) e.failures = 0;
    ++e.failures;
    e.lastFailure = now;
    int excess = e.failures - freeFailures_;
    if (excess <= 0) return;
    // With 3 free failures and a base of 2, failures 4, 5 and 6 block for 2, 4 and 8 seconds. The
    // shift stops growing at 20, and the next line cuts the result to 900 seconds.
    int64_t backoff = baseBackoff_ << std::min(excess - 1, 20);
    e.blockedUntil = now + std::min(backoff, kMaxBackoffSeconds);
}

void LoginThrottle::recordSuccess(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(key);
}

void LoginThrottle::evict(int64_t now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        bool stale = now - it->second.lastFailure > kThrottleMemorySeconds && it->second.blockedUntil <= now;
        it = stale ? entries_.erase(it) : std::next(it);
    }
    // Still full: drop an arbitrary half rather than grow without bound.
    if (entries_.size() >= kMaxThrottleKeys) {
        size_t drop = entries_.size() / 2;
        for (auto it = entries_.begin(); it != entries_.end() && drop > 0; --drop) it = entries_.erase(it);
    }
}

}  // namespace qserver
