// The HTTP client against a real HTTP server on loopback, driven frame by frame like the director does.
#include "engine/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/main_queue.h"
#include "engine/ref.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// Overall bound for a test's wait, so a lost completion fails instead of hanging.
constexpr auto kWaitBound = 20s;
// How long /slow holds its answer; well past the 1 s time-out the time-out test sets.
constexpr auto kSlowAnswer = 5s;
// Largest request head the test server reads.
constexpr size_t kMaxRequestHead = 64 * 1024;

// NULs at the start, in the middle and at the end: code that treats the body as a C string would
// see it as empty. The explicit 6 keeps all the bytes.
const std::string kNulBody("\0a\0\0b\0", 6);

struct ReceivedRequest {
    std::string method;
    std::string path;
    // Whole header lines in the order received, without their line ends, so tests can compare
    // spacing and order exactly.
    std::vector<std::string> headers;
    std::string body;
};

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, so a plain char above 0x7f has to
    // pass through unsigned char first.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One thread accepts; each connection gets its own thread, reads one request and answers by path.
class LoopbackServer {
public:
    // Binds to port 0 so the system picks a free port, then reads the choice back for url(). The
    // acceptor starts last, when listener_ and port_ are final. If listening fails there is no
    // thread, which the destructor allows for with joinable().
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 128) != 0) {
            ADD_FAILURE() << "cannot listen on loopback: " << std::strerror(errno);
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackServer() {
        {
            // The flag changes under the mutex that the /slow wait uses. Otherwise the change
            // could fall between that wait's check and its sleep, and the notification would be
            // lost.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        // Wakes the /slow handlers at once, so the joins below need not sit out the rest of
        // kSlowAnswer.
        wake_.notify_all();
        // The acceptor is joined first: after that no thread appends to connections_, and the loop
        // below can walk it without a lock.
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& t : connections_) t.join();
        ::close(listener_);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Returns a copy made under the lock, so a test can inspect it while connection threads keep
    // adding requests.
    std::vector<ReceivedRequest> received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    size_t receivedCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }

private:
    void acceptLoop() {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) return;
            }
            pollfd pfd{listener_, POLLIN, 0};
            // The 20 ms time-out brings the loop back to the stopping_ check. A blocking accept
            // would leave the destructor waiting in join for a connection that may not come.
            if (::poll(&pfd, 1, 20) <= 0) continue;
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Handles one request and closes the connection. An incomplete or malformed request is neither
    // recorded nor answered.
    void serve(int fd) {
        ReceivedRequest request;
        if (readRequest(fd, request)) {
            {
                // The request is recorded before it is answered, so a test that has seen an answer
                // also finds its request in received(). The lock ends before answer(), because the
                // /slow branch locks the same mutex and it is not recursive.
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(request);
            }
            answer(fd, request);
        }
        ::close(fd);
    }

    static bool readRequest(int fd, ReceivedRequest& out) {
        std::string data;
        size_t headEnd;
        // The whole buffer is searched after each read, so a blank line split between two reads is
        // still found.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            // The size is tested before reading, so data can pass the limit by up to one 4096-byte
            // read before the request is refused.
            if (data.size() > kMaxRequestHead || !readSome(fd, data)) return false;
        }
        std::string head = data.substr(0, headEnd);
        // The last read may have run past the head; those bytes are already the start of the body.
        std::string rest = data.substr(headEnd + 4);
        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        size_t sp1 = requestLine.find(' ');
        size_t sp2 = requestLine.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
        out.method = requestLine.substr(0, sp1);
        out.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t contentLength = 0;
        // A request without header lines has no line break in head. Starting at head.size() then
        // skips the loop.
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(pos, end - pos);
            out.headers.push_back(line);
            // rfind with position 0 is a prefix test, made on the lowercased line since header
            // names ignore case. The prefix is 15 characters long, so "Content-Length: 6" leaves "
            // 6", and stoul skips the space.
            if (lower(line).rfind("content-length:", 0) == 0) contentLength = std::stoul(line.substr(15));
            pos = end + 2;
        }
        // Without a Content-Length the expected size stays 0 and the body is taken as empty.
        while (rest.size() < contentLength) {
            if (!readSome(fd, rest)) return false;
        }
        out.body = rest.substr(0, contentLength);
        return true;
    }

    // Appends whatever one recv delivers, up to 4096 bytes. A closed connection and an error both
    // return false.
    static bool readSome(int fd, std::string& into) {
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        into.append(buf, static_cast<size_t>(n));
        return true;
    }

    void answer(int fd, const ReceivedRequest& request) {
        const std::string& path = request.path;
        if (path == "/ok") return reply(fd, 200, "hello");
        if (path == "/nul") return reply(fd, 200, kNulBody);
        if (path == "/echo") return reply(fd, 200, request.body);
        // Echoes the rest of the path: /id/7 is answered with "7", which lets a test match each
        // answer to its request.
        if (path.rfind("/id/", 0) == 0) return reply(fd, 200, path.substr(4));
        if (path.rfind("/big/", 0) == 0) return replyUnsized(fd, std::stoul(path.substr(5)));
        if (path == "/slow") {
            std::unique_lock<std::mutex> lock(mutex_);
            // wait_for releases the mutex while it sleeps, so other connections can still record
            // requests. It returns true when the server is stopping, and then the connection
            // closes without an answer.
            if (wake_.wait_for(lock, kSlowAnswer, [this] { return stopping_; })) return;
            // Unlocked before sending, so a slow client cannot hold up the other connection
            // threads or received().
            lock.unlock();
            return reply(fd, 200, "late");
        }
        reply(fd, 404, "not here");
    }

    static void reply(int fd, int code, const std::string& body) {
        // Content-Length is the byte count of the string, so bodies with NULs are framed
        // correctly. Connection: close matches serve(), which reads one request per connection.
        std::string head =
            "HTTP/1.1 " + std::to_string(code) + (code == 200 ? " OK" : " Not Found") +
            "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
        sendAll(fd, head + body);
    }

    // No Content-Length: the client only learns the size while reading.
    static void replyUnsized(int fd, size_t size) {
        // The end of this body is marked by serve() closing the socket once this returns.
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        std::string chunk(64 * 1024, 'x');
        while (size > 0) {
            // For a size of 100000 the loop sends 65536 bytes and then 34464.
            size_t n = std::min(size, chunk.size());
            // A client that gives up on an oversized answer closes its end; the failed send then
            // ends the loop early.
            if (!sendAll(fd, chunk.substr(0, n))) return;
            size -= n;
        }
    }

    static bool sendAll(int fd, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            // send may take less than asked, so the loop continues from what was accepted.
            // MSG_NOSIGNAL turns a connection closed by the client into an error return instead of
            // a SIGPIPE that would end the test process.
            ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // acceptor thread only, until it is joined
    // Guards stopping_ and received_; mutable so that the const accessors can lock it.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<ReceivedRequest> received_;
};

// A self-signed certificate made for the test, its PEM written where the client can be pointed at it.
class TestCertificate {
public:
    // subjectAltName, e.g. "IP:127.0.0.1" or "DNS:elsewhere.invalid".
    explicit TestCertificate(const char* altName, const std::string& pemPath) : pemPath_(pemPath) {
        // Builds the certificate field by field, signs it with its own key and writes the PEM. The
        // private key stays in memory and is not part of the file.
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        // The version field counts from zero, so 2 means X.509 v3, the version that allows the
        // extensions added below.
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        // Validity starts an hour in the past and ends in a day, relative to now, so the
        // certificate is valid whenever the test runs.
        X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 24 * 3600);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("quindal test"), -1, -1, 0);
        // Issuer and subject are the same name, which makes the certificate self-signed.
        X509_set_issuer_name(cert_, name);
        // Marked as a CA, so the client can load this same certificate as the authority that
        // vouches for it.
        addExtension(NID_basic_constraints, "critical,CA:TRUE");
        addExtension(NID_subject_alt_name, altName);
        // The signature covers the fields and extensions set above; a change made after this call
        // would invalidate it.
        X509_sign(cert_, key_, EVP_sha256());
        FILE* f = std::fopen(pemPath_.c_str(), "w");
        if (f) {
            PEM_write_X509(f, cert_);
            std::fclose(f);
        }
    }
    ~TestCertificate() {
        X509_free(cert_);
        EVP_PKEY_free(key_);
        std::remove(pemPath_.c_str());
    }
    // The certificate and key stay owned by this object, which frees them in its destructor.
    X509* cert() const { return cert_; }
    EVP_PKEY* key() const { return key_; }
    const std::string& pemPath() const { return pemPath_; }

private:
    void addExtension(int nid, const char* value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The certificate serves as both issuer and subject for the extension, in line with its
        // being self-signed.
        X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // X509_add_ext stores a copy, so the local extension still has to be freed. The -1 appends
        // it after the existing ones.
        X509_add_ext(cert_, ext, -1);
        X509_EXTENSION_free(ext);
    }

    std::string pemPath_;
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
};

// Answers every request over TLS with 200 "secure", one connection at a time.
class TlsLoopbackServer {
public:
    // Works like LoopbackServer, but over TLS and with a single thread. The zeroed address leaves
    // the port at 0, so the system picks one, and the thread starts once the context, socket and
    // port are ready.
    explicit TlsLoopbackServer(const TestCertificate& certificate) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, certificate.cert());
        SSL_CTX_use_PrivateKey(ctx_, certificate.key());
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 16) != 0) {
            ADD_FAILURE() << "cannot listen on loopback: " << std::strerror(errno);
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serveLoop(); });
    }
    ~TlsLoopbackServer() {
        stopping_ = true;
        // The thread uses both the socket and the TLS context, so it has to be finished before
        // either is released.
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
        SSL_CTX_free(ctx_);
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void serveLoop() {
        // OpenSSL writes with plain write(): a client that hung up must not kill the test with SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // The mask applies to this thread alone. A blocked SIGPIPE leaves the failed write to
        // return an error that the loop can survive.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stopping_) {
            pollfd pfd{listener_, POLLIN, 0};
            // As in LoopbackServer, the short poll lets the loop notice stopping_ without needing
            // a last connection.
            if (::poll(&pfd, 1, 20) <= 0) continue;
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            // A client that stalls must not keep the test waiting.
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            serve(fd);
            ::close(fd);
        }
    }
    void serve(int fd) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        // A handshake that the client breaks off, as it does when it rejects the certificate,
        // skips the exchange. The cleanup below still runs and the loop goes on to the next
        // connection.
        if (SSL_accept(ssl) == 1) {
            std::string data;
            char buf[4096];
            // Reads up to the blank line that ends the head; a request body would not be waited
            // for.
            while (data.find("\r\n\r\n") == std::string::npos && data.size() < kMaxRequestHead) {
                int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                data.append(buf, static_cast<size_t>(n));
            }
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure";
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        // OpenSSL keeps its error queue per thread, so entries from a failed handshake would
        // otherwise carry over to the next connection.
        ERR_clear_error();
    }

    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    // Written by the destructor and read by the server thread without a mutex, hence atomic.
    std::atomic<bool> stopping_{false};
};

// What one completion saw, copied out since the response is only valid during the call.
struct Completion {
    // A count rather than a flag, so a completion delivered twice shows up as 2.
    int calls = 0;
    long code = 0;
    bool succeed = false;
    std::string body;
    std::string error;
    bool onMainThread = false;
    std::thread::id thread;
};

// A completion target that reports its own destruction, to show how long the client kept it.
class Probe : public Ref {
public:
    // The object is not autoreleased: the caller holds the first reference and has to release()
    // it.
    static Probe* make(Completion* done, bool* destroyed) { return new Probe(done, destroyed); }
    ~Probe() override { *destroyed_ = true; }
    void onDone(HttpClient*, HttpResponse* response) {
        ++done_->calls;
        done_->code = response->getResponseCode();
        done_->succeed = response->isSucceed();
    }

private:
    Probe(Completion* done, bool* destroyed) : done_(done), destroyed_(destroyed) {}
    // Both pointers refer to variables of the test, which must outlive the probe because its
    // destructor still writes through destroyed_.
    Completion* done_;
    bool* destroyed_;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The thread running the test takes the part of the main thread, so isMainThread() holds
        // in completions that it drains.
        markMainThread();
        mainThread_ = std::this_thread::get_id();
    }

    void TearDown() override {
        // The client goes before server_, a fixture member that is destroyed after TearDown. The
        // frames that follow run the completions queued by the shutdown and drain the pool.
        HttpClient::destroyInstance();
        runFrame();
        runFrame();
    }

    // One frame as far as the client is concerned: completions first, the pool last.
    static void runFrame() {
        drainMainThreadQueue();
        PoolManager::instance().drain();
    }

    // Runs a frame before the first check, so done() sees what that frame delivered. Returns false
    // once kWaitBound has passed; the steady clock keeps the bound independent of changes to the
    // system time.
    static bool runFramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
        for (;;) {
            runFrame();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
    }

    // Polls without running frames, so finished requests stay in the main-thread queue. Use it to
    // watch what other threads have reached, and runFramesUntil to get completions delivered.
    static bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // Sends a request whose completion fills *out.
    static void send(const std::string& url, HttpRequest::Type type, Completion* out,
                     const std::vector<std::string>& headers = {}, const std::string& body = {}) {
        HttpRequest* request = HttpRequest::create();
        request->setUrl(url);
        request->setRequestType(type);
        request->setHeaders(headers);
        // Passing the size keeps NUL bytes in the body. It is set for every request type, which
        // lets the method test check that GET and DELETE leave it out.
        request->setRequestData(body.data(), body.size());
        // The callback keeps the bare pointer, so *out has to stay in place until the completion
        // has run.
        request->setResponseCallback([out](HttpClient*, HttpResponse* response) {
            ++out->calls;
            out->code = response->getResponseCode();
            out->succeed = response->isSucceed();
            const auto& data = response->getResponseData();
            // Copied by range, so NUL bytes arrive in the string unchanged.
            out->body.assign(data.begin(), data.end());
            out->error = response->getErrorBuffer();
            out->onMainThread = isMainThread();
            out->thread = std::this_thread::get_id();
        });
        HttpClient::getInstance()->send(request);
    }

    static bool complete(const Completion& c) { return c.calls > 0; }

    LoopbackServer server_;
    std::thread::id mainThread_;
};

struct AnswerCase {
    const char* name;
    std::string path;
    long code;
    bool succeed;
    std::string body;
};

TEST_F(HttpClientTest, answers_arrive_with_their_status_and_body_bytes) {
    const AnswerCase cases[] = {
        {"success", "/ok", 200, true, "hello"},
        {"not found is a failure with its status", "/missing", 404, false, "not here"},
        {"NUL bytes survive", "/nul", 200, true, kNulBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Completion done;
        send(server_.url(c.path), HttpRequest::Type::Get, &done);
        ASSERT_TRUE(runFramesUntil([&] { return complete(done); }));
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, c.code);
        EXPECT_EQ(done.succeed, c.succeed);
        EXPECT_EQ(done.body, c.body);
        // Holds for the 404 as well: an HTTP error status fails the request but sets no error
        // text, unlike the transport failures with code -1 further down.
        EXPECT_EQ(done.error, "");
    }
}

TEST_F(HttpClientTest, request_body_with_nul_bytes_round_trips) {
    Completion done;
    send(server_.url("/echo"), HttpRequest::Type::Post, &done, {"Content-Type: application/octet-stream"},
         kNulBody);
    ASSERT_TRUE(runFramesUntil([&] { return complete(done); }));
    // Fatal on purpose, since the next line indexes the first request. Checking the server's copy
    // as well as the echo tells a fault in sending from one in receiving.
    ASSERT_EQ(server_.receivedCount(), 1u);
    EXPECT_EQ(server_.received()[0].body, kNulBody);
    EXPECT_EQ(done.code, 200);
    EXPECT_EQ(done.body, kNulBody);
}

struct MethodCase {
    HttpRequest::Type type;
    const char* method;
    bool sendsBody;
};

TEST_F(HttpClientTest, each_method_is_sent_with_its_headers_in_order) {
    const MethodCase cases[] = {
        {HttpRequest::Type::Get, "GET", false},
        {HttpRequest::Type::Post, "POST", true},
        {HttpRequest::Type::Put, "PUT", true},
        {HttpRequest::Type::Delete, "DELETE", false},
    };
    // Mixed spacing on purpose: both forms are header lines as given.
    const std::vector<std::string> headers = {"X-Zeta: 1", "X-Alpha:2", "Content-Type: application/json",
                                              "X-Middle: three"};
    const std::string body = "{\"a\":1}";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        Completion done;
        send(server_.url("/echo"), c.type, &done, headers, body);
        ASSERT_TRUE(runFramesUntil([&] { return complete(done); }));
        EXPECT_EQ(done.code, 200);
        // The cases run one after another and the server records before it answers, so the last
        // entry belongs to this case.
        auto got = server_.received().back();
        EXPECT_EQ(got.method, c.method);
        EXPECT_EQ(got.body, c.sendsBody ? body : "");
        std::vector<std::string> ours;
        for (const auto& line : got.headers) {
            std::string name = lower(line.substr(0, line.find(':')));
            // Keeps the test's own headers and drops lines the client adds by itself, such as
            // Host. Whole lines are kept, so the comparison below covers order and spacing:
            // "X-Alpha:2" must arrive without a space.
            if (name.rfind("x-", 0) == 0 || name == "content-type") ours.push_back(line);
        }
        EXPECT_EQ(ours, headers);
    }
}

TEST_F(HttpClientTest, a_header_line_with_a_line_break_is_never_sent) {
    // A value from elsewhere (a session token, say) must not smuggle in a header of its own.
    Completion done;
    send(server_.url("/ok"), HttpRequest::Type::Get, &done, {"X-Token: abc\r\nX-Admin: 1"});
    ASSERT_TRUE(runFramesUntil([&] { return complete(done); }));
    // The refused request still completes, with the same -1 and error text as a transport failure,
    // so a caller is not left waiting.
    EXPECT_EQ(done.code, -1);
    EXPECT_NE(done.error, "");
    // The request is refused as a whole before anything is sent; the server does not see it with
    // the header removed.
    EXPECT_EQ(server_.receivedCount(), 0u);
}

TEST_F(HttpClientTest, connection_refused_is_a_transport_failure) {
    // A bound socket that never listens refuses connections, and keeps the port from being reused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    Completion done;
    send("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ok", HttpRequest::Type::Get, &done);
    // The result is stored first so that the socket is closed before a failed ASSERT can leave the
    // function. The socket has to stay bound until then to hold the port.
    bool finished = runFramesUntil([&] { return complete(done); });
    ::close(fd);
    ASSERT_TRUE(finished);
    EXPECT_EQ(done.code, -1);
    EXPECT_FALSE(done.succeed);
    EXPECT_NE(done.error, "");
    EXPECT_EQ(done.body, "");
}

TEST_F(HttpClientTest, an_answer_slower_than_the_time_out_is_a_transport_failure) {
    // One second against the five that /slow takes, so the time-out is reached well before an
    // answer.
    HttpClient::getInstance()->setTimeoutForRead(1);
    Completion done;
    send(server_.url("/slow"), HttpRequest::Type::Get, &done);
    ASSERT_TRUE(runFramesUntil([&] { return complete(done); }));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, -1);
    EXPECT_FALSE(done.succeed);
    EXPECT_NE(done.error, "");
}

TEST_F(HttpClientTest, answers_are_bounded_in_size) {
    struct SizeCase {
        size_t size;
        long code;
    };
    // Tests both sides of the limit: exactly kMaxResponseBytes is accepted and one byte more
    // fails.
    const SizeCase cases[] = {{HttpClient::kMaxResponseBytes, 200}, {HttpClient::kMaxResponseBytes + 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Completion done;
        send(server_.url("/big/" + std::to_string(c.size)), HttpRequest::Type::Get, &done);
        ASSERT_TRUE(runFramesUntil([&] { return complete(done); }));
        EXPECT_EQ(done.code, c.code);
        // An oversized answer is dropped whole; the completion does not receive a truncated body.
        EXPECT_EQ(done.body.size(), c.code == 200 ? c.size : 0u);
    }
}

TEST_F(HttpClientTest, completions_wait_for_the_main_thread_to_drain) {
    Completion done;
    send(server_.url("/ok"), HttpRequest::Type::Get, &done);
    // Waits without running frames, because runFramesUntil would deliver the completion that this
    // test wants to find still queued.
    ASSERT_TRUE(waitFor([] { return pendingMainThreadWork() > 0; }));
    // Gives a completion called from another thread time to show up before the count is checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(done.calls, 0);

    drainMainThreadQueue();
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.onMainThread);
    EXPECT_EQ(done.thread, mainThread_);
    runFrame();
}

TEST_F(HttpClientTest, the_target_is_kept_alive_until_its_completion_ran) {
    Completion done;
    bool destroyed = false;
    Probe* probe = Probe::make(&done, &destroyed);
    HttpRequest* request = HttpRequest::create();
    // The slow path keeps the request in flight for about a second, so the check after the first
    // frame happens while the client still needs the target.
    request->setUrl(server_.url("/slow"));
    request->setResponseCallback(probe, static_cast<HttpResponseHandler>(&Probe::onDone));
    HttpClient::getInstance()->setTimeoutForRead(1);
    HttpClient::getInstance()->send(request);
    // The caller lets go of both; only the client holds them now.
    probe->release();
    // The frame also drains the pool, which drops what the pool still held for this test.
    runFrame();
    EXPECT_FALSE(destroyed);

    ASSERT_TRUE(runFramesUntil([&] { return complete(done); }));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, -1);
    // Released by the same frame that ran the completion.
    EXPECT_TRUE(destroyed);
}

TEST_F(HttpClientTest, many_concurrent_requests_each_complete_exactly_once) {
    constexpr int kRequests = 40;
    // Sized once and not changed afterwards, so the addresses handed to send() stay valid.
    std::vector<Completion> done(kRequests);
    for (int i = 0; i < kRequests; ++i)
        send(server_.url("/id/" + std::to_string(i)), HttpRequest::Type::Get, &done[i]);
    ASSERT_TRUE(runFramesUntil([&] {
        for (const auto& d : done) {
            if (!complete(d)) return false;
        }
        return true;
    }));
    // A few more frames: a duplicate completion would show up here.
    for (int i = 0; i < 5; ++i) runFrame();
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_EQ(done[i].calls, 1) << i;
        EXPECT_EQ(done[i].code, 200) << i;
        // The body must be the request's own number, which catches answers delivered to the wrong
        // completion.
        EXPECT_EQ(done[i].body, std::to_string(i)) << i;
    }
    // Exactly one request per send: a retry hidden inside the client would raise the count.
    EXPECT_EQ(server_.receivedCount(), static_cast<size_t>(kRequests));
}

TEST_F(HttpClientTest, destroying_the_client_fails_what_is_still_pending) {
    // More than run at once, so some are in flight and some still wait in the queue.
    constexpr size_t kRequests = HttpClient::kMaxConcurrentTransfers + 4;
    std::vector<Completion> done(kRequests);
    for (auto& d : done) send(server_.url("/slow"), HttpRequest::Type::Get, &d);
    // Once this many have reached the server, the transfer slots are taken and the remaining four
    // requests are still waiting inside the client.
    ASSERT_TRUE(waitFor([&] { return server_.receivedCount() >= HttpClient::kMaxConcurrentTransfers; }));

    HttpClient::destroyInstance();
    // Destroying the client does not run the callbacks itself; the failures are queued and
    // delivered by the next frame on the main thread.
    for (const auto& d : done) EXPECT_EQ(d.calls, 0);
    runFrame();
    for (const auto& d : done) {
        EXPECT_EQ(d.calls, 1);
        EXPECT_EQ(d.code, -1);
        EXPECT_FALSE(d.succeed);
        EXPECT_NE(d.error, "");
    }
}

struct TlsCase {
    const char* name;
    const char* altName;
    bool trustIt;
    long code;
};

TEST_F(HttpClientTest, https_verifies_the_certificate_and_the_host_name) {
    // The second and third rows each change one condition of the first, so trust and host name are
    // shown to be required separately.
    const TlsCase cases[] = {
        {"trusted and matching", "IP:127.0.0.1", true, 200},
        {"not trusted", "IP:127.0.0.1", false, -1},
        {"trusted but for another host", "DNS:elsewhere.invalid", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id in the file name keeps test processes running at the same time from
        // overwriting or deleting each other's PEM. The certificate is declared before the server,
        // so it is destroyed after it.
        TestCertificate certificate(
            c.altName, ::testing::TempDir() + "http_test_ca_" + std::to_string(::getpid()) + ".pem");
        TlsLoopbackServer tls(certificate);
        HttpClient::getInstance()->setCaFile(c.trustIt ? certificate.pemPath() : std::string());
        Completion done;
        send(tls.url("/ok"), HttpRequest::Type::Get, &done);
        ASSERT_TRUE(runFramesUntil([&] { return complete(done); }));
        EXPECT_EQ(done.code, c.code);
        EXPECT_EQ(done.body, c.code == 200 ? "secure" : "");
        // A rejected certificate is reported like any other transport failure, with -1, an empty
        // body and an error text.
        EXPECT_EQ(done.error.empty(), c.code == 200) << done.error;
    }
}

}  // namespace
}  // namespace engine
