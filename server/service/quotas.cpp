#include "service/quotas.h"

#include <algorithm>

#include "common/crypto.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver {

namespace {

struct Count {
    std::string id;
    int64_t start = 0;  // of the current window
    int64_t used = 0;
    bool stored = false;
};

Count countOf(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now, int64_t* retryAfter) {
    Count c;
    const int64_t window = std::max<int64_t>(1, quota.windowSeconds);
    c.start = now - now % window;
    if (retryAfter != nullptr) *retryAfter = std::max<int64_t>(1, c.start + window - now);
    // Keys may be e-mail addresses: stored hashed.
    c.id = sha256Hex(std::string(quota.name) + "\n" + key);
    auto stored = tx.getDocument(kQuotaCollection, c.id);
    c.stored = stored.has_value();
    if (stored) {
        rapidjson::Document d;
        if (qjson::parse(stored->json, &d) && d.IsObject() && intMember(d, "window").value_or(-1) == c.start)
            c.used = std::max<int64_t>(0, intMember(d, "count").value_or(0));
    }
    return c;
}

}  // namespace

QuotaOutcome takeQuota(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now,
                       int64_t* retryAfter) {
    Count c = countOf(tx, quota, key, now, retryAfter);
    if (c.used >= quota.limit) return QuotaOutcome::Exhausted;
    std::string json = "{\"_id\":\"" + c.id + "\",\"window\":" + std::to_string(c.start) +
                       ",\"count\":" + std::to_string(c.used + 1) + "}";
    StoreCode code = c.stored ? tx.replaceDocument(kQuotaCollection, c.id, json)
                              : tx.insertDocument(kQuotaCollection, {c.id, json, ""}, {});
    return code == StoreCode::Ok ? QuotaOutcome::Taken : QuotaOutcome::Failed;
}

bool quotaUsedUp(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now, int64_t* retryAfter) {
    return countOf(tx, quota, key, now, retryAfter).used >= quota.limit;
}

Response quotaExceeded(const std::string& what, int64_t retryAfter) {
    Response r = errorResponse(429, what);
    r.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    return r;
}

}  // namespace qserver
