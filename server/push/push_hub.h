// Push delivery: the WebSocket endpoint devices hold open, and the Notifier the game rules call.
//
// A device opens GET /<apiVersion>/push with its registered device id and device token. Notifications
// are stored per device (store.h bounds them), sent on connect and live, and deleted once acknowledged.
// The store wakes the hub after a commit that queued notifications, here or on another server.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/server.h"
#include "push/notifier.h"
#include "service/context.h"

namespace qserver {

class PushSocket;

class PushHub final : public Notifier {
public:
    // Most sockets open at once; further devices are refused (503) and retry with back-off.
    static constexpr int64_t kMaxOpenSockets = 50000;
    // On stop, open sockets get this long to finish their close handshake.
    static constexpr std::chrono::seconds kCloseGrace{3};

    // Acknowledgements are stored together, one write for those arriving within this long.
    static constexpr std::chrono::milliseconds kAckGather{5};

    explicit PushHub(Context& ctx);
    ~PushHub() override;

    bool notifyUser(StoreTx& tx, const std::string& userId, const rapidjson::Value& payload) override;

    // The HTTP server's upgrade handler: authenticates the device and takes its connection.
    UpgradeDecision decide(const Request& request);
    // After a commit (any thread): the user's sockets send what it queued for their devices, or look
    // in their queues when the rows are not given (every socket, for no user).
    void wake(const NotifiedUser& notified);
    // Queues a device's acknowledgements for the next write; stopAcknowledgements() stores the last.
    void acknowledge(const std::string& deviceHash, std::vector<int64_t> ids);
    void stopAcknowledgements();
    // Ids of the device acknowledged but not stored yet: a socket reading the queue skips them.
    std::set<int64_t> acknowledgedNotStored(const std::string& deviceHash);
    // Deletes the stored notifications too old to be delivered; false when the store failed.
    bool pruneExpired();
    // Refuses new sockets and closes the open ones cleanly (at most kCloseGrace).
    void closeAll();

    int64_t openSockets() const { return open_.load(); }
    uint64_t delivered() const { return delivered_.load(); }
    // The hub's lines for /metrics.
    std::string metricsText();

    // Where the sockets read the store: the HTTP server's handler threads (set before serving);
    // without it, on the calling thread.
    void setWorkers(std::function<void(std::function<void()>)> workers) { workers_ = std::move(workers); }

    // For the sockets.
    Context& context() { return ctx_; }
    void runBlocking(std::function<void()> work);
    void attach(const std::shared_ptr<PushSocket>& socket);
    void detach(PushSocket* socket);
    void countDelivered() { ++delivered_; }
    bool stopping() const { return stopping_.load(); }

private:
    void ackLoop();

    Context& ctx_;
    std::function<void(std::function<void()>)> workers_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::vector<std::weak_ptr<PushSocket>>> byUser_;
    std::atomic<int64_t> open_{0};
    std::atomic<uint64_t> delivered_{0};
    std::atomic<bool> stopping_{false};
    std::mutex ackMutex_;
    std::condition_variable ackReady_;
    std::unordered_map<std::string, std::vector<int64_t>> acks_;     // device id hash -> ids taken
    std::unordered_map<std::string, std::vector<int64_t>> writing_;  // the batch being stored
    bool ackStopping_ = false;
    std::thread ackWriter_;
};

}  // namespace qserver
