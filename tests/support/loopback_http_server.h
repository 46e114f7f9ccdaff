// loopback_http_server.h — a small HTTP/1.1 server on 127.0.0.1 for tests: it records each request as
// it came over the wire and answers with the status and body the test scripted for its path.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbo_test {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // without the query
    std::string query;   // after "?", still encoded; empty when none
    bool hasQuery = false;
    std::vector<std::string> headerLines;  // "Name:value" exactly as sent, in order
    std::string body;

    // The lines whose names are in names, in the order they were sent.
    std::vector<std::string> linesNamed(const std::vector<std::string>& names) const;
    // The value after "Name:" (leading blanks dropped), or "" when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

struct ScriptedAnswer {
    int status = 200;
    std::string body = "{}";
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>", no trailing slash.
    std::string baseUrl() const;
    // The answer for a path (without query); other paths get 200 "{}".
    void answer(const std::string& path, int status, const std::string& body);
    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;
    void clear();

private:
    void acceptLoop();
    void serve(int fd);

    int listener_ = -1;
    int port_ = 0;
    bool stopping_ = false;  // guarded by mutex_
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // acceptor thread only, joined at the end
    mutable std::mutex mutex_;
    std::map<std::string, ScriptedAnswer> answers_;
    std::vector<RecordedRequest> requests_;
};

// A port on loopback where nothing listens: connections to it are refused.
int refusedPort();

}  // namespace nimbo_test
