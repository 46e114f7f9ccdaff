// nimbo_callback.h — the callback objects that carry a backend answer back to the caller's target.
//
// Every operation makes one callback object, hands it to the HTTP client as the completion target and
// lets go of it. The caller's target is held weakly: a target destroyed before its answer arrives is
// never called, and a pending request never keeps a left screen alive. Each object is built for one
// result shape; its invokers for the other shapes do nothing.
#pragma once

#include <rapidjson/document.h>

#include "engine/http.h"
#include "engine/ref.h"

class TNBUserProfile;
class TNBDeviceProfile;

// The caller's member functions, one type per result shape: success flag first, payload second.
using NimboBoolHandler = void (engine::Ref::*)(bool);
using NimboProfileHandler = void (engine::Ref::*)(bool, TNBUserProfile*);
// The document is valid during the call only; null on failure.
using NimboDataHandler = void (engine::Ref::*)(bool, rapidjson::Document*);
using NimboLongHandler = void (engine::Ref::*)(bool, long);

#define NIMBO_BOOL_HANDLER(f) static_cast<NimboBoolHandler>(&f)
#define NIMBO_PROFILE_HANDLER(f) static_cast<NimboProfileHandler>(&f)
#define NIMBO_DATA_HANDLER(f) static_cast<NimboDataHandler>(&f)
#define NIMBO_LONG_HANDLER(f) static_cast<NimboLongHandler>(&f)

class NimboCallback : public engine::Ref {
public:
    // "[Api Response] - <status> <body>".
    void printResponseLog(engine::HttpResponse* response) const;

protected:
    NimboCallback() = default;
};

// The target slot shared by the four kinds: weak, so it reads null once the target is gone.
class NimboCallbackTarget {
public:
    NimboCallbackTarget() = default;
    explicit NimboCallbackTarget(engine::Ref* target) : target_(target) {}
    engine::Ref* get() const { return target_.get(); }

private:
    engine::WeakRef<engine::Ref> target_;
};

class NimboSDKUserRequestCallbacks : public NimboCallback {
public:
    static NimboSDKUserRequestCallbacks* create(engine::Ref* target, NimboBoolHandler handler);
    static NimboSDKUserRequestCallbacks* create(engine::Ref* target, NimboProfileHandler handler);
    static NimboSDKUserRequestCallbacks* create(engine::Ref* target, NimboDataHandler handler);
    static NimboSDKUserRequestCallbacks* create(engine::Ref* target, NimboLongHandler handler);

    void invoke(bool success);
    void invoke(bool success, TNBUserProfile* profile);
    void invokeData(bool success, rapidjson::Document* document);
    void invokeLong(bool success, long value);

    // Completions, one per kind of answer.
    void onLoginEnded(engine::HttpClient* client, engine::HttpResponse* response);
    void onLogoutEnded(engine::HttpClient* client, engine::HttpResponse* response);
    void onStatusEnded(engine::HttpClient* client, engine::HttpResponse* response);
    void onProfileEnded(engine::HttpClient* client, engine::HttpResponse* response);
    void onMeEnded(engine::HttpClient* client, engine::HttpResponse* response);
    void onDocumentEnded(engine::HttpClient* client, engine::HttpResponse* response);
    void onCountEnded(engine::HttpClient* client, engine::HttpResponse* response);

private:
    NimboSDKUserRequestCallbacks() = default;
    NimboCallbackTarget target_;
    NimboBoolHandler boolHandler_ = nullptr;
    NimboProfileHandler profileHandler_ = nullptr;
    NimboDataHandler dataHandler_ = nullptr;
    NimboLongHandler longHandler_ = nullptr;
};

class NimboSDKDataRequestCallbacks : public NimboCallback {
public:
    static NimboSDKDataRequestCallbacks* create(engine::Ref* target, NimboBoolHandler handler);
    static NimboSDKDataRequestCallbacks* create(engine::Ref* target, NimboDataHandler handler);
    static NimboSDKDataRequestCallbacks* create(engine::Ref* target, NimboLongHandler handler);

    void invoke(bool success);
    void invokeData(bool success, rapidjson::Document* document);
    void invoke(bool success, long value);

    void onStatusEnded(engine::HttpClient* client, engine::HttpResponse* response);
    void onDocumentEnded(engine::HttpClient* client, engine::HttpResponse* response);
    void onCountEnded(engine::HttpClient* client, engine::HttpResponse* response);

private:
    NimboSDKDataRequestCallbacks() = default;
    NimboCallbackTarget target_;
    NimboBoolHandler boolHandler_ = nullptr;
    NimboDataHandler dataHandler_ = nullptr;
    NimboLongHandler longHandler_ = nullptr;
};

class NimboSDKScriptRequestCallbacks : public NimboCallback {
public:
    static NimboSDKScriptRequestCallbacks* create(engine::Ref* target, NimboDataHandler handler);

    void invokeData(bool success, rapidjson::Document* document);

    void onDocumentEnded(engine::HttpClient* client, engine::HttpResponse* response);

private:
    NimboSDKScriptRequestCallbacks() = default;
    NimboCallbackTarget target_;
    NimboDataHandler dataHandler_ = nullptr;
};

class NimboSDKDeviceRequestCallbacks : public NimboCallback {
public:
    // Target and handler may both be absent; invoke then does nothing.
    static NimboSDKDeviceRequestCallbacks* create(engine::Ref* target, NimboBoolHandler handler);

    void invoke(bool success);
    // The profile being registered: forgotten as the current one when its registration fails.
    void setDeviceProfile(TNBDeviceProfile* profile);

    void onRegisterEnded(engine::HttpClient* client, engine::HttpResponse* response);

    ~NimboSDKDeviceRequestCallbacks() override;

private:
    NimboSDKDeviceRequestCallbacks() = default;
    NimboCallbackTarget target_;
    NimboBoolHandler boolHandler_ = nullptr;
    engine::RefPtr<TNBDeviceProfile> profile_;
};
