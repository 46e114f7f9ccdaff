// The simulated devices' push sockets: each opens GET /v1/push with its device id and token, then a
// few threads read every socket asynchronously, note when each notification arrived and acknowledge
// it as the game's client does ({"ack": id} once it has taken it).
#pragma once

#include <rapidjson/document.h>

#include <utility>  // before Asio, whose awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "qjson/json.h"

namespace loadgen {

using Clock = std::chrono::steady_clock;

struct Arrival {
    int64_t id = 0;
    Clock::time_point at;
    std::string type, gameId;
};

class PushReceivers {
public:
    // Longest wait for a close handshake when the receivers stop.
    static constexpr std::chrono::seconds kCloseTimeout{2};

    explicit PushReceivers(int threads) {
        for (int i = 0; i < std::max(1, threads); ++i)
            contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
    }
    ~PushReceivers() { stop(); }
    PushReceivers(const PushReceivers&) = delete;
    PushReceivers& operator=(const PushReceivers&) = delete;

    // Opens one device's socket, blocking; only before start(). The handshake's HTTP status (101 when
    // open, 0 when the connection failed, else the refusal); the device's index is size() - 1.
    int open(uint16_t port, const std::string& apiKey, const std::string& deviceId,
             const std::string& token) {
        namespace websocket = boost::beast::websocket;
        auto& ioc = *contexts_[receivers_.size() % contexts_.size()];
        auto r = std::make_unique<Receiver>(ioc);
        boost::beast::error_code ec;
        boost::beast::get_lowest_layer(r->ws).connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) return 0;
        r->ws.set_option(websocket::stream_base::decorator([=](websocket::request_type& req) {
            req.set("X-Nimbo-ApiKey", apiKey);
            req.set("X-Nimbo-DeviceId", deviceId);
            req.set("X-Nimbo-DeviceToken", token);
        }));
        websocket::response_type res;
        r->ws.handshake(res, "127.0.0.1", "/v1/push", ec);
        if (ec) return res.result_int() == 101 ? 0 : static_cast<int>(res.result_int());
        websocket::stream_base::timeout t{};
        t.handshake_timeout = kCloseTimeout;
        t.idle_timeout = websocket::stream_base::none();
        t.keep_alive_pings = false;
        r->ws.set_option(t);
        r->ws.text(true);
        receivers_.push_back(std::move(r));
        return 101;
    }

    // Starts reading every socket.
    void start() {
        for (auto& r : receivers_) read(*r);
        for (auto& ioc : contexts_) threads_.emplace_back([c = ioc.get()] { c->run(); });
    }

    // Closes every socket (a close handshake of at most kCloseTimeout) and waits for the threads.
    void stop() {
        for (auto& r : receivers_) {
            Receiver* p = r.get();
            boost::asio::post(p->ws.get_executor(), [this, p] {
                p->closing = true;
                if (!p->writing) close(*p);
            });
        }
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

    size_t size() const { return receivers_.size(); }
    // Notifications taken so far (repeats not counted); any thread.
    uint64_t received() const { return received_.load(); }
    // Sockets that closed before stop().
    uint64_t dropped() const { return dropped_.load(); }

    // After stop(): what each device took, in order of arrival, and the oddities seen.
    const std::vector<Arrival>& arrivals(size_t device) const { return receivers_[device]->arrivals; }
    uint64_t duplicates() const { return sum(&Receiver::duplicates); }
    uint64_t outOfOrder() const { return sum(&Receiver::outOfOrder); }
    uint64_t unreadable() const { return sum(&Receiver::unreadable); }

private:
    struct Receiver {
        explicit Receiver(boost::asio::io_context& ioc) : ws(ioc) {}
        boost::beast::websocket::stream<boost::beast::tcp_stream> ws;
        boost::beast::flat_buffer buffer;
        std::vector<Arrival> arrivals;
        std::unordered_set<int64_t> seen;
        int64_t highest = 0;
        int64_t ackWanted = 0, ackSent = 0;  // ids of the last frame taken and the last acknowledged
        std::string ackText;
        bool writing = false, closing = false, closed = false;
        uint64_t duplicates = 0, outOfOrder = 0, unreadable = 0;
    };

    void read(Receiver& r) {
        r.ws.async_read(r.buffer, [this, &r](boost::beast::error_code ec, size_t) {
            if (ec) {
                if (!r.closing) ++dropped_;
                r.closed = true;
                return;
            }
            take(r, Clock::now());
            r.buffer.consume(r.buffer.size());
            acknowledge(r);
            read(r);
        });
    }

    void take(Receiver& r, Clock::time_point at) {
        std::string text = boost::beast::buffers_to_string(r.buffer.data());
        rapidjson::Document d;
        qjson::parse(text, &d);
        if (!d.IsObject() || !d.HasMember("id") || !d["id"].IsInt64() || !d.HasMember("notification") ||
            !d["notification"].IsObject()) {
            ++r.unreadable;
            return;
        }
        Arrival a;
        a.id = d["id"].GetInt64();
        a.at = at;
        r.ackWanted = a.id;
        if (!r.seen.insert(a.id).second) {
            ++r.duplicates;
            return;
        }
        if (a.id < r.highest) ++r.outOfOrder;
        r.highest = std::max(r.highest, a.id);
        const auto& n = d["notification"];
        if (n.HasMember("type") && n["type"].IsString()) a.type = n["type"].GetString();
        if (n.HasMember("gameId") && n["gameId"].IsString()) a.gameId = n["gameId"].GetString();
        r.arrivals.push_back(std::move(a));
        ++received_;
    }

    // One acknowledgement in flight per socket; frames taken meanwhile are covered by the next one.
    void acknowledge(Receiver& r) {
        if (r.writing || r.closed || r.ackWanted == r.ackSent) return;
        r.writing = true;
        r.ackSent = r.ackWanted;
        r.ackText = "{\"ack\":" + std::to_string(r.ackSent) + "}";
        r.ws.async_write(boost::asio::buffer(r.ackText), [this, &r](boost::beast::error_code ec, size_t) {
            r.writing = false;
            if (ec) return;
            if (r.closing) return close(r);
            acknowledge(r);
        });
    }

    void close(Receiver& r) {
        if (r.closed) return;
        r.ws.async_close(boost::beast::websocket::close_code::normal,
                         [&r](boost::beast::error_code) { r.closed = true; });
    }

    uint64_t sum(uint64_t Receiver::*field) const {
        uint64_t n = 0;
        for (const auto& r : receivers_) n += (*r).*field;
        return n;
    }

    std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
    std::vector<std::unique_ptr<Receiver>> receivers_;
    std::vector<std::thread> threads_;
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace loadgen
