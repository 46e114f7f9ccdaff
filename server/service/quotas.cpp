#include "service/quotas.h"

#include <algorithm>

#include "common/crypto.h"
#include "common/json.h"

namespace qserver {

QuotaOutcome takeQuota(StoreTx& tx, const Quota& quota, const std::string& key, int64_t now,
                       int64_t* retryAfter) {
    const int64_t window = std::max<int64_t>(1, quota.windowSeconds);
    const int64_t start = now - now % window;
    if (retryAfter != nullptr) *retryAfter = std::max<int64_t>(1, start + window - now);
    // Keys may be e-mail addresses: stored hashed.
    const std::string id = sha256Hex(std::string(quota.name) + "\n" + key);
    auto stored = tx.getDocument(kQuotaCollection, id);
    int64_t count = 0;
    if (stored) {
        rapidjson::Document d;
        d.Parse(stored->json.c_str());
        if (!d.HasParseError() && d.IsObject() && intMember(d, "window").value_or(-1) == start)
            count = std::max<int64_t>(0, intMember(d, "count").value_or(0));
    }
    if (count >= quota.limit) return QuotaOutcome::Exhausted;
    std::string json = "{\"_id\":\"" + id + "\",\"window\":" + std::to_string(start) +
                       ",\"count\":" + std::to_string(count + 1) + "}";
    StoreCode code = stored ? tx.replaceDocument(kQuotaCollection, id, json)
                            : tx.insertDocument(kQuotaCollection, {id, json, ""}, {});
    return code == StoreCode::Ok ? QuotaOutcome::Taken : QuotaOutcome::Failed;
}

Response quotaExceeded(const std::string& what, int64_t retryAfter) {
    Response r = errorResponse(429, what);
    r.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    return r;
}

}  // namespace qserver
