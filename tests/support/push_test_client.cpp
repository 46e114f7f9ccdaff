/*
 * Plays the device's side of a WebSocket against a server on the loopback address. A connection
 * starts as TCP, is upgraded with the credentials in headers or query, and on a refusal the same
 * request is repeated as plain HTTP to learn the status. The stream, its io_context and the read
 * buffer live in one Socket that outlasts the calls. No thread runs in the background: an incoming
 * frame is handled only while a call is driving the io_context, so reading, acknowledging and
 * closing all need a connect that returned 101 first.
 */
#include "support/push_test_client.h"
#include "qjson/json.h"

#include <rapidjson/document.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "support/nimbo_test_client.h"

namespace nimbotest {

// The io_context is declared before the stream because the stream is built on it and must be
// destroyed first.
struct PushTestClient::Socket {
    boost::asio::io_context ioc;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws{ioc};
    boost::beast::flat_buffer buffer;
    bool closed = false;
};

PushTestClient::PushTestClient() : socket_(std::make_unique<Socket>()) {}
// Defaulted here rather than in the header, since unique_ptr can delete Socket only where the type
// is complete.
PushTestClient::~PushTestClient() = default;

namespace {

std::string pushTarget(const std::string& apiKey, const std::string& deviceId, const std::string& token,
                       bool inQuery) {
    if (!inQuery) return "/v1/push";
    return "/v1/push?apiKey=" + nimbotest::urlEncode(apiKey) + "&deviceId=" + nimbotest::urlEncode(deviceId) +
           "&deviceToken=" + nimbotest::urlEncode(token);
}

}  // namespace

// Gives 0 when no TCP connection could be made, so a test can tell an unreachable server from one
// that refused the upgrade.
int PushTestClient::connect(uint16_t port, const std::string& apiKey, const std::string& deviceId,
                            const std::string& token, bool inQuery) {
    namespace websocket = boost::beast::websocket;
    boost::beast::error_code ec;
    boost::asio::ip::tcp::resolver resolver(socket_->ioc);
    auto endpoints = resolver.resolve("127.0.0.1", std::to_string(port), ec);
    if (ec) return 0;
    boost::beast::get_lowest_layer(socket_->ws).connect(endpoints, ec);
    if (ec) return 0;
    // The decorator edits the upgrade request while handshake builds it, so it has to be set
    // before that call.
    if (!inQuery) {
        socket_->ws.set_option(websocket::stream_base::decorator([=](websocket::request_type& req) {
            req.set("X-Nimbo-ApiKey", apiKey);
            req.set("X-Nimbo-DeviceId", deviceId);
            req.set("X-Nimbo-DeviceToken", token);
        }));
    }
    websocket::response_type res;
    socket_->ws.handshake(res, "127.0.0.1", pushTarget(apiKey, deviceId, token, inQuery), ec);
    if (!ec) return static_cast<int>(res.result_int());
    // Beast keeps no refused answer: ask again as plain HTTP to learn its status.
    return refusalStatus(port, apiKey, deviceId, token, inQuery);
}

int PushTestClient::refusalStatus(uint16_t port, const std::string& apiKey, const std::string& deviceId,
                                  const std::string& token, bool inQuery) {
    namespace http = boost::beast::http;
    boost::asio::io_context ioc;
    boost::beast::tcp_stream stream(ioc);
    boost::beast::error_code ec;
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return 0;
    // Beast writes the HTTP version as a number: 11 is HTTP/1.1.
    http::request<http::empty_body> req(http::verb::get, pushTarget(apiKey, deviceId, token, inQuery), 11);
    req.set(http::field::host, "127.0.0.1");
    // These headers make the GET a real upgrade request, so that it resembles the one the
    // handshake sent. The accept value in the answer is not checked, hence a fixed key will do.
    req.set(http::field::upgrade, "websocket");
    req.set(http::field::connection, "upgrade");
    req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    req.set(http::field::sec_websocket_version, "13");
    if (!inQuery) {
        req.set("X-Nimbo-ApiKey", apiKey);
        req.set("X-Nimbo-DeviceId", deviceId);
        req.set("X-Nimbo-DeviceToken", token);
    }
    http::write(stream, req, ec);
    if (ec) return 0;
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res, ec);
    return ec ? 0 : static_cast<int>(res.result_int());
}

// Starts one asynchronous read and runs the io_context for at most the timeout. A time-out, a
// closed socket and a frame of another shape all give none.
std::optional<PushFrame> PushTestClient::next(std::chrono::milliseconds timeout) {
    socket_->buffer.clear();
    bool done = false;
    boost::beast::error_code result;
    // The handler writes to locals by reference, so it must have run before this function returns.
    socket_->ws.async_read(socket_->buffer, [&](boost::beast::error_code ec, size_t) {
        result = ec;
        done = true;
    });
    // An io_context that ran out of work stays stopped; without restart, run_for would return at
    // once on later calls.
    socket_->ioc.restart();
    socket_->ioc.run_for(timeout);
    if (!done) {
        // Cancelling makes the pending read finish with an error, and the second run delivers its
        // handler while done and result still exist.
        boost::beast::get_lowest_layer(socket_->ws).cancel();
        socket_->ioc.restart();
        socket_->ioc.run();
        return std::nullopt;
    }
    if (result) {
        // Set anew by each failed read: true for a close handshake, false for, say, a reset
        // connection. Ask closedNormally() right after the next() that gave none.
        socket_->closed = result == boost::beast::websocket::error::closed;
        return std::nullopt;
    }
    rapidjson::Document d;
    std::string text = boost::beast::buffers_to_string(socket_->buffer.data());
    qjson::parse(text, &d);
    if (!d.IsObject() || !d.HasMember("id") || !d["id"].IsInt64() || !d.HasMember("notification"))
        return std::nullopt;
    // Absent texts stay empty: {"id":7,"notification":{"type":"x"}} gives id 7 and type "x", with
    // gameId and alert "".
    PushFrame f;
    f.id = d["id"].GetInt64();
    const auto& n = d["notification"];
    if (n.HasMember("type") && n["type"].IsString()) f.type = n["type"].GetString();
    if (n.HasMember("gameId") && n["gameId"].IsString()) f.gameId = n["gameId"].GetString();
    if (n.HasMember("alert") && n["alert"].IsString()) f.alert = n["alert"].GetString();
    return f;
}

bool PushTestClient::ack(int64_t id) {
    boost::beast::error_code ec;
    socket_->ws.text(true);
    // The temporary string lives until the end of this statement, which is enough only because
    // write blocks until it is done.
    socket_->ws.write(boost::asio::buffer("{\"ack\":" + std::to_string(id) + "}"), ec);
    return !ec;
}

// Sends the text unchanged, so a test can also try malformed messages. True means it was written,
// not that the server accepted it.
bool PushTestClient::send(const std::string& text) {
    boost::beast::error_code ec;
    socket_->ws.write(boost::asio::buffer(text), ec);
    return !ec;
}

// Starts the close handshake and waits for the peer's part; an error is dropped. It leaves the
// flag behind closedNormally() alone, which only next() sets.
void PushTestClient::close() {
    boost::beast::error_code ec;
    socket_->ws.close(boost::beast::websocket::close_code::normal, ec);
}

bool PushTestClient::closedNormally() const {
    return socket_->closed;
}
// The code from the peer's close frame, meaningful once a read has ended because the socket
// closed.
uint16_t PushTestClient::closeCode() const {
    return static_cast<uint16_t>(socket_->ws.reason().code);
}

}  // namespace nimbotest
