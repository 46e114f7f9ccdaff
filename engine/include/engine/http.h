// http.h — the HTTP client: requests on a worker thread, completions on the main thread.
//
// send() queues a request and returns at once; the client keeps the request (and so its target)
// retained until the completion has run. Completions run at the start of a later frame, on the main
// thread, with the status code and the body. A transport failure (no connection, time-out, bad
// certificate, an answer over kMaxResponseBytes) completes with a status that is not 200 (-1) and
// the error text in getErrorBuffer(). Redirects are not followed; only http and https are spoken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ref.h"

#ifdef __EMSCRIPTEN__
struct emscripten_fetch_t;
#endif

namespace engine {

class HttpClient;
class HttpResponse;

using HttpResponseHandler = void (Ref::*)(HttpClient*, HttpResponse*);

class HttpRequest : public Ref {
public:
    enum class Type { Get, Post, Put, Delete };
    static HttpRequest* create();

    void setUrl(const std::string& url) { url_ = url; }
    const std::string& getUrl() const { return url_; }
    void setRequestType(Type t) { type_ = t; }
    Type getRequestType() const { return type_; }
    // Header lines as "Name: value" (or "Name:value"), sent in this order.
    void setHeaders(const std::vector<std::string>& headers) { headers_ = headers; }
    const std::vector<std::string>& getHeaders() const { return headers_; }
    // The body, sent with POST and PUT only; it may hold NUL bytes.
    void setRequestData(const char* data, size_t len) { data_.assign(data, data + len); }
    const std::vector<char>& getRequestData() const { return data_; }
    void setTag(const std::string& tag) { tag_ = tag; }
    const std::string& getTag() const { return tag_; }
    // The target is retained with the request; handler is one of its member functions.
    // Setting either kind of callback replaces the other.
    void setResponseCallback(Ref* target, HttpResponseHandler handler);
    // Or a plain function, for code that has no target object.
    void setResponseCallback(std::function<void(HttpClient*, HttpResponse*)> fn) {
        fn_ = std::move(fn);
        target_.reset();
        handler_ = nullptr;
    }
    Ref* getTarget() const { return target_.get(); }
    HttpResponseHandler getHandler() const { return handler_; }
    const std::function<void(HttpClient*, HttpResponse*)>& getCallback() const { return fn_; }

private:
    HttpRequest() = default;
    std::string url_;
    Type type_ = Type::Get;
    std::vector<std::string> headers_;
    std::vector<char> data_;
    std::string tag_;
    RefPtr<Ref> target_;
    HttpResponseHandler handler_ = nullptr;
    std::function<void(HttpClient*, HttpResponse*)> fn_;
};

// Handed to the completion, which may retain it to keep it past the call.
class HttpResponse : public Ref {
public:
    static HttpResponse* create(HttpRequest* request);
    HttpRequest* getHttpRequest() const { return request_.get(); }
    // True when the transfer completed with a 2xx status.
    bool isSucceed() const { return succeed_; }
    // The HTTP status, or -1 when the transfer failed.
    long getResponseCode() const { return code_; }
    // The body bytes, which may hold NUL bytes and need not end in one.
    const std::vector<char>& getResponseData() const { return data_; }
    const std::vector<std::string>& getResponseHeaders() const { return headers_; }
    const std::string& getErrorBuffer() const { return error_; }

    void setSucceed(bool s) { succeed_ = s; }
    void setResponseCode(long c) { code_ = c; }
    std::vector<char>& responseData() { return data_; }
    std::vector<std::string>& responseHeaders() { return headers_; }
    void setErrorBuffer(const std::string& e) { error_ = e; }

private:
    friend class HttpClient;
    HttpResponse() = default;
    RefPtr<HttpRequest> request_;
    bool succeed_ = false;
    long code_ = -1;
    std::vector<char> data_;
    std::vector<std::string> headers_;
    std::string error_;
};

// The client passed to a completion is the live instance, or null once destroyInstance() has run.
class HttpClient {
public:
    // Larger answers fail the transfer rather than grow memory without bound.
    static constexpr size_t kMaxResponseBytes = 16 * 1024 * 1024;
    // Transfers in flight at once; further requests wait their turn in send order.
    static constexpr size_t kMaxConcurrentTransfers = 8;

    static HttpClient* getInstance();
    // Stops and joins the worker; requests not yet completed complete as failures (-1) on the next
    // drain of the main-thread queue.
    static void destroyInstance();

    // Main thread only. A request with a header line holding a line break fails without being sent.
    void send(HttpRequest* request);
    // Seconds, at least 1; applied to requests sent afterwards. The read time-out bounds the whole
    // transfer.
    void setTimeoutForConnect(int seconds) { connectTimeout_ = seconds; }
    int getTimeoutForConnect() const { return connectTimeout_; }
    void setTimeoutForRead(int seconds) { readTimeout_ = seconds; }
    int getTimeoutForRead() const { return readTimeout_; }
    // A CA bundle to trust instead of the system's; certificates and host names are always verified.
    void setCaFile(const std::string& path) { caFile_ = path; }
    const std::string& getCaFile() const { return caFile_; }

private:
    HttpClient();
    ~HttpClient();
    struct Job;
    struct Worker;
    static void deliver(Job& job);
#ifdef __EMSCRIPTEN__
    // The browser's transport (emscripten fetch), on the main thread.
    struct Transfer;
    static void startWaiting(Worker* worker);
    static void fetchDone(emscripten_fetch_t* fetch);
#endif
    Worker* worker_ = nullptr;
    int connectTimeout_ = 10;
    int readTimeout_ = 30;
    std::string caFile_;
};

}  // namespace engine
