// The game's backend client (quindal_nimbo) against a real quindal-server on loopback with a fresh
// SQLite file. Each test gets its own client data folder (preference store, device id, sealing key),
// so nothing leaks between tests; the client's completions are run by draining the main-thread queue
// as the frame loop would.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "support/server_fixture.h"

class TNBUserProfile;
class TNBUser;

namespace client_server {

inline constexpr const char* kAppVersion = "1.2";

// One call of the caller's member function, as it arrived.
struct Reply {
    bool success = false;
    bool hasPayload = false;  // a profile or document pointer, or a count, was passed
    std::string json;         // the document or profile as compact JSON
    std::string id;           // the profile's "_id"
    long count = 0;

    rapidjson::Document document() const;
};

// The caller's target: records every call it gets.
class Probe : public engine::Ref {
public:
    static Probe* make() { return new Probe(); }

    void onBool(bool success);
    void onProfile(bool success, TNBUserProfile* profile);
    void onData(bool success, rapidjson::Document* document);
    void onLong(bool success, long value);

    std::vector<Reply> replies;

private:
    Probe() = default;
};

struct Account {
    std::string uid;
    std::string nickname;
    std::string email;
    std::string password;
};

class ClientServerTest : public nimbotest::ServerTest {
protected:
    using Call = std::function<void(Probe*)>;

    void SetUp() override;
    void TearDown() override;

    // Runs one client operation and waits for its answer; fails the test unless exactly one arrives.
    Reply once(const Call& call);
    // Runs an operation that must send nothing and never call back.
    void never(const Call& call);
    // Frames until pred holds (bounded); false when the bound ran out.
    bool runFramesUntil(const std::function<bool()>& pred);
    // Until every completion already handed over has run (fire-and-forget requests).
    void settle();

    // The client's base URL for this server.
    std::string serverUrl() const;
    // Re-points the client at the server with these settings; the session and device state stay.
    void reconfigure(const std::string& apiKey, const std::string& secret);

    // An e-mail account made through the account screens' path: createUser, then a login and getMe.
    // The client ends logged in as it.
    Account signUp(const std::string& nickname);
    // Logs the client in as this account (e-mail and password).
    void become(const Account& account);
    // A guest account on this client's device identifier, logged in.
    Account signUpGuest(const std::string& nickname);

    // Every session token the client held, for the log check at the end.
    void rememberToken();
    std::vector<std::string> logLines();

    std::string clientDir_;
    std::vector<std::string> forbiddenInLog_;

private:
    std::mutex logMutex_;
    std::vector<std::string> log_;
    int accounts_ = 0;
};

// The account screens' new-account profile for an e-mail or guest account.
void fillNewAccountProfile(TNBUser& user, const std::string& accountType, const std::string& nickname,
                           const std::string& email);
rapidjson::Document parseJson(const std::string& text);
// The ids of an answer document that is an array, in order.
std::vector<std::string> idsOf(const Reply& reply);

}  // namespace client_server
