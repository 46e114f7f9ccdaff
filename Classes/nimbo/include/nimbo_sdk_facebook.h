// nimbo_sdk_facebook.h — the native front of the platform's Facebook adapter.
//
// Requests go to the platform; every answer comes back through onStatus on the main thread and is
// routed to the caller that asked. Callers' targets are held weakly, as for backend answers.
#pragma once

#include <rapidjson/document.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"

// (success, cancelled, error): error is null when there is none.
using NimboFacebookSessionHandler = void (engine::Ref::*)(bool, bool, const char*);
// The answer document, valid during the call only.
using NimboFacebookGraphHandler = void (engine::Ref::*)(rapidjson::Document*);

#define NIMBO_FACEBOOK_SESSION_HANDLER(f) static_cast<NimboFacebookSessionHandler>(&f)
#define NIMBO_FACEBOOK_GRAPH_HANDLER(f) static_cast<NimboFacebookGraphHandler>(&f)

class NimboSDKFacebookRequestWithGraphPathResponseCallback : public engine::Ref {
public:
    static NimboSDKFacebookRequestWithGraphPathResponseCallback* create(engine::Ref* target,
                                                                        NimboFacebookGraphHandler handler);
    void invoke(rapidjson::Document* document);

private:
    NimboSDKFacebookRequestWithGraphPathResponseCallback() = default;
    engine::WeakRef<engine::Ref> target_;
    NimboFacebookGraphHandler handler_ = nullptr;
};

class NimboSDKFacebook : public engine::Ref {
public:
    static NimboSDKFacebook* sharedFacebook();
    // Drops the single instance and everything pending (orderly exit, tests).
    static void purgeSharedFacebook();

    void init(const std::string& appId, const std::string& second);
    void openSessionWithReadPermissions(const std::vector<std::string>& permissions, engine::Ref* target,
                                        NimboFacebookSessionHandler callback);
    void openSessionWithPermissions(const std::vector<std::string>& permissions, engine::Ref* target,
                                    NimboFacebookSessionHandler callback);
    void reauthorizeSessionWithReadPermissions(const std::vector<std::string>& permissions,
                                               engine::Ref* target, NimboFacebookSessionHandler callback);
    void reauthorizeSessionWithPublishPermissions(const std::vector<std::string>& permissions,
                                                  engine::Ref* target, NimboFacebookSessionHandler callback);
    void closeSessionAndClearTokenInformation();
    std::optional<std::string> getAccessToken();
    // Both return the request key under which the answer will come.
    std::string requestWithGraphPath(const std::string& path, const rapidjson::Value* parameters,
                                     const std::string& method, engine::Ref* target,
                                     NimboFacebookGraphHandler callback);
    std::string dialog(const std::string& name, const rapidjson::Value* parameters, engine::Ref* target,
                       NimboFacebookGraphHandler callback);

    // The platform's one entry for every answer; main thread.
    void onStatus(const std::string& name, const std::string& message);

    size_t getPendingRequestCount() const { return pending_.size(); }

private:
    struct SessionCallback {
        engine::WeakRef<engine::Ref> target;
        NimboFacebookSessionHandler handler = nullptr;
        bool pending = false;
    };

    NimboSDKFacebook() = default;
    void openSession(const std::vector<std::string>& permissions, const std::string& type,
                     engine::Ref* target, NimboFacebookSessionHandler callback);
    void reauthorize(const std::vector<std::string>& permissions, const std::string& type,
                     engine::Ref* target, NimboFacebookSessionHandler callback);
    std::string makeRequestKey(engine::Ref* target, NimboFacebookGraphHandler callback);
    void answerSession(const std::string& name, const std::string& message);
    void answerRequest(const std::string& key, const std::string& message);

    SessionCallback openCallback_;
    SessionCallback reauthorizeCallback_;
    std::map<std::string, engine::RefPtr<NimboSDKFacebookRequestWithGraphPathResponseCallback>> pending_;
    unsigned long requestSerial_ = 0;
};
