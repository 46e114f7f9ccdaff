// What both engines share beneath the Store interface: the notification listener, the write
// counters for /metrics, and health as "a read transaction answers".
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
        return ran && ok;
    }

    void setNotificationListener(NotificationListener listener) override {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listener_ = std::move(listener);
    }

    uint64_t writesCommitted() const override { return writesCommitted_.load(); }
    uint64_t commitBatches() const override { return commitBatches_.load(); }

protected:
    // A copy, so that it is called without the lock held.
    NotificationListener listener() {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        return listener_;
    }

    std::atomic<uint64_t> writesCommitted_{0};
    std::atomic<uint64_t> commitBatches_{0};

private:
    std::mutex listenerMutex_;
    NotificationListener listener_;
};

}  // namespace qserver
