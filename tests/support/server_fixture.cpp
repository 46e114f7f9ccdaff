/*
 * Runs a complete server inside the test process for each test and fills it through its own HTTP
 * interface. SetUp turns test-friendly settings into a started server and a client on its port;
 * the account helpers then create an account, log in and keep the session token in a Player for
 * later requests. Match helpers take the starting position from the rules core and post it as the
 * creator, going to the store directly only for states the protocol refuses. TearDown removes the
 * server before the storage under it.
 */
#include "support/server_fixture.h"

#include <cstdlib>

#include "game/rules_gate.h"
#include "qjson/json.h"

using namespace qjson;

namespace nimbotest {

// The result of the parse is dropped, so callers test IsObject() or IsArray() before they read
// members.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document d;
    qjson::parse(text, &d);
    return d;
}

// The order matters: defaults first, then the storage engine, then the suite's own changes, and
// the clock before the server opens its store and starts.
void ServerTest::SetUp() {
    temp_ = std::make_unique<qtest::TempDir>("server-test");
    dir_ = temp_->path();
    qserver::Settings s;
    s.listenAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, so tests can run in parallel; the client gets the
    // real one from app_->port() after start.
    s.port = 0;
    s.database = (dir_ / "db.sqlite3").string();
    s.mailOutbox = (dir_ / "outbox").string();
    s.apiKey = kApiKey;
    s.apiSecret = kSecret;
    s.requiredVersion = kRequiredVersion;
    s.threads = 4;
    // One pass over 8 KiB keeps password hashing cheap, as nearly every test creates accounts and
    // logs in.
    s.argon2Ops = 1;
    s.argon2MemoryKiB = 8;
    s.loginFreeFailures = 3;
    s.loginBackoffSeconds = 600;
    s.logLevel = qserver::LogLevel::Error;
    // Due actions run when a test says so (Scheduler::runDue), at the time its clock says; deadlines and
    // computer players only where a test sets them.
    s.schedulePollMilliseconds = 0;
    s.friendsTurnSeconds = 0;
    s.randomTurnSeconds = 0;
    s.computerWaitSeconds = 0;
    // Every player of these tests comes from one address; the tests of the quotas set them back.
    s.accountsPerAddressPerDay = 100000;
    s.accountsPerDevicePerDay = 100000;
    s.matchesPerPlayerPerHour = 100000;
    s.invitationsPerPlayer = 100000;
    s.chatsPerMatchPerMinute = 100000;
    s.randomRequestsPerPlayer = 100000;
    s.resetsPerAddressPerHour = 100000;
    s.resetsPerEmailPerHour = 100000;
    s.restoresPerAddressPerHour = 100000;
    if (usePostgres()) {
        // Skipping returns from SetUp with app_ and client_ still null; the test body does not
        // run, and TearDown copes with null pointers.
        if (!qtest::PgTestSchema::configured()) GTEST_SKIP() << "QUINDAL_TEST_PG is not set";
        pg_ = std::make_unique<qtest::PgTestSchema>();
        ASSERT_TRUE(pg_->available()) << "cannot create a schema in QUINDAL_TEST_PG";
        s.store = "postgres";
        s.postgres = pg_->conninfo();
        s.storeConnections = 4;
    }
    // Called after all defaults, including the PostgreSQL ones, so an override has the last word
    // on any setting.
    adjust(s);
    app_ = std::make_unique<qserver::ServerApp>(s);
    if (auto c = clock()) app_->setClock(std::move(c));
    std::string error;
    ASSERT_TRUE(app_->open(&error)) << error;
    app_->start();
    client_ = std::make_unique<NimboTestClient>(app_->port(), kApiKey, kSecret);
}

void ServerTest::TearDown() {
    // The server goes first because it works on the schema and the directory that the next two
    // lines remove.
    app_.reset();
    pg_.reset();
    temp_.reset();
}

bool ServerTest::usePostgres() const {
    // getenv gives null for an unset variable, which must be checked before a std::string is made
    // of it.
    const char* engine = std::getenv("QUINDAL_TEST_STORE");
    return engine != nullptr && std::string(engine) == "postgres";
}

// The texts are pasted into the JSON without escaping, so they must hold no quotes or backslashes;
// the same goes for emailBody. The udid serves both as device id and as the credential that
// guest() logs in with.
std::string ServerTest::guestBody(const std::string& udid, const std::string& nickname) {
    return R"({"profile":{"accountType":"guest","nickname":")" + nickname +
           R"(","language":"es","app":"1.2","deviceId":")" + udid +
           R"(","notifications":{"chat":true,"myTurn":true,"otherTurn":false}},"credentials":{"type":["silent"],"open_udid":")" +
           udid + R"("}})";
}

// The device id comes from the nickname: "Ana" gets "dev-Ana", so players with different nicknames
// are on different devices.
std::string ServerTest::emailBody(const std::string& email, const std::string& password,
                                  const std::string& nickname) {
    return R"({"profile":{"accountType":"nimbo","nickname":")" + nickname + R"(","email":")" + email +
           R"(","deviceId":"dev-)" + nickname +
           R"("},"credentials":{"type":["silent","mail"],"open_udid":"dev-)" + nickname + R"(","email":")" +
           email + R"(","password":")" + password + R"("}})";
}

// The encoded credential goes out twice, in the body and in the Authorization header. The empty
// session argument leaves out the session header.
Answer ServerTest::login(const std::string& plainCredential) {
    std::string b64 = base64(plainCredential);
    return api().post("/account/login", R"({"Authorization":")" + b64 + R"("})", "", b64);
}

// For "Ana" the udid is "udid-Ana" and the credential "silent|udid-Ana". Use a different nickname
// for each guest in a test, or they share one udid.
Player ServerTest::guest(const std::string& nickname) {
    std::string udid = "udid-" + nickname;
    EXPECT_EQ(api().post("/account/create", guestBody(udid, nickname)).status, 200);
    return loggedIn(login("silent|" + udid), nickname);
}

Player ServerTest::emailPlayer(const std::string& email, const std::string& password,
                               const std::string& nickname) {
    EXPECT_EQ(api().post("/account/create", emailBody(email, password, nickname)).status, 200);
    return loggedIn(login("email|" + email + "|" + password), nickname);
}

// A failed login is recorded as a test failure but does not stop the test: the Player returned
// then has an empty token and uid.
Player ServerTest::loggedIn(const Answer& a, const std::string& nickname) {
    EXPECT_EQ(a.status, 200) << a.body;
    auto d = parse(a.body);
    Player p;
    p.nickname = nickname;
    if (d.IsObject() && d.HasMember("session_token")) p.token = d["session_token"].GetString();
    if (d.IsObject() && d.HasMember("_id")) p.uid = d["_id"].GetString();
    return p;
}

std::string ServerTest::initialData(const std::vector<std::pair<std::string, const Player*>>& colors) {
    std::vector<int> indices;
    for (const auto& c : colors) indices.push_back(quindal::colorIndex(c.first));
    std::string data = qserver::game::initialState(indices).data;
    // The value only refers to the characters of data, which must outlive it. Writing it as JSON
    // adds the quotes and escapes, so matchBody can paste the result in as it is.
    rapidjson::Value v(data.c_str(), static_cast<rapidjson::SizeType>(data.size()));
    return qjson::toJson(v);
}

std::string ServerTest::matchBody(const std::vector<std::pair<std::string, const Player*>>& colors, int state,
                                  const std::string& turn) {
    // The indices keep the caller's order of colors; initialData builds the same list, so the
    // position and the default turn come from the same starting state.
    std::vector<int> indices;
    for (const auto& c : colors) indices.push_back(quindal::colorIndex(c.first));
    std::string doc =
        R"({"version":0,"type":"turn-based","players":)" + std::to_string(colors.size()) +
        R"(,"creation_date":"2024-01-01 10:00:00","preferences":{"dices":1,"reward":0,"unblock":true,"seis":true},"state":)" +
        std::to_string(state) + R"(,"data":)" + initialData(colors) + R"(,"turn":")" +
        (turn.empty() ? qserver::game::initialState(indices).turn : turn) + "\"";
    // Players are written in this fixed order whatever order the caller gave, with the creator
    // just before its own color. Blue for Ana and then red for Ben gives "red", "creator", "blue".
    // Color names must be among these four.
    static const char* order[] = {"red", "green", "yellow", "blue"};
    for (const char* c : order) {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i].first != c) continue;
            const Player& p = *colors[i].second;
            if (i == 0)
                doc += R"(,"creator":{"uid":")" + p.uid + R"(","color":")" + c + R"(","nickname":")" +
                       p.nickname + "\"}";
            doc += ",\"" + std::string(c) + R"(":{"uid":")" + p.uid + R"(","nickname":")" + p.nickname +
                   R"(","email":"secret@)" + p.nickname + R"(.test","coins":10,"xp":0,"status":0})";
        }
    }
    return doc + "}";
}

std::string ServerTest::createMatch(const Player& creator,
                                    const std::vector<std::pair<std::string, const Player*>>& colors,
                                    int state, const std::string& turn) {
    // The match is always posted with the default state and turn; the requested ones are applied
    // afterwards.
    Answer a = api().post("/data/Partidas/create", matchBody(colors), creator.token);
    EXPECT_EQ(a.status, 200) << a.body;
    auto d = parse(a.body);
    std::string id = d.IsObject() && d.HasMember("_id") ? d["_id"].GetString() : "";
    // Without an id there is nothing to change, and a plain new match needs no change.
    if (id.empty() || (state == 8 && turn.empty())) return id;
    // The service refuses creations in any other state: queries over many matches set it in the store.
    auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
        auto stored = tx.getDocument("Partidas", id);
        if (!stored) return false;
        rapidjson::Document m;
        qjson::parse(stored->json, &m);
        // Only the state, and the turn when one is given, is replaced; the rest stays as the
        // server stored it.
        qjson::setMember(m, "state", rapidjson::Value(state), m.GetAllocator());
        if (!turn.empty())
            qjson::setMember(m, "turn", qjson::textValue(turn, m.GetAllocator()), m.GetAllocator());
        return tx.replaceDocument("Partidas", id, qjson::toJson(m)) == qserver::StoreCode::Ok;
    });
    EXPECT_EQ(outcome, qserver::WriteOutcome::Committed);
    return id;
}

std::vector<std::string> idsOf(const Answer& a) {
    std::vector<std::string> out;
    auto d = parse(a.body);
    // An answer that is no array becomes a single entry holding its body, so a comparison with
    // expected ids fails and shows what the server said.
    if (!d.IsArray()) return {"<not an array: " + a.body + ">"};
    for (const auto& item : d.GetArray())
        if (item.IsObject() && item.HasMember("_id")) out.push_back(item["_id"].GetString());
    return out;
}

}  // namespace nimbotest
