/*
 * Wires the server together and takes it apart again. open() builds the store, the service, the
 * scheduler, the HTTP server and the push hub in that order, because the later parts use the
 * earlier ones, and joins them through callbacks. It then binds the listener and starts the
 * housekeeping thread, which deletes expired rows until stop() wakes it. Serving, by start() or
 * runUntilSignalled(), needs a successful open() first. stop() shuts the parts down in an order
 * that lets them finish their last work.
 */
#include "server_app.h"

#include <filesystem>

#include "common/crypto.h"
#include "common/log.h"
#include "game/computer_players.h"

namespace qserver {

bool ServerApp::open(std::string* error) {
    if (!initCrypto()) {
        *error = "libsodium cannot start";
        return false;
    }
    setLogLevel(settings_.logLevel);
    std::error_code ec;
    auto parent = std::filesystem::path(settings_.database).parent_path();
    // A bare file name such as data.db has no parent, so there is nothing to create.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (settings_.store == "postgres") {
        PostgresOptions options;
        options.conninfo = settings_.postgres;
        options.connections = settings_.storeConnections;
        options.powerSafe = settings_.powerSafe;
        options.indexes = settings_.indexes;
        store_ = openPostgresStore(options, error);
    } else {
        SqliteOptions options;
        options.path = settings_.database;
        options.powerSafe = settings_.powerSafe;
        options.readConnections = settings_.threads;
        options.indexes = settings_.indexes;
        store_ = openSqliteStore(options, error);
    }
    if (!store_) return false;
    service_ = std::make_unique<Service>(settings_, *store_);
    // Set before the scheduler and the housekeeping thread start, so that neither reads the clock
    // while it is being replaced.
    if (clock_) service_->context().clock = clock_;
    if (!game::ensureComputerAccounts(*store_)) {
        *error = "the computer players' accounts cannot be written";
        return false;
    }
    scheduler_ = std::make_unique<game::Scheduler>(service_->context());
    service_->context().scheduleMetrics = [this] { return scheduler_->metricsText(); };
    HttpLimits limits;
    limits.maxConnections = settings_.maxConnections;
    limits.maxPerAddress = settings_.maxConnectionsPerAddress;
    limits.headerTimeout = std::chrono::seconds(settings_.headerTimeoutSeconds);
    http_ = std::make_unique<HttpServer>([this](const Request& r) { return service_->handle(r); }, limits);
    service_->context().httpStats = &http_->stats();
    push_ = std::make_unique<PushHub>(service_->context());
    push_->setWorkers([this](std::function<void()> work) { http_->post(std::move(work)); });
    service_->context().notifier = push_.get();
    service_->context().pushMetrics = [this] { return push_->metricsText(); };
    store_->setNotificationListener([this](const NotifiedUser& notified) { push_->wake(notified); });
    // A logout or a password reset on another server ends the session here at once, too.
    store_->setSessionListener([this](const std::string& tokenHash, const std::string& userId) {
        SessionCache& sessions = service_->context().sessions;
        // An empty string means "not named": a token hash drops one session, a user id drops that
        // user's sessions, and when both are empty the whole cache goes.
        if (!tokenHash.empty()) sessions.forget(tokenHash);
        if (!userId.empty()) sessions.forgetUser(userId);
        if (tokenHash.empty() && userId.empty()) sessions.clear();
    });
    http_->setUpgradeHandler([this](const Request& r) { return push_->decide(r); });
    // Bound before the two background workers below start, so a port already in use ends open()
    // with neither of them running.
    if (!http_->listen(settings_.listenAddress, settings_.port, error)) return false;
    housekeeper_ = std::thread([this] { housekeep(); });
    scheduler_->start();
    return true;
}

void ServerApp::housekeep() {
    std::unique_lock<std::mutex> lock(housekeeperMutex_);
    while (!housekeeperStopping_) {
        // The mutex guards the stop flag alone and is released during the store work, so stop()
        // can set the flag without waiting for a pass to end.
        lock.unlock();
        if (!push_->pruneExpired())
            QLOG_WARN("store: old notifications could not be deleted; retrying later");
        int64_t now = service_->context().now();
        if (store_->write([&](StoreTx& tx) { return tx.pruneExpiredTokens(now) == StoreCode::Ok; }) !=
            WriteOutcome::Committed)
            QLOG_WARN("store: expired sessions could not be deleted; retrying later");
        housekeptOnce_ = true;
        lock.lock();
        // The predicate also catches a stop that was flagged while the lock was released, when the
        // notification came too early for this wait.
        housekeeperWake_.wait_for(lock, kPruneInterval, [&] { return housekeeperStopping_; });
    }
}

void ServerApp::start() {
    http_->start(settings_.threads);
}

void ServerApp::runUntilSignalled() {
    http_->runUntilSignalled(settings_.threads, [this] { push_->closeAll(); });
}

// The destructor runs this too, perhaps after open() failed part way, hence the checks for parts
// that were not built.
void ServerApp::stop() {
    {
        std::lock_guard<std::mutex> lock(housekeeperMutex_);
        housekeeperStopping_ = true;
    }
    housekeeperWake_.notify_all();
    if (housekeeper_.joinable()) housekeeper_.join();
    // Due actions wait for the next start (or another server); none is half done.
    if (scheduler_) scheduler_->stop();
    // Sockets first, while the I/O threads still run their close handshakes.
    if (push_) push_->closeAll();
    if (http_) http_->stop();
    // This writes to the store, so it has to come before the store is closed.
    if (push_) push_->stopAcknowledgements();
    // The writer commits what is queued before it stops.
    if (store_) store_->close();
}

}  // namespace qserver
