// The users API over real HTTP: accounts of each kind, sessions, profile updates, privacy, passwords.
#include <fstream>
#include <sstream>

#include "common/crypto.h"
#include "support/server_fixture.h"

namespace nimbotest {
namespace {

using Accounts = ServerTest;

// The device id is the whole credential of a guest: the silent login further down sends "udid-ana"
// and no password, yet must reach the same uid. That is why the profile may not show it, even to
// its owner.
TEST_F(Accounts, guest_account_logs_in_by_device_and_sees_its_own_profile) {
    Player p = guest("ana");
    ASSERT_FALSE(p.token.empty());
    ASSERT_EQ(p.uid.size(), 24u);

    Answer me = api().get("/account/me", "", p.token);
    ASSERT_EQ(me.status, 200);
    auto d = parse(me.body);
    const auto& profile = d["profile"];
    EXPECT_STREQ(profile["nickname"].GetString(), "ana");
    EXPECT_STREQ(profile["accountType"].GetString(), "guest");
    EXPECT_TRUE(profile["guest"].GetBool());
    EXPECT_EQ(profile["coins"].GetInt(), 100);
    EXPECT_EQ(profile["xp"].GetInt(), 0);
    EXPECT_FALSE(profile.HasMember("deviceId")) << "the device identifier is a guest's login secret";
    // This searches the whole answer, so the identifier may not turn up under another member name
    // or outside the profile either.
    EXPECT_EQ(me.body.find("udid-ana"), std::string::npos);

    // The same device cannot make a second account, and a second login gives a second valid session.
    EXPECT_EQ(api().post("/account/create", guestBody("udid-ana", "again")).status, 409);
    // The same uid with a different token shows that the login opened a new session on the old
    // account, rather than making an account or handing back the first token.
    Player again = loggedIn(login("silent|udid-ana"), "ana");
    EXPECT_EQ(again.uid, p.uid);
    EXPECT_NE(again.token, p.token);
    EXPECT_EQ(api().get("/account/me", "", again.token).status, 200);
}

TEST_F(Accounts, email_account_shows_its_email_to_its_owner_only) {
    // The capitals matter: the owner must get the address back as typed, while the logins at the
    // end of the test use it in lower case.
    Player ana = emailPlayer("Ana@Example.test", "secreto1", "ana");
    Player ben = guest("ben");

    EXPECT_NE(api().get("/account/me", "", ana.token).body.find("Ana@Example.test"), std::string::npos);
    Answer seen = api().post("/account/retrieve", R"({"_id":")" + ana.uid + R"("})", ben.token);
    ASSERT_EQ(seen.status, 200);
    // The domain alone is searched for, so a partly masked address would also fail. The nickname
    // check below keeps an empty or unrelated body from passing these two negative checks.
    EXPECT_EQ(seen.body.find("Example.test"), std::string::npos) << seen.body;
    EXPECT_EQ(seen.body.find("dev-ana"), std::string::npos) << seen.body;
    EXPECT_NE(seen.body.find("\"nickname\":\"ana\""), std::string::npos);

    // The query matches any account whose id is not "0", ana's among them, so her hidden members
    // would show here if search results were not filtered.
    Answer found = api().get("/account/search", NimboTestClient::searchText("{_id:{$ne:'0'}}"), ben.token);
    ASSERT_EQ(found.status, 200);
    EXPECT_EQ(found.body.find("Example.test"), std::string::npos);
    EXPECT_EQ(found.body.find("dev-"), std::string::npos);

    // Hidden members cannot be probed through queries or sorts either.
    EXPECT_EQ(
        api()
            .get("/account/search", NimboTestClient::searchText("{'profile.email':{$regex:'^A'}}"), ben.token)
            .status,
        400);
    // A count returns no profile, but 1 instead of 0 would already confirm a guessed device id.
    // The filter must therefore be refused with 400, not answered.
    EXPECT_EQ(api().get("/account/count", "query={'profile.deviceId':'dev-ana'}", ben.token).status, 400);
    // The query is empty, so the 400 can come only from the sort. An order by e-mail would tell a
    // reader how hidden addresses compare with one another.
    EXPECT_EQ(
        api()
            .get("/account/search", NimboTestClient::searchText("{}", 0, "{'profile.email':1}"), ben.token)
            .status,
        400);

    // E-mail addresses compare without regard to case; the account's device id does not log in.
    EXPECT_EQ(login("email|ana@example.test|secreto1").status, 200);
    // The answer is the same 401 that a device nobody registered gets in the last test, so it does
    // not reveal that the id belongs to an account.
    EXPECT_EQ(login("silent|dev-ana").status, 401);
    // The password and nickname are new, so the conflict comes from the address alone, compared
    // without regard to case.
    EXPECT_EQ(api().post("/account/create", emailBody("ana@example.test", "otraclave", "ana2")).status, 409);
}

TEST_F(Accounts, wrong_passwords_are_refused_and_then_slowed_down) {
    emailPlayer("carla@example.test", "correcta", "carla");
    // Three failures are free; the fourth starts the back-off.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(login("email|carla@example.test|mala").status, 401);
    // The wait begins with the fourth failure but shows only on the next attempt: attempts one to
    // four answer 401, and the fifth answers 429.
    Answer blocked = login("email|carla@example.test|mala");
    EXPECT_EQ(blocked.status, 429);
    // Even the right password waits out the back-off; another account does not.
    EXPECT_EQ(login("email|carla@example.test|correcta").status, 429);
    emailPlayer("dora@example.test", "correcta", "dora");
}

TEST_F(Accounts, logout_ends_the_session) {
    Player p = guest("eva");
    EXPECT_EQ(
        api().post("/account/logout", R"({"X-Nimbo-SessionToken":")" + p.token + R"("})", p.token).status,
        200);
    // The token must stop working for reads, and the repeated logout below must answer 401 rather
    // than 200, because it no longer names a session.
    EXPECT_EQ(api().get("/account/me", "", p.token).status, 401);
    EXPECT_EQ(
        api().post("/account/logout", R"({"X-Nimbo-SessionToken":")" + p.token + R"("})", p.token).status,
        401);
}

TEST_F(Accounts, session_token_credential_replaces_the_session) {
    Player p = guest("fede");
    // The old token itself is the credential here. The login gives a new token for the same uid
    // and uses up the old one, so a client must store the new token before its next request.
    Player renewed = loggedIn(login("session_token|" + p.token), "fede");
    EXPECT_EQ(renewed.uid, p.uid);
    EXPECT_EQ(api().get("/account/me", "", renewed.token).status, 200);
    EXPECT_EQ(api().get("/account/me", "", p.token).status, 401);
}

TEST_F(Accounts, update_merges_with_post_replaces_with_put_and_never_touches_the_economy) {
    Player p = guest("gema");
    Player friendOne = guest("hugo");
    // Only friends and location are sent, so the nickname checked below must come from the stored
    // profile. That is what tells a merge from a replace.
    Answer merged =
        api().post("/account/update",
                   R"({"profile":{"friends":[")" + friendOne.uid + R"("],"location":"Sevilla"}})", p.token);
    ASSERT_EQ(merged.status, 200) << merged.body;
    auto d = parse(merged.body);
    EXPECT_STREQ(d["profile"]["nickname"].GetString(), "gema");
    EXPECT_STREQ(d["profile"]["location"].GetString(), "Sevilla");
    EXPECT_EQ(d["profile"]["friends"].Size(), 1u);

    // A forbidden member refuses the whole update.
    for (const char* key : {"coins", "xp", "wins", "level", "accountType", "guest", "email", "deviceId"}) {
        // For "coins" the body is {"profile":{"nickname":"changed","coins":999}}. The nickname is
        // a permitted change, put there so that a partly applied update would be seen after the
        // loop. For members such as "email" the number is also of the wrong type, but the answer
        // must still be 403.
        std::string body = std::string(R"({"profile":{"nickname":"changed",")") + key + R"(":999}})";
        EXPECT_EQ(api().post("/account/update", body, p.token).status, 403) << key;
    }
    EXPECT_STREQ(parse(api().get("/account/me", "", p.token).body)["profile"]["nickname"].GetString(),
                 "gema");

    // PUT drops what the body leaves out, here location and friends, but coins and accountType are
    // left out too and must stay. A replace that wrote the body as it came would reset the
    // economy.
    Answer replaced = api().put("/account/update", R"({"profile":{"nickname":"gemita"}})", p.token);
    ASSERT_EQ(replaced.status, 200);
    auto r = parse(replaced.body);
    EXPECT_FALSE(r["profile"].HasMember("location"));
    EXPECT_FALSE(r["profile"].HasMember("friends"));
    EXPECT_EQ(r["profile"]["coins"].GetInt(), 100) << "what the service settles survives a replace";
    EXPECT_STREQ(r["profile"]["accountType"].GetString(), "guest");

    // Someone else's profile cannot be named.
    EXPECT_EQ(api()
                  .post("/account/update", R"({"_id":")" + friendOne.uid + R"(","profile":{"nickname":"x"}})",
                        p.token)
                  .status,
              403);
    // An unknown member beside "profile" is a malformed request and gets 400, while a known but
    // forbidden member inside it gets 403 as above.
    EXPECT_EQ(api().post("/account/update", R"({"profile":{"nickname":"x"},"other":1})", p.token).status,
              400);
    EXPECT_EQ(api().post("/account/update", R"({"profile":{"friends":"all"}})", p.token).status, 400);
}

// Returns the text of the single .eml file in the folder and skips other extensions. With no mail
// it returns an empty string, with several the last one visited, and both fail the count check.
// The folder must exist, since directory_iterator throws otherwise. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
std::string readOnlyMail(const std::filesystem::path& folder) {
    std::string text;
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() != ".eml") continue;
        std::ifstream in(e.path());
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
        ++count;
    }
    EXPECT_EQ(count, 1);
    return text;
}

TEST_F(Accounts, passwords_change_reset_and_restore) {
    Player p = emailPlayer("ines@example.test", "primera", "ines");
    // A password change carries no session token. The current e-mail credential is sent instead,
    // in base64, so the old password has to be known.
    auto changeAuth = [](const std::string& email, const std::string& password) {
        return base64("email|" + email + "|" + password);
    };
    EXPECT_EQ(api()
                  .post("/account/password/change", R"({"password":"segunda"})", "",
                        changeAuth("ines@example.test", "mala"))
                  .status,
              401);
    EXPECT_EQ(api()
                  .post("/account/password/change", R"({"password":"segunda"})", "",
                        changeAuth("ines@example.test", "primera"))
                  .status,
              200);
    EXPECT_EQ(login("email|ines@example.test|primera").status, 401);
    EXPECT_EQ(login("email|ines@example.test|segunda").status, 200);

    // Unknown addresses answer the same, and write no mail.
    EXPECT_EQ(api().post("/account/password/reset", R"({"email":"nadie@example.test"})").status, 200);
    // The missing folder shows that neither the unknown address nor any earlier step wrote a mail,
    // so the single mail read below belongs to the second request.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "outbox"));
    EXPECT_EQ(api().post("/account/password/reset", R"({"email":"ines@example.test"})").status, 200);
    std::string mail = readOnlyMail(dir_ / "outbox");
    ASSERT_NE(mail.find("To: ines@example.test"), std::string::npos);
    // The token is the 64 characters after the first blank line that follows "juego:". Starting
    // there skips earlier blank lines, such as the one that ends the mail headers, and the 4 steps
    // over the two line ends.
    size_t at = mail.find("\r\n\r\n", mail.find("juego:")) + 4;
    std::string token = mail.substr(at, 64);

    EXPECT_EQ(api().post("/account/password/restore/" + token, R"({"password":"tercera"})").status, 200);
    // A token works once: the second use is refused, and the login at the end shows that "tercera"
    // is still the password.
    EXPECT_EQ(api().post("/account/password/restore/" + token, R"({"password":"cuarta"})").status, 400);
    EXPECT_EQ(api().get("/account/me", "", p.token).status, 401) << "a reset ends the sessions";
    EXPECT_EQ(login("email|ines@example.test|tercera").status, 200);
}

// Passwords this server cannot hash (no Argon2 cost is that low) and the reset quotas as shipped: a
// restore that hashed before it looked at its token would answer 500 to any token.
class ResetLimits : public ServerTest {
protected:
    void adjust(qserver::Settings& s) override {
        // The quotas are taken from a default Settings object instead of being written as numbers,
        // so the test keeps following the shipped values.
        const qserver::Settings defaults;
        s.argon2Ops = 0;
        s.resetsPerAddressPerHour = defaults.resetsPerAddressPerHour;
        s.resetsPerEmailPerHour = defaults.resetsPerEmailPerHour;
        s.restoresPerAddressPerHour = defaults.restoresPerAddressPerHour;
    }
    // A missing outbox counts as no mails; iterating over it would throw. Each comparison adds 1
    // for an .eml file and 0 for any other.
    size_t mails() {
        size_t n = 0;
        if (std::filesystem::exists(dir_ / "outbox"))
            for (const auto& e : std::filesystem::directory_iterator(dir_ / "outbox"))
                n += e.path().extension() == ".eml";
        return n;
    }
};

TEST_F(ResetLimits, the_token_is_checked_before_any_hashing_and_attempts_are_limited) {
    Player p = guest("ines");
    const std::string token(64, 'a');
    // The credential and the token go straight into the store, because this server cannot hash a
    // password to register one. The store gets the SHA-256 of the token, while the request below
    // sends the token itself.
    ASSERT_TRUE(app_->store().write([&](qserver::StoreTx& tx) {
        return tx.insertCredential({"mail", "ines@example.test", p.uid, "x"}) == qserver::StoreCode::Ok &&
               tx.insertResetToken(qserver::sha256Hex(token), p.uid, 4000000000) == qserver::StoreCode::Ok;
    }) == qserver::WriteOutcome::Committed);
    EXPECT_EQ(
        api().post("/account/password/restore/" + std::string(64, 'b'), R"({"password":"tercera"})").status,
        400)
        << "an unknown token is refused before the password is hashed";
    EXPECT_EQ(api().post("/account/password/restore/" + token, R"({"password":"tercera"})").status, 500)
        << "a valid one is hashed (which this server cannot)";

    const qserver::Settings defaults;
    Answer last;
    // The count starts at 2 for the two restores above. The loop sends the quota plus one more, so
    // with a quota of 10 it would send 11, 13 in all, and the last is well past the limit.
    for (int i = 2; i < defaults.restoresPerAddressPerHour + 3; ++i)
        last = api().post("/account/password/restore/" + std::string(64, 'c'), R"({"password":"tercera"})");
    EXPECT_EQ(last.status, 429);
    EXPECT_NE(last.body.find("too many password restores"), std::string::npos);

    // Reset mails: a few per e-mail address, a few more per client address; known or not, counted alike.
    int answered = 0;
    for (int i = 0; i < 10; ++i)
        answered += api().post("/account/password/reset", R"({"email":"ines@example.test"})").status == 200;
    // Ten requests show a limit only while the quota per e-mail address is below ten. The mail
    // count below must agree with the answers, so a refused request writes nothing.
    EXPECT_EQ(answered, defaults.resetsPerEmailPerHour);
    EXPECT_EQ(mails(), static_cast<size_t>(defaults.resetsPerEmailPerHour));
    Answer other;
    // Each request names a new address, n0, n1 and so on, so the limit per e-mail address plays no
    // part. The resets answered above already used some of the client's quota, so the last of
    // these exceeds it, and the message tells which limit was hit.
    for (int i = 0; i < defaults.resetsPerAddressPerHour; ++i)
        other =
            api().post("/account/password/reset", "{\"email\":\"n" + std::to_string(i) + "@example.test\"}");
    EXPECT_EQ(other.status, 429);
    EXPECT_NE(other.body.find("from this address"), std::string::npos) << other.body;
}

TEST_F(Accounts, a_guest_links_an_email_and_keeps_its_account) {
    Player p = guest("juan");
    Answer linked = api().post(
        "/account/link", R"({"type":["mail"],"email":"juan@example.test","password":"clave123"})", p.token);
    // Linking changes the account type, but the uid must stay, or the guest would lose its matches
    // and coins. The login below checks that the new credential leads to the same account.
    ASSERT_EQ(linked.status, 200) << linked.body;
    EXPECT_STREQ(parse(linked.body)["profile"]["accountType"].GetString(), "nimbo");
    EXPECT_EQ(loggedIn(login("email|juan@example.test|clave123"), "juan").uid, p.uid);

    // A second guest tries the same address in another case. It must get a conflict, not a link to
    // juan's account, even though the password is the right one.
    Player other = guest("kike");
    EXPECT_EQ(api()
                  .post("/account/link",
                        R"({"type":["mail"],"email":"JUAN@example.test","password":"clave123"})", other.token)
                  .status,
              409);
}

TEST_F(Accounts, credentials_the_service_cannot_check_are_refused) {
    // No Facebook verifier is configured here.
    EXPECT_EQ(
        api()
            .post(
                "/account/create",
                R"({"profile":{},"credentials":{"type":["silent","facebook"],"open_udid":"u","fb_uid":"1","fb_access_token":"t"}})")
            .status,
        403);
    // The codes differ by cause: 403 for a kind of credential this server has no means to verify,
    // 400 for one it cannot accept as written, and 401 for a well-formed one that matches no
    // account.
    EXPECT_EQ(login("facebook|1234|token").status, 403);
    EXPECT_EQ(login("twitter|a|b|c").status, 400);
    EXPECT_EQ(login("gamecenter|g").status, 400);
    EXPECT_EQ(login("silent|never-registered").status, 401);
    EXPECT_EQ(api().post("/account/login", R"({"Authorization":"not base64!"})", "", "not base64!").status,
              400);
    EXPECT_EQ(api()
                  .post("/account/create",
                        R"({"profile":{},"credentials":{"type":["mail"],"email":"a@b.c","password":"123"}})")
                  .status,
              400)
        << "too short a password";
}

}  // namespace
}  // namespace nimbotest
