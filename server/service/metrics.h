// Counters and latency histograms per route, written out in the Prometheus text format.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qserver {

class Metrics {
public:
    // Upper bounds of the latency buckets, in milliseconds (the last bucket is +Inf).
    static constexpr std::array<double, 11> kBucketsMs = {0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};

    void record(const std::string& route, int status, double milliseconds);
    // The metrics text; `extra` lines (gauges of other parts) are appended as given.
    std::string render(const std::string& extra) const;

private:
    struct RouteStats {
        std::map<int, uint64_t> byStatus;
        std::array<uint64_t, kBucketsMs.size() + 1> buckets{};
        double sumMs = 0;
        uint64_t count = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, RouteStats> routes_;
};

}  // namespace qserver
