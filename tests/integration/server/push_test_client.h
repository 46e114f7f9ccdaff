// A device's end of the push socket for the tests: opens GET /v1/push with a device id and token,
// reads notification frames with a time-out and acknowledges them. Boost.Beast, independent of the
// server's code.
#pragma once

#include <rapidjson/document.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace nimbotest {

// A field stays at its default when the notification lacks it or holds another type. The id is
// what ack() expects back.
struct PushFrame {
    int64_t id = 0;
    std::string type, gameId, alert;
};

// One instance holds one socket: connect() first, then next(), ack() and send(). Every call
// blocks, and asynchronous work moves only while next() runs the io_context.
class PushTestClient {
public:
    // The HTTP status of the handshake: 101 when the socket is open.
    int connect(uint16_t port, const std::string& apiKey, const std::string& deviceId, const std::string& token) {
        namespace websocket = boost::beast::websocket;
        boost::beast::error_code ec;
        boost::asio::ip::tcp::resolver resolver(ioc_);
        auto endpoints = resolver.resolve("127.0.0.1", std::to_string(port), ec);
        // 0 stands for no HTTP answer at all, here and in refusalStatus(), so it cannot be
        // mistaken for a status.
        if (ec) return 0;
        boost::beast::get_lowest_layer(ws_).connect(endpoints, ec);
        if (ec) return 0;
        // The decorator runs while handshake() builds its request, so it has to be set before that
        // call. It holds copies of the three strings.
        ws_.set_option(websocket::stream_base::decorator([=](websocket::request_type& req) {
            req.set("X-Nimbo-ApiKey", apiKey);
            req.set("X-Nimbo-DeviceId", deviceId);
            req.set("X-Nimbo-DeviceToken", token);
        }));
        websocket::response_type res;
        ws_.handshake(res, "127.0.0.1", "/v1/push", ec);
        if (!ec) return static_cast<int>(res.result_int());
        // Beast keeps no refused answer: ask again as plain HTTP to learn its status.
        return refusalStatus(port, apiKey, deviceId, token);
    }

    // Sends the same path and credentials over a connection of its own, leaving ws_ untouched, and
    // reads the answer as an ordinary HTTP response.
    static int refusalStatus(uint16_t port, const std::string& apiKey, const std::string& deviceId,
                             const std::string& token) {
        namespace http = boost::beast::http;
        boost::asio::io_context ioc;
        boost::beast::tcp_stream stream(ioc);
        boost::beast::error_code ec;
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) return 0;
        http::request<http::empty_body> req(http::verb::get, "/v1/push", 11);
        req.set(http::field::host, "127.0.0.1");
        // The upgrade headers make this a WebSocket opening request, so that the answer concerns
        // the credentials and not a plain GET.
        req.set(http::field::upgrade, "websocket");
        req.set(http::field::connection, "upgrade");
        req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        req.set(http::field::sec_websocket_version, "13");
        req.set("X-Nimbo-ApiKey", apiKey);
        req.set("X-Nimbo-DeviceId", deviceId);
        req.set("X-Nimbo-DeviceToken", token);
        http::write(stream, req, ec);
        if (ec) return 0;
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res, ec);
        return ec ? 0 : static_cast<int>(res.result_int());
    }

    // The next notification, or none when nothing arrives within `timeout` (or the socket closed; then
    // closedNormally() tells how).
    std::optional<PushFrame> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        // async_read appends to the buffer, so an earlier frame left there would run into the next
        // one.
        buffer_.clear();
        bool done = false;
        boost::beast::error_code result;
        // The handler writes to locals of this call by reference, so next() may not return before
        // it has run.
        ws_.async_read(buffer_, [&](boost::beast::error_code ec, size_t) {
            result = ec;
            done = true;
        });
        // An io_context that ran out of work stays stopped, and without restart() the next
        // run_for() would return at once.
        ioc_.restart();
        ioc_.run_for(timeout);
        if (!done) {
            // On time-out the read is cancelled and the context run again until the handler has
            // finished with its error; otherwise it would later write to dead locals.
            boost::beast::get_lowest_layer(ws_).cancel();
            ioc_.restart();
            ioc_.run();
            return std::nullopt;
        }
        if (result) {
            // Only a completed WebSocket close gives error::closed. A connection that just drops
            // gives another error and leaves this false.
            closed_ = result == boost::beast::websocket::error::closed;
            return std::nullopt;
        }
        rapidjson::Document d;
        std::string text = boost::beast::buffers_to_string(buffer_.data());
        d.Parse(text.c_str());
        // A frame of the wrong shape also gives none, so the caller cannot tell it from a time-out
        // by the result alone.
        if (!d.IsObject() || !d.HasMember("id") || !d["id"].IsInt64() || !d.HasMember("notification")) return std::nullopt;
        PushFrame f;
        f.id = d["id"].GetInt64();
        const auto& n = d["notification"];
        if (n.HasMember("type") && n["type"].IsString()) f.type = n["type"].GetString();
        if (n.HasMember("gameId") && n["gameId"].IsString()) f.gameId = n["gameId"].GetString();
        if (n.HasMember("alert") && n["alert"].IsString()) f.alert = n["alert"].GetString();
        return f;
    }

    bool ack(int64_t id) {
        boost::beast::error_code ec;
        ws_.text(true);
        // Id 7 is sent as {"ack":7}. The write is synchronous, so the temporary string outlives
        // it.
        ws_.write(boost::asio::buffer("{\"ack\":" + std::to_string(id) + "}"), ec);
        return !ec;
    }

    // Sends the text as given, with no check, so a test can also send something that is no
    // acknowledgement.
    bool send(const std::string& text) {
        boost::beast::error_code ec;
        ws_.write(boost::asio::buffer(text), ec);
        return !ec;
    }

    void close() {
        boost::beast::error_code ec;
        ws_.close(boost::beast::websocket::close_code::normal, ec);
    }

    // Set by next() when its read meets the close, not by close(). The reason the peer gave is in
    // closeCode().
    bool closedNormally() const { return closed_; }
    uint16_t closeCode() const { return static_cast<uint16_t>(ws_.reason().code); }

private:
    // Declared before ws_, which is built on it and must be destroyed first.
    boost::asio::io_context ioc_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{ioc_};
    boost::beast::flat_buffer buffer_;
    bool closed_ = false;
};

}  // namespace nimbotest
