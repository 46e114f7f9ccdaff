/*
 * Accepts connections on one background thread and serves each on a thread of its own, which reads
 * a request, records it, looks up the answer for its path and closes the socket. One mutex guards
 * the recorded requests, the answers and the stop flag, because tests call in while those threads
 * run. A request is recorded before its reply is written, so a client that has its answer can
 * already find the request in the record.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace nimbo_test {
namespace {

// Largest request head and body the server reads; the client's requests are far smaller.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;
// How long one read may wait before the connection is given up.
constexpr int kReadTimeoutMs = 5000;
// How often the acceptor looks at the stop flag.
constexpr int kAcceptPollMs = 20;

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a plain char above 127 can be.
std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string headerName(const std::string& line) {
    const size_t colon = line.find(':');
    return colon == std::string::npos ? line : line.substr(0, colon);
}

// Appends at most 4096 bytes. A timeout, an error and a peer that closed all give false, so
// callers stop reading in each case.
bool readSome(int fd, std::string* into) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, kReadTimeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into->append(buffer, static_cast<size_t>(n));
    return true;
}

// Fills the request while parsing, so after false it may be half filled; serve() then neither
// records nor answers it.
bool readRequest(int fd, RecordedRequest* request) {
    std::string data;
    size_t headEnd = std::string::npos;
    // The head may arrive in pieces. Its size is tested between reads, so the data can pass
    // kMaxHead by at most one read.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead || !readSome(fd, &data)) return false;
    }
    const std::string head = data.substr(0, headEnd);
    // The last read may have taken the start of the body along with the head; those bytes are kept
    // here. 4 is the length of the blank-line mark.
    std::string rest = data.substr(headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    // Equal positions mean a single space, so no target between method and version. For "GET
    // /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving target "/a?x=1", path "/a" and query
    // "x=1".
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    request->method = requestLine.substr(0, sp1);
    request->target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t question = request->target.find('?');
    request->hasQuery = question != std::string::npos;
    request->path = request->target.substr(0, question);
    if (request->hasQuery) request->query = request->target.substr(question + 1);
    size_t contentLength = 0;
    // When the head is the request line alone, lineEnd is already npos and no header is read.
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        request->headerLines.push_back(line);
        if (lower(headerName(line)) == "content-length") {
            contentLength = std::strtoul(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
        }
    }
    if (contentLength > kMaxBody) return false;
    // Without a Content-Length the length stays 0 and the body is empty; bytes past the stated
    // length are dropped below.
    while (rest.size() < contentLength) {
        if (!readSome(fd, &rest)) return false;
    }
    request->body = rest.substr(0, contentLength);
    return true;
}

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
void writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::vector<std::string> RecordedRequest::linesNamed(const std::vector<std::string>& names) const {
    std::vector<std::string> out;
    for (const auto& line : headerLines) {
        for (const auto& name : names) {
            if (lower(headerName(line)) == lower(name)) out.push_back(line);
        }
    }
    return out;
}

// Names match in any case and the first matching line wins. An absent header and an empty one both
// give "", which hasHeader() tells apart.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& line : headerLines) {
        if (lower(headerName(line)) != lower(name)) continue;
        std::string value = line.substr(line.find(':') + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    for (const auto& line : headerLines) {
        if (lower(headerName(line)) == lower(name)) return true;
    }
    return false;
}

// The socket listens before the thread starts, so clients may connect as soon as the constructor
// returns. The port is left 0 for the kernel to choose and read back with getsockname().
LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 64) != 0) {
        std::abort();  // a test machine without loopback cannot run these tests at all
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// The lock is released before the joins, since the acceptor and the connection threads need it to
// finish. The acceptor goes first because it adds to connections_, which may be walked only once
// it has ended.
LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
}

std::string LoopbackHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackHttpServer::answer(const std::string& path, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = ScriptedAnswer{status, body};
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t LoopbackHttpServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

// Forgets the recorded requests only; the scripted answers stay in force.
void LoopbackHttpServer::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

void LoopbackHttpServer::acceptLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        pollfd pfd{listener_, POLLIN, 0};
        // The timeout lets the loop return to the stop flag when nobody connects, so an idle
        // acceptor ends within about 20 ms.
        if (::poll(&pfd, 1, kAcceptPollMs) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

// One request per connection: the answer closes it.
void LoopbackHttpServer::serve(int fd) {
    RecordedRequest request;
    if (readRequest(fd, &request)) {
        ScriptedAnswer scripted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            auto it = answers_.find(request.path);
            // Copied under the lock, so the reply can be written without holding it; a path with
            // no entry keeps the defaults of ScriptedAnswer.
            if (it != answers_.end()) scripted = it->second;
        }
        const std::string reply = "HTTP/1.1 " + std::to_string(scripted.status) +
                                  " Scripted\r\nContent-Type: " + "application/json\r\nContent-Length: " +
                                  std::to_string(scripted.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                  scripted.body;
        writeAll(fd, reply);
    }
    ::close(fd);
}

int refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // bound but never listening, then released: nothing answers there
    return ntohs(addr.sin_port);
}

}  // namespace nimbo_test
