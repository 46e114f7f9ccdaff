// The HTTP/1.1 server on Boost.Beast: a listener, one session per connection, explicit limits, and a
// graceful stop that finishes the requests in flight. A few I/O threads carry every socket; handlers
// run on a pool of handler threads and may block (on the store) without holding up any socket. Each
// connection is served in order on its own strand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/limits.h"
#include "http/message.h"

namespace qserver {

// A connection with no request under way is closed after this long.
constexpr std::chrono::seconds kIdleTimeout{60};
// A request must arrive whole, and an answer be written, within this long.
constexpr std::chrono::seconds kTransferTimeout{30};
// On stop, requests in flight get this long to finish before the remaining connections are cut.
constexpr std::chrono::seconds kStopGrace{10};
// I/O threads beside the handler threads: one per this many handler threads, at most kMaxIoThreads.
// Reading, parsing and writing a request takes a small part of its handler's time.
constexpr int kHandlerThreadsPerIoThread = 8;
constexpr int kMaxIoThreads = 2;

// The connection limits: in all, per client address (at most half of the whole, so that one address
// never shuts the others out), and the time a request's header block may take from its first byte.
struct HttpLimits {
    int maxConnections = 1024;
    int maxPerAddress = 128;
    std::chrono::seconds headerTimeout{10};
};

struct HttpStats {
    std::atomic<int64_t> openConnections{0};
    std::atomic<uint64_t> acceptedConnections{0};
    std::atomic<uint64_t> refusedConnections{0};
};

struct Upgrade;  // http/upgrade.h

// What the upgrade handler decides on a WebSocket request: `take` accepts the connection (the server
// hands it over and forgets it); without `take`, `refusal` is answered as HTTP and the connection closed.
struct UpgradeDecision {
    Response refusal;
    std::function<void(std::unique_ptr<Upgrade>)> take;
};

class HttpServer {
public:
    using Handler = std::function<Response(const Request&)>;
    using UpgradeHandler = std::function<UpgradeDecision(const Request&)>;

    HttpServer(Handler handler, HttpLimits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; port 0 picks a free port. False with a reason on failure.
    bool listen(const std::string& address, uint16_t port, std::string* error);
    uint16_t port() const;

    // WebSocket upgrades go to this handler (set before start); without one they are ordinary requests.
    void setUpgradeHandler(UpgradeHandler handler);
    // Runs a function on the handler threads: work that may block, away from the I/O threads.
    void post(std::function<void()> work);

    // Runs `threads` handler threads and a few I/O threads in the background.
    void start(int threads);
    // Stops accepting, lets requests in flight finish (at most kStopGrace) and joins the threads.
    void stop();
    // Stops like stop() when SIGINT or SIGTERM arrives; returns once stopped. `beforeStop` runs first
    // (it closes the WebSocket sessions cleanly while the threads still run).
    void runUntilSignalled(int threads, const std::function<void()>& beforeStop = {});

    const HttpStats& stats() const { return stats_; }

    struct Impl;  // the sessions reach the server's state through it

private:
    std::unique_ptr<Impl> impl_;
    HttpStats stats_;
};

}  // namespace qserver
