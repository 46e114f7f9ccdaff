// Push sockets that come back: each simulated device holds GET /v1/push open on one of the servers,
// takes and acknowledges what arrives as the game's client does, and when its socket drops (its
// server killed, refused while restarting) opens a new one, alternating between the servers, so that
// whatever was queued meanwhile arrives on the new socket. Arrivals are kept per device, repeats of an
// id (a frame taken but not yet acknowledged when the socket dropped) counted apart.
#pragma once

#include <rapidjson/document.h>

#include <utility>  // before Asio, whose awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "qjson/json.h"

namespace loadgen {

class ReconnectingReceivers {
public:
    using Clock = std::chrono::steady_clock;
    // Wait before opening a socket again after it dropped or was refused.
    static constexpr std::chrono::milliseconds kReconnectDelay{250};
    // A socket opened on another server than the device's own moves back after this long.
    static constexpr std::chrono::seconds kBackHome{10};
    // Longest wait for a connection, a handshake or a close handshake.
    static constexpr std::chrono::seconds kHandshakeTimeout{5};

    struct Arrival {
        int64_t id = 0;
        std::string type, gameId;
    };

    explicit ReconnectingReceivers(std::vector<uint16_t> ports, std::string apiKey)
        : ports_(std::move(ports)), apiKey_(std::move(apiKey)) {}
    ~ReconnectingReceivers() { stop(); }
    ReconnectingReceivers(const ReconnectingReceivers&) = delete;
    ReconnectingReceivers& operator=(const ReconnectingReceivers&) = delete;

    // A device whose socket opens first on ports[home % size]; only before start().
    void add(const std::string& deviceId, const std::string& token, size_t home) {
        auto d = std::make_unique<Device>(ioc_);
        d->deviceId = deviceId;
        d->token = token;
        d->home = d->port = home % ports_.size();
        devices_.push_back(std::move(d));
    }

    void start() {
        for (auto& d : devices_) open(*d);
        thread_ = std::thread([this] { ioc_.run(); });
    }

    // Closes every socket and waits for the thread.
    void stop() {
        if (!thread_.joinable()) return;
        for (auto& d : devices_) {
            Device* p = d.get();
            boost::asio::post(ioc_, [this, p] {
                p->closing = true;
                p->timer.cancel();
                if (p->conn && !p->conn->writing) close(p->conn);
            });
        }
        thread_.join();
    }

    size_t size() const { return devices_.size(); }
    // Distinct notifications taken so far; any thread.
    uint64_t received() const { return received_.load(); }
    // Sockets that dropped under a device, and sockets opened after the first.
    uint64_t drops() const { return drops_.load(); }
    uint64_t reopened() const { return reopened_.load(); }
    // Sockets closed on the other server to move back to the device's own.
    uint64_t movedHome() const { return moves_.load(); }
    // Devices with an open socket now.
    int64_t connected() const { return connected_.load(); }

    // After stop().
    const std::vector<Arrival>& arrivals(size_t device) const { return devices_[device]->arrivals; }
    uint64_t repeats() const {
        uint64_t n = 0;
        for (const auto& d : devices_) n += d->repeats;
        return n;
    }
    uint64_t unreadable() const {
        uint64_t n = 0;
        for (const auto& d : devices_) n += d->unreadable;
        return n;
    }

private:
    // One socket of a device; handlers of a socket that has been replaced find it no longer current.
    struct Socket {
        explicit Socket(boost::asio::io_context& ioc) : ws(ioc) {}
        boost::beast::websocket::stream<boost::beast::tcp_stream> ws;
        boost::beast::websocket::response_type response;
        boost::beast::flat_buffer buffer;
        std::string ackText;
        bool writing = false, open = false;
    };
    struct Device {
        explicit Device(boost::asio::io_context& ioc) : timer(ioc) {}
        std::string deviceId, token;
        size_t home = 0, port = 0;
        std::shared_ptr<Socket> conn;
        boost::asio::steady_timer timer;
        std::vector<Arrival> arrivals;
        std::unordered_set<int64_t> seen;
        int64_t ackWanted = 0, ackSent = 0;
        bool closing = false, everOpen = false;
        uint64_t repeats = 0, unreadable = 0;
    };

    void open(Device& d) {
        namespace websocket = boost::beast::websocket;
        auto s = std::make_shared<Socket>(ioc_);
        d.conn = s;
        d.ackSent = 0;  // a new socket starts without acknowledgements in flight
        boost::beast::get_lowest_layer(s->ws).expires_after(kHandshakeTimeout);
        boost::asio::ip::tcp::endpoint to(boost::asio::ip::make_address("127.0.0.1"), ports_[d.port]);
        boost::beast::get_lowest_layer(s->ws).async_connect(to, [this, &d, s](boost::beast::error_code ec) {
            if (d.conn != s || d.closing) return;
            if (ec) return retry(d);
            s->ws.set_option(websocket::stream_base::decorator(
                [key = apiKey_, id = d.deviceId, token = d.token](websocket::request_type& req) {
                    req.set("X-Nimbo-ApiKey", key);
                    req.set("X-Nimbo-DeviceId", id);
                    req.set("X-Nimbo-DeviceToken", token);
                }));
            s->ws.async_handshake(s->response, "127.0.0.1", "/v1/push",
                                  [this, &d, s](boost::beast::error_code e) {
                                      if (d.conn != s) return;
                                      if (e || d.closing) {
                                          if (!e) close(s);
                                          if (e && !d.closing) retry(d);
                                          return;
                                      }
                                      boost::beast::get_lowest_layer(s->ws).expires_never();
                                      websocket::stream_base::timeout t{};
                                      t.handshake_timeout = kHandshakeTimeout;
                                      t.idle_timeout = websocket::stream_base::none();
                                      t.keep_alive_pings = false;
                                      s->ws.set_option(t);
                                      s->ws.text(true);
                                      s->open = true;
                                      ++connected_;
                                      if (d.everOpen) ++reopened_;
                                      d.everOpen = true;
                                      if (d.port != d.home) goHomeLater(d, s);
                                      read(d, s);
                                  });
        });
    }

    // The next attempt goes to the other server.
    void retry(Device& d) {
        d.port = (d.port + 1) % ports_.size();
        d.timer.expires_after(kReconnectDelay);
        d.timer.async_wait([this, &d](boost::beast::error_code ec) {
            if (ec || d.closing) return;
            open(d);
        });
    }

    // Closes the socket on the other server after kBackHome and opens one on the device's own (what
    // was not acknowledged on the old one arrives again on the new one).
    void goHomeLater(Device& d, const std::shared_ptr<Socket>& s) {
        d.timer.expires_after(kBackHome);
        d.timer.async_wait([this, &d, s](boost::beast::error_code ec) {
            if (ec || d.closing || d.conn != s || !s->open) return;
            s->open = false;
            --connected_;
            ++moves_;
            boost::beast::error_code ignored;
            boost::beast::get_lowest_layer(s->ws).socket().close(ignored);
            d.port = d.home;
            open(d);
        });
    }

    void dropped(Device& d, const std::shared_ptr<Socket>& s) {
        if (d.conn != s) return;
        if (s->open) {
            s->open = false;
            --connected_;
            if (!d.closing) ++drops_;
        }
        if (!d.closing) retry(d);
    }

    void read(Device& d, std::shared_ptr<Socket> s) {
        s->ws.async_read(s->buffer, [this, &d, s](boost::beast::error_code ec, size_t) {
            if (ec) return dropped(d, s);
            take(d, boost::beast::buffers_to_string(s->buffer.data()));
            s->buffer.consume(s->buffer.size());
            acknowledge(d, s);
            read(d, s);
        });
    }

    void take(Device& d, const std::string& text) {
        rapidjson::Document doc;
        qjson::parse(text, &doc);
        if (!doc.IsObject() || !doc.HasMember("id") || !doc["id"].IsInt64() ||
            !doc.HasMember("notification") || !doc["notification"].IsObject()) {
            ++d.unreadable;
            return;
        }
        Arrival a;
        a.id = doc["id"].GetInt64();
        d.ackWanted = a.id;
        if (!d.seen.insert(a.id).second) {
            ++d.repeats;
            return;
        }
        const auto& n = doc["notification"];
        if (n.HasMember("type") && n["type"].IsString()) a.type = n["type"].GetString();
        if (n.HasMember("gameId") && n["gameId"].IsString()) a.gameId = n["gameId"].GetString();
        d.arrivals.push_back(std::move(a));
        ++received_;
    }

    // One acknowledgement in flight per socket; frames taken meanwhile are covered by the next one.
    void acknowledge(Device& d, const std::shared_ptr<Socket>& s) {
        if (d.conn != s || s->writing || !s->open || d.ackWanted == d.ackSent) return;
        s->writing = true;
        d.ackSent = d.ackWanted;
        s->ackText = "{\"ack\":" + std::to_string(d.ackSent) + "}";
        s->ws.async_write(boost::asio::buffer(s->ackText),
                          [this, &d, s](boost::beast::error_code ec, size_t) {
                              s->writing = false;
                              if (ec) return;
                              if (d.closing) return close(s);
                              acknowledge(d, s);
                          });
    }

    void close(const std::shared_ptr<Socket>& s) {
        if (!s->open) {
            boost::beast::error_code ignored;
            boost::beast::get_lowest_layer(s->ws).socket().close(ignored);
            return;
        }
        s->open = false;
        --connected_;
        boost::beast::get_lowest_layer(s->ws).expires_after(kHandshakeTimeout);
        s->ws.async_close(boost::beast::websocket::close_code::normal, [s](boost::beast::error_code) {});
    }

    std::vector<uint16_t> ports_;
    std::string apiKey_;
    boost::asio::io_context ioc_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::thread thread_;
    std::atomic<uint64_t> received_{0}, drops_{0}, reopened_{0}, moves_{0};
    std::atomic<int64_t> connected_{0};
};

}  // namespace loadgen
