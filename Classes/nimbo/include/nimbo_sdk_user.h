// nimbo_sdk_user.h — the users API: accounts, logins, the session token, profiles, search and count.
//
// Every operation takes the caller's target and member function last. Operations that find their own
// inputs missing log why and send nothing; they then never call back.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "engine/ref.h"
#include "nimbo_callback.h"

// How an account is entered: {"type": [...]} plus one member per credential.
class TCredentials {
public:
    TCredentials();
    TCredentials(const TCredentials& other);
    TCredentials& operator=(const TCredentials& other);
    virtual ~TCredentials() = default;

    virtual void setOpen_udid(const std::string& value);
    virtual void setEmail(const std::string& value);
    virtual void setPassword(const std::string& value);
    virtual void setFb_uid(const std::string& value);
    virtual void setFb_access_token(const std::string& value);
    virtual std::string getEmail() const;
    virtual std::string getPassword() const;
    virtual const rapidjson::Value& getValue() const { return doc_; }

private:
    void setMember(const char* name, const std::string& value, const char* kind);
    rapidjson::Document doc_;
};

// A new account as sent to createUser: {"profile": {...}} and the credentials.
class TNBUser {
public:
    TNBUser();
    virtual ~TNBUser() = default;

    virtual rapidjson::Value& getProfile() { return doc_["profile"]; }
    virtual rapidjson::Document::AllocatorType& getAllocator() { return doc_.GetAllocator(); }
    virtual rapidjson::Document& getDocument() { return doc_; }
    virtual TCredentials& getCredentials() { return credentials_; }
    virtual void setCredentials(const TCredentials& credentials) { credentials_ = credentials; }
    // The account as JSON text; owned by this object, valid until the next call or its end.
    virtual const char* toJson();

private:
    rapidjson::Document doc_;
    TCredentials credentials_;
    std::string json_;
};

// A user as the server returns it; an engine object, created autoreleased.
class TNBUserProfile : public engine::Ref {
public:
    static TNBUserProfile* create();

    // Replaces the document with the parsed text; a text that is not a JSON object leaves it as it was.
    virtual bool fromJson(const char* text, size_t length);
    bool fromJson(const std::string& text) { return fromJson(text.data(), text.size()); }
    // The top-level text member "_id", or the empty text.
    virtual std::string get_Id() const;
    virtual std::string toJson() const;
    virtual const rapidjson::Document& getDocument() const { return doc_; }

private:
    TNBUserProfile();
    rapidjson::Document doc_;
};

using NimboLoginHook = void (*)();

// The status and the server's "error" text of the last answer a request got (status 0: no answer at
// all), for screens that tell the player why the server refused.
struct NimboRefusal {
    int status = 0;
    std::string error;
};

class NimboSDKUser {
public:
    static NimboRefusal lastRefusal();
    static void createUser(TNBUser* user, engine::Ref* target, NimboBoolHandler handler);

    // Logins: on success the answer's "session_token" becomes the session token, is persisted (sealed)
    // under "nb_session_token", the login hook runs and then the caller gets true.
    static void loginUserWithOpenUDID(engine::Ref* target, NimboBoolHandler handler);
    static void loginUserWithEmail(const std::string& email, const std::string& password, engine::Ref* target,
                                   NimboBoolHandler handler);
    static void loginUserWithFacebook(const std::string& fbUid, const std::string& fbAccessToken,
                                      engine::Ref* target, NimboBoolHandler handler);
    static void loginUserWithTwitter(const std::string& a, const std::string& b, const std::string& c,
                                     engine::Ref* target, NimboBoolHandler handler);
    static void loginUserWithSessionToken(engine::Ref* target, NimboBoolHandler handler);
    static void loginUserWithGameCenterId(const std::string& id, engine::Ref* target,
                                          NimboBoolHandler handler);
    static void logoutUser(engine::Ref* target, NimboBoolHandler handler);

    static void getUser(const std::string& userId, engine::Ref* target, NimboProfileHandler handler);
    static void getMe(engine::Ref* target, NimboProfileHandler handler);
    // overwrite true: PUT, false: POST.
    static void updateUser(const rapidjson::Value* document, bool overwrite, engine::Ref* target,
                           NimboProfileHandler handler);
    static void changePassword(const std::string& email, const std::string& password,
                               const std::string& newPassword, engine::Ref* target, NimboBoolHandler handler);
    static void resetPassword(const std::string& email, engine::Ref* target, NimboBoolHandler handler);
    static void restorePassword(const std::string& resetToken, const std::string& newPassword,
                                engine::Ref* target, NimboBoolHandler handler);
    static void search(const std::string& query, int limit, engine::Ref* target, NimboDataHandler handler);
    static void search(const std::string& query, int limit, const std::string& sort, engine::Ref* target,
                       NimboDataHandler handler);
    static void search(const std::string& query, int limit, const std::string& sort, int skip,
                       engine::Ref* target, NimboDataHandler handler);
    static void count(const std::string& query, engine::Ref* target, NimboLongHandler handler);
    static void linkUser(TCredentials* credentials, engine::Ref* target, NimboProfileHandler handler);

    // Kept state (main thread only).
    static const std::string& getSessionToken();
    // The me profile last fetched, or null.
    static TNBUserProfile* getMe();
    static void setLoginCallback(NimboLoginHook hook);

    // Used by the completions; not for callers.
    static void acceptSessionToken(const std::string& token);
    static void clearSessionToken();
    static void setMe(TNBUserProfile* profile);
    static void runLoginHook();
    static void reset();
};
