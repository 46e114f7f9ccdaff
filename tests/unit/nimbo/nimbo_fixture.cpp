/*
 * Runs the client against a loopback server in a throwaway data folder and turns what comes back
 * into plain values that a test can compare. Nothing advances by itself: the wait helpers call
 * runOneFrame, which runs queued main-thread work, and that is where a Probe receives its
 * callbacks and copies them into answers. SetUp points the client, the preference store and the
 * log sink at the current test, and TearDown undoes this in order and then searches the collected
 * log for forbidden texts. The digest helpers rebuild signatures without the client's own code, so
 * an error there cannot cancel itself out.
 */
#include "nimbo_fixture.h"

#include <openssl/evp.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/user_default.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_user.h"

namespace nimbo_test {
namespace {

constexpr int kFrameSleepMs = 5;
constexpr size_t kSha1Block = 64;

std::string hexOf(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// Returns raw bytes, 20 for SHA-1 and 16 for MD5. The length is passed explicitly because a digest
// may contain zero bytes.
std::string digest(const EVP_MD* md, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
    return std::string(reinterpret_cast<char*>(out), n);
}

}  // namespace

// The pool is drained after the queue, so objects the callbacks leave in it go in the same frame.
bool runOneFrame() {
    const size_t ran = engine::drainMainThreadQueue();
    engine::PoolManager::instance().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(kFrameSleepMs));
    return ran > 0;
}

// A key over 64 bytes is replaced by its 20-byte digest, and a shorter one is zero-padded: the
// 32-character kSecret gets 32 zero bytes. The inner digest enters the outer hash raw, not as hex.
std::string hmacSha1Hex(const std::string& key, const std::string& text) {
    std::string block = key.size() > kSha1Block ? digest(EVP_sha1(), key) : key;
    block.resize(kSha1Block, '\0');
    std::string inner(kSha1Block, '\0');
    std::string outer(kSha1Block, '\0');
    for (size_t i = 0; i < kSha1Block; ++i) {
        inner[i] = static_cast<char>(block[i] ^ 0x36);
        outer[i] = static_cast<char>(block[i] ^ 0x5c);
    }
    const std::string mac = digest(EVP_sha1(), outer + digest(EVP_sha1(), inner + text));
    return hexOf(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
}

std::string md5Hex(const std::string& data) {
    const std::string d = digest(EVP_md5(), data);
    return hexOf(reinterpret_cast<const unsigned char*>(d.data()), d.size());
}

// EVP_DecodeBlock counts padding as decoded zero bytes, so these are cut off afterwards: "YQ=="
// gives n = 3 and pad = 2, leaving the single byte "a".
std::string base64Decode(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return "<not base64>";
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

void Probe::onBool(bool success) {
    if (trace) trace->push_back("caller");
    answers.push_back(Answer{success, false, "", "", 0, false});
}

void Probe::onProfile(bool success, TNBUserProfile* profile) {
    if (trace) trace->push_back("caller");
    Answer a{success, profile != nullptr, "", "", 0, false};
    if (profile) {
        a.text = profile->toJson();
        a.id = profile->get_Id();
    }
    answers.push_back(a);
}

// A missing document leaves the text empty, while a document holding JSON null gives "null" and
// sets documentIsNull, so tests can tell the two apart.
void Probe::onData(bool success, rapidjson::Document* document) {
    if (trace) trace->push_back("caller");
    Answer a{success, document != nullptr, "", "", 0, false};
    if (document) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document->Accept(writer);
        a.text = buffer.GetString();
        a.documentIsNull = document->IsNull();
    }
    answers.push_back(a);
}

void Probe::onLong(bool success, long value) {
    if (trace) trace->push_back("caller");
    answers.push_back(Answer{success, true, std::to_string(value), "", value, false});
}

void NimboWireTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbo-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dataDir_ = pattern;
    engine::FileUtils::getInstance()->setWritablePath(dataDir_);
    engine::UserDefault::reset();
    // The sink captures this fixture, so TearDown must remove it before the fixture is destroyed.
    engine::setLogSink([this](engine::LogLevel, std::string_view line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.emplace_back(line);
    });
    NimboSDK::initialize(kApiKey, kSecret, server_.baseUrl(), kVersion);
    forbidInLog(kSecret);
}

void NimboWireTest::TearDown() {
    // Completions still in flight belong to this test; let them land before the state goes.
    runFramesUntil([] { return engine::pendingMainThreadWork() == 0; });
    runFrames(2);
    NimboSDK::shutdown();
    engine::PoolManager::instance().drain();
    engine::resetLogSink();
    for (const auto& line : logLines()) {
        for (const auto& secret : forbidden_) {
            EXPECT_EQ(line.find(secret), std::string::npos) << "secret in the log: " << line;
        }
    }
    engine::UserDefault::reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
}

void NimboWireTest::runFrames(int frames) {
    for (int i = 0; i < frames; ++i) runOneFrame();
}

// Watches the request count alone; a test that needs the callback waits with waitForAnswers.
bool NimboWireTest::waitForRequests(size_t n) {
    return runFramesUntil([&] { return server_.requestCount() >= n; });
}

// n is the total held by the probe, not the number of new answers, so a test either clears answers
// first or counts upwards.
bool NimboWireTest::waitForAnswers(const Probe* probe, size_t n) {
    const bool arrived = runFramesUntil([&] { return probe->answers.size() >= n; });
    runFrames(3);  // a second answer, if there were one, would land here
    return arrived;
}

// Returns a copy taken under the lock, so callers can loop over it while more lines arrive.
std::vector<std::string> NimboWireTest::logLines() {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
}

bool NimboWireTest::logContains(const std::string& part) {
    for (const auto& line : logLines()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// Takes the date from the request itself, so no clock has to match. Without a body the signed text
// is method, date and path; with one, the body's MD5 and the content type come between method and
// date.
std::string NimboWireTest::expectedSignature(const RecordedRequest& request,
                                             const std::string& method) const {
    const std::string date = request.header("Date");
    if (request.body.empty()) return hmacSha1Hex(kSecret, method + "\n" + date + "\n" + request.path);
    return hmacSha1Hex(
        kSecret, method + "\n" + md5Hex(request.body) + "\napplication/json\n" + date + "\n" + request.path);
}

}  // namespace nimbo_test
