// The users API over the wire: credential texts, the session token and its sealed copy, profiles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/user_default.h"
#include "nimbo_fixture.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_user.h"
#include "nimbo_secret_box.h"
#include "nimbo_util.h"

namespace nimbo_test {
namespace {

using ::testing::ElementsAre;

// Selects the header lines to compare, so whatever else the HTTP layer adds does not matter. The
// session token header is listed so that its absence from a request can be checked too.
const std::vector<std::string> kOurHeaders = {"X-Nimbo-ApiKey", "Content-Type",  "X-Nimbo-Signature",
                                              "Date",           "Authorization", "X-Nimbo-SessionToken"};

// The login callback is a plain function pointer and cannot capture anything, so the hook reaches
// the running test's trace through this global. While it is null the hook records nothing.
std::vector<std::string>* gTrace = nullptr;
void traceLoginHook() {
    if (gTrace) gTrace->push_back("hook");
}

class NimboUsers : public NimboWireTest {
protected:
    void SetUp() override {
        NimboWireTest::SetUp();
        probe_ = Probe::make();
    }
    void TearDown() override {
        probe_->release();
        // The trace vector is a local of the test body and is gone by now. The base TearDown still
        // runs frames, so the pointer has to be cleared first, or a late login would write through
        // it.
        gTrace = nullptr;
        NimboWireTest::TearDown();
    }

    // Runs one login call against an answer and returns the request it sent.
    RecordedRequest loginWith(const std::function<void(Probe*)>& call, const std::string& answer) {
        // Old requests and old answers are both dropped before the call, so one answer means this
        // call's answer and the last request is this call's request.
        server_.clear();
        server_.answer("/v1/account/login", 200, answer);
        probe_->answers.clear();
        call(probe_);
        // EXPECT rather than ASSERT, because ASSERT returns from the function without a value and
        // this one returns a request.
        EXPECT_TRUE(waitForAnswers(probe_, 1));
        auto requests = server_.requests();
        // With no request recorded, back() would be undefined, so an empty request is returned and
        // the caller's comparisons fail instead.
        return requests.empty() ? RecordedRequest{} : requests.back();
    }

    // Gives the text exactly as stored, which is the sealed form after a login and not the token.
    std::string storedToken() {
        return engine::UserDefault::getInstance()->getStringForKey("nb_session_token");
    }

    Probe* probe_ = nullptr;
};

TEST_F(NimboUsers, each_login_kind_sends_its_credential_text_in_header_and_body) {
    // The device id differs between runs, so the expected credential is built from the same call
    // that the client offers.
    const std::string udid = NimboUtil::getOpenUDID();
    ASSERT_FALSE(udid.empty());
    struct Case {
        const char* name;
        std::function<void(Probe*)> call;
        std::string credential;
    };
    // Order matters: the last row expects the token stored by the row before it. Game center has
    // index 4, so its login is answered with "tok-after-4", and the session token login then sends
    // that. Inserting or moving a row changes the number.
    const std::vector<Case> cases = {
        {"device",
         [](Probe* p) { NimboSDKUser::loginUserWithOpenUDID(p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         "silent|" + udid},
        {"email",
         [](Probe* p) {
             NimboSDKUser::loginUserWithEmail("ana@example.org", "pw-secret-1", p,
                                              NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "email|ana@example.org|pw-secret-1"},
        {"facebook",
         [](Probe* p) {
             NimboSDKUser::loginUserWithFacebook("100200300", "fb-access-xyz", p,
                                                 NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "facebook|100200300|fb-access-xyz"},
        {"twitter",
         [](Probe* p) {
             NimboSDKUser::loginUserWithTwitter("tw1", "tw-token-2", "tw-secret-3", p,
                                                NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "twitter|tw1|tw-token-2|tw-secret-3"},
        {"game center",
         [](Probe* p) {
             NimboSDKUser::loginUserWithGameCenterId("G:42", p, NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "gamecenter|G:42"},
        {"session token",
         [](Probe* p) { NimboSDKUser::loginUserWithSessionToken(p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         "session_token|tok-after-4"},  // the token the game center login just stored
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string token = "tok-after-" + std::to_string(i);
        const RecordedRequest r = loginWith(c.call, "{\"session_token\":\"" + token + "\",\"_id\":\"u1\"}");
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/v1/account/login");
        const std::string authorization = r.header("Authorization");
        // The whole header value decodes as base64, so there is no scheme word such as "Basic" in
        // front of it.
        EXPECT_EQ(base64Decode(authorization), c.credential);
        // The body repeats the same encoded text, so the credential must match in both places.
        EXPECT_EQ(r.body, "{\"Authorization\":\"" + authorization + "\"}");
        const std::string date = r.header("Date");
        // ElementsAre demands these five lines in this order and no others from the list. From the
        // second row on the client already holds a session token, so this also shows that a login
        // does not send it in a header.
        EXPECT_THAT(r.linesNamed(kOurHeaders),
                    ElementsAre("X-Nimbo-ApiKey:" + kApiKey, "Content-Type:application/json",
                                "X-Nimbo-Signature:" + expectedSignature(r, "POST"), "Date:" + date,
                                "Authorization:" + authorization));
        ASSERT_EQ(probe_->answers.size(), 1u);
        EXPECT_TRUE(probe_->answers[0].success);
        EXPECT_EQ(NimboSDKUser::getSessionToken(), token);
        // The log is searched only in TearDown, so a text can be forbidden after it was used and
        // lines written earlier are still covered.
        forbidInLog(token);
        forbidInLog(authorization);
    }
    for (const char* secret : {"pw-secret-1", "fb-access-xyz", "tw-token-2", "tw-secret-3"})
        forbidInLog(secret);
    EXPECT_TRUE(logContains("[Api Call] - /account/login"));
    for (const auto& line : logLines()) {
        // rfind with position 0 tests for a prefix. A line that begins like this must also end
        // there, so a body or credential appended to it fails the test.
        if (line.rfind("[Api Call] - /account/login", 0) == 0) {
            EXPECT_EQ(line, "[Api Call] - /account/login");
        }
    }
}

TEST_F(NimboUsers, a_login_stores_the_token_sealed_and_runs_the_hook_before_the_caller) {
    std::vector<std::string> trace;
    gTrace = &trace;
    // The hook and the probe write into the same vector, which is what makes their relative order
    // visible.
    probe_->trace = &trace;
    NimboSDKUser::setLoginCallback(&traceLoginHook);
    const std::string token = "tok-first-0001";
    loginWith(
        [](Probe* p) {
            NimboSDKUser::loginUserWithEmail("a@b.c", "pw-secret-2", p, NIMBO_BOOL_HANDLER(Probe::onBool));
        },
        "{\"session_token\":\"" + token + "\"}");
    EXPECT_THAT(trace, ElementsAre("hook", "caller"));
    EXPECT_EQ(NimboSDKUser::getSessionToken(), token);

    // On disk: sealed, never the token itself, and it opens back to the token.
    engine::UserDefault::reset();
    // The reset just before makes the store load again, so this reads what was really written and
    // not a value kept in memory.
    const std::string stored = storedToken();
    EXPECT_TRUE(NimboSecretBox::isSealed(stored));
    // The sealed mark alone would not rule out that the token also stands readable somewhere in
    // the text.
    EXPECT_EQ(stored.find(token), std::string::npos);
    // Opening takes the name the value is stored under as its second argument, so the key used
    // here must match the one in storedToken.
    EXPECT_EQ(NimboSecretBox::open(stored, "nb_session_token"), token);

    // A second login replaces it and runs the hook again.
    const std::string second = "tok-second-0002";
    loginWith(
        [](Probe* p) {
            NimboSDKUser::loginUserWithEmail("a@b.c", "pw-secret-2", p, NIMBO_BOOL_HANDLER(Probe::onBool));
        },
        "{\"session_token\":\"" + second + "\"}");
    // loginWith clears the probe's answers but not the trace, so the entries of both logins are
    // expected here.
    EXPECT_THAT(trace, ElementsAre("hook", "caller", "hook", "caller"));
    EXPECT_EQ(NimboSecretBox::open(storedToken(), "nb_session_token"), second);
    forbidInLog(token);
    forbidInLog(second);
    forbidInLog("pw-secret-2");
}

TEST_F(NimboUsers, a_token_an_older_version_left_in_the_clear_is_still_used_and_then_sealed) {
    // The token is written after SetUp has already initialized the client, so the login can send
    // it only if the client looks in the store when the token is needed.
    engine::UserDefault::getInstance()->setStringForKey("nb_session_token", "tok-legacy-clear");
    engine::UserDefault::getInstance()->flush();
    const RecordedRequest r = loginWith(
        [](Probe* p) { NimboSDKUser::loginUserWithSessionToken(p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
        "{\"session_token\":\"tok-fresh-0003\"}");
    EXPECT_EQ(base64Decode(r.header("Authorization")), "session_token|tok-legacy-clear");
    const std::string stored = storedToken();
    EXPECT_TRUE(NimboSecretBox::isSealed(stored));
    // What gets sealed is the token from the answer; the clear one is replaced and not merely
    // converted.
    EXPECT_EQ(NimboSecretBox::open(stored, "nb_session_token"), "tok-fresh-0003");
    forbidInLog("tok-legacy-clear");
    forbidInLog("tok-fresh-0003");
}

TEST_F(NimboUsers, login_answers_without_a_token_fail_and_keep_the_previous_token) {
    loginWith(
        [](Probe* p) {
            NimboSDKUser::loginUserWithEmail("a@b.c", "pw-secret-3", p, NIMBO_BOOL_HANDLER(Probe::onBool));
        },
        "{\"session_token\":\"tok-kept-0004\"}");
    // Comparing the stored text itself shows that a failed login leaves the entry alone, which is
    // stricter than checking that it still opens to the same token.
    const std::string sealedBefore = storedToken();
    struct Case {
        int status;
        const char* body;
    };
    // The answers are an object without a token, a token that is a number, text that is not JSON,
    // and a proper token under status 401. The last one shows that the status decides before the
    // body does.
    for (const Case c : {Case{200, "{\"user\":1}"}, Case{200, "{\"session_token\":7}"}, Case{200, "garbage"},
                         Case{401, "{\"session_token\":\"tok-denied\"}"}}) {
        SCOPED_TRACE(c.body);
        server_.answer("/v1/account/login", c.status, c.body);
        probe_->answers.clear();
        // Called directly because loginWith answers with status 200 every time.
        NimboSDKUser::loginUserWithEmail("a@b.c", "pw-secret-3", probe_, NIMBO_BOOL_HANDLER(Probe::onBool));
        ASSERT_TRUE(waitForAnswers(probe_, 1));
        // waitForAnswers has run three more frames by now, so a failure reported twice would be
        // caught here.
        ASSERT_EQ(probe_->answers.size(), 1u);
        EXPECT_FALSE(probe_->answers[0].success);
        EXPECT_EQ(NimboSDKUser::getSessionToken(), "tok-kept-0004");
        EXPECT_EQ(storedToken(), sealedBefore);
    }
    forbidInLog("tok-kept-0004");
}

TEST_F(NimboUsers, operations_missing_their_inputs_log_why_and_send_nothing) {
    struct Case {
        const char* name;
        std::function<void(Probe*)> call;
        const char* logged;
    };
    // The logged-out rows rely on the fresh data folder and on no login having run in this test.
    // The expected messages all differ, so although logContains searches the whole log, an earlier
    // row cannot satisfy a later one.
    const std::vector<Case> cases = {
        {"email without password",
         [](Probe* p) {
             NimboSDKUser::loginUserWithEmail("a@b.c", "", p, NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "Invalid email credentials"},
        {"facebook without token",
         [](Probe* p) { NimboSDKUser::loginUserWithFacebook("1", "", p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         "Invalid facebook credentials"},
        {"twitter without second",
         [](Probe* p) {
             NimboSDKUser::loginUserWithTwitter("a", "", "c", p, NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "Invalid twitter credentials"},
        {"logout while logged out",
         [](Probe* p) { NimboSDKUser::logoutUser(p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         "You are not logged in"},
        {"getMe while logged out",
         [](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); },
         "Unable to getMe, first login to Nimbo"},
        {"getUser without id",
         [](Probe* p) { NimboSDKUser::getUser("", p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); },
         "Missing userId, unable to request user to server"},
        {"change password incomplete",
         [](Probe* p) {
             NimboSDKUser::changePassword("a@b.c", "old", "", p, NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "Unable to perform change password, new credentials are incomplete"},
        {"restore password incomplete",
         [](Probe* p) { NimboSDKUser::restorePassword("", "new", p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         "Couldn't restorePassword, missing token or newPassword"},
        {"reset password without email",
         [](Probe* p) { NimboSDKUser::resetPassword("", p, NIMBO_BOOL_HANDLER(Probe::onBool)); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call(probe_);
        // An empty text means the row has no message to look for; only the missing request and
        // answer are checked for it.
        if (*c.logged) {
            EXPECT_TRUE(logContains(c.logged));
        }
    }
    // There is no event to wait for when nothing should happen, so 20 frames, at least 100 ms,
    // give a stray request time to show up.
    runFrames(20);
    EXPECT_EQ(server_.requestCount(), 0u);
    // These refusals do not reach the callback at all, not even with success false, so a caller
    // waiting for an answer would not get one.
    EXPECT_TRUE(probe_->answers.empty());
}

TEST_F(NimboUsers, logout_sends_the_token_twice_and_empties_it_on_success) {
    loginWith(
        [](Probe* p) {
            NimboSDKUser::loginUserWithEmail("a@b.c", "pw-secret-4", p, NIMBO_BOOL_HANDLER(Probe::onBool));
        },
        "{\"session_token\":\"tok-logout-0005\"}");
    server_.answer("/v1/account/me", 200, "{\"_id\":\"u5\",\"profile\":{\"nickname\":\"Ana\"}}");
    NimboSDKUser::getMe(probe_, NIMBO_PROFILE_HANDLER(Probe::onProfile));
    // Answers pile up through this test: the login is the first, getMe the second, the failed
    // logout the third and the successful one the fourth. The indexes used below follow from that.
    ASSERT_TRUE(waitForAnswers(probe_, 2));
    server_.clear();

    // A failed logout keeps the token.
    server_.answer("/v1/account/logout", 500, "");
    NimboSDKUser::logoutUser(probe_, NIMBO_BOOL_HANDLER(Probe::onBool));
    ASSERT_TRUE(waitForAnswers(probe_, 3));
    EXPECT_FALSE(probe_->answers[2].success);
    EXPECT_EQ(NimboSDKUser::getSessionToken(), "tok-logout-0005");

    server_.clear();
    server_.answer("/v1/account/logout", 200, "{}");
    NimboSDKUser::logoutUser(probe_, NIMBO_BOOL_HANDLER(Probe::onBool));
    ASSERT_TRUE(waitForAnswers(probe_, 4));
    // The server was cleared after the failed attempt, so index 0 is the logout that succeeded.
    const RecordedRequest r = server_.requests().at(0);
    EXPECT_EQ(r.path, "/v1/account/logout");
    EXPECT_EQ(r.body, "{\"X-Nimbo-SessionToken\":\"tok-logout-0005\"}");
    EXPECT_EQ(r.header("X-Nimbo-SessionToken"), "tok-logout-0005");
    // A logout is identified by the session token alone, without the credential header a login
    // uses.
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_TRUE(probe_->answers[3].success);
    EXPECT_EQ(NimboSDKUser::getSessionToken(), "");
    // Both the getter and the stored entry have to be empty, or the token could come back after a
    // restart.
    EXPECT_EQ(storedToken(), "");
    ASSERT_NE(NimboSDKUser::getMe(), nullptr);  // logout does not forget the me profile
    EXPECT_EQ(NimboSDKUser::getMe()->get_Id(), "u5");

    server_.clear();
    NimboSDKUser::getMe(probe_, NIMBO_PROFILE_HANDLER(Probe::onProfile));
    // Can be checked without running a frame, since the call is refused at once for lack of a
    // token. The earlier getMe ran while logged in, so this message cannot come from there.
    EXPECT_TRUE(logContains("Unable to getMe, first login to Nimbo"));
    runFrames(10);
    EXPECT_EQ(server_.requestCount(), 0u);
    forbidInLog("tok-logout-0005");
}

TEST_F(NimboUsers, profile_operations_send_their_bodies_and_deliver_profiles) {
    loginWith(
        [](Probe* p) {
            NimboSDKUser::loginUserWithEmail("a@b.c", "pw-secret-5", p, NIMBO_BOOL_HANDLER(Probe::onBool));
        },
        "{\"session_token\":\"tok-prof-0006\"}");
    // Cleared once after the login and not again, so the three calls below are requests 0, 1 and 2
    // and answers 0, 1 and 2.
    server_.clear();
    probe_->answers.clear();
    server_.answer("/v1/account/me", 200, "{\"_id\":\"me1\",\"profile\":{\"nickname\":\"Ana\",\"xp\":3}}");
    server_.answer("/v1/account/retrieve", 200, "{\"_id\":\"u2\",\"profile\":{\"nickname\":\"Bea\"}}");
    server_.answer("/v1/account/link", 200, "{\"_id\":\"me1\",\"profile\":{}}");

    NimboSDKUser::getMe(probe_, NIMBO_PROFILE_HANDLER(Probe::onProfile));
    ASSERT_TRUE(waitForAnswers(probe_, 1));
    const RecordedRequest me = server_.requests().at(0);
    EXPECT_EQ(me.method, "GET");
    // Compares target as well as method, so a query string added to the request would fail here.
    EXPECT_EQ(me.target, "/v1/account/me");
    EXPECT_EQ(me.header("X-Nimbo-SessionToken"), "tok-prof-0006");
    EXPECT_EQ(probe_->answers[0].id, "me1");
    // The overload without arguments hands back the profile kept from the last successful getMe
    // and sends no request.
    ASSERT_NE(NimboSDKUser::getMe(), nullptr);
    EXPECT_EQ(NimboSDKUser::getMe()->toJson(),
              "{\"_id\":\"me1\",\"profile\":{\"nickname\":\"Ana\",\"xp\":3}}");

    NimboSDKUser::getUser("u2", probe_, NIMBO_PROFILE_HANDLER(Probe::onProfile));
    ASSERT_TRUE(waitForAnswers(probe_, 2));
    const RecordedRequest retrieve = server_.requests().at(1);
    EXPECT_EQ(retrieve.method, "POST");
    EXPECT_EQ(retrieve.body, "{\"_id\":\"u2\"}");
    EXPECT_EQ(retrieve.header("X-Nimbo-Signature"), expectedSignature(retrieve, "POST"));
    EXPECT_EQ(probe_->answers[1].id, "u2");
    EXPECT_EQ(NimboSDKUser::getMe()->get_Id(), "me1");  // only getMe replaces the me profile

    TCredentials credentials;
    credentials.setEmail("ana@example.org");
    credentials.setPassword("pw-link-7");
    NimboSDKUser::linkUser(&credentials, probe_, NIMBO_PROFILE_HANDLER(Probe::onProfile));
    ASSERT_TRUE(waitForAnswers(probe_, 3));
    const RecordedRequest link = server_.requests().at(2);
    // Linking sends the credentials document itself as the body, neither base64-encoded like a
    // login nor nested under "credentials" like a new account.
    EXPECT_EQ(link.body, "{\"type\":[\"mail\"],\"email\":\"ana@example.org\",\"password\":\"pw-link-7\"}");
    EXPECT_EQ(link.header("X-Nimbo-SessionToken"), "tok-prof-0006");
    EXPECT_TRUE(logContains("[Api Call] - /account/link"));
    forbidInLog("pw-link-7");
    forbidInLog("tok-prof-0006");
    forbidInLog("pw-secret-5");
}

TEST_F(NimboUsers, account_and_password_operations_send_their_paths_bodies_and_credentials) {
    // Logging in first gives the client a token, so the rows that expect no token header show that
    // it is left out on purpose and not for want of one.
    loginWith(
        [](Probe* p) {
            NimboSDKUser::loginUserWithEmail("a@b.c", "pw-secret-6", p, NIMBO_BOOL_HANDLER(Probe::onBool));
        },
        "{\"session_token\":\"tok-pass-0007\"}");
    server_.clear();
    probe_->answers.clear();
    // The create row captures this object by reference, so it has to outlive the cases that use
    // it.
    TNBUser user;
    user.getProfile().AddMember("nickname", "Ana", user.getAllocator());
    // The setter order decides the expected body: the device id first gives "silent" before
    // "mail".
    user.getCredentials().setOpen_udid("dev-1");
    user.getCredentials().setEmail("ana@example.org");
    user.getCredentials().setPassword("pw-new-acct");

    struct Case {
        const char* name;
        std::function<void(Probe*)> call;
        std::string path;
        std::string body;
        std::string authorization;  // decoded, "" for none
        bool token;
    };
    const std::vector<Case> cases = {
        {"create", [&](Probe* p) { NimboSDKUser::createUser(&user, p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         "/v1/account/create",
         "{\"profile\":{\"nickname\":\"Ana\"},\"credentials\":{\"type\":[\"silent\",\"mail\"],\"open_udid\":"
         "\"dev-1\","
         "\"email\":\"ana@example.org\",\"password\":\"pw-new-acct\"}}",
         "", false},
        {"change",
         [](Probe* p) {
             NimboSDKUser::changePassword("ana@example.org", "pw-old-8", "pw-new-9", p,
                                          NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "/v1/account/password/change", "{\"password\":\"pw-new-9\"}", "email|ana@example.org|pw-old-8",
         false},
        {"reset",
         [](Probe* p) {
             NimboSDKUser::resetPassword("ana@example.org", p, NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "/v1/account/password/reset", "{\"email\":\"ana@example.org\"}", "", false},
        {"restore",
         [](Probe* p) {
             NimboSDKUser::restorePassword("rst-123", "pw-new-10", p, NIMBO_BOOL_HANDLER(Probe::onBool));
         },
         "/v1/account/password/restore/rst-123", "{\"password\":\"pw-new-10\"}", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clear();
        probe_->answers.clear();
        // These paths get no answer of their own in this test, so the success checked below rests
        // on the server's default reply.
        c.call(probe_);
        ASSERT_TRUE(waitForAnswers(probe_, 1));
        const RecordedRequest r = server_.requests().at(0);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("X-Nimbo-Signature"), expectedSignature(r, "POST"));
        // Decodes the header only for rows that expect a credential. For the others both sides are
        // empty, so the line says nothing about the header.
        EXPECT_EQ(c.authorization.empty() ? "" : base64Decode(r.header("Authorization")), c.authorization);
        EXPECT_EQ(r.hasHeader("X-Nimbo-SessionToken"), c.token);
        EXPECT_TRUE(probe_->answers[0].success);
        // The log leaves out the version prefix: substr(3) drops "/v1", turning
        // "/v1/account/create" into "/account/create".
        std::string logged = "[Api Call] - " + c.path.substr(3);
        if (const size_t at = logged.find("rst-123"); at != std::string::npos) logged.replace(at, 7, "***");
        EXPECT_TRUE(logContains(logged)) << logged;
    }
    for (const char* secret :
         {"rst-123", "pw-new-acct", "pw-old-8", "pw-new-9", "pw-new-10", "tok-pass-0007", "pw-secret-6"}) {
        forbidInLog(secret);
    }
}

}  // namespace
}  // namespace nimbo_test
