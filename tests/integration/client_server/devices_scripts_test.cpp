// Device registration and the server scripts, with the game's client against the real server. Where a
// device ends up bound is read from the server's store, the only place that decides whom its
// notifications reach.
#include <openssl/evp.h>

#include <optional>

#include "client_server_fixture.h"
#include "common/crypto.h"
#include "engine/user_default.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_push.h"
#include "nimbo_sdk_script.h"
#include "nimbo_sdk_user.h"
#include "nimbo_util.h"

namespace client_server {
namespace {

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    return nimbotest::hex(digest, n);
}

class ClientDevices : public ClientServerTest {
protected:
    // This device as the server stored it, if it did.
    std::optional<qserver::Device> storedDevice() {
        std::optional<qserver::Device> device;
        app_->store().read(
            [&](qserver::StoreTx& tx) { device = tx.getDevice(sha256Hex(NimboUtil::getOpenUDID())); });
        return device;
    }
    std::string boundUser() {
        auto d = storedDevice();
        return d ? d->userId : "<not stored>";
    }
    // Fire-and-forget registrations: until the store shows what the test expects.
    bool waitForBinding(const std::string& uid) {
        return runFramesUntil([&] { return boundUser() == uid; });
    }

    Reply registerWithUid(const std::string& uid) {
        engine::RefPtr<TNBDeviceProfile> profile(TNBDeviceProfile::create());
        profile->setUid(uid);
        return once([&](Probe* p) {
            NimboSDKDevice::registerDevice(profile.get(), p, NIMBO_BOOL_HANDLER(Probe::onBool));
        });
    }

    void startWithPush(bool push) {
        NimboSDK::shutdown();
        TNBOptions options;
        options.setPush(push);
        NimboSDK::initializeWithOptions(nimbotest::kApiKey, nimbotest::kSecret, serverUrl(), "v1", &options);
    }

    void logout() {
        EXPECT_TRUE(
            once([](Probe* p) { NimboSDKUser::logoutUser(p, NIMBO_BOOL_HANDLER(Probe::onBool)); }).success);
    }
};

TEST_F(ClientDevices, start_up_without_push_registers_the_device_bound_to_nobody) {
    engine::UserDefault::getInstance()->setStringForKey(NimboSDKDevice::kRegistrationIdKey, "push-token-1");
    startWithPush(false);
    ASSERT_TRUE(runFramesUntil([&] { return storedDevice().has_value(); }));
    auto device = storedDevice();
    EXPECT_EQ(device->userId, "");
    EXPECT_EQ(device->token, qserver::sha256Hex("push-token-1"));
    EXPECT_EQ(device->type, "android");
    ASSERT_NE(NimboSDKDevice::getDeviceProfile(), nullptr);
}

TEST_F(ClientDevices, with_push_every_login_binds_the_device_to_whoever_logged_in) {
    startWithPush(true);
    const Account ana = signUp("Ana");
    ASSERT_TRUE(waitForBinding(ana.uid));
    ASSERT_NE(NimboSDKDevice::getDeviceProfile(), nullptr);
    EXPECT_EQ(NimboSDKDevice::getDeviceProfile()->getUid(), ana.uid);

    // Someone else logs in on the same device in the same process: it now gets their notifications.
    logout();
    const Account ben = signUp("Ben");
    EXPECT_TRUE(waitForBinding(ben.uid)) << "still bound to " << boundUser();
    EXPECT_EQ(NimboSDKDevice::getDeviceProfile()->getUid(), ben.uid);

    // A push token arriving later is registered for the same player.
    NimboSDKPush::registerDeviceToken("push-token-2");
    ASSERT_TRUE(runFramesUntil([&] {
        auto d = storedDevice();
        return d && d->token == qserver::sha256Hex("push-token-2");
    }));
    EXPECT_EQ(boundUser(), ben.uid);
}

TEST_F(ClientDevices, a_uid_is_bound_only_with_a_session_of_that_player) {
    const Account ben = signUp("Ben");
    const Account ana = signUp("Ana");
    logout();

    // Without a session the device is stored, bound to nobody, whatever uid it names.
    EXPECT_TRUE(registerWithUid(ana.uid).success);
    EXPECT_EQ(boundUser(), "");

    become(ana);
    EXPECT_TRUE(registerWithUid(ana.uid).success);
    EXPECT_EQ(boundUser(), ana.uid);

    // Without a session a bound device cannot be taken over.
    logout();
    EXPECT_TRUE(registerWithUid(ben.uid).success);
    EXPECT_EQ(boundUser(), ana.uid);

    // With Ben's session, naming Ana is refused and the client forgets the profile it tried.
    become(ben);
    EXPECT_FALSE(registerWithUid(ana.uid).success);
    EXPECT_EQ(NimboSDKDevice::getDeviceProfile(), nullptr);
    EXPECT_EQ(boundUser(), ana.uid);
    EXPECT_TRUE(registerWithUid(ben.uid).success);
    EXPECT_EQ(boundUser(), ben.uid);
    ASSERT_NE(NimboSDKDevice::getDeviceProfile(), nullptr);
}

class ClientScripts : public ClientServerTest {
protected:
    Reply run(const std::string& script, const rapidjson::Value* parameters) {
        return once(
            [&](Probe* p) { NimboSDKScript::run(script, parameters, p, NIMBO_DATA_HANDLER(Probe::onData)); });
    }
};

TEST_F(ClientScripts, version_and_the_daily_coins) {
    rapidjson::Document empty(rapidjson::kObjectType);
    Reply version = run("version", &empty);
    EXPECT_TRUE(version.success);
    EXPECT_EQ(version.json, R"({"version":"1.2"})") << "the version check needs no session";

    Reply anonymous = run("coins", &empty);
    EXPECT_FALSE(anonymous.success);
    EXPECT_FALSE(anonymous.hasPayload);

    signUp("Ana");
    EXPECT_EQ(run("coins", &empty).json, R"({"coins":120})") << "100 to start, 20 for the day";
    EXPECT_EQ(run("coins", nullptr).json, R"({"coins":120})") << "once a day";
    Reply me = once([](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); });
    EXPECT_EQ(me.document()["profile"]["coins"].GetInt(), 120);
    EXPECT_FALSE(run("lottery", &empty).success) << "an unknown script";
}

}  // namespace
}  // namespace client_server
