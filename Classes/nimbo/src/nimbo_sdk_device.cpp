// nimbo_sdk_device.cpp — device registration and its binding to whoever is logged in.
//
// After every login the me profile is fetched again and the device is registered anew when the
// player's id differs from the one it is bound to, so that a second player logging in on the same
// device gets its notifications and the first one stops getting them.
#include "nimbo_sdk_device.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/log.h"
#include "engine/user_default.h"
#include "nimbo_request.h"
#include "nimbo_sdk_user.h"
#include "nimbo_util.h"

using engine::Ref;

namespace {

constexpr const char* kDeviceType = "android";

engine::RefPtr<TNBDeviceProfile>& currentProfile() {
    static engine::RefPtr<TNBDeviceProfile> profile;
    return profile;
}

// The target of the after-login fetch of the me profile.
class DeviceLoginReceiver : public Ref {
public:
    static DeviceLoginReceiver* sharedInstance() {
        static DeviceLoginReceiver* instance = new DeviceLoginReceiver();
        return instance;
    }

    void onMeArrived(bool success, TNBUserProfile* me) {
        if (!success || !me) return;
        TNBDeviceProfile* profile = NimboSDKDevice::getDeviceProfile();
        if (!profile) {
            profile = TNBDeviceProfile::create();
            NimboSDKDevice::setDeviceProfile(profile);
        }
        ENGINE_LOG("device: %s", profile->getDeviceId().c_str());
        const std::string uid = me->get_Id();
        if (uid.empty()) {
            ENGINE_LOGW("The me profile has no _id; the device stays as it is");
            return;
        }
        if (uid == profile->getUid()) return;
        profile->setUid(uid);
        ENGINE_LOG("uid: %s", uid.c_str());
        NimboSDKDevice::registerDevice(profile, nullptr, nullptr);
    }

private:
    DeviceLoginReceiver() = default;
};

void writeIfPresent(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name,
                    const std::string& value) {
    if (value.empty()) return;
    writer.Key(name);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

}  // namespace

TNBDeviceProfile* TNBDeviceProfile::create() {
    auto* profile = new TNBDeviceProfile();
    profile->deviceId_ = NimboUtil::getOpenUDID();
    profile->deviceType_ = kDeviceType;
    profile->deviceToken_ =
        engine::UserDefault::getInstance()->getStringForKey(NimboSDKDevice::kRegistrationIdKey);
    profile->language_ = NimboUtil::getLanguage();
    profile->country_ = NimboUtil::getCountry();
    profile->timezone_ = NimboUtil::getTimezone();
    profile->autorelease();
    return profile;
}

std::string TNBDeviceProfile::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writeIfPresent(writer, "deviceId", getDeviceId());
    writeIfPresent(writer, "deviceToken", getDeviceToken());
    writeIfPresent(writer, "uid", getUid());
    writeIfPresent(writer, "deviceType", getDeviceType());
    writeIfPresent(writer, "language", getLanguage());
    writeIfPresent(writer, "country", getCountry());
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void NimboSDKDevice::registerDevice(TNBDeviceProfile* profile, Ref* target, NimboBoolHandler handler) {
    auto* callbacks = NimboSDKDeviceRequestCallbacks::create(target, handler);
    if (!profile) {
        ENGINE_LOGE("Missing device profile, unable to register the device");
        callbacks->invoke(false);
        return;
    }
    setDeviceProfile(profile);
    callbacks->setDeviceProfile(profile);
    // With a token the server can check that the uid is really the caller's.
    NimboRequest::post("/device/register", profile->toJson(), "", NimboSDKUser::getSessionToken(), callbacks,
                       NIMBO_HTTP_HANDLER(NimboSDKDeviceRequestCallbacks::onRegisterEnded));
}

TNBDeviceProfile* NimboSDKDevice::getDeviceProfile() {
    return currentProfile().get();
}

void NimboSDKDevice::setDeviceProfile(TNBDeviceProfile* profile) {
    currentProfile().reset(profile);
}

void NimboSDKDevice::onLoginSuccess() {
    if (!getDeviceProfile()) setDeviceProfile(TNBDeviceProfile::create());
    NimboSDKUser::getMe(DeviceLoginReceiver::sharedInstance(),
                        NIMBO_PROFILE_HANDLER(DeviceLoginReceiver::onMeArrived));
}

void NimboSDKDevice::reset() {
    currentProfile().reset();
}
