// nimbo_sdk_device.h — the device as registered with the backend, and its binding to the player.
#pragma once

#include <string>

#include "engine/ref.h"
#include "nimbo_callback.h"

class TNBDeviceProfile : public engine::Ref {
public:
    // Built from the platform: device id, the push token persisted under "registration_id", language,
    // country and time zone; no uid.
    static TNBDeviceProfile* create();

    virtual const std::string& getDeviceId() const { return deviceId_; }
    virtual void setDeviceId(const std::string& value) { deviceId_ = value; }
    virtual const std::string& getDeviceToken() const { return deviceToken_; }
    virtual void setDeviceToken(const std::string& value) { deviceToken_ = value; }
    // Empty when no player is bound.
    virtual const std::string& getUid() const { return uid_; }
    virtual void setUid(const std::string& value) { uid_ = value; }
    virtual const std::string& getDeviceType() const { return deviceType_; }
    virtual void setDeviceType(const std::string& value) { deviceType_ = value; }
    virtual const std::string& getLanguage() const { return language_; }
    virtual void setLanguage(const std::string& value) { language_ = value; }
    virtual const std::string& getCountry() const { return country_; }
    virtual void setCountry(const std::string& value) { country_ = value; }
    // Never sent.
    virtual int getTimezone() const { return timezone_; }
    virtual void setTimezone(int value) { timezone_ = value; }

    // deviceId, deviceToken, uid, deviceType, language, country in this order, each only when not empty.
    virtual std::string toJson() const;

private:
    TNBDeviceProfile() = default;
    std::string deviceId_;
    std::string deviceToken_;
    std::string uid_;
    std::string deviceType_;
    std::string language_;
    std::string country_;
    int timezone_ = 0;
};

class NimboSDKDevice {
public:
    static constexpr const char* kRegistrationIdKey = "registration_id";

    // POST "/device/register"; the profile becomes current at once and is forgotten if the
    // registration fails. Carries the session token when one is held. Target and handler may be null.
    static void registerDevice(TNBDeviceProfile* profile, engine::Ref* target, NimboBoolHandler handler);
    static TNBDeviceProfile* getDeviceProfile();
    // The login hook when push is on: binds the device to whoever is logged in now.
    static void onLoginSuccess();

    static void setDeviceProfile(TNBDeviceProfile* profile);
    static void reset();
};
