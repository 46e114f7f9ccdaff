// nimbo_push_channel.cpp — the push WebSocket on Boost.Beast, asynchronous on one io_context run by
// the channel's thread: resolve, connect, handshake, read frames, acknowledge; on any failure a timer
// waits the back-off and starts again. In the browser the socket is the browser's own
// (web/nimbo_push_channel_web.inc); the frames, the token and the endpoint are the same.
#include "nimbo_push_channel.h"

#include <rapidjson/document.h>

#ifndef __EMSCRIPTEN__
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#endif

#include <atomic>
#include <cstdio>
#include <limits>
#include <thread>

#include "engine/limits.h"
#include "engine/main_queue.h"

#include <openssl/rand.h>

#include "engine/log.h"
#include "engine/user_default.h"
#include "nimbo_crypto.h"
#include "nimbo_platform.h"
#include "nimbo_sdk_device.h"
#include "qjson/json.h"

#ifndef __EMSCRIPTEN__
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
#endif

namespace {

// A push token of our own: as hard to guess as the device identifier.
constexpr size_t kPushTokenBytes = 16;

// Atomic because it is set and read without a lock, possibly from different threads.
std::atomic<bool> gDesktopPush{false};

// Integers are tried first to keep their exact digits; a value such as 3.0 is held as a double and
// comes out as "3", while 1e20 gives "1e+20". The empty text at the end is for null, objects and
// arrays, which parseFrame() drops beforehand.
std::string textOf(const rapidjson::Value& v) {
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (v.IsDouble()) {
        // A whole number as its digits; one too large for an integer in its short form.
        double d = v.GetDouble();
        constexpr double kLowest = static_cast<double>(std::numeric_limits<int64_t>::min());
        // The limits are -2^63 and 2^63, both exact as doubles. The upper one is excluded because
        // it does not fit an int64_t, and converting it would be undefined.
        if (d >= kLowest && d < -kLowest) return std::to_string(static_cast<int64_t>(d));
        constexpr size_t kShortNumber = 32;  // "%g" writes at most 13 characters of a double
        char text[kShortNumber];
        std::snprintf(text, sizeof text, "%g", d);
        return text;
    }
    if (v.IsBool()) return v.GetBool() ? "true" : "false";
    return {};
}

}  // namespace

#ifdef __EMSCRIPTEN__
#include "../web/nimbo_push_channel_web.inc"
#else
// One connection with its thread. Its handlers all run inside ioc.run() on that thread, so the
// fields need no lock; only open is read from outside, and is atomic. The handlers capture this,
// so the worker must not be destroyed before shutdown() has joined the thread.
struct NimboPushChannel::Worker {
    explicit Worker(Endpoint e) : endpoint(std::move(e)) {}

    Endpoint endpoint;
    net::io_context ioc;
    tcp::resolver resolver{ioc};
    net::steady_timer timer{ioc};
    // A stream is not reused after a connection ends; connect() builds a new one in place for each
    // attempt.
    std::optional<websocket::stream<beast::tcp_stream> > ws;
    beast::flat_buffer buffer;
    // A member because async_write() only refers to the bytes, which must live until its handler
    // runs.
    std::string ack;
    std::chrono::milliseconds backoff = kFirstRetry;
    std::atomic<bool> open{false};
    bool stopping = false;
    std::thread thread;

    // connect() queues the first operation before ioc.run(), which would otherwise return at once
    // for lack of work. Running out of work is also how the thread ends after a shutdown.
    void run() {
        connect();
        ioc.run();
    }

    void connect() {
        if (stopping) return;
        ws.emplace(ioc);
        buffer.clear();
        resolver.async_resolve(endpoint.host, endpoint.port,
                               [this](beast::error_code ec, tcp::resolver::results_type r) {
                                   if (ec) return retry("resolve", ec);
                                   // One deadline covers both the connection and the handshake,
                                   // since it is not set again until the handshake succeeds. The
                                   // name lookup before it is not included.
                                   beast::get_lowest_layer(*ws).expires_after(kConnectTimeout);
                                   beast::get_lowest_layer(*ws).async_connect(
                                       r, [this](beast::error_code cec, const tcp::endpoint&) {
                                           if (cec) return retry("connect", cec);
                                           handshake();
                                       });
                               });
    }

    void handshake() {
        // Adds the identifying headers to the upgrade request, so it must be set before the
        // handshake starts. The endpoint is copied into the decorator.
        ws->set_option(websocket::stream_base::decorator([e = endpoint](websocket::request_type& req) {
            req.set("X-Nimbo-ApiKey", e.apiKey);
            req.set("X-Nimbo-DeviceId", e.deviceId);
            req.set("X-Nimbo-DeviceToken", e.token);
        }));
        ws->read_message_max(kMaxFrameBytes);
        ws->async_handshake(endpoint.host, endpoint.target, [this](beast::error_code ec) {
            if (ec) return retry("handshake", ec);
            // The stream's own deadline is switched off once open, because the WebSocket timeouts
            // on the next line take over and the old one would cut a healthy connection.
            beast::get_lowest_layer(*ws).expires_never();
            ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            open = true;
            // Only a completed handshake resets the wait, so a server that accepts connections but
            // refuses the handshake still meets growing pauses.
            backoff = kFirstRetry;
            ENGINE_LOG("Push channel open");
            read();
        });
    }

    // Reads one frame, hands it on, acknowledges it, and only then reads the next. With a single
    // operation under way at a time, one buffer and one ack text are enough.
    void read() {
        buffer.clear();
        ws->async_read(buffer, [this](beast::error_code ec, size_t) {
            if (ec) return retry("read", ec);
            std::string error;
            auto frame = parseFrame(beast::buffers_to_string(buffer.data()), &error);
            if (!frame) {
                // An unreadable frame is dropped without an acknowledgement and the connection
                // stays open.
                ENGINE_LOGW("Push channel: ignored a frame: %s", error.c_str());
                return read();
            }
            NimboPushPlatform::notificationReceived(frame->pairs);
            // For a frame with id 7 this sends {"ack":7}, after the notification has been handed
            // over.
            ack = "{\"ack\":" + std::to_string(frame->id) + "}";
            ws->text(true);
            ws->async_write(net::buffer(ack), [this](beast::error_code wec, size_t) {
                if (wec) return retry("write", wec);
                read();
            });
        });
    }

    // Every failed step ends here. After a shutdown it returns without setting the timer, which
    // lets the thread run out of work.
    void retry(const char* step, beast::error_code ec) {
        open = false;
        if (stopping) return;
        ENGINE_LOGW("Push channel: %s: %s; again in %d ms", step, ec.message().c_str(),
                    static_cast<int>(backoff.count()));
        beast::error_code ignored;
        // The error is ignored because the socket may never have been opened, as after a failed
        // lookup.
        beast::get_lowest_layer(*ws).socket().close(ignored);
        timer.expires_after(backoff);
        // The timer already has the current wait, so this doubling counts for the next failure:
        // one, two, then four times kFirstRetry, up to kMaxRetry.
        backoff = std::min(backoff * 2, kMaxRetry);
        timer.async_wait([this](beast::error_code tec) {
            // An error here means the timer was cancelled by shutdown(), so no new attempt starts.
            if (!tec) connect();
        });
    }

    void shutdown() {
        // The work is posted so that it runs on the channel's thread, beside the handlers and
        // never at the same time as them. The caller then waits in join(), so it must not be that
        // thread itself.
        net::post(ioc, [this] {
            // Set first, so the operations cancelled below find it when they reach retry().
            stopping = true;
            timer.cancel();
            resolver.cancel();
            // An open socket says goodbye (its pending read then ends); anything under way is cancelled.
            if (ws && open)
                ws->async_close(websocket::close_code::normal, [](beast::error_code) {});
            else if (ws)
                beast::get_lowest_layer(*ws).cancel();
            open = false;
        });
        if (thread.joinable()) thread.join();
    }
};
#endif

void NimboPushChannel::enableDesktopPush() {
    gDesktopPush = true;
    // Reuses the stored token, so a device keeps the same one between runs, and makes one only
    // when there is none. The token is registered on each call, whether old or new.
    engine::runOnMainThread([] {
        std::string token =
            engine::UserDefault::getInstance()->getStringForKey(NimboSDKDevice::kRegistrationIdKey);
        if (token.empty()) {
            unsigned char bytes[kPushTokenBytes];
            // Without random bytes no token is stored or registered, and the next call tries
            // again.
            if (RAND_bytes(bytes, sizeof bytes) != 1) {
                ENGINE_LOGE("Cannot make a push token");
                return;
            }
            token = NimboCrypto::toHex(bytes, sizeof bytes);
            NimboPushPlatform::tokenStored(token);
        }
        NimboPushPlatform::tokenRegistered(token);
    });
}

bool NimboPushChannel::desktopPushEnabled() {
    return gDesktopPush.load();
}

// Created on first use; its destructor stops the worker when the program ends.
NimboPushChannel& NimboPushChannel::shared() {
    static NimboPushChannel channel;
    return channel;
}

NimboPushChannel::~NimboPushChannel() {
    stop();
}

std::optional<NimboPushChannel::Endpoint> NimboPushChannel::endpointFor(const std::string& serverUrl,
                                                                        const std::string& apiVersion,
                                                                        const std::string& apiKey,
                                                                        const std::string& deviceId,
                                                                        const std::string& token) {
    constexpr std::string_view kScheme = "http://";
    Endpoint e;
#ifdef __EMSCRIPTEN__
    // The browser speaks TLS itself: a page served over https opens wss:// to the same host.
    constexpr std::string_view kSecureScheme = "https://";
    if (serverUrl.compare(0, kSecureScheme.size(), kSecureScheme) == 0) e.secure = true;
#endif
    const size_t schemeLength = e.secure ? std::string_view("https://").size() : kScheme.size();
    // Only plain http is accepted on desktop, as the worker's stream is bare TCP without TLS.
    if (!e.secure && serverUrl.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
    std::string rest = serverUrl.substr(schemeLength);
    // Whatever follows the host is dropped: "host:8080/x" gives host "host" and port "8080", and
    // the target is built from the API version alone.
    size_t slash = rest.find('/');
    if (slash != std::string::npos) rest.resize(slash);
    size_t colon = rest.rfind(':');
    e.host = colon == std::string::npos ? rest : rest.substr(0, colon);
    e.port = colon == std::string::npos ? (e.secure ? "443" : "80") : rest.substr(colon + 1);
    // An empty host, a colon with nothing after it and a port with anything but digits are all
    // refused.
    if (e.host.empty() || e.port.empty() || e.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    e.target = "/" + apiVersion + "/push";
    e.apiKey = apiKey;
    e.deviceId = deviceId;
    e.token = token;
    return e;
}

std::optional<NimboPushChannel::Frame> NimboPushChannel::parseFrame(std::string_view text,
                                                                    std::string* error) {
    // The size is checked before parsing, and the parser gets a depth limit, so neither a huge nor
    // a deeply nested frame is worked through.
    if (text.size() > kMaxFrameBytes) {
        *error = "frame too large";
        return std::nullopt;
    }
    rapidjson::Document d;
    if (!qjson::parse(text, &d, error, kMaxPushFrameDepth)) return std::nullopt;
    // The order of the tests matters: a member is looked up only after HasMember() has found it,
    // since RapidJSON does not allow reading one that is missing.
    if (!d.IsObject() || !d.HasMember("id") || !d["id"].IsInt64() || d["id"].GetInt64() <= 0 ||
        !d.HasMember("notification") || !d["notification"].IsObject()) {
        *error = "expected {\"id\": N, \"notification\": {…}}";
        return std::nullopt;
    }
    Frame f;
    f.id = d["id"].GetInt64();
    for (const auto& m : d["notification"].GetObject()) {
        // Nested values and nulls are left out, the rest becomes text: {"a":1,"b":null,"c":true}
        // gives a = "1" and c = "true".
        if (m.value.IsObject() || m.value.IsArray() || m.value.IsNull()) continue;
        f.pairs.emplace_back(std::string(m.name.GetString(), m.name.GetStringLength()), textOf(m.value));
    }
    return f;
}

void NimboPushChannel::start(const Endpoint& endpoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starting again with the same endpoint keeps the present worker, along with its connection or
    // its wait. A different endpoint shuts the old worker down fully before the new one begins.
    if (worker_ && endpoint_ == endpoint) return;
    if (worker_) worker_->shutdown();
    endpoint_ = endpoint;
    worker_ = std::make_unique<Worker>(endpoint);
    Worker* w = worker_.get();
#ifdef __EMSCRIPTEN__
    w->connect();
#else
    // The bare pointer stays valid because the worker is destroyed only after shutdown() has
    // joined this thread.
    w->thread = std::thread([w] { w->run(); });
#endif
}

void NimboPushChannel::stop() {
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The worker is taken out under the lock but shut down outside it, so connected() need not
        // wait for the thread to finish. A second stop() finds no worker and does nothing.
        worker = std::move(worker_);
        endpoint_ = Endpoint{};
    }
    if (worker) worker->shutdown();
}

// True only between a completed handshake and the next failure or shutdown; a worker still
// connecting or waiting to retry counts as not connected.
bool NimboPushChannel::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return worker_ && worker_->open;
}
