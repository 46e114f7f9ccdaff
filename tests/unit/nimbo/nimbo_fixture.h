// nimbo_fixture.h — what the backend client's tests share: a fresh data folder, a loopback server the
// client is pointed at, a log sink, a probe target that records its answers, and an HMAC of our own.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "support/loopback_http_server.h"

class TNBUserProfile;

namespace nimbo_test {

// Test settings, in the shapes the deployment uses: a UUID key and 32 hex characters of secret.
inline const std::string kApiKey = "0b7f7c1e-4d7e-4c55-9a8e-2f6d1c9e5a31";
inline const std::string kSecret = "5f4dcc3b5aa765d61d8327deb882cf99";
inline const std::string kVersion = "v1";

// One answer as the caller's target received it.
struct Answer {
    bool success = false;
    bool hadPayload = false;
    std::string text;  // the document as compact JSON, the profile's JSON, or the count
    std::string id;    // the profile's "_id"
    long count = 0;
    bool documentIsNull = false;
};

class Probe : public engine::Ref {
public:
    static Probe* make() { return new Probe(); }  // count of one, owned by the test

    void onBool(bool success);
    void onProfile(bool success, TNBUserProfile* profile);
    void onData(bool success, rapidjson::Document* document);
    void onLong(bool success, long value);

    std::vector<Answer> answers;
    std::vector<std::string>* trace = nullptr;  // shared order of events, when a test wants it

private:
    Probe() = default;
};

// Our own HMAC-SHA1 over libcrypto's plain SHA-1, to check the client's signatures independently.
std::string hmacSha1Hex(const std::string& key, const std::string& text);
std::string md5Hex(const std::string& data);
std::string base64Decode(const std::string& text);

class NimboWireTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Frames until pred holds or the bound runs out; false when it ran out.
    template <class Pred>
    bool runFramesUntil(Pred pred);
    void runFrames(int frames);
    // Until the server has n requests and every completion for them has run.
    bool waitForRequests(size_t n);
    bool waitForAnswers(const Probe* probe, size_t n);

    std::vector<std::string> logLines();
    bool logContains(const std::string& part);
    // Texts that must never reach the log in this test; checked at TearDown.
    void forbidInLog(const std::string& text) { forbidden_.push_back(text); }

    std::string expectedSignature(const RecordedRequest& request, const std::string& method) const;

    LoopbackHttpServer server_;
    std::string dataDir_;

private:
    std::mutex logMutex_;
    std::vector<std::string> log_;
    std::vector<std::string> forbidden_;
};

bool runOneFrame();

template <class Pred>
bool NimboWireTest::runFramesUntil(Pred pred) {
    // Bound on a wait: frames of kFrameSleepMs, so a lost answer fails the test instead of hanging it.
    constexpr int kMaxFrames = 2000;
    for (int i = 0; i < kMaxFrames; ++i) {
        runOneFrame();
        if (pred()) return true;
    }
    return false;
}

}  // namespace nimbo_test
