// http.cpp — the HTTP client: libcurl's multi interface on one worker thread.
//
// The worker never touches a Ref: send() copies what the transfer needs off the request on the main
// thread, and the job that keeps the request retained travels back to the main thread inside the
// completion, where it is released. Reference counts are therefore only ever changed on the main thread.
//
// In the browser there are no threads: the same client sends through emscripten's fetch (the browser's
// own HTTP stack) and its completions are handed to the main-thread queue like the worker's.
#include "engine/http.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>
#else
#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "engine/limits.h"
#include "engine/log.h"
#include "engine/main_queue.h"

namespace engine {
namespace {

#ifndef __EMSCRIPTEN__
// How long the worker sleeps when nothing happens; new work and shutdown wake it at once.
constexpr int kIdlePollMs = 1000;
#endif

HttpClient* gInstance = nullptr;

const char* methodName(HttpRequest::Type type) {
    switch (type) {
        case HttpRequest::Type::Get:
            return "GET";
        case HttpRequest::Type::Post:
            return "POST";
        case HttpRequest::Type::Put:
            return "PUT";
        case HttpRequest::Type::Delete:
            return "DELETE";
    }
    return "GET";
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

struct HttpClient::Job {
    // Touched on the main thread only.
    RefPtr<HttpRequest> request;

    // What the worker sends, copied off the request by send().
    HttpRequest::Type type = HttpRequest::Type::Get;
    std::string url;
    std::vector<std::string> headers;
    std::vector<char> body;
    long connectTimeout = 0;
    long totalTimeout = 0;
    std::string caFile;

    // What came back, filled by the worker.
    long code = -1;
    std::vector<char> responseBody;
    std::vector<std::string> responseHeaders;
    size_t responseHeaderBytes = 0;
    bool tooLarge = false;
    std::string error;

#ifndef __EMSCRIPTEN__
    // The transfer in flight; worker thread only.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
#endif
};

#ifndef __EMSCRIPTEN__
struct HttpClient::Worker {
    CURLM* multi = nullptr;
    std::thread thread;

    std::mutex mutex;
    std::deque<std::shared_ptr<Job>> incoming;  // guarded by mutex
    bool stopping = false;                      // guarded by mutex

    // Worker thread only while it runs; the main thread takes what is left after joining.
    std::unordered_map<CURL*, std::shared_ptr<Job>> active;

    void run();
    void start(std::shared_ptr<Job> job);
    void collectFinished();
    void finish(std::shared_ptr<Job> job, CURLcode result);
    void abandonActive();

    static size_t onBody(char* data, size_t size, size_t count, void* userData);
    static size_t onHeader(char* data, size_t size, size_t count, void* userData);
    static CURLcode configure(Job& job);
    static void releaseTransfer(CURLM* multi, Job& job);
    static void markFailed(Job& job, const std::string& error);
};

size_t HttpClient::Worker::onBody(char* data, size_t size, size_t count, void* userData) {
    auto* job = static_cast<Job*>(userData);
    const size_t len = size * count;
    if (job->responseBody.size() + len > kMaxResponseBytes) {
        job->tooLarge = true;
        return 0;  // curl fails the transfer with a write error
    }
    job->responseBody.insert(job->responseBody.end(), data, data + len);
    return len;
}

size_t HttpClient::Worker::onHeader(char* data, size_t size, size_t count, void* userData) {
    auto* job = static_cast<Job*>(userData);
    const size_t len = size * count;
    job->responseHeaderBytes += len;
    if (job->responseHeaderBytes > kMaxResponseHeaderBytes) return 0;
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A status line starts a new answer (after "100 Continue"); keep only the last one's headers.
    if (startsWithNoCase(line, "HTTP/")) {
        job->responseHeaders.clear();
        return len;
    }
    if (!line.empty()) job->responseHeaders.emplace_back(line);
    return len;
}

// Sets every option of one transfer; the first failing option fails the transfer.
CURLcode HttpClient::Worker::configure(Job& job) {
    CURL* easy = job.easy;
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, job.url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(&job));
    set(CURLOPT_ERRORBUFFER, job.errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_CONNECTTIMEOUT, job.connectTimeout);
    set(CURLOPT_TIMEOUT, job.totalTimeout);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.caFile.empty()) set(CURLOPT_CAINFO, job.caFile.c_str());
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
    set(CURLOPT_WRITEFUNCTION, onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&job));
    set(CURLOPT_HEADERFUNCTION, onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&job));

    const bool withBody = job.type == HttpRequest::Type::Post || job.type == HttpRequest::Type::Put;
    if (withBody) {
        // An empty body still needs a valid pointer, or curl would read the body from stdin.
        static const char kEmpty[] = "";
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
        set(CURLOPT_POSTFIELDS, job.body.empty() ? kEmpty : job.body.data());
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    if (job.type == HttpRequest::Type::Put || job.type == HttpRequest::Type::Delete) {
        set(CURLOPT_CUSTOMREQUEST, methodName(job.type));
    }

    bool callerSetExpect = false;
    for (const auto& line : job.headers) {
        curl_slist* next = curl_slist_append(job.headerList, line.c_str());
        if (!next) return CURLE_OUT_OF_MEMORY;
        job.headerList = next;
        callerSetExpect = callerSetExpect || startsWithNoCase(line, "Expect:");
    }
    // Without this curl waits for "100 Continue" before sending a larger body, which many servers never send.
    if (withBody && !callerSetExpect) {
        curl_slist* next = curl_slist_append(job.headerList, "Expect:");
        if (!next) return CURLE_OUT_OF_MEMORY;
        job.headerList = next;
    }
    if (job.headerList) set(CURLOPT_HTTPHEADER, job.headerList);
    return rc;
}

void HttpClient::Worker::releaseTransfer(CURLM* multi, Job& job) {
    if (job.easy) {
        curl_multi_remove_handle(multi, job.easy);
        curl_easy_cleanup(job.easy);
        job.easy = nullptr;
    }
    curl_slist_free_all(job.headerList);
    job.headerList = nullptr;
}

void HttpClient::Worker::markFailed(Job& job, const std::string& error) {
    job.code = -1;
    job.error = error;
    job.responseBody.clear();
    job.responseHeaders.clear();
}

void HttpClient::Worker::run() {
    // With CURLOPT_NOSIGNAL curl leaves SIGPIPE alone; a peer hanging up must not end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        std::vector<std::shared_ptr<Job>> starting;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            while (!incoming.empty() && active.size() + starting.size() < kMaxConcurrentTransfers) {
                starting.push_back(std::move(incoming.front()));
                incoming.pop_front();
            }
        }
        for (auto& job : starting) start(std::move(job));
        int running = 0;
        curl_multi_perform(multi, &running);
        collectFinished();
        // A failed poll must not turn the loop into a busy one: wait as long as the poll would have.
        if (CURLMcode polled = curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr); polled != CURLM_OK) {
            ENGINE_LOGW("http: curl_multi_poll: %s", curl_multi_strerror(polled));
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMs));
        }
    }
    abandonActive();
}

void HttpClient::Worker::start(std::shared_ptr<Job> job) {
    for (const auto& line : job->headers) {
        if (hasLineBreak(line)) {
            markFailed(*job, "header line contains a line break");
            finish(std::move(job), CURLE_OK);
            return;
        }
    }
    job->easy = curl_easy_init();
    if (!job->easy) {
        markFailed(*job, "cannot create a transfer");
        finish(std::move(job), CURLE_OK);
        return;
    }
    CURLcode rc = configure(*job);
    if (rc == CURLE_OK && curl_multi_add_handle(multi, job->easy) != CURLM_OK) rc = CURLE_FAILED_INIT;
    if (rc != CURLE_OK) {
        finish(std::move(job), rc);
        return;
    }
    CURL* easy = job->easy;
    active.emplace(easy, std::move(job));
}

void HttpClient::Worker::collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = active.find(msg->easy_handle);
        if (it == active.end()) continue;
        const CURLcode result = msg->data.result;
        std::shared_ptr<Job> job = std::move(it->second);
        active.erase(it);
        finish(std::move(job), result);
    }
}

// Hands the job to the main thread; the worker keeps no reference to it afterwards.
void HttpClient::Worker::finish(std::shared_ptr<Job> job, CURLcode result) {
    if (job->easy && job->error.empty()) {
        if (result == CURLE_OK) {
            long code = 0;
            curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &code);
            job->code = code;
        } else if (job->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            markFailed(*job, "answer larger than " + std::to_string(kMaxResponseBytes) + " bytes");
        } else {
            markFailed(*job, job->errorBuffer[0] ? job->errorBuffer : curl_easy_strerror(result));
        }
    } else if (job->error.empty()) {
        markFailed(*job, curl_easy_strerror(result == CURLE_OK ? CURLE_FAILED_INIT : result));
    }
    releaseTransfer(multi, *job);
    runOnMainThread([job = std::move(job)]() { HttpClient::deliver(*job); });
}

// On shutdown: stop every transfer in flight but keep the jobs for the main thread to fail.
void HttpClient::Worker::abandonActive() {
    for (auto& [easy, job] : active) releaseTransfer(multi, *job);
}
#endif

HttpRequest* HttpRequest::create() {
    auto* request = new HttpRequest();
    request->autorelease();
    return request;
}

void HttpRequest::setResponseCallback(Ref* target, HttpResponseHandler handler) {
    target_.reset(target);
    handler_ = handler;
    fn_ = nullptr;
}

HttpResponse* HttpResponse::create(HttpRequest* request) {
    auto* response = new HttpResponse();
    response->request_.reset(request);
    response->autorelease();
    return response;
}

HttpClient* HttpClient::getInstance() {
    if (!gInstance) gInstance = new HttpClient();
    return gInstance;
}

void HttpClient::destroyInstance() {
    HttpClient* client = gInstance;
    gInstance = nullptr;
    delete client;
}

#ifndef __EMSCRIPTEN__
HttpClient::HttpClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

HttpClient::~HttpClient() {
    if (worker_) {
        {
            std::lock_guard<std::mutex> lock(worker_->mutex);
            worker_->stopping = true;
        }
        if (worker_->multi) curl_multi_wakeup(worker_->multi);
        if (worker_->thread.joinable()) worker_->thread.join();

        std::vector<std::shared_ptr<Job>> left;
        for (auto& [easy, job] : worker_->active) left.push_back(std::move(job));
        for (auto& job : worker_->incoming) left.push_back(std::move(job));
        for (auto& job : left) {
            Worker::markFailed(*job, "cancelled: the HTTP client was shut down");
            runOnMainThread([job = std::move(job)]() { HttpClient::deliver(*job); });
        }
        if (worker_->multi) curl_multi_cleanup(worker_->multi);
        delete worker_;
    }
    curl_global_cleanup();
}

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    auto job = std::make_shared<Job>();
    job->request = request;
    job->type = request->getRequestType();
    job->url = request->getUrl();
    job->headers = request->getHeaders();
    job->body = request->getRequestData();
    job->connectTimeout = std::max(1, connectTimeout_);
    job->totalTimeout = std::max(1, readTimeout_);
    job->caFile = caFile_;
    ENGINE_LOGD("http: %s %s", methodName(job->type), job->url.c_str());

    if (!worker_) {
        worker_ = new Worker();
        worker_->multi = curl_multi_init();
        if (worker_->multi) worker_->thread = std::thread([worker = worker_]() { worker->run(); });
    }
    if (!worker_->multi) {
        Worker::markFailed(*job, "cannot start the HTTP worker");
        runOnMainThread([job = std::move(job)]() { HttpClient::deliver(*job); });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->incoming.push_back(std::move(job));
    }
    curl_multi_wakeup(worker_->multi);
}
#else
#include "http_fetch.inc"
#endif

// Main thread: the completion proper. The request, and with it the target, is released last.
void HttpClient::deliver(Job& job) {
    RefPtr<HttpRequest> request = std::move(job.request);
    if (!request) return;
    auto* response = new HttpResponse();
    response->request_ = request;
    response->code_ = job.code;
    response->succeed_ = job.code >= 200 && job.code < 300;
    response->data_ = std::move(job.responseBody);
    response->headers_ = std::move(job.responseHeaders);
    response->error_ = std::move(job.error);
    if (job.code < 0) {
        ENGINE_LOGD("http: %s %s failed: %s", methodName(job.type), job.url.c_str(),
                    response->error_.c_str());
    }

    if (Ref* target = request->getTarget(); target && request->getHandler()) {
        (target->*request->getHandler())(gInstance, response);
    } else if (request->getCallback()) {
        request->getCallback()(gInstance, response);
    }
    response->release();
}

}  // namespace engine
