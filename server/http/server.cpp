#include "http/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/log.h"
#include "http/upgrade.h"

namespace qserver {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Pending connections the kernel keeps while the acceptor is busy.
constexpr int kListenBacklog = 1024;
// After refusing an oversized request, at most this much of the rest is read and dropped, for at most
// this long, before the connection is closed.
constexpr size_t kMaxDrainBytes = 16 * 1024 * 1024;
constexpr std::chrono::seconds kDrainTimeout{5};
// What an idle connection's first read takes in at most; the header parser reads the rest.
constexpr size_t kFirstReadBytes = 4096;
// While idle connections are being closed to make room, at most this many more than the limit are open.
constexpr int kEvictionSlack = 32;

class Session;

}  // namespace

struct HttpServer::Impl {
    // Open connections by client address, WebSocket ones included. Declared first: sockets still
    // queued in the I/O context give their places back while it is destroyed.
    std::mutex addressesMutex;
    std::unordered_map<std::string, int> perAddress;
    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    // Handlers and other blocking work run here, never on the threads of `ioc`: a handler waiting on
    // the store then holds up no other connection's reads and writes. Declared after `ioc`: the work
    // still queued here holds sessions whose sockets belong to it.
    net::io_context workers;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> workersKept;
    Handler handler;
    HttpServer::UpgradeHandler upgradeHandler;
    HttpLimits limits;
    HttpStats& stats;
    std::atomic<bool> stopping{false};
    std::mutex sessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    std::vector<std::thread> threads;
    std::vector<std::thread> workerThreads;

    Impl(Handler h, HttpLimits l, HttpStats& s) : handler(std::move(h)), limits(l), stats(s) {
        limits.maxPerAddress = std::max(1, std::min(limits.maxPerAddress, limits.maxConnections / 2));
    }

    // Counts a connection from the address; false when the address holds its share already.
    bool admit(const std::string& address) {
        std::lock_guard<std::mutex> lock(addressesMutex);
        int& n = perAddress[address];
        if (n >= limits.maxPerAddress) return false;
        ++n;
        return true;
    }
    void release(const std::string& address) {
        std::lock_guard<std::mutex> lock(addressesMutex);
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }

    // Closes the connection that has waited longest for its next request, to make room for a new one;
    // false when every connection has a request under way (or is a WebSocket).
    bool evictLongestIdle();
    void doAccept();
    void onAccept(beast::error_code ec, tcp::socket socket);
    void forget(Session* session) {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        sessions.erase(session);
    }
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    // `address` has been admitted for this connection; the session gives its place back.
    Session(tcp::socket&& socket, HttpServer::Impl& server, std::string address)
        : stream_(std::move(socket)),
          executor_(stream_.get_executor()),
          server_(server),
          remoteAddress_(std::move(address)) {
        ++server_.stats.openConnections;
    }

    ~Session() {
        server_.forget(this);
        if (!handedOver_) server_.release(remoteAddress_);
        --server_.stats.openConnections;
    }

    void start() {
        {
            std::lock_guard<std::mutex> lock(server_.sessionsMutex);
            server_.sessions.emplace(this, weak_from_this());
        }
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&Session::doRead, shared_from_this()));
    }

    // On stop: a connection waiting for its next request is closed; one with a request under way
    // finishes it and closes after the answer.
    void closeIfIdle() {
        // Posted on the saved strand: a connection handed over to WebSocket no longer owns its stream.
        net::post(executor_, [self = shared_from_this()] {
            if (self->handedOver_) return;
            if (self->waiting_ && self->parser_ && !self->parser_->got_some()) self->close();
        });
    }

    // Since when the connection has waited for its next request with nothing of it read (steady clock
    // ticks); 0 while a request is under way. Read by the acceptor, from any thread.
    int64_t idleSince() const { return idleSince_.load(); }

    // Closes the connection if it is still idle; false when it was not (or another eviction took it).
    bool evictIfIdle() {
        int64_t since = idleSince_.load();
        if (since == 0 || !idleSince_.compare_exchange_strong(since, 0)) return false;
        net::post(executor_, [self = shared_from_this()] {
            if (self->handedOver_) return;
            if (self->waiting_ && self->parser_ && !self->parser_->got_some() && self->buffer_.size() == 0)
                self->close();
        });
        return true;
    }

private:
    void doRead() {
        if (server_.stopping) return close();
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        parser_->body_limit(kMaxBodyBytes);
        waiting_ = true;
        if (buffer_.size() > 0) return readHeader();
        // An idle connection may wait long for its next request; once its first bytes are in, the
        // header block must follow within the header time-out, however slowly it trickles.
        stream_.expires_after(kIdleTimeout);
        idleSince_ = std::max<int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count());
        stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->idleSince_ = 0;
                                    if (ec) {
                                        self->waiting_ = false;
                                        return self->onReadError(ec);
                                    }
                                    self->buffer_.commit(n);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        stream_.expires_after(server_.limits.headerTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Session::onHeader, shared_from_this()));
    }

    void onHeader(beast::error_code ec, size_t) {
        waiting_ = false;
        if (ec) return onReadError(ec);
        stream_.expires_after(kTransferTimeout);
        // A client that waits for "100 Continue" before sending a large body gets it at once.
        auto expect = parser_->get()[http::field::expect];
        if (beast::iequals(expect, "100-continue")) {
            continue_ = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(stream_, *continue_,
                              [self = shared_from_this()](beast::error_code wec, size_t) {
                                  if (wec) return self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void onReadError(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
            ec == beast::error::timeout || ec == net::error::connection_reset || ec == net::error::eof)
            return close();
        // The client may still be sending what was refused: the answer is followed by a drain, so that
        // it can finish writing and read the answer.
        if (ec == http::error::body_limit)
            return reply(errorResponse(413, "request body too large"), false, true);
        if (ec == http::error::header_limit)
            return reply(errorResponse(431, "request headers too large"), false, true);
        // Any other parse error of the HTTP layer is the client's fault.
        if (ec.category() == http::make_error_code(http::error::bad_target).category())
            return reply(errorResponse(400, "malformed HTTP request"), false);
        QLOG_DEBUG("http: read: %s", ec.message().c_str());
        close();
    }

    void onRead(beast::error_code ec, size_t) {
        if (ec) return onReadError(ec);
        http::request<http::string_body> message = parser_->release();
        Request request;
        request.method = std::string(message.method_string());
        std::string_view target(message.target().data(), message.target().size());
        size_t question = target.find('?');
        request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(message.body());
        request.remoteAddress = remoteAddress_;
        if (server_.upgradeHandler && beast::websocket::is_upgrade(message))
            return upgrade(std::move(request), std::move(message));

        bool keepAlive = message.keep_alive();
        // The answer comes back to the connection's strand; the handler runs on the workers.
        net::post(server_.workers, [self = shared_from_this(), request = std::move(request), keepAlive] {
            Response response;
            try {
                response = self->server_.handler(request);
            } catch (const std::exception& e) {
                QLOG_ERROR("http: handler failed on %s %s: %s", request.method.c_str(), request.path.c_str(),
                           e.what());
                response = errorResponse(500, "internal error");
            }
            net::post(self->executor_, [self, response = std::move(response), keepAlive]() mutable {
                self->reply(std::move(response), keepAlive);
            });
        });
    }

    void upgrade(Request request, http::request<http::string_body>&& message) {
        upgradeMessage_ = std::move(message);
        // The decision may read the store: it is made on the workers, the hand-over on the strand.
        net::post(server_.workers, [self = shared_from_this(), request = std::move(request)] {
            auto decision = std::make_shared<UpgradeDecision>();
            try {
                *decision = self->server_.upgradeHandler(request);
            } catch (const std::exception& e) {
                QLOG_ERROR("http: upgrade handler failed on %s: %s", request.path.c_str(), e.what());
                decision->refusal = errorResponse(500, "internal error");
            }
            net::post(self->executor_, [self, decision] { self->handOver(std::move(*decision)); });
        });
    }

    void handOver(UpgradeDecision decision) {
        if (!decision.take || server_.stopping) {
            if (decision.take) decision.refusal = errorResponse(503, "the server is stopping");
            upgradeMessage_.reset();
            return reply(std::move(decision.refusal), false);
        }
        stream_.expires_never();
        handedOver_ = true;
        // The WebSocket keeps the address's place for as long as it is open.
        std::string address = remoteAddress_;
        HttpServer::Impl* server = &server_;
        std::shared_ptr<void> place(nullptr, [server, address](void*) { server->release(address); });
        decision.take(std::make_unique<Upgrade>(
            Upgrade{std::move(stream_), std::move(*upgradeMessage_), std::move(place)}));
        upgradeMessage_.reset();
    }

    void reply(Response response, bool keepAlive, bool drain = false) {
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(response.status), 11);
        res->set(http::field::server, "quindal-server");
        res->set(http::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers) res->set(name, value);
        res->body() = std::move(response.body);
        res->keep_alive(keepAlive && !server_.stopping);
        res->prepare_payload();
        response_ = res;
        stream_.expires_after(kTransferTimeout);
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res, drain](beast::error_code ec, size_t) {
                              self->response_.reset();
                              if (ec) return self->close();
                              if (drain) return self->drainAndClose();
                              if (!res->keep_alive()) return self->close();
                              self->doRead();
                          });
    }

    // Reads and drops what the client still sends (bounded in bytes and time), then closes.
    void drainAndClose() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(kDrainTimeout);
        drained_ = 0;
        drainSome();
    }

    void drainSome() {
        drainBuffer_.resize(16 * 1024);
        stream_.async_read_some(net::buffer(drainBuffer_),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > kMaxDrainBytes) return self->close();
                                    self->drainSome();
                                });
    }

    void close() {
        if (handedOver_) return;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.socket().close(ec);
    }

    beast::tcp_stream stream_;
    beast::tcp_stream::executor_type executor_;
    HttpServer::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<http::response<http::empty_body>> continue_;
    std::shared_ptr<http::response<http::string_body>> response_;
    std::optional<http::request<http::string_body>> upgradeMessage_;  // while its decision is made
    std::string remoteAddress_;
    std::vector<char> drainBuffer_;
    size_t drained_ = 0;
    bool waiting_ = false;
    bool handedOver_ = false;
    std::atomic<int64_t> idleSince_{0};
};

}  // namespace

bool HttpServer::Impl::evictLongestIdle() {
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        live.reserve(sessions.size());
        for (auto& [raw, weak] : sessions)
            if (auto s = weak.lock()) live.push_back(std::move(s));
    }
    // The session references are dropped outside the lock: a last one ends its session, which
    // takes the lock to leave the map. The idle times are read once: they change under way.
    std::vector<std::pair<int64_t, Session*>> idle;
    for (auto& s : live)
        if (int64_t since = s->idleSince(); since != 0) idle.emplace_back(since, s.get());
    std::sort(idle.begin(), idle.end());
    for (auto& [since, s] : idle)
        if (s->evictIfIdle()) return true;
    return false;
}

void HttpServer::Impl::doAccept() {
    acceptor.async_accept(net::make_strand(ioc), beast::bind_front_handler(&Impl::onAccept, this));
}

void HttpServer::Impl::onAccept(beast::error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (ec) {
        QLOG_WARN("http: accept: %s", ec.message().c_str());
        return doAccept();
    }
    ++stats.acceptedConnections;
    // Past the connection limit, or past its address's share, the socket is closed at once rather
    // than queued without bound.
    beast::error_code ec2;
    auto endpoint = socket.remote_endpoint(ec2);
    std::string address = ec2 ? std::string() : endpoint.address().to_string();
    auto refuse = [&] {
        ++stats.refusedConnections;
        beast::error_code ignored;
        socket.close(ignored);
        doAccept();
    };
    if (!admit(address)) return refuse();
    // When the slots run out, the connection idle longest makes room: sockets held open and silent,
    // from however many addresses, never keep a new client out.
    int64_t open = stats.openConnections.load();
    if (open >= limits.maxConnections &&
        (open >= limits.maxConnections + kEvictionSlack || !evictLongestIdle())) {
        release(address);
        return refuse();
    }
    // Answers and push frames are whole messages: each goes out at once, not held back for the
    // acknowledgement of the one before.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<Session>(std::move(socket), *this, std::move(address))->start();
    doAccept();
}

HttpServer::HttpServer(Handler handler, HttpLimits limits)
    : impl_(std::make_unique<Impl>(std::move(handler), limits, stats_)) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::listen(const std::string& address, uint16_t port, std::string* error) {
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec) {
        *error = "bad listen address " + address;
        return false;
    }
    tcp::endpoint endpoint(ip, port);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(kListenBacklog, ec);
    if (ec) {
        *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    return true;
}

uint16_t HttpServer::port() const {
    beast::error_code ec;
    auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void HttpServer::setUpgradeHandler(UpgradeHandler handler) {
    impl_->upgradeHandler = std::move(handler);
}

void HttpServer::post(std::function<void()> work) {
    net::post(impl_->workers, std::move(work));
}

void HttpServer::start(int threads) {
    impl_->doAccept();
    impl_->workersKept.emplace(impl_->workers.get_executor());
    int io = std::clamp(threads / kHandlerThreadsPerIoThread, 1, kMaxIoThreads);
    for (int i = 0; i < io; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
    for (int i = 0; i < threads; ++i) impl_->workerThreads.emplace_back([this] { impl_->workers.run(); });
}

void HttpServer::stop() {
    if (impl_->threads.empty()) return;
    if (!impl_->stopping.exchange(true)) {
        net::post(impl_->ioc, [this] {
            beast::error_code ec;
            impl_->acceptor.close(ec);
            std::vector<std::shared_ptr<Session>> live;
            {
                std::lock_guard<std::mutex> lock(impl_->sessionsMutex);
                for (auto& [raw, weak] : impl_->sessions)
                    if (auto s = weak.lock()) live.push_back(std::move(s));
            }
            for (auto& s : live) s->closeIfIdle();
        });
    }
    auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    while (stats_.openConnections.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    impl_->ioc.stop();
    for (auto& t : impl_->threads)
        if (t.joinable()) t.join();
    impl_->threads.clear();
    // Handlers still running finish; those not started are dropped with their connections.
    impl_->workersKept.reset();
    impl_->workers.stop();
    for (auto& t : impl_->workerThreads)
        if (t.joinable()) t.join();
    impl_->workerThreads.clear();
}

void HttpServer::runUntilSignalled(int threads, const std::function<void()>& beforeStop) {
    std::promise<int> signalled;
    net::signal_set signals(impl_->ioc, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code ec, int number) {
        if (!ec) signalled.set_value(number);
    });
    start(threads);
    int number = signalled.get_future().get();
    QLOG_INFO("stopping on signal %d", number);
    if (beforeStop) beforeStop();
    stop();
}

}  // namespace qserver
