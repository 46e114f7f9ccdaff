// Arbitrary bytes as a backend answer, handed to every completion the client has: login, profile,
// me, document, count, status, script and device answers, and as a Facebook adapter answer. The
// first byte picks the status (even: 200) and whether the login and logout completions run; the rest
// is the body.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/file_utils.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/ref.h"
#include "nimbo_callback.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"

namespace {

class Sink : public engine::Ref {
public:
    Sink() = default;
    void onBool(bool) {}
    void onProfile(bool success, TNBUserProfile* profile) {
        if (success && profile) (void)profile->toJson();
    }
    void onData(bool, rapidjson::Document*) {}
    void onLong(bool, long) {}
    void onGraph(rapidjson::Document* document) {
        if (document && document->IsObject()) (void)document->MemberCount();
    }
};

std::filesystem::path gDataDir;

void removeDataDir() {
    std::error_code ec;
    std::filesystem::remove_all(gDataDir, ec);
}

// Logins persist the token and the key file: both go to a folder of this run, removed at exit.
void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    gDataDir = std::filesystem::temp_directory_path() / ("nimbo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(gDataDir);
    std::atexit(removeDataDir);
    engine::FileUtils::getInstance()->setWritablePath(gDataDir.string());
    engine::setLogLevel(engine::LogLevel::None);
    NimboSDK::initialize("fuzz-key", "fuzz-secret-0123456789abcdef", "http://127.0.0.1:9", "v1");
}

engine::HttpResponse* answer(long status, const uint8_t* data, size_t size) {
    engine::HttpResponse* response = engine::HttpResponse::create(engine::HttpRequest::create());
    response->setResponseCode(status);
    response->responseData().assign(reinterpret_cast<const char*>(data),
                                    reinterpret_cast<const char*>(data) + size);
    return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    const long status = size > 0 && (data[0] % 2) == 1 ? 500 : 200;
    const uint8_t* body = size > 0 ? data + 1 : data;
    const size_t bodySize = size > 0 ? size - 1 : 0;
    engine::HttpResponse* response = answer(status, body, bodySize);
    engine::RefPtr<Sink> sink(new Sink());
    sink->release();  // RefPtr holds the only reference

    using U = NimboSDKUserRequestCallbacks;
    // Logins and logouts write the preference file; a quarter of the inputs is enough for them.
    if (size > 0 && (data[0] & 6) == 6) {
        U::create(sink.get(), NIMBO_BOOL_HANDLER(Sink::onBool))->onLoginEnded(nullptr, response);
        U::create(sink.get(), NIMBO_BOOL_HANDLER(Sink::onBool))->onLogoutEnded(nullptr, response);
    }
    U::create(sink.get(), NIMBO_PROFILE_HANDLER(Sink::onProfile))->onProfileEnded(nullptr, response);
    U::create(sink.get(), NIMBO_PROFILE_HANDLER(Sink::onProfile))->onMeEnded(nullptr, response);
    U::create(sink.get(), NIMBO_DATA_HANDLER(Sink::onData))->onDocumentEnded(nullptr, response);
    U::create(sink.get(), NIMBO_LONG_HANDLER(Sink::onLong))->onCountEnded(nullptr, response);
    using D = NimboSDKDataRequestCallbacks;
    D::create(sink.get(), NIMBO_BOOL_HANDLER(Sink::onBool))->onStatusEnded(nullptr, response);
    D::create(sink.get(), NIMBO_DATA_HANDLER(Sink::onData))->onDocumentEnded(nullptr, response);
    D::create(sink.get(), NIMBO_LONG_HANDLER(Sink::onLong))->onCountEnded(nullptr, response);
    NimboSDKScriptRequestCallbacks::create(sink.get(), NIMBO_DATA_HANDLER(Sink::onData))
        ->onDocumentEnded(nullptr, response);
    NimboSDKDeviceRequestCallbacks::create(nullptr, nullptr)->onRegisterEnded(nullptr, response);

    engine::RefPtr<TNBUserProfile> profile(TNBUserProfile::create());
    profile->fromJson(reinterpret_cast<const char*>(body), bodySize);
    (void)profile->get_Id();
    (void)profile->toJson();

    NimboSDKFacebook* facebook = NimboSDKFacebook::sharedFacebook();
    const std::string text(reinterpret_cast<const char*>(body), bodySize);
    const std::string key = facebook->requestWithGraphPath("me", nullptr, "GET", sink.get(),
                                                           NIMBO_FACEBOOK_GRAPH_HANDLER(Sink::onGraph));
    facebook->onStatus(key, text);
    facebook->onStatus(text, text);

    engine::drainMainThreadQueue();  // the desktop adapter's own answers
    engine::PoolManager::instance().drain();
    return 0;
}
