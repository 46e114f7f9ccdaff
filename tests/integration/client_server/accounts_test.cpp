// The users API of the game's client against the real server: accounts of each kind, the session
// token and its sealed copy, profiles as owner and as others see them, updates, searches and counts
// with the query texts the screens build, and the password operations.
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "client_server_fixture.h"
#include "engine/user_default.h"
#include "nimbo_sdk_user.h"
#include "nimbo_util.h"
#include "service/users.h"
#include "support/loopback_http_server.h"

namespace client_server {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The login callback takes no argument, so the count has to live outside the fixture; SetUp puts
// it back to zero for a new test.
int gLoginHookRuns = 0;
void countLoginHook() {
    ++gLoginHookRuns;
}

// Reads the text in local storage, not the token the client holds in memory, so that a test can
// compare the two.
std::string storedToken() {
    return engine::UserDefault::getInstance()->getStringForKey("nb_session_token");
}

// The request helpers go through once(), so they return after the answer has arrived. The client
// holds one session token, so they act as whichever account logged in last.
class ClientAccounts : public ClientServerTest {
protected:
    // The base runs first, since it sets up the client. Zeroing the counter here makes the first
    // login of a test count as run 1.
    void SetUp() override {
        ClientServerTest::SetUp();
        gLoginHookRuns = 0;
        NimboSDKUser::setLoginCallback(&countLoginHook);
    }

    Reply getMe() {
        return once([](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); });
    }
    Reply getUser(const std::string& id) {
        return once([&](Probe* p) { NimboSDKUser::getUser(id, p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); });
    }
    // The document is a local that updateUser reads through a pointer; once() waits for the
    // answer, so it stays alive for the whole exchange. With overwrite false the client sends a
    // POST that merges, with true a PUT that replaces.
    Reply update(const std::string& body, bool overwrite) {
        rapidjson::Document doc = parseJson(body);
        return once([&](Probe* p) {
            NimboSDKUser::updateUser(&doc, overwrite, p, NIMBO_PROFILE_HANDLER(Probe::onProfile));
        });
    }
    // A limit of 0 does not mean an empty page: the searches below that leave it out expect their
    // full set of matches.
    Reply search(const std::string& query, int limit = 0, const std::string& sort = "", int skip = 0) {
        return once([&](Probe* p) {
            NimboSDKUser::search(query, limit, sort, skip, p, NIMBO_DATA_HANDLER(Probe::onData));
        });
    }
    Reply count(const std::string& query) {
        return once([&](Probe* p) { NimboSDKUser::count(query, p, NIMBO_LONG_HANDLER(Probe::onLong)); });
    }
    Reply loginEmail(const std::string& email, const std::string& password) {
        return once([&](Probe* p) {
            NimboSDKUser::loginUserWithEmail(email, password, p, NIMBO_BOOL_HANDLER(Probe::onBool));
        });
    }

    // Experience is settled by the service alone; the ranking cases set it in the store.
    void setXp(const Account& a, int xp) {
        // The lambda returns true only if the user loads and the save answers Ok, and the
        // assertion demands Committed. The xp member must already be in the stored profile,
        // because RapidJSON's operator[] finds members and does not add them.
        auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
            auto user = qserver::loadUser(tx, a.uid);
            if (!user) return false;
            (*user)["profile"]["xp"].SetInt(xp);
            return qserver::saveUser(tx, a.uid, *user) == qserver::StoreCode::Ok;
        });
        ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
    }

    // Goes past the client with a plain HTTP request, so a token the client has already dropped
    // can still be tried: 200 while its session lives, 401 once it is void.
    int serverStatusOfMe(const std::string& token) { return api().get("/account/me", "", token).status; }
};

// The result refers into d, so the document must stay in a named variable while it is used.
// Anything without a profile object yields a static empty object, on which HasMember answers
// false; operator[] still needs the member to exist.
const rapidjson::Value& profileOf(const rapidjson::Document& d) {
    static const rapidjson::Value kEmpty(rapidjson::kObjectType);
    return d.IsObject() && d.HasMember("profile") && d["profile"].IsObject() ? d["profile"] : kEmpty;
}

TEST_F(ClientAccounts, guest_account_logs_in_by_device_and_the_session_token_follows_each_login) {
    // signUpGuest creates the account and then logs in by device. The hook count of 1 below
    // therefore also shows that creating an account does not count as a login.
    const Account guest = signUpGuest("Pixel 7");
    ASSERT_FALSE(guest.uid.empty());
    const std::string first = NimboSDKUser::getSessionToken();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(gLoginHookRuns, 1);
    const std::string sealed = storedToken();
    EXPECT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find(first), std::string::npos) << "the persisted token is sealed, not in the clear";

    Reply mine = getMe();
    ASSERT_TRUE(mine.success);
    rapidjson::Document d = mine.document();
    const auto& profile = profileOf(d);
    EXPECT_STREQ(profile["accountType"].GetString(), "guest");
    EXPECT_TRUE(profile["guest"].GetBool());
    // The sign-up sends no coins, so the 100 is what the service gives a new account.
    EXPECT_EQ(profile["coins"].GetInt(), 100);
    EXPECT_STREQ(profile["nickname"].GetString(), "Pixel 7@guest");
    EXPECT_TRUE(profile["notifications"]["chat"].GetBool());
    EXPECT_FALSE(profile.HasMember("deviceId")) << "a guest's device id is its login secret";
    ASSERT_NE(NimboSDKUser::getMe(), nullptr);
    EXPECT_EQ(NimboSDKUser::getMe()->get_Id(), guest.uid) << "getMe keeps the me profile";

    // A second device login replaces the token and runs the hook again.
    EXPECT_TRUE(once([](Probe* p) {
                    NimboSDKUser::loginUserWithOpenUDID(p, NIMBO_BOOL_HANDLER(Probe::onBool));
                }).success);
    const std::string second = NimboSDKUser::getSessionToken();
    EXPECT_NE(second, first);
    EXPECT_EQ(gLoginHookRuns, 2);

    // The persisted token logs in again and is replaced on the server by the new one.
    EXPECT_TRUE(once([](Probe* p) {
                    NimboSDKUser::loginUserWithSessionToken(p, NIMBO_BOOL_HANDLER(Probe::onBool));
                }).success);
    const std::string third = NimboSDKUser::getSessionToken();
    EXPECT_NE(third, second);
    // The login by stored token spent the second one. Asking the server directly tells the two
    // apart, as the client now holds the third.
    EXPECT_EQ(serverStatusOfMe(second), 401) << "a token used to log in is void";
    EXPECT_EQ(serverStatusOfMe(third), 200);
    EXPECT_EQ(getMe().id, guest.uid);
}

TEST_F(ClientAccounts, email_account_logs_in_out_and_a_failed_login_keeps_the_state) {
    const Account ana = signUp("Ana");
    // This is the session opened inside signUp. It is compared after the refused logins and again
    // at the end, where it must have outlived the logout of a later session.
    const std::string token = NimboSDKUser::getSessionToken();
    rapidjson::Document d = getMe().document();
    EXPECT_STREQ(profileOf(d)["email"].GetString(), ana.email.c_str()) << "the owner sees their e-mail";
    EXPECT_STREQ(profileOf(d)["accountType"].GetString(), "nimbo");
    EXPECT_FALSE(profileOf(d)["guest"].GetBool());
    EXPECT_FALSE(profileOf(d).HasMember("deviceId"));

    // Logins that the server refuses: the token stays and the hook does not run.
    const int hookRuns = gLoginHookRuns;
    EXPECT_FALSE(loginEmail(ana.email, "not-the-password").success);
    EXPECT_FALSE(loginEmail("nobody@example.org", ana.password).success);
    EXPECT_FALSE(once([](Probe* p) {
                     NimboSDKUser::loginUserWithOpenUDID(p, NIMBO_BOOL_HANDLER(Probe::onBool));
                 }).success)
        << "an e-mail account does not bind the device id it was created with";
    EXPECT_FALSE(once([](Probe* p) {
                     NimboSDKUser::loginUserWithTwitter("a", "b", "c", p, NIMBO_BOOL_HANDLER(Probe::onBool));
                 }).success);
    EXPECT_FALSE(once([](Probe* p) {
                     NimboSDKUser::loginUserWithGameCenterId("G:1", p, NIMBO_BOOL_HANDLER(Probe::onBool));
                 }).success);
    EXPECT_EQ(NimboSDKUser::getSessionToken(), token);
    EXPECT_EQ(gLoginHookRuns, hookRuns);

    // An address differing only in case names the same account.
    std::string upper = ana.email;
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values. The address then starts with "ANA" instead of "Ana".
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(loginEmail(upper, ana.password).success);

    const std::string current = NimboSDKUser::getSessionToken();
    EXPECT_TRUE(
        once([](Probe* p) { NimboSDKUser::logoutUser(p, NIMBO_BOOL_HANDLER(Probe::onBool)); }).success);
    EXPECT_TRUE(NimboSDKUser::getSessionToken().empty());
    EXPECT_TRUE(storedToken().empty());
    EXPECT_EQ(serverStatusOfMe(current), 401) << "logout voids the token on the server";
    EXPECT_EQ(serverStatusOfMe(token), 200) << "another session of the same player lives on";
    // Without a token these operations send nothing, so their callbacks must stay silent; once()
    // would wait for an answer and fail.
    never([](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); });
    never([](Probe* p) { NimboSDKUser::logoutUser(p, NIMBO_BOOL_HANDLER(Probe::onBool)); });
}

TEST_F(ClientAccounts, another_players_profile_shows_no_email_and_cannot_be_written) {
    const Account ana = signUp("Ana");
    const Account ben = signUp("Ben");  // logged in as Ben from here

    Reply other = getUser(ana.uid);
    ASSERT_TRUE(other.success);
    EXPECT_EQ(other.id, ana.uid);
    rapidjson::Document d = other.document();
    EXPECT_STREQ(profileOf(d)["nickname"].GetString(), "Ana");
    EXPECT_FALSE(profileOf(d).HasMember("email"));
    EXPECT_FALSE(profileOf(d).HasMember("deviceId"));
    // Searching the raw text catches the address wherever it might appear in the answer, not just
    // under profile.email.
    EXPECT_EQ(other.json.find(ana.email), std::string::npos);

    rapidjson::Document own = getUser(ben.uid).document();
    EXPECT_STREQ(profileOf(own)["email"].GetString(), ben.email.c_str())
        << "retrieve of oneself is the owner view";

    // Twenty-four hex digits, so the id has the usual form and simply belongs to nobody.
    Reply missing = getUser("0123456789abcdef01234567");
    EXPECT_FALSE(missing.success);
    EXPECT_FALSE(missing.hasPayload);

    // Ben cannot write Ana's profile, nor the members the service settles in his own.
    Reply foreign = update(R"({"_id":")" + ana.uid + R"(","profile":{"nickname":"pwned"}})", false);
    EXPECT_FALSE(foreign.success);
    EXPECT_FALSE(foreign.hasPayload);
    // Each body is tried as a merge and as a replacement. The second one mixes a nickname, which a
    // player may write, with xp, so one forbidden member must sink the whole update.
    for (const char* body :
         {R"({"profile":{"coins":100000}})", R"({"profile":{"nickname":"x","xp":9}})",
          R"({"profile":{"email":"other@example.org"}})", R"({"profile":{"guest":true}})"}) {
        EXPECT_FALSE(update(body, false).success) << body;
        EXPECT_FALSE(update(body, true).success) << body;
    }
    become(ana);
    rapidjson::Document after = getMe().document();
    EXPECT_STREQ(profileOf(after)["nickname"].GetString(), "Ana");
    EXPECT_EQ(profileOf(after)["coins"].GetInt(), 100);
}

TEST_F(ClientAccounts, update_by_post_merges_and_by_put_replaces_the_profile) {
    // Ben signs up first, because signUp leaves the client logged in as the new account and the
    // updates below must run as Ana.
    const Account ben = signUp("Ben");
    const Account ana = signUp("Ana");

    // The lobby adds a friend: a document holding only "friends", not overwriting the rest (POST).
    Reply merged = update(R"({"profile":{"friends":[")" + ben.uid + R"("]}})", false);
    ASSERT_TRUE(merged.success);
    EXPECT_EQ(merged.id, ana.uid);
    rapidjson::Document m = merged.document();
    EXPECT_STREQ(profileOf(m)["nickname"].GetString(), "Ana");
    EXPECT_STREQ(profileOf(m)["language"].GetString(), "es");
    ASSERT_TRUE(profileOf(m)["friends"].IsArray());
    EXPECT_STREQ(profileOf(m)["friends"][0].GetString(), ben.uid.c_str());
    EXPECT_STREQ(profileOf(m)["email"].GetString(), ana.email.c_str()) << "the answer is the owner view";

    // PUT replaces what the player wrote and keeps what the service settles.
    Reply replaced = update(R"({"profile":{"nickname":"Ana B","location":"Sevilla"}})", true);
    ASSERT_TRUE(replaced.success);
    rapidjson::Document r = replaced.document();
    EXPECT_STREQ(profileOf(r)["nickname"].GetString(), "Ana B");
    EXPECT_STREQ(profileOf(r)["location"].GetString(), "Sevilla");
    // Friends and language were missing from the PUT body, so they go. Coins and accountType were
    // missing too, but they belong to the service and stay.
    EXPECT_FALSE(profileOf(r).HasMember("friends"));
    EXPECT_FALSE(profileOf(r).HasMember("language"));
    EXPECT_EQ(profileOf(r)["coins"].GetInt(), 100);
    EXPECT_STREQ(profileOf(r)["accountType"].GetString(), "nimbo");
    // Compares the whole JSON text, so a difference in any member between the answer and the
    // stored profile would show.
    EXPECT_EQ(getMe().json, replaced.json) << "the server kept what it answered";
}

TEST_F(ClientAccounts, players_in_the_farthest_time_zones_sign_requests_the_server_accepts) {
    signUp("Ana");
    // The client signs its local time without a zone; the server allows for every zone there is.
    // TZ exists from the start (see the fixture), so setenv repoints it and never moves the environment.
    ASSERT_NE(std::getenv("TZ"), nullptr);
    const std::string saved = std::getenv("TZ");
    // A POSIX offset is what must be added to local time to reach UTC, hence the reversed signs.
    // At 12:00 UTC the client's clock reads 02:00 of the next day in the first zone and 00:00 of
    // the same day in the second.
    for (const char* zone : {"LINT-14", "BIT+12"}) {  // POSIX: UTC+14 and UTC-12
        ::setenv("TZ", zone, 1);
        ::tzset();
        // A read and a write are both tried. EXPECT rather than ASSERT lets the loop go on to the
        // lines that restore TZ, which the whole process shares.
        EXPECT_TRUE(getMe().success) << zone;
        EXPECT_TRUE(update(R"({"profile":{"location":"Kiritimati"}})", false).success) << zone;
    }
    ::setenv("TZ", saved.c_str(), 1);
    ::tzset();
}

// The lobby's user search (by nickname, typed text as an escaped literal, self and friends left out).
std::string nicknameQuery(const std::string& typed, const std::vector<std::string>& excluded) {
    // First pass: regex metacharacters get a backslash, so typed text matches itself. The typed
    // text a.b becomes a\.b, and o'hara [ becomes o'hara \[.
    std::string regex;
    for (char c : typed) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) regex += '\\';
        regex += c;
    }
    // Second pass, for the single-quoted literal: quotes and backslashes are escaped, including
    // the backslashes just added. So a\.b becomes a\\.b, and o'hara \[ becomes o\'hara \\[. The
    // passes must stay in this order, since the literal is undone before the regex is read.
    std::string quoted;
    for (char c : regex) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    std::string q = "{$and:[{'profile.nickname':{$regex:'" + quoted + "',$options:'i'}},{'_id':{$nin:[";
    // The comma goes in front of every id but the first; two ids A and B give
    // {$oid:'A'},{$oid:'B'}. An empty list gives $nin:[], which leaves nobody out.
    for (size_t i = 0; i < excluded.size(); ++i) q += (i ? ",{$oid:'" : "{$oid:'") + excluded[i] + "'}";
    return q + "]}}]}";
}

TEST_F(ClientAccounts, user_search_with_what_players_type_over_the_clients_url_encoding) {
    // The nicknames carry characters that the regex, the quoted literal or the URL could garble.
    // Ana signs up last, so the searches run as her.
    const Account quote = signUp("O'Hara [x]");
    const Account accent = signUp("Begoña");
    const Account amp = signUp("R&B fan");
    const Account plus = signUp("a+b 100%");
    const Account dots = signUp("a.b");
    // Here to catch a dot left unescaped: the pattern a.b would match this nickname as well.
    const Account axb = signUp("axb");
    const Account ana = signUp("Ana");

    struct Case {
        std::string typed;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"o'hara [", {quote.uid}},  // a quote and a bracket are plain characters
        {"BEGOÑA", {accent.uid}},   // UTF-8, case-insensitive, percent-encoded byte by byte
        {"r&b", {amp.uid}},         // "&" is not encoded by the client and still stays in the value
        {"a+b 100%", {plus.uid}},   // "+", a space and "%" survive the encoding
        {"a.b", {dots.uid}},        // the dot matches only a dot
        {"'}},{'_id':{$ne:'", {}},  // cannot change the query
        {"ana", {}},                // the player is left out
    };
    for (const auto& c : cases) {
        Reply r = search(nicknameQuery(c.typed, {ana.uid}));
        EXPECT_TRUE(r.success) << c.typed << ": " << r.json;
        // A search with no match still succeeds, with an empty array, which is what some cases
        // want.
        EXPECT_EQ(idsOf(r), c.want) << c.typed;
        EXPECT_EQ(r.json.find("@example.org"), std::string::npos) << "no e-mail in search answers";
    }
    // Friends are left out as well.
    Reply r = search(nicknameQuery("a", {ana.uid, amp.uid, dots.uid}));
    // The seven nicknames all contain an "a" in either case. Taking out the three excluded ids
    // leaves these four, in no set order because no sort was asked for.
    EXPECT_THAT(idsOf(r), UnorderedElementsAre(quote.uid, accent.uid, plus.uid, axb.uid));

    // The friends list by object ids, as the lobby loads it.
    Reply friends = search("{_id:{$in:[{$oid:'" + quote.uid + "'},{$oid:'" + accent.uid + "'}]}}");
    EXPECT_THAT(idsOf(friends), UnorderedElementsAre(quote.uid, accent.uid));

    // Searching or counting by a hidden member is refused, so it cannot probe e-mail addresses.
    EXPECT_FALSE(search("{'profile.email':'" + quote.email + "'}").success);
    Reply hidden = count("{'profile.email':{$regex:'o'}}");
    EXPECT_FALSE(hidden.success);
    EXPECT_EQ(hidden.count, -1);
}

TEST_F(ClientAccounts, ranking_orders_by_experience_pages_and_counts_those_above) {
    const Account ana = signUp("Ana");
    const Account ben = signUp("Ben");
    const Account cris = signUp("Cris");
    setXp(ana, 50);
    setXp(ben, 120);
    setXp(cris, 80);

    // No id equals the text '0', so this condition lets everyone through. The -1 sorts downwards:
    // 120, 80, 50.
    Reply top = search("{_id:{$ne:'0'}}", 100, "{profile.xp:-1}");
    ASSERT_TRUE(top.success);
    EXPECT_THAT(idsOf(top), ElementsAre(ben.uid, cris.uid, ana.uid));
    // Skipping one passes over Ben with 120, and the limit of one leaves Cris with 80.
    EXPECT_THAT(idsOf(search("{_id:{$ne:'0'}}", 1, "{profile.xp:-1}", 1)), ElementsAre(cris.uid));

    // "Tu posición:" is the count of those with more experience, plus one; "xp" is read as text.
    struct Case {
        std::string xp;
        long above;
    };
    // The comparison is strict, so players with equal xp are not counted. Ana with 50 has 120 and
    // 80 above her: a count of 2 and third place.
    for (const Case& c : std::vector<Case>{{"50", 2}, {"80", 1}, {"120", 0}, {"0", 3}}) {
        Reply n = count("{profile.xp:{$gt:" + c.xp + "}}");
        EXPECT_TRUE(n.success);
        EXPECT_EQ(n.count, c.above) << c.xp;
    }
}

// Returns the text of the one .eml file in the folder. The count is part of the check: the
// password test asks for two resets, one of them for an unknown address, and a second mail would
// fail here. A missing folder gives an empty loop through the error_code, so it is reported as 0
// mails instead of throwing.
std::string readOnlyMail(const std::filesystem::path& folder) {
    std::string text;
    int mails = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".eml") continue;
        std::ifstream in(e.path());
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
        ++mails;
    }
    EXPECT_EQ(mails, 1);
    return text;
}

TEST_F(ClientAccounts, password_change_reset_and_restore) {
    const Account ines = signUp("Ines");
    const std::string next = "segunda-clave";
    const std::string last = "tercera-clave";
    forbiddenInLog_.insert(forbiddenInLog_.end(), {next, last});
    auto change = [&](const std::string& old, const std::string& fresh) {
        return once([&](Probe* p) {
            NimboSDKUser::changePassword(ines.email, old, fresh, p, NIMBO_BOOL_HANDLER(Probe::onBool));
        });
    };
    EXPECT_FALSE(change("wrong-password", next).success);
    // The old password is right here, so the length decides: "short" has 5 characters.
    EXPECT_FALSE(change(ines.password, "short").success) << "the service's shortest password is 6";
    EXPECT_TRUE(change(ines.password, next).success);
    EXPECT_FALSE(loginEmail(ines.email, ines.password).success);
    EXPECT_TRUE(loginEmail(ines.email, next).success);
    // Opened with the second password and kept to see, after the restore, that the server has
    // ended it.
    const std::string session = NimboSDKUser::getSessionToken();

    auto reset = [&](const std::string& email) {
        return once(
            [&](Probe* p) { NimboSDKUser::resetPassword(email, p, NIMBO_BOOL_HANDLER(Probe::onBool)); });
    };
    EXPECT_TRUE(reset("nadie@example.org").success) << "an unknown address answers the same";
    EXPECT_TRUE(reset(ines.email).success);
    const std::string mail = readOnlyMail(dir_ / "outbox");
    std::smatch found;
    // The token is recognised by its shape, 64 lowercase hex digits. The match holds iterators
    // into mail, so that string must outlive it.
    ASSERT_TRUE(std::regex_search(mail, found, std::regex("[0-9a-f]{64}")));
    const std::string resetToken = found.str();
    forbiddenInLog_.push_back(resetToken);

    auto restore = [&](const std::string& password) {
        return once([&](Probe* p) {
            NimboSDKUser::restorePassword(resetToken, password, p, NIMBO_BOOL_HANDLER(Probe::onBool));
        });
    };
    EXPECT_TRUE(restore(last).success);
    EXPECT_FALSE(restore("cuarta-clave").success) << "a reset token works once";
    EXPECT_EQ(serverStatusOfMe(session), 401) << "a reset ends the sessions";
    // Shows too that the refused second restore left the password alone.
    EXPECT_TRUE(loginEmail(ines.email, last).success);
}

TEST_F(ClientAccounts, a_guest_links_an_email_and_becomes_a_full_account) {
    const Account guest = signUpGuest("Tablet");
    const Account other = signUp("Otro");
    // Signing up Otro left the client logged in as Otro. The device id is bound to the guest, so
    // this login goes back to the guest before linking.
    EXPECT_TRUE(once([](Probe* p) {
                    NimboSDKUser::loginUserWithOpenUDID(p, NIMBO_BOOL_HANDLER(Probe::onBool));
                }).success);

    TCredentials mail;
    mail.setEmail("tablet@example.org");
    mail.setPassword("clave-del-tablet");
    forbiddenInLog_.push_back("clave-del-tablet");
    Reply linked =
        once([&](Probe* p) { NimboSDKUser::linkUser(&mail, p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); });
    ASSERT_TRUE(linked.success) << linked.json;
    // Linking upgrades the account in place: the id is still the guest's.
    EXPECT_EQ(linked.id, guest.uid);
    rapidjson::Document d = linked.document();
    EXPECT_STREQ(profileOf(d)["accountType"].GetString(), "nimbo");
    EXPECT_FALSE(profileOf(d)["guest"].GetBool());
    EXPECT_STREQ(profileOf(d)["email"].GetString(), "tablet@example.org");

    TCredentials taken;
    taken.setEmail(other.email);
    taken.setPassword("whatever-123");
    EXPECT_FALSE(once([&](Probe* p) {
                     NimboSDKUser::linkUser(&taken, p, NIMBO_PROFILE_HANDLER(Probe::onProfile));
                 }).success)
        << "an e-mail of another account";

    EXPECT_TRUE(loginEmail("tablet@example.org", "clave-del-tablet").success);
    EXPECT_EQ(getMe().id, guest.uid);
}

// Facebook credentials count only once a verifier vouches for the token: a loopback stand-in here.
class ClientFacebook : public ClientAccounts {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so verifier_ already exists and its
    // address can go into the settings. The canned answer names the same id whatever token is
    // sent.
    void adjust(qserver::Settings& s) override {
        verifier_.answer("/verify", 200, R"({"id":"100200300"})");
        s.facebookVerifierUrl = verifier_.baseUrl() + "/verify";
    }
    nimbo_test::LoopbackHttpServer verifier_;
};

TEST_F(ClientFacebook, facebook_account_created_and_logged_in_through_the_verifier) {
    const std::string fbToken = "EAAB-fb-access-token";
    forbiddenInLog_.push_back(fbToken);
    TNBUser user;
    fillNewAccountProfile(user, "facebook", "Pixel@facebook", "");
    TCredentials credentials;
    credentials.setOpen_udid(NimboUtil::getOpenUDID());
    credentials.setFb_access_token(fbToken);
    credentials.setFb_uid("100200300");
    user.setCredentials(credentials);
    EXPECT_TRUE(once([&](Probe* p) {
                    NimboSDKUser::createUser(&user, p, NIMBO_BOOL_HANDLER(Probe::onBool));
                }).success);

    EXPECT_TRUE(once([&](Probe* p) {
                    NimboSDKUser::loginUserWithFacebook("100200300", fbToken, p,
                                                        NIMBO_BOOL_HANDLER(Probe::onBool));
                }).success);
    EXPECT_FALSE(NimboSDKUser::getSessionToken().empty());
    rapidjson::Document d = getMe().document();
    EXPECT_STREQ(profileOf(d)["accountType"].GetString(), "facebook");
    EXPECT_STREQ(profileOf(d)["nickname"].GetString(), "Pixel@facebook");

    // The verifier vouches for 100200300 only.
    const std::string token = NimboSDKUser::getSessionToken();
    // The verifier's answer still names 100200300, which does not match the claimed 999, so the
    // login fails and the token in use stays.
    EXPECT_FALSE(once([&](Probe* p) {
                     NimboSDKUser::loginUserWithFacebook("999", fbToken, p,
                                                         NIMBO_BOOL_HANDLER(Probe::onBool));
                 }).success);
    EXPECT_EQ(NimboSDKUser::getSessionToken(), token);
    // The verifier's own record shows that the server did ask it.
    auto asked = verifier_.requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().path, "/verify");
}

TEST_F(ClientAccounts, facebook_is_refused_without_a_verifier) {
    EXPECT_FALSE(once([](Probe* p) {
                     NimboSDKUser::loginUserWithFacebook("100200300", "tok", p,
                                                         NIMBO_BOOL_HANDLER(Probe::onBool));
                 }).success);
    // Nobody has logged in during this test, so the token must still be empty.
    EXPECT_TRUE(NimboSDKUser::getSessionToken().empty());
}

}  // namespace
}  // namespace client_server
