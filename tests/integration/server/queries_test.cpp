// Every query text the screens build, sent as the client sends it, answering the right documents in
// the right order.
#include "common/crypto.h"
#include "qjson/json.h"
#include "service/users.h"
#include "support/server_fixture.h"

using namespace qjson;

namespace nimbotest {
namespace {

// Each test starts with three fresh guests. Data goes in through the API or, where the service
// would settle a value itself, straight into the store; the query under test then runs over HTTP
// and its ids are compared with the expected ones.
class ScreenQueries : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before guest() needs a running server.
        if (IsSkipped() || HasFatalFailure()) return;
        ana = guest("ana");
        ben = guest("ben");
        cris = guest("cris");
    }

    // Experience is settled by the service; the ranking tests set it in the store directly.
    void setXp(const Player& p, int xp) {
        // Loads, changes and saves the user in one write. A missing user or a failed save returns
        // false, and the assertion below accepts only Committed. That assertion leaves setXp
        // alone; the calling test goes on.
        auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
            auto user = qserver::loadUser(tx, p.uid);
            if (!user) return false;
            (*user)["profile"]["xp"].SetInt(xp);
            return qserver::saveUser(tx, p.uid, *user) == qserver::StoreCode::Ok;
        });
        ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
    }

    Answer create(const std::string& collection, const std::string& body, const Player& p) {
        Answer a = api().post("/data/" + collection + "/create", body, p.token);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The answer is
        // returned even after a failure, with its body in the message.
        EXPECT_EQ(a.status, 200) << a.body;
        return a;
    }

    // Only for the answer to a successful create: the body must be an object with a text "_id".
    std::string idOf(const Answer& a) { return parse(a.body)["_id"].GetString(); }

    Player ana, ben, cris;
};

TEST_F(ScreenQueries, lobby_lists_the_players_turn_based_matches_by_state) {
    // The last argument is the state the lobby sorts by. The matches are made with 8, 32 and 1, so
    // the expected order 1, 8, 32 (paused, waiting, done) differs from the order of creation.
    std::string waiting = createMatch(ana, {{"red", &ana}, {"green", &ben}}, 8);
    std::string done = createMatch(ben, {{"yellow", &ben}, {"blue", &ana}}, 32);
    std::string paused = createMatch(ana, {{"green", &ana}, {"yellow", &cris}}, 1);
    createMatch(ben, {{"red", &ben}, {"green", &cris}}, 1);  // without ana
    std::string other = matchBody({{"red", &ana}, {"blue", &cris}});
    // Ana plays in this one too, so only the type condition can keep it out. The 10 is the length
    // of "turn-based"; if the body lacked that text, find would give npos and replace would throw.
    other.replace(other.find("turn-based"), 10, "live");
    create("Partidas", other, ana);

    const std::string& u = ana.uid;
    // A player may sit at any colour, so the uid is looked for in all four seats; Ana is red, blue
    // and green in the matches above.
    std::string query = "{$and:[{$or:[{'red.uid':'" + u + "'},{'green.uid':'" + u + "'},{'yellow.uid':'" + u +
                        "'},{'blue.uid':'" + u + "'}]},{'type':'turn-based'}]}";
    Answer a =
        api().get("/data/Partidas/search", NimboTestClient::searchText(query, 0, "{'state':1}"), ana.token);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(idsOf(a), (std::vector<std::string>{paused, waiting, done}));
}

TEST_F(ScreenQueries, replay_fetches_the_other_players_turns_since_a_version_in_order) {
    std::vector<std::pair<std::string, const Player*>> seats = {
        {"red", &ana}, {"green", &ben}, {"yellow", &cris}};
    std::string game = createMatch(ana, seats, 8, "green");
    // Turns of each player in turn order (green moves first), stored as the service stores them: the
    // query is what is tested here, not the play.
    const char* order[] = {"green", "yellow", "red"};
    // Parallel to order: the same index gives the colour and the player sitting there.
    const Player* by[] = {&ben, &cris, &ana};
    std::vector<std::pair<std::string, int>> sent;  // id, version
    for (int version = 0; version < 8; ++version) {
        std::string id = qserver::newObjectId();
        // The turn passes to the next colour, wrapping around: version 2 is played by red and
        // names green, as 3 % 3 is 0.
        std::string doc = R"({"_id":")" + id + R"(","version":)" + std::to_string(version) +
                          R"(,"app":true,"game":")" + game + R"(","player":")" + order[version % 3] +
                          R"(","turn":")" + order[(version + 1) % 3] +
                          R"(","state":1,"xp":0,"data":"","tiradas":[]})";
        auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
            return tx.insertDocument("Turnos", {id, doc, by[version % 3]->uid}, {}) == qserver::StoreCode::Ok;
        });
        ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
        // Mirrors the query below. Green plays 0, 3, 6, yellow 1, 4, 7 and red 2, 5, so versions
        // 3, 4, 6 and 7 are expected.
        if (std::string(order[version % 3]) != "red" && version >= 2) sent.emplace_back(id, version);
    }
    std::vector<std::string> expected;
    for (const auto& [id, v] : sent) expected.push_back(id);

    std::string query = "{$and:[{'game':'" + game + "'},{'player':{$ne:'red'}},{'version':{$gte:2}}]}";
    Answer a =
        api().get("/data/Turnos/search", NimboTestClient::searchText(query, 0, "{'version':1}"), ana.token);
    EXPECT_EQ(idsOf(a), expected);
}

TEST_F(ScreenQueries, chat_messages_come_back_by_date) {
    std::string game = createMatch(ana, {{"red", &ana}, {"green", &ben}});
    std::vector<std::string> sent;
    for (int i = 0; i < 4; ++i) {
        // Ana and Ben write in turn, so the search has to merge the messages of both players into
        // one sequence.
        const Player& p = i % 2 == 0 ? ana : ben;
        std::string color = i % 2 == 0 ? "red" : "green";
        sent.push_back(idOf(create("Chats",
                                   R"({"version":0,"app":"1.2","game":")" + game + R"(","player":")" + color +
                                       R"(","text":"m)" + std::to_string(i) + "\"}",
                                   p)));
    }
    Answer a = api().get("/data/Chats/search",
                         NimboTestClient::searchText("{'game':'" + game + "'}", 0, "{'date':1}"), ben.token);
    EXPECT_EQ(idsOf(a), sent);
}

TEST_F(ScreenQueries, avatars_newer_than_the_stored_photo_time) {
    auto avatar = [&](const Player& p, int64_t ts) {
        return idOf(create(
            "Avatars", R"({"image":"AAAA","timestamp":)" + std::to_string(ts) + R"(,"uid":")" + p.uid + "\"}",
            p));
    };
    avatar(ana, 100);
    std::string anaNew = avatar(ana, 300);
    std::string benAny = avatar(ben, 50);
    avatar(cris, 10);
    auto cond = [](const std::string& uid, const std::string& time) {
        // The time is put in without quotes, so the query compares numbers.
        return "{$and:[{'uid':'" + uid + "'},{'timestamp':{'$gt':" + time + "}}]}";
    };
    // Each player has a separate threshold: 200 drops Ana's 100 and keeps her 300, 0 keeps Ben's
    // 50, and Cris is not asked for at all.
    std::string query = "{$or:[" + cond(ana.uid, "200") + "," + cond(ben.uid, "0") + "]}";
    Answer a = api().get("/data/Avatars/search", NimboTestClient::searchText(query), cris.token);
    EXPECT_EQ(idsOf(a), (std::vector<std::string>{anaNew, benAny}));
}

TEST_F(ScreenQueries, friends_by_object_ids) {
    std::string query = "{_id:{$in:[{$oid:'" + ben.uid + "'},{$oid:'" + cris.uid + "'}]}}";
    Answer a = api().get("/account/search", NimboTestClient::searchText(query), ana.token);
    std::vector<std::string> ids = idsOf(a);
    // The query asks for no order, so both lists are sorted and compared as sets.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> want = {ben.uid, cris.uid};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ids, want);
}

// The lobby escapes the typed text: regular-expression specials with a backslash, then quotes and
// backslashes for the query text.
std::string nicknameQuery(const std::string& typed, const std::vector<std::string>& excluded) {
    // The order of the two passes matters. "a.b" becomes a\.b and then a\\.b, which the query text
    // reads back as a\.b. Done the other way round, the backslash guarding a quote would itself be
    // escaped and the quote would end the text early.
    std::string regex;
    for (char c : typed) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) regex += '\\';
        regex += c;
    }
    std::string quoted;
    for (char c : regex) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    std::string q = "{$and:[{'profile.nickname':{$regex:'" + quoted + "',$options:'i'}},{'_id':{$nin:[";
    // The comma goes before each id but the first; an empty list gives $nin:[], which leaves
    // nobody out.
    for (size_t i = 0; i < excluded.size(); ++i) q += (i ? ",{$oid:'" : "{$oid:'") + excluded[i] + "'}";
    return q + "]}}]}";
}

TEST_F(ScreenQueries, user_search_matches_the_typed_text_literally_and_leaves_out_self_and_friends) {
    Player quote = guest("o'hara [x]");
    Player braces = guest("Tom{1}");
    Player dots = guest("a.b");
    // A decoy: an unescaped dot in "a.b" would match this nickname as well.
    guest("axb");
    Player anaBis = guest("Anabel");

    struct Case {
        std::string typed;
        std::vector<std::string> want;
    };
    std::vector<Case> cases = {
        {"ANA", {anaBis.uid}},      // case-insensitive, self left out
        {"o'hara [", {quote.uid}},  // quote and bracket are plain characters
        {"m{1}", {braces.uid}},
        {"a.b", {dots.uid}},        // the dot matches only a dot
        {"'}},{'_id':{$ne:'", {}},  // cannot change the query
        {"\\", {}},
    };
    for (const auto& c : cases) {
        Answer a =
            api().get("/account/search",
                      NimboTestClient::searchText(nicknameQuery(c.typed, {ana.uid}), 0, ""), ana.token);
        // Some cases want no ids, so the status is checked too, to tell an empty result from a
        // refused query.
        EXPECT_EQ(a.status, 200) << c.typed << ": " << a.body;
        EXPECT_EQ(idsOf(a), c.want) << c.typed;
    }
    // Friends are left out too.
    Answer a = api().get("/account/search",
                         NimboTestClient::searchText(nicknameQuery("a", {ana.uid, anaBis.uid, dots.uid})),
                         ana.token);
    // Of the nicknames containing an "a", only "o'hara [x]" and "axb" are not excluded.
    for (const auto& id : idsOf(a)) EXPECT_TRUE(id != ana.uid && id != anaBis.uid && id != dots.uid);
}

TEST_F(ScreenQueries, ranking_orders_by_experience_and_counts_those_above) {
    // Descending order is Ben 120, Cris 80, Ana 50. Pages of two put Ana alone on the second,
    // which skips 2.
    setXp(ana, 50);
    setXp(ben, 120);
    setXp(cris, 80);
    Answer top = api().get("/account/search",
                           NimboTestClient::searchText("{_id:{$ne:'0'}}", 2, "{profile.xp:-1}"), ana.token);
    EXPECT_EQ(idsOf(top), (std::vector<std::string>{ben.uid, cris.uid}));
    Answer rest =
        api().get("/account/search", NimboTestClient::searchText("{_id:{$ne:'0'}}", 2, "{profile.xp:-1}", 2),
                  ana.token);
    EXPECT_EQ(idsOf(rest), (std::vector<std::string>{ana.uid}));
    // The comparison is strict: above 50 are Ben and Cris but not Ana herself, which makes her
    // third; above 120 there is nobody, so Ben is first.
    EXPECT_EQ(api().get("/account/count", "query={profile.xp:{$gt:50}}", ana.token).body, R"({"count":2})");
    EXPECT_EQ(api().get("/account/count", "query={profile.xp:{$gt:120}}", ana.token).body, R"({"count":0})");
    // A number never compares with a text.
    EXPECT_EQ(api().get("/account/count", "query={profile.xp:{$gt:'1'}}", ana.token).body, R"({"count":0})");
}

}  // namespace
}  // namespace nimbotest
