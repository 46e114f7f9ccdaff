// How often one key (an address, a device, a player, a match, an e-mail address) may do a thing: a
// count per fixed window, kept in the store (one counter per key, named by a hash of it), so that
// every server sharing it counts the same and a count taken inside a write goes with it when the
// write is undone.
#pragma once

#include <cstdint>
#include <string>

#include "http/message.h"
#include "store/store.h"

namespace qserver {

struct Quota {
    const char* name;  // part of the key, so that two quotas of one key count apart
    int64_t limit;     // per window; 0: nothing is allowed
    int64_t windowSeconds;
};

enum class QuotaOutcome { Taken, Exhausted, Failed };

// Counts one more for `key` in the current window, unless the window's count reached the limit.
// `retryAfter` (when given) gets the seconds until the window ends.
QuotaOutcome takeQuota(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now,
                       int64_t* retryAfter = nullptr);

// Whether the quota is used up in the current window, without taking any: a look before costly work
// (hashing a password) that the write's takeQuota then confirms.
bool quotaUsedUp(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now,
                 int64_t* retryAfter = nullptr);

// The 429 of a used-up quota: what was refused, and when to try again.
Response quotaExceeded(const std::string& what, int64_t retryAfter);

}  // namespace qserver
