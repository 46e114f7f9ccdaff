/*
 * Counts requests per route and status and sorts their durations into buckets, then prints it all
 * as Prometheus text. One mutex guards the map of routes, so threads may record while another
 * renders.
 */
#include "service/metrics.h"

#include <cstdio>

namespace qserver {

void Metrics::record(const std::string& route, int status, double ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first request of a route creates its entry with zero counts.
    RouteStats& r = routes_[route];
    ++r.byStatus[status];
    // Bounds are inclusive, as "le" demands: 5 ms stops at index 3 and 7 ms at index 4 (10 ms),
    // while 1500 ms runs on to the extra last bucket.
    size_t i = 0;
    while (i < kBucketsMs.size() && ms > kBucketsMs[i]) ++i;
    ++r.buckets[i];
    r.sumMs += ms;
    ++r.count;
}

std::string Metrics::render(const std::string& extra) const {
    std::string out;
    char line[256];
    out += "# TYPE quindal_requests_total counter\n";
    // Held until the return, so a route's buckets, sum and count agree with each other.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [route, r] : routes_) {
        for (const auto& [status, n] : r.byStatus) {
            snprintf(line, sizeof line, "quindal_requests_total{route=\"%s\",status=\"%d\"} %llu\n",
                     route.c_str(), status, static_cast<unsigned long long>(n));
            out += line;
        }
    }
    out += "# TYPE quindal_request_duration_seconds histogram\n";
    for (const auto& [route, r] : routes_) {
        uint64_t cumulative = 0;
        for (size_t i = 0; i <= kBucketsMs.size(); ++i) {
            // Stored buckets count only their own range, but the format wants running totals, so
            // the +Inf line equals the route's count.
            cumulative += r.buckets[i];
            if (i < kBucketsMs.size())
                snprintf(line, sizeof line,
                         "quindal_request_duration_seconds_bucket{route=\"%s\",le=\"%g\"} %llu\n",
                         route.c_str(), kBucketsMs[i] / 1000.0, static_cast<unsigned long long>(cumulative));
            else
                snprintf(line, sizeof line,
                         "quindal_request_duration_seconds_bucket{route=\"%s\",le=\"+Inf\"} %llu\n",
                         route.c_str(), static_cast<unsigned long long>(cumulative));
            out += line;
        }
        snprintf(line, sizeof line, "quindal_request_duration_seconds_sum{route=\"%s\"} %.6f\n",
                 route.c_str(), r.sumMs / 1000.0);
        out += line;
        snprintf(line, sizeof line, "quindal_request_duration_seconds_count{route=\"%s\"} %llu\n",
                 route.c_str(), static_cast<unsigned long long>(r.count));
        out += line;
    }
    out += extra;
    return out;
}

}  // namespace qserver
