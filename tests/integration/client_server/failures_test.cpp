// Failures the real server gives the game's client: a wrong API secret or key, no session, and a
// server that has gone away. Every request is answered exactly once, with false and the empty payload
// of its shape, and the client's state (session token, device profile) changes only as it should.
#include <gmock/gmock.h>

#include "client_server_fixture.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_script.h"
#include "nimbo_sdk_user.h"

namespace client_server {
namespace {

// An id no document has.
constexpr const char* kNoSuchId = "0123456789abcdef01234567";

// One SDK call together with what the tests need to judge its refusal. Entries are filled by
// position, so the defaults describe the common case and an entry lists flags just up to the last
// one that differs from them.
struct Operation {
    const char* name;
    std::function<void(Probe*)> call;
    // Picks the field expectRefused looks at: the count when true, the payload when false.
    bool isCount = false;
    bool isSigned = true;  // a DELETE carries no signature
    bool needsSession = true;
};

// The table is built afresh on each call and its lambdas capture nothing, so the same operation
// can be run again under other settings. Login, logout, getMe and device registration are left to
// the tests themselves, because those also check what happens to the token or to a stored profile.
std::vector<Operation> everyOperation() {
    return {
        {"getUser",
         [](Probe* p) { NimboSDKUser::getUser(kNoSuchId, p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); }},
        {"updateUser",
         [](Probe* p) {
             // The body is a local of the lambda, so it exists just until the SDK call returns.
             auto body = parseJson(R"({"profile":{"nickname":"x"}})");
             NimboSDKUser::updateUser(&body, false, p, NIMBO_PROFILE_HANDLER(Probe::onProfile));
         }},
        {"users search",
         [](Probe* p) {
             NimboSDKUser::search("{_id:{$ne:'0'}}", 100, "{profile.xp:-1}", p,
                                  NIMBO_DATA_HANDLER(Probe::onData));
         }},
        {"users count",
         [](Probe* p) { NimboSDKUser::count("{profile.xp:{$gt:0}}", p, NIMBO_LONG_HANDLER(Probe::onLong)); },
         true},
        {"linkUser",
         [](Probe* p) {
             TCredentials credentials;
             credentials.setEmail("link@example.org");
             credentials.setPassword("link-password");
             NimboSDKUser::linkUser(&credentials, p, NIMBO_PROFILE_HANDLER(Probe::onProfile));
         }},
        {"data create",
         [](Probe* p) {
             auto avatar = parseJson(R"({"image":"AAAA","timestamp":1,"uid":"x"})");
             NimboSDKData::create("Avatars", &avatar, p, NIMBO_DATA_HANDLER(Probe::onData));
         }},
        {"data get",
         [](Probe* p) { NimboSDKData::get("Partidas", kNoSuchId, p, NIMBO_DATA_HANDLER(Probe::onData)); }},
        {"data update",
         [](Probe* p) {
             // The same id as kNoSuchId, written out because a raw string literal cannot take in
             // the constant.
             auto avatar = parseJson(R"({"_id":"0123456789abcdef01234567","image":"B"})");
             NimboSDKData::update("Avatars", &avatar, true, p, NIMBO_DATA_HANDLER(Probe::onData));
         }},
        {"data remove",
         [](Probe* p) { NimboSDKData::remove("Avatars", kNoSuchId, p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         false, false},
        {"data search",
         [](Probe* p) {
             NimboSDKData::search("Partidas", "{'type':'turn-based'}", 0, "{'state':1}", p,
                                  NIMBO_DATA_HANDLER(Probe::onData));
         }},
        {"data count",
         [](Probe* p) {
             NimboSDKData::count("Turnos", "{'game':'1'}", p, NIMBO_LONG_HANDLER(Probe::onLong));
         },
         true},
        {"script coins",
         [](Probe* p) {
             auto none = parseJson("{}");
             NimboSDKScript::run("coins", &none, p, NIMBO_DATA_HANDLER(Probe::onData));
         }},
        {"script version",
         [](Probe* p) {
             // Signed but usable without a session, hence the flags false, true, false below: a
             // wrong secret must still get it refused, while the test without a session leaves it
             // out.
             auto none = parseJson("{}");
             NimboSDKScript::run("version", &none, p, NIMBO_DATA_HANDLER(Probe::onData));
         },
         false, true, false},
    };
}

class ClientFailures : public ClientServerTest {
protected:
    // Runs the operation through once() and checks both halves of a refusal, the false result and
    // the empty payload. The checks do not stop the test, so one run reports the operations that
    // misbehave by name.
    void expectRefused(const Operation& op) {
        Reply r = once(op.call);
        EXPECT_FALSE(r.success) << op.name;
        if (op.isCount) {
            // A refused count reads -1 and not 0, so it cannot be mistaken for a query that
            // matched nothing.
            EXPECT_EQ(r.count, -1) << op.name;
        } else {
            EXPECT_FALSE(r.hasPayload) << op.name << ": " << r.json;
        }
    }

    // Returns the reply unchecked, since the callers go on to compare the session token as well.
    // The lambda takes the account by reference, which holds because once() has its reply before
    // this method returns.
    Reply loginAs(const Account& a) {
        return once([&](Probe* p) {
            NimboSDKUser::loginUserWithEmail(a.email, a.password, p, NIMBO_BOOL_HANDLER(Probe::onBool));
        });
    }
    Reply registerDevice() {
        // This reference keeps the profile alive for the whole request, as the SDK is handed just
        // the raw pointer.
        engine::RefPtr<TNBDeviceProfile> profile(TNBDeviceProfile::create());
        Reply r = once([&](Probe* p) {
            NimboSDKDevice::registerDevice(profile.get(), p, NIMBO_BOOL_HANDLER(Probe::onBool));
        });
        // The local reference ends here, so the tests ask the SDK and not this method which
        // profile it holds afterwards.
        return r;
    }
};

TEST_F(ClientFailures, a_wrong_secret_or_key_gets_every_signed_request_refused) {
    const Account ana = signUp("Ana");
    // Taken while the settings are still right, to compare with after each refused login.
    const std::string token = NimboSDKUser::getSessionToken();
    struct Settings {
        const char* name;
        std::string key;
        std::string secret;
    };
    // Each entry spoils one of the two values and keeps the other right, so a refusal can be put
    // down to that one value.
    const std::vector<Settings> wrong = {
        {"secret", nimbotest::kApiKey, "00000000000000000000000000000000"},
        {"key", "11111111-2222-3333-4444-555555555555", nimbotest::kSecret},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.name);
        reconfigure(w.key, w.secret);
        // An unsigned request shows nothing wrong when just the secret differs. With the wrong
        // secret "data remove" is therefore left out and 12 of the 13 operations run; with the
        // wrong key all 13 do.
        const bool wrongKey = w.key != nimbotest::kApiKey;
        for (const auto& op : everyOperation())
            if (op.isSigned || wrongKey) expectRefused(op);
        EXPECT_FALSE(registerDevice().success);
        EXPECT_EQ(NimboSDKDevice::getDeviceProfile(), nullptr) << "a failed registration forgets the profile";
        EXPECT_FALSE(loginAs(ana).success);
        EXPECT_EQ(NimboSDKUser::getSessionToken(), token) << "a refused login keeps the token";
        EXPECT_FALSE(
            once([](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); }).success);
        // Without arguments getMe returns the profile the client holds and asks no server. The
        // check has to be fatal because the next line reads through the pointer.
        ASSERT_NE(NimboSDKUser::getMe(), nullptr) << "a failed getMe keeps the me profile";
        EXPECT_EQ(NimboSDKUser::getMe()->get_Id(), ana.uid);
    }
    // The right settings again: the same session works.
    reconfigure(nimbotest::kApiKey, nimbotest::kSecret);
    // Success here shows that the refusals came from the settings and that none of them ended the
    // session on the server.
    EXPECT_TRUE(
        once([](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); }).success);
}

TEST_F(ClientFailures, without_a_session_every_operation_that_needs_one_is_refused) {
    // First pass: nobody has signed up yet in this test, so there is no token to send.
    for (const auto& op : everyOperation())
        if (op.needsSession) expectRefused(op);
    // A logged-out client sends no session token: refused again, not answered with a stale one.
    signUp("Ana");
    EXPECT_TRUE(
        once([](Probe* p) { NimboSDKUser::logoutUser(p, NIMBO_BOOL_HANDLER(Probe::onBool)); }).success);
    // Second pass, after a login and a logout. It would catch a client that still sends the token
    // of the ended session.
    for (const auto& op : everyOperation())
        if (op.needsSession) expectRefused(op);
    // Registration without a session is allowed; it binds nobody.
    EXPECT_TRUE(registerDevice().success);
}

TEST_F(ClientFailures, a_server_that_went_away_fails_every_request_once) {
    const Account ana = signUp("Ana");
    const std::string token = NimboSDKUser::getSessionToken();
    app_.reset();  // stops the server: connections are refused from here on
    // The flags play no part here: with no server to answer, even the unsigned and the sessionless
    // operations must fail.
    for (const auto& op : everyOperation()) expectRefused(op);
    EXPECT_FALSE(
        once([](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); }).success);
    EXPECT_FALSE(loginAs(ana).success);
    EXPECT_EQ(NimboSDKUser::getSessionToken(), token);
    // Logout depends on the server's answer. The client gives up its token after a confirmed
    // logout, not as soon as one is asked for.
    EXPECT_FALSE(
        once([](Probe* p) { NimboSDKUser::logoutUser(p, NIMBO_BOOL_HANDLER(Probe::onBool)); }).success);
    EXPECT_EQ(NimboSDKUser::getSessionToken(), token) << "a failed logout keeps the token";
    EXPECT_FALSE(registerDevice().success);
    EXPECT_EQ(NimboSDKDevice::getDeviceProfile(), nullptr);
}

}  // namespace
}  // namespace client_server
