// The data API's per-collection rules over real HTTP: who creates, reads, changes and deletes what.
#include <ctime>

#include "support/server_fixture.h"

namespace nimbotest {
namespace {

// Gives each test three guests: ana and ben usually share a match or own the document under test,
// and eve is the outsider whose token shows what a stranger gets.
class Documents : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // checked here before the guests are requested.
        if (IsSkipped() || HasFatalFailure()) return;
        ana = guest("ana");
        ben = guest("ben");
        eve = guest("eve");  // plays in no match of these tests
    }

    // Red's first turn on a fresh red and yellow match: every piece at home, so the first die plays as
    // a five and brings piece 1 out; yellow is to move.
    std::string turnBody(const std::string& game, const std::string& player, int version) {
        // The edits are made on text, and each find takes the first occurrence only. If
        // initialData changes so that a pattern is gone, find gives npos and replace throws
        // std::out_of_range, so the test fails instead of sending an unedited board.
        std::string data = initialData({{"red", &ana}, {"yellow", &ben}});
        data.replace(data.find(": 8,"), 4, ": 1,");                 // "estado" 8 becomes 1
        // The board is JSON inside a JSON string, so its quotes carry backslashes. The raw literal
        // keeps them, which makes the pattern 7 characters long: three letters, two quotes and two
        // backslashes.
        data.replace(data.find(R"(\"red\")"), 7, R"(\"yellow\")");  // "turno" red becomes yellow
        data.replace(data.find("[97,"), 4, "[5,");
        data.replace(data.find("[0,0,0,0]"), 9, "[0,0,1,0]");  // red's records: piece 1 moved last
        // Only game, player and version vary; the board and the next turn stay those of red's
        // move. A refused call therefore differs from the accepted one just in whom or what it
        // names. The data goes in without added quotes because initialData brings its own.
        return R"({"version":)" + std::to_string(version) + R"(,"app":true,"game":")" + game +
               R"(","player":")" + player + R"(","turn":"yellow","state":1,"xp":0,"data":)" + data +
               R"(,"initial_data":"i","tiradas":[{"data":"p","dice":[5]}]})";
    }

    Player ana, ben, eve;
};

TEST_F(Documents, a_match_is_created_by_its_creator_and_read_by_its_players_only) {
    Answer created =
        api().post("/data/Partidas/create", matchBody({{"red", &ana}, {"green", &ben}}), ana.token);
    ASSERT_EQ(created.status, 200) << created.body;
    auto d = parse(created.body);
    std::string id = d["_id"].GetString();
    EXPECT_EQ(id.size(), 24u);
    EXPECT_EQ(d["version"].GetInt(), 0);
    // The search covers the whole raw body, so an address left under either color would be found.
    EXPECT_EQ(created.body.find("secret@"), std::string::npos)
        << "entries copy user records; their e-mail is dropped";
    EXPECT_STREQ(d["red"]["nickname"].GetString(), "ana");

    EXPECT_EQ(api().get("/data/Partidas/get/" + id, "", ben.token).status, 200);
    // A stranger gets 404, as for a match that does not exist, while a request without a token
    // gets 401.
    EXPECT_EQ(api().get("/data/Partidas/get/" + id, "", eve.token).status, 404);
    EXPECT_EQ(api().get("/data/Partidas/get/" + id, "", "").status, 401);
    std::string all = NimboTestClient::searchText("{}");
    // The empty query excludes nothing by itself, so the difference between ben's one id and eve's
    // empty list comes from the server's own filter. The count below must apply that filter too,
    // or it would tell eve that a match exists.
    EXPECT_EQ(idsOf(api().get("/data/Partidas/search", all, ben.token)), std::vector<std::string>{id});
    EXPECT_TRUE(idsOf(api().get("/data/Partidas/search", all, eve.token)).empty());
    EXPECT_EQ(api().get("/data/Partidas/count", "query={}", eve.token).body, R"({"count":0})");

    // Matches are changed by the service only.
    EXPECT_EQ(api().post("/data/Partidas/update", R"({"_id":")" + id + R"(","state":32})", ana.token).status,
              403);
    // The refusal holds for both verbs and both players: the creator by POST above, the other
    // player by PUT here.
    EXPECT_EQ(
        api().put("/data/Partidas/update", R"({"_id":")" + id + R"(","turn":"green"})", ben.token).status,
        403);
}

TEST_F(Documents, match_creation_rules) {
    struct Case {
        const char* what;
        std::string body;
        const Player* sender;
        int status;
    };
    // In the 403 rows the sender is missing from the match she posts. In the 400 rows ana sends,
    // and where there is a match she plays in it, so the body alone is at fault.
    std::vector<Case> cases = {
        {"outsider names the creator", matchBody({{"red", &ana}, {"green", &ben}}), &eve, 403},
        {"creator is not a player", matchBody({{"red", &eve}, {"green", &ben}}), &ana, 403},
        {"one player", matchBody({{"red", &ana}}), &ana, 400},
        {"one player on two colors", matchBody({{"red", &ana}, {"green", &ana}}), &ana, 400},
        {"players count wrong",
         [&] {
             // Two colors are filled but the count says 3. The pattern is 11 characters long,
             // quotes and colon included.
             std::string b = matchBody({{"red", &ana}, {"green", &ben}});
             return b.replace(b.find("\"players\":2"), 11, "\"players\":3");
         }(),
         &ana, 400},
        {"not an object", "[1,2]", &ana, 400},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's text tells which one
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(api().post("/data/Partidas/create", c.body, c.sender->token).status, c.status) << c.what;
}

TEST_F(Documents, turns_and_chats_are_written_by_a_player_as_their_own_color) {
    std::string game = createMatch(ana, {{"red", &ana}, {"yellow", &ben}});
    // Red moves first in a fresh match, so ana asks for the roll before she posts the turn that
    // plays it.
    ASSERT_EQ(api().post("/run/tirada", R"({"game":")" + game + R"(","roll":0})", ana.token).status, 200);
    Answer applied = api().post("/data/Turnos/create", turnBody(game, "red", 0), ana.token);
    EXPECT_EQ(applied.status, 200) << applied.body;
    // This and the next three posts repeat version 0 after a turn has been stored, yet the
    // expected answers concern the sender, the match and the color.
    EXPECT_EQ(api().post("/data/Turnos/create", turnBody(game, "yellow", 0), ana.token).status, 403);
    EXPECT_EQ(api().post("/data/Turnos/create", turnBody(game, "red", 0), eve.token).status, 404);
    // The id of 24 zeros has the length of a real one, so this asks for a well-formed match that
    // does not exist.
    EXPECT_EQ(
        api().post("/data/Turnos/create", turnBody("000000000000000000000000", "red", 0), ana.token).status,
        404);
    EXPECT_EQ(api().post("/data/Turnos/create", turnBody(game, "purple", 0), ana.token).status, 400);

    std::string chat = R"({"version":0,"app":"1.2","game":")" + game +
                       R"(","player":"yellow","text":"hola","red":{"uid":")" + ana.uid +
                       R"(","nickname":"ana"}})";
    Answer sent = api().post("/data/Chats/create", chat, ben.token);
    ASSERT_EQ(sent.status, 200);
    EXPECT_TRUE(parse(sent.body).HasMember("date")) << "the service stamps chat messages";
    // The body ben just sent is refused from ana: she plays in the match, but as red, not yellow.
    EXPECT_EQ(api().post("/data/Chats/create", chat, ana.token).status, 403);

    std::string q = NimboTestClient::searchText("{'game':'" + game + "'}");
    // Five turns were posted and one accepted, so a single result also shows that the refused ones
    // left nothing behind.
    EXPECT_EQ(idsOf(api().get("/data/Turnos/search", q, ben.token)).size(), 1u);
    EXPECT_TRUE(idsOf(api().get("/data/Turnos/search", q, eve.token)).empty());
    EXPECT_TRUE(idsOf(api().get("/data/Chats/search", q, eve.token)).empty());

    // Read by the match's players whatever the query names, by id as well.
    std::string all = NimboTestClient::searchText("{}");
    EXPECT_EQ(idsOf(api().get("/data/Chats/search", all, ana.token)).size(), 1u);
    EXPECT_TRUE(idsOf(api().get("/data/Chats/search", all, eve.token)).empty());
    EXPECT_EQ(parse(api().get("/data/Turnos/count", all, eve.token).body)["count"].GetInt(), 0);
    // The parsed document is a temporary that lives until the end of this statement; copying into
    // a std::string keeps the id usable afterwards.
    std::string turnId = parse(api().get("/data/Turnos/search", q, ana.token).body)[0]["_id"].GetString();
    EXPECT_EQ(api().get("/data/Turnos/get/" + turnId, "", ben.token).status, 200);
    EXPECT_EQ(api().get("/data/Turnos/get/" + turnId, "", eve.token).status, 404);

    // Turns and messages stay with their match.
    EXPECT_EQ(api().del("/data/Turnos/delete/" + turnId, ana.token).status, 403);
}

TEST_F(Documents, avatars_are_read_by_all_and_written_by_their_owner) {
    Answer mine = api().post("/data/Avatars/create",
                             R"({"image":"AAAA","timestamp":100,"uid":")" + ana.uid + "\"}", ana.token);
    ASSERT_EQ(mine.status, 200);
    std::string id = parse(mine.body)["_id"].GetString();
    EXPECT_EQ(api()
                  .post("/data/Avatars/create", R"({"image":"AAAA","timestamp":1,"uid":")" + ana.uid + "\"}",
                        eve.token)
                  .status,
              403);

    EXPECT_EQ(api().get("/data/Avatars/get/" + id, "", eve.token).status, 200);
    // POST overwrites the avatar, PUT merges into it.
    Answer overwritten = api().post("/data/Avatars/update",
                                    R"({"_id":")" + id + R"(","image":"BBBB","timestamp":200})", ana.token);
    ASSERT_EQ(overwritten.status, 200) << overwritten.body;
    auto o = parse(overwritten.body);
    EXPECT_STREQ(o["image"].GetString(), "BBBB");
    // The overwriting body carried no uid, so the owner must survive a POST that replaces the
    // rest.
    EXPECT_STREQ(o["uid"].GetString(), ana.uid.c_str());
    // Avatars can be read by others, so a stranger's write gets 403 here and not the 404 that
    // hides a match.
    EXPECT_EQ(
        api().put("/data/Avatars/update", R"({"_id":")" + id + R"(","image":"CCCC"})", ben.token).status,
        403);
    // Even the owner may not pass the avatar to another uid.
    EXPECT_EQ(
        api()
            .put("/data/Avatars/update", R"({"_id":")" + id + R"(","uid":")" + ben.uid + "\"}", ana.token)
            .status,
        403);
    // The refused delete goes first: ana's 200 after it shows the avatar was still there, and the
    // final 404 that it is gone.
    EXPECT_EQ(api().del("/data/Avatars/delete/" + id, ben.token).status, 403);
    EXPECT_EQ(api().del("/data/Avatars/delete/" + id, ana.token).status, 200);
    EXPECT_EQ(api().get("/data/Avatars/get/" + id, "", ana.token).status, 404);
}

// Screens fetch a photo whose "timestamp" is newer than the one they stored: an owner's clock far
// ahead would have every friend download it on every visit, so the server keeps it to its own time.
TEST_F(Documents, an_avatar_timestamp_is_never_ahead_of_the_servers_clock) {
    // Taken before the first request, so a stamp the server sets afterwards should not be lower.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    auto stamp = [](const Answer& a) { return parse(a.body)["timestamp"].GetInt64(); };
    Answer future =
        api().post("/data/Avatars/create",
                   R"({"image":"AAAA","timestamp":99999999999,"uid":")" + ana.uid + "\"}", ana.token);
    ASSERT_EQ(future.status, 200) << future.body;
    const std::string id = parse(future.body)["_id"].GetString();
    // The lower bound rules out a cure that merely zeroes a bad stamp; the upper one leaves an
    // hour of slack.
    EXPECT_GE(stamp(future), now);
    EXPECT_LE(stamp(future), now + 3600);
    const struct {
        const char* method;
        std::string timestamp;
        // True means the stored value must equal the one sent; false means it only has to be at
        // most an hour past now. A day ahead, 86400 seconds, is well over those 3600.
        bool kept;
    } cases[] = {
        {"POST", std::to_string(now - 50), true},      // the owner's clock behind: as sent
        {"PUT", std::to_string(now + 30), true},       // a little ahead: as sent
        {"PUT", "1e300", false},                       // a number past any integer
        {"POST", std::to_string(now + 86400), false},  // a day ahead
    };
    for (const auto& c : cases) {
        // The timestamp is inserted without quotes, so 1e300 arrives as a JSON number and not as
        // text.
        const std::string body = R"({"_id":")" + id + R"(","image":"BBBB","timestamp":)" + c.timestamp + "}";
        Answer a = std::string(c.method) == "POST" ? api().post("/data/Avatars/update", body, ana.token)
                                                   : api().put("/data/Avatars/update", body, ana.token);
        ASSERT_EQ(a.status, 200) << c.timestamp << ": " << a.body;
        // Read back through ben, so the check is on what other players receive and not on the
        // update's own answer.
        auto d = parse(api().get("/data/Avatars/get/" + id, "", ben.token).body);
        ASSERT_TRUE(d["timestamp"].IsNumber()) << c.timestamp;
        // A kept stamp is compared exactly as an integer. A replaced one is read as a double,
        // which could still hold 1e300 and fail the bound properly if it had been stored.
        if (c.kept)
            EXPECT_EQ(d["timestamp"].GetInt64(), std::stoll(c.timestamp));
        else
            EXPECT_LE(d["timestamp"].GetDouble(), double(now + 3600)) << c.timestamp;
    }
}

TEST_F(Documents, random_match_requests_are_their_senders_own) {
    std::string body =
        R"({"creation_date":"2024-01-01 10:00:00","status":0,"timestamp":1,"sender":{"uid":")" + ana.uid +
        R"(","nickname":"ana","coins":10}})";
    // The same body goes out under both tokens, the wrong one first. Ana's count of 1 below then
    // shows that the refused request was not stored.
    EXPECT_EQ(api().post("/data/PartidasAleatorias/create", body, ben.token).status, 403);
    ASSERT_EQ(api().post("/data/PartidasAleatorias/create", body, ana.token).status, 200);
    EXPECT_EQ(api().get("/data/PartidasAleatorias/count", "query={}", ana.token).body, R"({"count":1})");
    EXPECT_EQ(api().get("/data/PartidasAleatorias/count", "query={}", ben.token).body, R"({"count":0})");
}

TEST_F(Documents, deleting_a_match_follows_the_lobbys_rule) {
    std::string running = createMatch(ana, {{"red", &ana}, {"green", &ben}});
    // A match ends when all but one player leave; a new match is always a running one.
    std::string finished = createMatch(ana, {{"red", &ana}, {"green", &ben}});
    // Green's leaving turn: with two players, one leaving means one remains, and that ends the
    // match.
    std::string left = R"({"version":0,"app":true,"game":")" + finished +
                       R"(","player":"green","turn":"green","state":1,"type":1,"data":)" +
                       initialData({{"red", &ana}, {"green", &ben}}) + R"(,"tiradas":[]})";
    ASSERT_EQ(api().post("/data/Turnos/create", left, ben.token).status, 200);
    // While the match runs, not even its creator may delete it.
    EXPECT_EQ(api().del("/data/Partidas/delete/" + running, ana.token).status, 403);
    EXPECT_EQ(api().del("/data/Partidas/delete/" + running, ben.token).status, 403);
    // Once it is over, ben still gets 403 as a player who did not create it, and eve 404 as a
    // stranger. Both attempts must come before ana's delete, after which she gets 404 herself.
    EXPECT_EQ(api().del("/data/Partidas/delete/" + finished, ben.token).status, 403);
    EXPECT_EQ(api().del("/data/Partidas/delete/" + finished, eve.token).status, 404);
    EXPECT_EQ(api().del("/data/Partidas/delete/" + finished, ana.token).status, 200);
    EXPECT_EQ(api().del("/data/Partidas/delete/" + finished, ana.token).status, 404);
}

TEST_F(Documents, sizes_and_names_are_bounded) {
    std::string game = createMatch(ana, {{"red", &ana}, {"green", &ben}});
    std::string longText(20000, 'a');
    // Ana writes as her own color in her own match, so the 20000 characters of text are the reason
    // for the 413.
    std::string chat = R"({"game":")" + game + R"(","player":"red","text":")" + longText + "\"}";
    EXPECT_EQ(api().post("/data/Chats/create", chat, ana.token).status, 413);
    // A valid token does not help here: collection names the data API does not serve, and an id
    // made of path segments, are answered as not found.
    EXPECT_EQ(api().post("/data/Users/create", "{}", ana.token).status, 404);
    EXPECT_EQ(api().post("/data/_users/create", "{}", ana.token).status, 404);
    EXPECT_EQ(api().get("/data/Partidas/get/../../etc", "", ana.token).status, 404);
}

}  // namespace
}  // namespace nimbotest
