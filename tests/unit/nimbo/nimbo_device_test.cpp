// Devices, push entries and the Facebook bridge on desktop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "engine/main_queue.h"
#include "engine/user_default.h"
#include "nimbo_fixture.h"
#include "nimbo_platform.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_push.h"
#include "nimbo_sdk_user.h"
#include "nimbo_util.h"
#include "qjson/json.h"

namespace nimbo_test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Drives the client's device, push and Facebook entries and checks what reaches the loopback
// server or the caller's handler. A test starts the SDK or logs in, pumps frames until the request
// or answer shows up, then compares recorded bodies, headers and call counts. Start-up, an
// arriving push token and a login can each lead to a registration, and they share one current
// device profile, so the order of steps matters. Facebook answers come in through onStatus, sent
// by the test itself or by the desktop adapter some frames later.
class NimboDevices : public NimboWireTest {
protected:
    void SetUp() override {
        NimboWireTest::SetUp();
        probe_ = Probe::make();
    }
    void TearDown() override {
        probe_->release();
        NimboWireTest::TearDown();
    }

    // With push on, start-up alone sends no registration: the tests below see the first one after
    // a token arrives or a login has fetched its profile.
    void startWithPush() {
        TNBOptions options;
        options.setPush(true);
        NimboSDK::initializeWithOptions(kApiKey, kSecret, server_.baseUrl(), kVersion, &options);
    }

    // Logs in with the e-mail credential; the server answers token and the me profile uid.
    void logInAs(const std::string& token, const std::string& uid) {
        // Token and uid are pasted into the JSON unescaped, so callers must pass text without
        // quotes or backslashes.
        server_.answer("/v1/account/login", 200, "{\"session_token\":\"" + token + "\"}");
        server_.answer("/v1/account/me", 200, "{\"_id\":\"" + uid + "\",\"profile\":{}}");
        Probe* login = Probe::make();
        NimboSDKUser::loginUserWithEmail("a@b.c", "pw-device-1", login, NIMBO_BOOL_HANDLER(Probe::onBool));
        // ASSERT_TRUE returns from the enclosing function, so this helper has to be void, and a
        // failure here ends the helper but not the calling test.
        ASSERT_TRUE(waitForAnswers(login, 1));
        login->release();
        forbidInLog(token);
    }

    // Picks the registrations out of everything recorded, login and profile requests included, in
    // the order the server lists them; tests rely on that order when they use at(0) and at(1).
    // Each call returns a fresh copy.
    std::vector<RecordedRequest> registrations() {
        std::vector<RecordedRequest> out;
        for (const auto& r : server_.requests()) {
            if (r.path == "/v1/device/register") out.push_back(r);
        }
        return out;
    }

    // Waits for at least n, so a surplus request does not fail here and callers check the exact
    // number themselves. The five extra frames give the client time to handle the answer and a
    // surplus request time to arrive; the result is fixed before they run.
    bool waitForRegistrations(size_t n) {
        const bool ok = runFramesUntil([&] { return registrations().size() >= n; });
        runFrames(5);
        return ok;
    }

    size_t countLines(const std::string& prefix) {
        size_t n = 0;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test whose bool adds 1 or 0. For "device: ", a line "my device: x" adds 0.
        for (const auto& line : logLines()) n += line.rfind(prefix, 0) == 0;
        return n;
    }

    Probe* probe_ = nullptr;
};

TEST_F(NimboDevices, the_device_identifier_is_made_once_and_kept_in_the_data_folder) {
    const std::string id = NimboUtil::getOpenUDID();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(NimboUtil::getOpenUDID(), id);
    // The id has been asked for by now, so the file must exist; getline drops a line end, which
    // leaves the bare id to compare.
    std::ifstream file(nimbo_desktop::deviceIdFilePath());
    std::string stored;
    std::getline(file, stored);
    EXPECT_EQ(stored, id);
    EXPECT_EQ(NimboUtil::getLanguage(), "");
    EXPECT_EQ(NimboUtil::getCountry(), "");
    EXPECT_EQ(NimboUtil::getTimezone(), 0);
}

TEST_F(NimboDevices, start_up_without_push_registers_at_once_without_token_or_uid) {
    TNBOptions options;
    options.setPush(false);
    // Scripted before initialization, because the registration goes out as part of start-up.
    server_.answer("/v1/device/register", 200, "{}");
    NimboSDK::initializeWithOptions(kApiKey, kSecret, server_.baseUrl(), kVersion, &options);
    ASSERT_TRUE(waitForRegistrations(1));
    const RecordedRequest r = registrations().at(0);
    EXPECT_EQ(r.method, "POST");
    // Comparing the whole body shows that a missing token and uid are left out rather than sent as
    // empty members, and it pins the member order too.
    EXPECT_EQ(r.body, "{\"deviceId\":\"" + NimboUtil::getOpenUDID() + "\",\"deviceType\":\"android\"}");
    EXPECT_EQ(r.header("X-Nimbo-Signature"), expectedSignature(r, "POST"));
    EXPECT_FALSE(r.hasHeader("X-Nimbo-SessionToken"));
    ASSERT_NE(NimboSDKDevice::getDeviceProfile(), nullptr);
}

TEST_F(NimboDevices, a_failed_registration_forgets_the_device_profile_and_answers_false) {
    // The status alone makes this a failure; the profile that became current during the call must
    // not stay behind as if the server had accepted it.
    server_.answer("/v1/device/register", 500, "");
    TNBDeviceProfile* profile = TNBDeviceProfile::create();
    NimboSDKDevice::registerDevice(profile, probe_, NIMBO_BOOL_HANDLER(Probe::onBool));
    EXPECT_EQ(NimboSDKDevice::getDeviceProfile(), profile);  // current at once
    ASSERT_TRUE(waitForAnswers(probe_, 1));
    EXPECT_FALSE(probe_->answers[0].success);
    EXPECT_EQ(NimboSDKDevice::getDeviceProfile(), nullptr);
}

TEST_F(NimboDevices, a_token_before_any_login_registers_it_without_uid) {
    startWithPush();
    NimboPushPlatform::tokenStored("push-token-aaaa");
    NimboPushPlatform::tokenRegistered("push-token-aaaa");
    ASSERT_TRUE(waitForRegistrations(1));
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("registration_id"), "push-token-aaaa");
    // The token sits between deviceId and deviceType, and there is no uid member because nobody
    // has logged in.
    EXPECT_EQ(registrations().at(0).body,
              "{\"deviceId\":\"" + NimboUtil::getOpenUDID() +
                  "\",\"deviceToken\":\"push-token-aaaa\",\"deviceType\":\"android\"}");
    // A profile built afterwards carries the persisted token.
    NimboSDKDevice::setDeviceProfile(nullptr);
    // The current profile was cleared first, so the token can only come from what was persisted.
    EXPECT_EQ(TNBDeviceProfile::create()->getDeviceToken(), "push-token-aaaa");
    forbidInLog("push-token-aaaa");
}

// Follows one device through three logins: uidA registers it, uidA again leaves the count at 1,
// and uidB after a logout raises it to 2. The uid decides whether to register, not the session
// token, which differs in all three.
TEST_F(NimboDevices, every_login_binds_the_device_to_the_player_now_logged_in_with_a_session_token) {
    startWithPush();
    logInAs("tok-player-a1", "uidA");
    ASSERT_TRUE(waitForRegistrations(1));
    const RecordedRequest first = registrations().at(0);
    EXPECT_THAT(first.body, ::testing::HasSubstr("\"uid\":\"uidA\""));
    EXPECT_EQ(first.header("X-Nimbo-SessionToken"), "tok-player-a1");
    EXPECT_TRUE(logContains("uid: uidA"));

    // The same player logging in again: no new registration.
    logInAs("tok-player-a2", "uidA");
    // The second "device: " line proves that the repeated login got as far as the device step.
    // Without this wait the count of 1 below could hold merely because nothing had happened yet.
    ASSERT_TRUE(runFramesUntil([&] { return countLines("device: ") == 2; }));
    runFrames(5);
    EXPECT_EQ(registrations().size(), 1u);

    server_.answer("/v1/account/logout", 200, "{}");
    NimboSDKUser::logoutUser(probe_, NIMBO_BOOL_HANDLER(Probe::onBool));
    ASSERT_TRUE(waitForAnswers(probe_, 1));
    logInAs("tok-player-b1", "uidB");
    ASSERT_TRUE(waitForRegistrations(2));
    const RecordedRequest second = registrations().at(1);
    EXPECT_THAT(second.body, ::testing::HasSubstr("\"uid\":\"uidB\""));
    EXPECT_EQ(second.header("X-Nimbo-SessionToken"), "tok-player-b1");
    // The current profile has to follow the new player too, or a later comparison of uids would
    // work with uidA.
    EXPECT_EQ(NimboSDKDevice::getDeviceProfile()->getUid(), "uidB");
}

TEST_F(NimboDevices, a_failed_me_fetch_after_login_registers_nothing) {
    startWithPush();
    server_.answer("/v1/account/login", 200, "{\"session_token\":\"tok-nome-0001\"}");
    server_.answer("/v1/account/me", 500, "");
    NimboSDKUser::loginUserWithEmail("a@b.c", "pw-device-2", probe_, NIMBO_BOOL_HANDLER(Probe::onBool));
    ASSERT_TRUE(waitForAnswers(probe_, 1));
    // Two requests mean that login and the profile fetch have both gone out. The 20 frames after
    // that give a wrongly triggered registration time to appear before its absence is checked.
    ASSERT_TRUE(runFramesUntil([&] { return server_.requestCount() >= 2; }));
    runFrames(20);
    EXPECT_TRUE(registrations().empty());
    forbidInLog("tok-nome-0001");
}

class RecordingListener : public NimboSDKPushListener {
public:
    void didReceiveRemoteNotification(const NimboPushDictionary& dictionary) override {
        // Stores a copy, so the test can compare the entries after the callback has returned. The
        // vector has no lock and relies on being filled from the main thread's frames.
        received.push_back(dictionary);
    }
    std::vector<NimboPushDictionary> received;
};

TEST_F(NimboDevices, notifications_from_another_thread_reach_the_listener_on_the_main_thread) {
    RecordingListener listener;
    NimboPushPlatform::notificationReceived({{"a", "1"}, {"b", "two"}});  // before a listener: dropped
    // Gives the early notification its turn while no listener is set. If it were still queued at
    // registration, it would reach the listener and upset the count of 1 below.
    runFrames(3);
    NimboSDKPush::setDidReceiveRemoteNotificationCallback(&listener);
    EXPECT_TRUE(logContains("Registered push callback"));
    std::thread worker([] { NimboPushPlatform::notificationReceived({{"a", "1"}, {"b", "two"}}); });
    // After the join the notifying call has surely returned, so an empty list on the next line
    // shows a hand-over and not a thread that has yet to start.
    worker.join();
    EXPECT_TRUE(listener.received.empty());  // handed over, not run on the worker
    ASSERT_TRUE(runFramesUntil([&] { return !listener.received.empty(); }));
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_THAT(listener.received[0], ElementsAre(Pair("a", "1"), Pair("b", "two")));
    EXPECT_TRUE(logContains("Key: b Value: two"));
}

// ---- Facebook bridge ----

class SessionProbe : public engine::Ref {
public:
    // The private constructor leaves this as the way to create one: on the heap, with one count
    // that the test gives back through release().
    static SessionProbe* make() { return new SessionProbe(); }
    void onSession(bool success, bool cancelled, const char* error) {
        calls.push_back({success, cancelled, error ? std::string(error) : std::string("<none>")});
    }
    // graphs grows with each call, even for a null document, while ids grows only when an object
    // carries "id". Tests use the first to count answers and the second to tell whose answer came.
    void onGraph(rapidjson::Document* document) {
        graphs.push_back(document && document->IsObject() && document->HasMember("accessToken") ? "with token"
                                                                                                : "no token");
        // The order of the conditions matters: RapidJSON allows HasMember only on an object, and a
        // null document must be stopped before that.
        if (document && document->IsObject() && document->HasMember("id"))
            ids.push_back((*document)["id"].GetString());
    }
    struct Call {
        bool success;
        bool cancelled;
        std::string error;
    };
    std::vector<Call> calls;
    std::vector<std::string> graphs;
    std::vector<std::string> ids;

private:
    SessionProbe() = default;
};

TEST_F(NimboDevices, facebook_open_session_on_desktop_answers_not_available_once) {
    SessionProbe* probe = SessionProbe::make();
    NimboSDKFacebook* facebook = NimboSDKFacebook::sharedFacebook();
    facebook->openSessionWithReadPermissions({"email"}, probe,
                                             NIMBO_FACEBOOK_SESSION_HANDLER(SessionProbe::onSession));
    EXPECT_TRUE(logContains("Processing Open Session"));
    EXPECT_TRUE(logContains("Open Session Working"));
    // The handler must not run inside the opening call; the adapter's answer arrives in a later
    // frame.
    EXPECT_TRUE(probe->calls.empty());
    ASSERT_TRUE(runFramesUntil([&] { return !probe->calls.empty(); }));
    ASSERT_EQ(probe->calls.size(), 1u);
    EXPECT_FALSE(probe->calls[0].success);
    EXPECT_FALSE(probe->calls[0].cancelled);
    EXPECT_EQ(probe->calls[0].error, "not available");
    EXPECT_FALSE(facebook->getAccessToken().has_value());

    facebook->onStatus("SESSION_OPEN_ERROR", "again");  // cleared: nobody is called
    EXPECT_EQ(probe->calls.size(), 1u);

    struct Case {
        const char* name;
        bool success;
        bool cancelled;
        const char* error;
    };
    // Each case sends the message "denied", but only the error status passes it on. Success and
    // cancel deliver a null error, and cancel reports success as false as well.
    const Case cases[] = {{"SESSION_OPEN_SUCCESS", true, false, "<none>"},
                          {"SESSION_OPEN_CANCEL", false, true, "<none>"},
                          {"SESSION_REAUTHORIZE_ERROR", false, false, "denied"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe->calls.clear();
        // The status name selects the entry that sets the handler, so a reauthorize status answers
        // a reauthorize call.
        if (std::string(c.name).find("REAUTHORIZE") != std::string::npos) {
            facebook->reauthorizeSessionWithPublishPermissions(
                {"publish_actions"}, probe, NIMBO_FACEBOOK_SESSION_HANDLER(SessionProbe::onSession));
        } else {
            facebook->openSessionWithPermissions({"email"}, probe,
                                                 NIMBO_FACEBOOK_SESSION_HANDLER(SessionProbe::onSession));
        }
        facebook->onStatus(c.name, "denied");  // comes before the desktop adapter's own answer
        // These frames let the adapter's late answer come in. The handler was used up by onStatus,
        // so the count must stay at 1.
        runFrames(3);
        ASSERT_EQ(probe->calls.size(), 1u);
        EXPECT_EQ(probe->calls[0].success, c.success);
        EXPECT_EQ(probe->calls[0].cancelled, c.cancelled);
        EXPECT_EQ(probe->calls[0].error, c.error);
    }
    probe->release();
}

TEST_F(NimboDevices, facebook_requests_in_the_same_second_each_get_their_own_answer) {
    SessionProbe* probe = SessionProbe::make();
    NimboSDKFacebook* facebook = NimboSDKFacebook::sharedFacebook();
    rapidjson::Document params;
    qjson::parse("{\"fields\":\"id,name\",\"limit\":5}", &params);
    const std::string first = facebook->requestWithGraphPath(
        "me", &params, "GET", probe, NIMBO_FACEBOOK_GRAPH_HANDLER(SessionProbe::onGraph));
    const std::string second =
        facebook->dialog("feed", &params, probe, NIMBO_FACEBOOK_GRAPH_HANDLER(SessionProbe::onGraph));
    EXPECT_NE(first, second);
    // The first 19 characters are the time, 10 for the date, a space and 8 for the clock. Two
    // calls may share them, so the rest of the id has to make the difference.
    EXPECT_TRUE(std::regex_match(first.substr(0, 19), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
        << first;
    EXPECT_EQ(facebook->getPendingRequestCount(), 2u);

    // Answered in reverse order, so a match by position instead of by id would give "1" and "2"
    // the wrong way round.
    facebook->onStatus(second, "{\"id\":\"2\"}");
    facebook->onStatus(first, "{\"id\":\"1\"}");
    facebook->onStatus(first, "{\"id\":\"again\"}");  // answered already: ignored
    facebook->onStatus("2000-01-01 00:00:00 #99", "{\"id\":\"stranger\"}");
    EXPECT_THAT(probe->ids, ElementsAre("2", "1"));
    EXPECT_THAT(probe->graphs, ElementsAre("no token", "no token"));
    EXPECT_EQ(facebook->getPendingRequestCount(), 0u);
    runFrames(5);  // the desktop adapter's own "not available" answers find nothing pending
    EXPECT_EQ(probe->ids.size(), 2u);

    // Left alone, the desktop adapter answers by itself; a destroyed target is not called.
    SessionProbe* gone = SessionProbe::make();
    facebook->requestWithGraphPath("me", nullptr, "GET", probe,
                                   NIMBO_FACEBOOK_GRAPH_HANDLER(SessionProbe::onGraph));
    facebook->requestWithGraphPath("me", nullptr, "GET", gone,
                                   NIMBO_FACEBOOK_GRAPH_HANDLER(SessionProbe::onGraph));
    gone->release();
    // Two answers were recorded above, so 3 means one more for probe and none through the released
    // target.
    ASSERT_TRUE(runFramesUntil([&] { return probe->graphs.size() == 3; }));
    runFrames(3);
    // The request of the destroyed target is removed as well, although nobody was called for it.
    EXPECT_EQ(facebook->getPendingRequestCount(), 0u);
    EXPECT_EQ(probe->graphs.size(), 3u);
    probe->release();
}

}  // namespace
}  // namespace nimbo_test
