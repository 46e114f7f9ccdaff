#include "push/push_hub.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include "common/crypto.h"
#include "common/log.h"
#include "http/query_params.h"
#include "http/upgrade.h"
#include "push/push_protocol.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

// Notifications read from the store at a time; the next ones follow once these are written.
constexpr int64_t kPullBatch = 50;

Response refuse(int status, const char* message) {
    return errorResponse(status, message);
}

}  // namespace

// One device's socket. Everything it does runs on its connection's strand, but for the reads of its
// queue, which run on the hub's workers and hand their rows back to the strand.
class PushSocket : public std::enable_shared_from_this<PushSocket> {
public:
    PushSocket(PushHub& hub, std::unique_ptr<Upgrade> upgrade, std::string deviceHash, std::string userId)
        : hub_(hub),
          ws_(std::move(upgrade->stream)),
          request_(std::move(upgrade->message)),
          place_(std::move(upgrade->place)),
          deviceHash_(std::move(deviceHash)),
          userId_(std::move(userId)) {}

    const std::string& userId() const { return userId_; }

    void start() {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(beast::http::field::server, "quindal-server"); }));
        ws_.read_message_max(kMaxPushClientFrame);
        // Known to the hub from now on, so that a stop during the handshake still closes it cleanly.
        attached_ = true;
        hub_.attach(shared_from_this());
        if (hub_.stopping()) closing_ = true;  // came in after closeAll looked
        ws_.async_accept(request_, beast::bind_front_handler(&PushSocket::onAccept, shared_from_this()));
    }

    const std::string& deviceHash() const { return deviceHash_; }

    void wake() {
        net::post(ws_.get_executor(), [self = shared_from_this()] { self->pull(); });
    }

    // Sends what a commit on this server queued for this device without reading it back.
    void deliver(std::vector<QueuedNotification> fresh) {
        net::post(ws_.get_executor(),
                  [self = shared_from_this(), fresh = std::move(fresh)] { self->send(fresh); });
    }

    void close() {
        net::post(ws_.get_executor(), [self = shared_from_this()] {
            if (self->closing_) return;
            self->closing_ = true;
            if (!self->accepted_) return;  // onAccept closes it
            self->ws_.async_close(websocket::close_code::going_away, [self](beast::error_code) {});
        });
    }

    // Cuts a socket whose device never answered the close.
    void abort() {
        net::post(ws_.get_executor(), [self = shared_from_this()] {
            beast::error_code ec;
            beast::get_lowest_layer(self->ws_).socket().close(ec);
            self->finish(net::error::operation_aborted);
        });
    }

private:
    void onAccept(beast::error_code ec) {
        if (ec) {
            QLOG_DEBUG("push: accept: %s", ec.message().c_str());
            return finish(ec);
        }
        accepted_ = true;
        if (closing_) {
            ws_.async_close(websocket::close_code::going_away,
                            [self = shared_from_this()](beast::error_code cec) { self->finish(cec); });
            return;
        }
        pull();
        doRead();
    }

    void doRead() {
        buffer_.clear();
        ws_.async_read(buffer_, beast::bind_front_handler(&PushSocket::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, size_t) {
        if (ec) return finish(ec);
        std::string error;
        auto ack = parsePushAck(beast::buffers_to_string(buffer_.data()), &error);
        if (!ack) {
            QLOG_DEBUG("push: bad frame from a device: %s", error.c_str());
            closing_ = true;
            ws_.async_close(websocket::close_code::policy_error,
                            [self = shared_from_this()](beast::error_code cec) { self->finish(cec); });
            return;
        }
        // Only what this socket sent: on an engine whose ids are not in commit order, an older id may
        // still be on its way, and "this one and every older one" would delete it unsent.
        std::vector<int64_t> taken(unacked_.begin(), unacked_.upper_bound(*ack));
        unacked_.erase(unacked_.begin(), unacked_.upper_bound(*ack));
        // A read of the queue under way may still find them: it must not send them again.
        if (pulling_) ackedWhilePulling_.insert(taken.begin(), taken.end());
        if (!taken.empty()) hub_.acknowledge(deviceHash_, std::move(taken));
        doRead();
    }

    // Reads what the device has not been sent yet, on the hub's workers; more follows once the outbox
    // is written.
    void pull() {
        if (!accepted_ || closing_) return;
        if (pulling_ || !outbox_.empty()) {
            pullAgain_ = true;
            return;
        }
        pullAgain_ = false;
        pulling_ = true;
        int64_t limit = kPullBatch + static_cast<int64_t>(unacked_.size());
        hub_.runBlocking([self = shared_from_this(), limit] {
            // The whole queue but what was sent and awaits its acknowledgement, rather than what follows
            // the last id sent: a queue read after a lost socket or a wake from another server starts
            // from what is stored.
            // Acknowledgements still on their way to the store are taken before the queue is read: one
            // stored in between is then either in this set or gone from the queue, never in neither.
            auto taken =
                std::make_shared<std::set<int64_t>>(self->hub_.acknowledgedNotStored(self->deviceHash_));
            auto pending = std::make_shared<std::vector<QueuedNotification>>();
            int64_t notBefore = self->hub_.context().now() - kNotificationMaxAgeSeconds;
            bool ok = self->hub_.context().store.read([&](StoreTx& tx) {
                *pending = tx.pendingNotifications(self->deviceHash_, 0, notBefore, limit);
            });
            net::post(self->ws_.get_executor(),
                      [self, ok, limit, taken, pending] { self->pulled(ok, limit, *taken, *pending); });
        });
    }

    void pulled(bool ok, int64_t limit, const std::set<int64_t>& taken,
                const std::vector<QueuedNotification>& pending) {
        pulling_ = false;
        std::set<int64_t> acked;
        acked.swap(ackedWhilePulling_);
        if (!accepted_ || closing_) return;
        if (!ok) {
            QLOG_WARN("push: the store could not answer a device's notifications");
            return;
        }
        bool woken = pullAgain_;
        bool whole = static_cast<int64_t>(pending.size()) < limit;
        std::set<int64_t> queued;
        for (const auto& n : pending) {
            queued.insert(n.id);
            if (taken.contains(n.id) || acked.contains(n.id) || !unacked_.insert(n.id).second) continue;
            outbox_.push_back(pushFrame(n.id, n.payload));
        }
        // What left the queue meanwhile (the bound in number, another socket of the device) is forgotten.
        if (whole) std::erase_if(unacked_, [&](int64_t id) { return !queued.contains(id); });
        pullAgain_ = woken || !whole;
        if (!outbox_.empty()) return doWrite();
        // Woken while reading: what woke it may have committed after the read began.
        if (woken) pull();
    }

    // A commit's notifications, unless a read of the queue is due anyway (it finds them there).
    void send(const std::vector<QueuedNotification>& fresh) {
        if (!accepted_ || closing_) return;  // the first read, once accepted, finds them
        if (pulling_ || pullAgain_ || static_cast<int64_t>(outbox_.size()) >= kPullBatch) {
            pullAgain_ = true;
            return;
        }
        bool idle = outbox_.empty();
        for (const auto& n : fresh)
            if (unacked_.insert(n.id).second) outbox_.push_back(pushFrame(n.id, n.payload));
        if (idle && !outbox_.empty()) doWrite();
    }

    void doWrite() {
        ws_.text(true);
        ws_.async_write(net::buffer(outbox_.front()),
                        beast::bind_front_handler(&PushSocket::onWrite, shared_from_this()));
    }

    void onWrite(beast::error_code ec, size_t) {
        if (ec) return finish(ec);
        hub_.countDelivered();
        outbox_.pop_front();
        if (!outbox_.empty()) return doWrite();
        if (pullAgain_) pull();
    }

    void finish(beast::error_code ec) {
        if (ec != websocket::error::closed && ec != net::error::operation_aborted)
            QLOG_DEBUG("push: socket: %s", ec.message().c_str());
        if (attached_) hub_.detach(this);
        attached_ = false;
        accepted_ = false;
    }

    PushHub& hub_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::http::request<beast::http::string_body> request_;
    std::shared_ptr<void> place_;  // the connection's place among its address's
    std::string deviceHash_;
    std::string userId_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    std::set<int64_t> unacked_;  // sent on this socket, not acknowledged yet
    bool attached_ = false;
    bool accepted_ = false;
    bool closing_ = false;
    bool pulling_ = false;  // a read of the queue is under way on the workers
    std::set<int64_t> ackedWhilePulling_;
    bool pullAgain_ = false;
};

void PushHub::runBlocking(std::function<void()> work) {
    if (workers_)
        workers_(std::move(work));
    else
        work();
}

PushHub::PushHub(Context& ctx) : ctx_(ctx) {
    ackWriter_ = std::thread([this] { ackLoop(); });
}

PushHub::~PushHub() {
    stopAcknowledgements();
}

bool PushHub::notifyUser(StoreTx& tx, const std::string& userId, const rapidjson::Value& payload) {
    if (userId.empty() || !payload.IsObject()) return true;
    return tx.queueNotification(userId, toJson(payload), ctx_.now()) == StoreCode::Ok;
}

bool PushHub::pruneExpired() {
    int64_t cutoff = ctx_.now() - kNotificationMaxAgeSeconds;
    return ctx_.store.write([&](StoreTx& tx) { return tx.pruneNotifications(cutoff) == StoreCode::Ok; }) ==
           WriteOutcome::Committed;
}

UpgradeDecision PushHub::decide(const Request& request) {
    UpgradeDecision decision;
    std::string path = "/" + ctx_.settings.apiVersion + "/" + kPushPath;
    if (request.path != path || request.method != "GET") {
        decision.refusal = refuse(404, "no such path");
        return decision;
    }
    // A browser cannot set headers on a WebSocket: it names the same three values in the query.
    std::vector<std::pair<std::string, std::string>> query;
    if (!request.query.empty()) {
        query = parseQueryParams(request.query, {"apiKey", "deviceId", "deviceToken"}).value_or(query);
    }
    auto credential = [&](const char* header, std::string_view name) -> const std::string* {
        if (const std::string* value = request.header(header)) return value;
        for (const auto& [key, value] : query) {
            if (key == name) return &value;
        }
        return nullptr;
    };
    const std::string* apiKey = credential("X-Nimbo-ApiKey", "apiKey");
    if (apiKey == nullptr || !constantTimeEquals(*apiKey, ctx_.settings.apiKey)) {
        decision.refusal = refuse(401, "unknown API key");
        return decision;
    }
    if (stopping_ || open_.load() >= kMaxOpenSockets) {
        decision.refusal = refuse(503, "no room for another push socket; retry later");
        return decision;
    }
    const std::string* deviceId = credential(kPushDeviceIdHeader, "deviceId");
    const std::string* token = credential(kPushDeviceTokenHeader, "deviceToken");
    // One answer for every failure, so that it tells nothing about which devices exist.
    decision.refusal = refuse(401, "unknown device or wrong device token");
    if (deviceId == nullptr || token == nullptr || deviceId->empty() || token->empty()) return decision;
    std::string deviceHash = sha256Hex(*deviceId);
    std::optional<Device> device;
    if (!ctx_.store.read([&](StoreTx& tx) { device = tx.getDevice(deviceHash); })) {
        decision.refusal = refuse(503, "the store is not available");
        return decision;
    }
    // The store keeps the token's hash; hashes of equal length compared in constant time.
    bool tokenMatches =
        device && !device->token.empty() && constantTimeEquals(sha256Hex(*token), device->token);
    if (!tokenMatches || device->userId.empty()) return decision;
    std::string userId = device->userId;
    decision.take = [this, deviceHash, userId](std::unique_ptr<Upgrade> upgrade) {
        std::make_shared<PushSocket>(*this, std::move(upgrade), deviceHash, userId)->start();
    };
    return decision;
}

void PushHub::attach(const std::shared_ptr<PushSocket>& socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& list = byUser_[socket->userId()];
    std::erase_if(list, [](const auto& weak) { return weak.expired(); });
    list.push_back(socket);
    ++open_;
}

void PushHub::detach(PushSocket* socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byUser_.find(socket->userId());
    if (it == byUser_.end()) return;
    auto& list = it->second;
    size_t before = list.size();
    std::erase_if(list, [socket](const auto& weak) {
        auto s = weak.lock();
        return !s || s.get() == socket;
    });
    if (list.size() < before) --open_;
    if (list.empty()) byUser_.erase(it);
}

void PushHub::wake(const NotifiedUser& notified) {
    std::vector<std::shared_ptr<PushSocket>> sockets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // No user: the store may have missed some (a lost LISTEN connection); every socket looks.
        for (auto& [user, list] : byUser_) {
            if (!notified.userId.empty() && user != notified.userId) continue;
            for (auto& weak : list)
                if (auto s = weak.lock()) sockets.push_back(std::move(s));
        }
    }
    for (auto& s : sockets) {
        // Without the rows (another server's commit), the socket reads its queue.
        if (notified.queued.empty()) {
            s->wake();
            continue;
        }
        std::vector<QueuedNotification> mine;
        for (const auto& [device, n] : notified.queued)
            if (device == s->deviceHash()) mine.push_back(n);
        if (!mine.empty()) s->deliver(std::move(mine));
    }
}

void PushHub::acknowledge(const std::string& deviceHash, std::vector<int64_t> ids) {
    {
        std::lock_guard<std::mutex> lock(ackMutex_);
        auto& list = acks_[deviceHash];
        list.insert(list.end(), ids.begin(), ids.end());
    }
    ackReady_.notify_one();
}

void PushHub::ackLoop() {
    std::unique_lock<std::mutex> lock(ackMutex_);
    while (true) {
        ackReady_.wait(lock, [&] { return ackStopping_ || !acks_.empty(); });
        if (acks_.empty()) return;  // stopping, every acknowledgement stored
        // Acknowledgements arriving meanwhile join this write; one write stores them all.
        if (!ackStopping_) {
            lock.unlock();
            std::this_thread::sleep_for(kAckGather);
            lock.lock();
        }
        writing_.swap(acks_);
        const auto& batch = writing_;
        lock.unlock();
        // Nothing may end this thread: a failure of any kind leaves the acknowledgements unstored.
        WriteOutcome outcome = WriteOutcome::Failed;
        try {
            outcome = ctx_.store.write([&](StoreTx& tx) {
                for (const auto& [device, ids] : batch)
                    if (tx.acknowledgeNotifications(device, ids) != StoreCode::Ok) return false;
                return true;
            });
        } catch (const std::exception& e) {
            QLOG_ERROR("push: storing acknowledgements failed: %s", e.what());
        } catch (...) {
            QLOG_ERROR("push: storing acknowledgements failed");
        }
        // Not stored: those notifications come again (delivery is at least once).
        if (outcome != WriteOutcome::Committed) QLOG_WARN("push: acknowledgements were not stored");
        lock.lock();
        writing_.clear();
    }
}

std::set<int64_t> PushHub::acknowledgedNotStored(const std::string& deviceHash) {
    std::lock_guard<std::mutex> lock(ackMutex_);
    std::set<int64_t> out;
    for (const auto* map : {&acks_, &writing_})
        if (auto it = map->find(deviceHash); it != map->end())
            out.insert(it->second.begin(), it->second.end());
    return out;
}

void PushHub::stopAcknowledgements() {
    {
        std::lock_guard<std::mutex> lock(ackMutex_);
        ackStopping_ = true;
    }
    ackReady_.notify_all();
    if (ackWriter_.joinable()) ackWriter_.join();
}

void PushHub::closeAll() {
    stopping_ = true;
    std::vector<std::shared_ptr<PushSocket>> sockets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [user, list] : byUser_)
            for (auto& weak : list)
                if (auto s = weak.lock()) sockets.push_back(std::move(s));
    }
    for (auto& s : sockets) s->close();
    auto waitUntil = [this](std::chrono::steady_clock::time_point deadline) {
        while (open_.load() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitUntil(std::chrono::steady_clock::now() + kCloseGrace);
    if (open_.load() == 0) return;
    for (auto& s : sockets) s->abort();
    waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1));
}

std::string PushHub::metricsText() {
    int64_t queued = -1;
    ctx_.store.read([&](StoreTx& tx) { queued = tx.queuedNotificationCount(); });
    std::string out;
    out += "# TYPE quindal_push_open_sockets gauge\n";
    out += "quindal_push_open_sockets " + std::to_string(open_.load()) + "\n";
    out += "# TYPE quindal_push_delivered_total counter\n";
    out += "quindal_push_delivered_total " + std::to_string(delivered_.load()) + "\n";
    if (queued >= 0) {
        out += "# TYPE quindal_push_queued_notifications gauge\n";
        out += "quindal_push_queued_notifications " + std::to_string(queued) + "\n";
    }
    return out;
}

}  // namespace qserver
