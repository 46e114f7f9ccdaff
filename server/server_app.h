// The whole server as one object: settings, store, service and HTTP listener, so that main() and the
// integration tests start it the same way.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "config/settings.h"
#include "game/deadlines.h"
#include "http/server.h"
#include "push/push_hub.h"
#include "service/service.h"
#include "store/store.h"

namespace qserver {

class ServerApp {
public:
    explicit ServerApp(Settings settings) : settings_(std::move(settings)) {}
    ~ServerApp() { stop(); }

    // Opens the store (migrating it) and binds the listener; false with a reason.
    bool open(std::string* error);
    uint16_t port() const { return http_ ? http_->port() : 0; }
    void start();  // serves in the background
    void runUntilSignalled();
    void stop();

    // The service's clock (seconds since 1970); set before open(), as tests do to move time on.
    void setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

    const Settings& settings() const { return settings_; }
    Service& service() { return *service_; }
    Store& store() { return *store_; }
    PushHub& push() { return *push_; }
    game::Scheduler& scheduler() { return *scheduler_; }

    // The housekeeper has finished its first pass (its writes are committed).
    bool housekeptOnce() const { return housekeptOnce_.load(); }

    // How often notifications too old to be delivered, expired sessions and reset tokens are deleted.
    static constexpr std::chrono::minutes kPruneInterval{10};

private:
    void housekeep();

    Settings settings_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<PushHub> push_;
    std::unique_ptr<game::Scheduler> scheduler_;
    std::function<int64_t()> clock_;
    std::thread housekeeper_;
    std::mutex housekeeperMutex_;
    std::condition_variable housekeeperWake_;
    bool housekeeperStopping_ = false;
    std::atomic<bool> housekeptOnce_{false};
};

}  // namespace qserver
