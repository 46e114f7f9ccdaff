// What the load generators share: one keep-alive connection sending signed requests one after
// another, and the percentile of a set of latencies.
#pragma once

#include <utility>  // before Asio, whose awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/nimbo_test_client.h"

namespace loadgen {

namespace beast = boost::beast;
namespace http = beast::http;

class Connection {
public:
    explicit Connection(uint16_t port) : port_(port), stream_(ioc_) { connect(); }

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
        http::write(stream_, req, ec);
        if (!ec) {
            http::response<http::string_body> res;
            http::read(stream_, buffer_, res, ec);
            if (!ec) {
                open_ = res.keep_alive();  // else the server closes it: a new one for the next request
                if (!open_) stream_.close();
                if (body != nullptr) *body = std::move(res.body());
                return res.result_int();
            }
        }
        ok_ = false;
        return 0;
    }

private:
    bool connect() {
        beast::error_code ec;
        stream_.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_),
                        ec);
        ok_ = open_ = !ec;
        return ok_;
    }

    uint16_t port_;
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
