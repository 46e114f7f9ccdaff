// What both engines share beneath the Store interface: the notification listener, the write
// counters for /metrics, and health as "a read transaction answers and writes are not failing".
#pragma once

#include <atomic>
#include <mutex>

#include "store/store.h"

namespace qserver {

class StoreBase : public Store {
public:
    bool healthy() override {
        bool ok = false;
        bool ran = read([&](StoreTx& tx) {
            tx.lastCoinGrantDay("");
            ok = true;
        });
        return ran && ok && !writesFailing_.load();
    }

    void setNotificationListener(NotificationListener listener) override {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listener_ = std::move(listener);
    }

    void setSessionListener(SessionListener listener) override {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        sessionListener_ = std::move(listener);
    }

    uint64_t writesCommitted() const override { return writesCommitted_.load(); }
    uint64_t commitBatches() const override { return commitBatches_.load(); }

protected:
    // After each commit: writes failing in the store (a full disk, a lost database) make the store
    // unhealthy until a write commits again. Writes a caller undid count as neither.
    void noteWrites(bool committed, bool failed) {
        if (committed)
            writesFailing_ = false;
        else if (failed)
            writesFailing_ = true;
    }

    // A copy, so that it is called without the lock held.
    NotificationListener listener() {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        return listener_;
    }

    void callSessionListener(const std::string& tokenHash, const std::string& userId) {
        SessionListener fn;
        {
            std::lock_guard<std::mutex> lock(listenerMutex_);
            fn = sessionListener_;
        }
        if (fn) fn(tokenHash, userId);
    }

    std::atomic<uint64_t> writesCommitted_{0};
    std::atomic<uint64_t> commitBatches_{0};
    std::atomic<bool> writesFailing_{false};

private:
    std::mutex listenerMutex_;
    NotificationListener listener_;
    SessionListener sessionListener_;
};

}  // namespace qserver
