/*
 * Drives the client SDK one frame at a time from the test thread, so that a request completing
 * through the main-thread queue reads like a blocking call. once() gives an operation a fresh
 * Probe, pumps frames until the probe holds a reply, pumps a few more to catch a duplicate, and
 * returns the first reply. The account helpers are built on once() and leave the client logged in.
 * Lines gathered by the log sink are searched in TearDown for the secret, passwords and tokens
 * collected in forbiddenInLog_ along the way.
 */
#include "client_server_fixture.h"
#include "qjson/json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/user_default.h"
#include "nimbo_push_channel.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_user.h"
#include "nimbo_util.h"

namespace client_server {

namespace {

// With 5000 frames of at least 2 ms, a wait gives up after 10 seconds or somewhat more.
constexpr int kFrameSleepMs = 2;
// Bound on any wait: a lost answer fails the test instead of hanging it (frames of kFrameSleepMs).
constexpr int kMaxFrames = 5000;
// Frames run after an answer, where a second answer to the same request would land.
constexpr int kFramesAfterAnswer = 5;

std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// One test changes TZ while the server's and the client's threads run. glibc's setenv only repoints a
// variable that already exists (it never moves the environment then), so TZ is made to exist before
// any thread starts; ":/etc/localtime" is the system's own zone, as if TZ were unset.
const bool kTimeZoneVariableExists = [] {
    // Runs during static initialization, before main starts. A TZ already set in the environment
    // is kept.
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
    return true;
}();

// Completions run before the pool is drained, so objects they leave in the pool last until the end
// of that frame. The sleep gives the other threads time to produce the next answer.
void runOneFrame() {
    engine::drainMainThreadQueue();
    engine::PoolManager::instance().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(kFrameSleepMs));
}

// Name and value are both copied into the user's allocator, so temporaries may be passed.
void addText(TNBUser& user, rapidjson::Value& object, const char* name, const std::string& value) {
    auto& a = user.getAllocator();
    object.AddMember(rapidjson::Value(name, a), rapidjson::Value(value.c_str(), a), a);
}

}  // namespace

rapidjson::Document Reply::document() const {
    return parseJson(json);
}

rapidjson::Document parseJson(const std::string& text) {
    rapidjson::Document d;
    qjson::parse(text, &d);  // null when the text is not JSON
    return d;
}

// A reply that is not an array becomes one entry holding the reply's text. A comparison with
// expected ids then fails and shows what arrived, and a check for an empty list cannot pass by
// accident.
std::vector<std::string> idsOf(const Reply& reply) {
    rapidjson::Document d = reply.document();
    if (!d.IsArray()) return {"<not an array: " + reply.json + ">"};
    std::vector<std::string> ids;
    for (const auto& item : d.GetArray())
        if (item.IsObject() && item.HasMember("_id") && item["_id"].IsString())
            ids.push_back(item["_id"].GetString());
    return ids;
}

void Probe::onBool(bool success) {
    replies.push_back(Reply{success, false, "", "", 0});
}

// Copies the JSON and the id out during the callback, so the reply keeps no pointer to the
// profile.
void Probe::onProfile(bool success, TNBUserProfile* profile) {
    Reply r{success, profile != nullptr, "", "", 0};
    if (profile) {
        r.json = profile->toJson();
        r.id = profile->get_Id();
    }
    replies.push_back(r);
}

void Probe::onData(bool success, rapidjson::Document* document) {
    Reply r{success, document != nullptr, "", "", 0};
    if (document) r.json = compact(*document);
    replies.push_back(r);
}

// The payload flag is set whatever success says, because a count is passed by value and cannot be
// absent.
void Probe::onLong(bool success, long value) {
    replies.push_back(Reply{success, true, "", "", value});
}

void fillNewAccountProfile(TNBUser& user, const std::string& accountType, const std::string& nickname,
                           const std::string& email) {
    auto& a = user.getAllocator();
    rapidjson::Value& profile = user.getProfile();
    addText(user, profile, "accountType", accountType);
    addText(user, profile, "nickname", nickname);
    addText(user, profile, "language", "es");
    addText(user, profile, "app", kAppVersion);
    addText(user, profile, "deviceId", NimboUtil::getOpenUDID());
    if (!email.empty()) addText(user, profile, "email", email);
    // AddMember moves its value and leaves the source null, so this object is filled before it
    // goes into the profile.
    rapidjson::Value notifications(rapidjson::kObjectType);
    notifications.AddMember("chat", true, a);
    notifications.AddMember("myTurn", true, a);
    notifications.AddMember("otherTurn", false, a);
    profile.AddMember("notifications", notifications, a);
}

void ClientServerTest::SetUp() {
    ServerTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked again here.
    if (IsSkipped() || HasFatalFailure()) return;
    clientDir_ = (dir_ / "client").string();
    std::filesystem::create_directories(clientDir_);
    engine::FileUtils::getInstance()->setWritablePath(clientDir_);
    engine::UserDefault::reset();
    // Lines can arrive from several threads, hence the lock. The sink captures this fixture, so
    // TearDown must remove it before the fixture is destroyed. It is installed before initialize()
    // so that start-up lines are checked too.
    engine::setLogSink([this](engine::LogLevel, std::string_view line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.emplace_back(line);
    });
    NimboSDK::initialize(nimbotest::kApiKey, nimbotest::kSecret, serverUrl(), "v1");
    forbiddenInLog_.push_back(nimbotest::kSecret);
}

void ClientServerTest::TearDown() {
    // Skipped (no PostgreSQL) or failed before the server ran: there is no client to stop.
    if (!app_ || !client_) return ServerTest::TearDown();
    settle();
    // Read before shutdown, while the client still holds its session.
    rememberToken();
    NimboSDK::shutdown();
    // A device bound with a push token opened the push socket; it must not outlive this test's server.
    NimboPushChannel::shared().stop();
    engine::PoolManager::instance().drain();
    engine::resetLogSink();
    for (const auto& line : logLines()) {
        for (const auto& secret : forbiddenInLog_) {
            // An empty string is found at position 0 of any line and would fail the check every
            // time.
            if (secret.empty()) continue;
            EXPECT_EQ(line.find(secret), std::string::npos) << "a secret in the log: " << line;
        }
    }
    engine::UserDefault::reset();
    ServerTest::TearDown();
}

std::string ClientServerTest::serverUrl() const {
    return "http://127.0.0.1:" + std::to_string(app_->port());
}

void ClientServerTest::reconfigure(const std::string& apiKey, const std::string& secret) {
    NimboSDK::initialize(apiKey, secret, serverUrl(), "v1");
}

// A frame runs before pred is first asked, so at least one passes even when pred already holds.
bool ClientServerTest::runFramesUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < kMaxFrames; ++i) {
        runOneFrame();
        if (pred()) return true;
    }
    return false;
}

// The result of the wait is ignored, so this returns even if the queue never empties within the
// bound.
void ClientServerTest::settle() {
    runFramesUntil([] { return engine::pendingMainThreadWork() == 0; });
    for (int i = 0; i < kFramesAfterAnswer; ++i) runOneFrame();
}

// Failures here are non-fatal: with no answer the caller gets a default Reply, whose success is
// false, and the test goes on. The reply is copied out before the probe is released.
Reply ClientServerTest::once(const Call& call) {
    Probe* probe = Probe::make();
    call(probe);
    EXPECT_TRUE(runFramesUntil([&] { return !probe->replies.empty(); })) << "no answer arrived";
    for (int i = 0; i < kFramesAfterAnswer; ++i) runOneFrame();
    EXPECT_EQ(probe->replies.size(), 1u) << "a request must be answered exactly once";
    Reply reply = probe->replies.empty() ? Reply{} : probe->replies.front();
    probe->release();
    rememberToken();
    return reply;
}

void ClientServerTest::never(const Call& call) {
    Probe* probe = Probe::make();
    call(probe);
    settle();
    EXPECT_TRUE(probe->replies.empty()) << "an operation that sends nothing called back";
    probe->release();
}

// The same token is added again after later requests; duplicates merely repeat a search in
// TearDown.
void ClientServerTest::rememberToken() {
    const std::string& token = NimboSDKUser::getSessionToken();
    if (!token.empty()) forbiddenInLog_.push_back(token);
}

// Returns a copy taken under the lock, so callers can loop over it while new lines arrive.
std::vector<std::string> ClientServerTest::logLines() {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
}

// The counter keeps e-mails distinct within a test even for equal nicknames: the first account, if
// named Ben, gets an address starting with Ben.1. The password is put on the forbidden list before
// the first request carries it, and the uid comes from getMe, which is why the login goes before
// it.
Account ClientServerTest::signUp(const std::string& nickname) {
    Account account;
    account.nickname = nickname;
    account.email = nickname + "." + std::to_string(++accounts_) + "@example.org";
    account.password = "pw-" + nickname + "-secret";
    forbiddenInLog_.push_back(account.password);

    TNBUser user;
    fillNewAccountProfile(user, "nimbo", nickname, account.email);
    TCredentials credentials;
    credentials.setOpen_udid(NimboUtil::getOpenUDID());
    credentials.setEmail(account.email);
    credentials.setPassword(account.password);
    user.setCredentials(credentials);
    EXPECT_TRUE(once([&](Probe* p) {
                    NimboSDKUser::createUser(&user, p, NIMBO_BOOL_HANDLER(Probe::onBool));
                }).success);
    become(account);
    Reply me = once([](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); });
    EXPECT_TRUE(me.success) << me.json;
    account.uid = me.id;
    return account;
}

void ClientServerTest::become(const Account& account) {
    Reply r = once([&](Probe* p) {
        NimboSDKUser::loginUserWithEmail(account.email, account.password, p,
                                         NIMBO_BOOL_HANDLER(Probe::onBool));
    });
    EXPECT_TRUE(r.success) << "login as " << account.nickname;
}

// Has neither e-mail nor password: the login goes by device identifier. The nickname gets a
// suffix, so Ana becomes Ana@guest.
Account ClientServerTest::signUpGuest(const std::string& nickname) {
    Account account;
    account.nickname = nickname + "@guest";
    TNBUser user;
    fillNewAccountProfile(user, "guest", account.nickname, "");
    TCredentials credentials;
    credentials.setOpen_udid(NimboUtil::getOpenUDID());
    user.setCredentials(credentials);
    EXPECT_TRUE(once([&](Probe* p) {
                    NimboSDKUser::createUser(&user, p, NIMBO_BOOL_HANDLER(Probe::onBool));
                }).success);
    EXPECT_TRUE(once([](Probe* p) {
                    NimboSDKUser::loginUserWithOpenUDID(p, NIMBO_BOOL_HANDLER(Probe::onBool));
                }).success);
    Reply me = once([](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); });
    account.uid = me.id;
    return account;
}

}  // namespace client_server
