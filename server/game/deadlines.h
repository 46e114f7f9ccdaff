// The scheduler: runs the due actions of game/schedule.h once their time has come. Every server of a
// database may run one; each action is claimed in the write that carries it out (on PostgreSQL a
// row lock that the other servers skip, on SQLite the one writer), and that write also replaces it
// with what comes next, so an action runs once even across several servers and restarts. The clock
// is the service's, so tests move time on instead of waiting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "game/game_context.h"
#include "game/schedule.h"

namespace qserver::game {

class Scheduler {
public:
    // Due actions looked at in one round, oldest first.
    static constexpr int64_t kBatch = 100;
    // An action run this long after it was due counts as late (for /metrics).
    static constexpr int64_t kLateSeconds = 60;
    // An action that could not be carried out is tried again this much later.
    static constexpr int64_t kRetrySeconds = 60;

    explicit Scheduler(GameContext& ctx) : ctx_(ctx) {}
    ~Scheduler() { stop(); }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs rounds every `schedulePollMilliseconds` on a thread of its own (none when that is 0).
    void start();
    void stop();
    // One round: every action due now (up to kBatch); answers how many this server carried out.
    int runDue();
    // What a round reads: the actions due by `now`, the earliest first, up to kBatch (the query is
    // written into `due`, which the search options point to).
    static void duePoll(int64_t now, QueryNode* due, FindSpec* spec);
    // The /metrics lines: actions due now, carried out per step, and late.
    std::string metricsText();

private:
    enum class Outcome { Done, Skipped, Failed };
    Outcome runOne(const DueAction& action, const std::string& json, int64_t now);
    Outcome remind(const DueAction& action, const std::string& json, int64_t now);
    Outcome pair(const DueAction& action, const std::string& json);
    Outcome playTurn(const DueAction& action, const std::string& json);
    // A write that first claims the action, unchanged since it was read; Skipped when another server
    // holds it or has carried it out.
    template <typename Work>
    Outcome claimed(const DueAction& action, const std::string& json, Work work);
    void postpone(const DueAction& action, const std::string& json, int64_t now);
    void loop();

    GameContext& ctx_;
    std::atomic<uint64_t> done_[4] = {};
    std::atomic<uint64_t> late_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace qserver::game
