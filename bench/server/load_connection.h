// What the load generators share: one keep-alive connection sending signed requests one after
// another, and the percentile of a set of latencies.
#pragma once

#include <utility>  // before Asio, whose awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/nimbo_test_client.h"

namespace loadgen {

namespace beast = boost::beast;
namespace http = beast::http;

class Connection {
public:
    // With a timeout, a connection or exchange that takes longer fails (status 0) instead of waiting
    // for a server that will never answer.
    explicit Connection(uint16_t port, std::chrono::milliseconds timeout = std::chrono::milliseconds(0))
        : port_(port), timeout_(timeout), stream_(ioc_) {
        connect();
    }

    bool ok() const { return ok_; }

    // The HTTP status, or 0 when the connection failed (then every later send fails too).
    int send(const nimbotest::Wire& w, std::string* body) {
        if (!ok_) return 0;
        if (!open_ && !connect()) return 0;
        http::request<http::string_body> req(http::string_to_verb(w.method), w.target, 11);
        req.set(http::field::host, "127.0.0.1");
        req.keep_alive(true);
        for (const auto& [k, v] : w.headers) req.insert(k, v);
        req.body() = w.body;
        req.prepare_payload();
        beast::error_code ec;
        http::response<http::string_body> res;
        if (timeout_.count() == 0) {
            http::write(stream_, req, ec);
            if (!ec) http::read(stream_, buffer_, res, ec);
        } else {
            // The stream closes itself when the time is up, which ends the operation in progress.
            stream_.expires_after(timeout_);
            http::async_write(stream_, req, [&](beast::error_code e, size_t) {
                ec = e;
                if (!e)
                    http::async_read(stream_, buffer_, res, [&](beast::error_code e2, size_t) { ec = e2; });
            });
            run();
        }
        if (!ec) {
            open_ = res.keep_alive();  // else the server closes it: a new one for the next request
            if (!open_) stream_.close();
            if (body != nullptr) *body = std::move(res.body());
            return res.result_int();
        }
        ok_ = false;
        return 0;
    }

private:
    bool connect() {
        beast::error_code ec;
        boost::asio::ip::tcp::endpoint to(boost::asio::ip::make_address("127.0.0.1"), port_);
        if (timeout_.count() == 0) {
            stream_.connect(to, ec);
        } else {
            stream_.expires_after(timeout_);
            stream_.async_connect(to, [&](beast::error_code e) { ec = e; });
            run();
        }
        ok_ = open_ = !ec;
        return ok_;
    }

    void run() {
        ioc_.restart();
        ioc_.run();
    }

    uint16_t port_;
    std::chrono::milliseconds timeout_;
    boost::asio::io_context ioc_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    bool ok_ = false;    // false once a request failed
    bool open_ = false;  // the socket is connected
};

// The p-th fraction (0..1) of v; reorders v.
inline double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
    return v[i];
}

}  // namespace loadgen
