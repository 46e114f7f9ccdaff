/*
 * Counts uses of a key in the store by fixed time window and turns the store's answer into an
 * outcome or a 429 reply. Both checks get their counter from the same helper, so given the same
 * quota, key and time they look at the same count. The time is passed in by the caller and no
 * state is kept here.
 */
#include "service/quotas.h"

#include <algorithm>

#include "common/crypto.h"

namespace qserver {

namespace {

struct Counter {
    std::string id;
    int64_t start = 0;  // of the current window
};

Counter counterOf(const Quota& quota, const std::string& key, int64_t now, int64_t* retryAfter) {
    Counter c;
    const int64_t window = std::max<int64_t>(1, quota.windowSeconds);
    // Windows start at multiples of their length, not at the first use: with a window of 3600 and
    // now 7300, start is 7200 and retryAfter 3500. The minimum of 1 above keeps the remainder from
    // dividing by zero.
    c.start = now - now % window;
    if (retryAfter != nullptr) *retryAfter = std::max<int64_t>(1, c.start + window - now);
    // Keys may be e-mail addresses: stored hashed.
    c.id = sha256Hex(std::string(quota.name) + "\n" + key);
    return c;
}

}  // namespace

QuotaOutcome takeQuota(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now,
                       int64_t* retryAfter) {
    Counter c = counterOf(quota, key, now, retryAfter);
    if (quota.limit <= 0) return QuotaOutcome::Exhausted;
    switch (tx.countUp(c.id, c.start, quota.limit)) {
        case StoreCode::Ok:
            return QuotaOutcome::Taken;
        case StoreCode::Conflict:
            return QuotaOutcome::Exhausted;
        default:
            // Kept apart from Exhausted, so a caller can tell a store error from a used-up quota.
            return QuotaOutcome::Failed;
    }
}

bool quotaUsedUp(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now, int64_t* retryAfter) {
    Counter c = counterOf(quota, key, now, retryAfter);
    // A count the store cannot read is left to the write's takeQuota.
    return tx.countOf(c.id, c.start).value_or(0) >= quota.limit;
}

Response quotaExceeded(const std::string& what, int64_t retryAfter) {
    Response r = errorResponse(429, what);
    r.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    return r;
}

}  // namespace qserver
