// The data API of the game's client against the real server, on the five collections, as the players
// of a match and as an outsider: the documents the screens write, the query texts they build, and
// what each player may not read or write.
#include <gmock/gmock.h>

#include <algorithm>
#include <regex>

#include "client_server_fixture.h"
#include "nimbo_request.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_script.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "support/turn_builder.h"

namespace client_server {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Home squares: four per color from 97, in the turn order red, green, yellow, blue.
constexpr int kFirstHomeSquare = 97;
constexpr const char* kTurnOrder[] = {"red", "green", "yellow", "blue"};

// The color must be one of the four names, since the loop ends only on a match. Green has index 1
// and starts at 97 + 4 = 101; blue has index 3 and starts at 109.
int firstHomeSquare(const std::string& color) {
    int index = 0;
    while (color != kTurnOrder[index]) ++index;
    return kFirstHomeSquare + 4 * index;
}

// A state text as the rules core writes it: colors in map order, every piece on its home square.
std::string stateText(const std::vector<std::string>& colors, int estado, const std::string& turno) {
    std::string text = "{ \"estado\" : " + std::to_string(estado) + ", \"turno\" : \"" + turno + "\"";
    // Walks the fixed name order instead of the caller's list, so the order of `colors` does not
    // matter: for red and green it writes green on 101 to 104 first, then red on 97 to 100.
    for (const std::string color : {"blue", "green", "red", "yellow"}) {
        if (std::find(colors.begin(), colors.end(), color) == colors.end()) continue;
        const int home = firstHomeSquare(color);
        text += ", \"" + color + "\" : [" + std::to_string(home) + "," + std::to_string(home + 1) + "," +
                std::to_string(home + 2) + "," + std::to_string(home + 3) + "], \"" + color +
                ".c\" : [0,0,0,0]";
    }
    return text + "}";
}

// Gives each test three signed-up players and wraps the client's data calls in once(). Requests
// act for whoever is logged in, so the last become() or signUp() decides whose rights a check
// exercises. The builders below produce JSON text, which the tests may alter before sending it.
class ClientDocuments : public ClientServerTest {
protected:
    void SetUp() override {
        ClientServerTest::SetUp();
        // The sign-ups need a running server and client.
        if (IsSkipped() || HasFatalFailure()) return;
        ben = signUp("Ben");
        dani = signUp("Dani");
        ana = signUp("Ana");  // the client ends logged in as Ana
    }

    // The client gets a pointer to `doc`, which stays alive until once() has returned with the
    // answer.
    Reply create(const std::string& collection, const std::string& json) {
        rapidjson::Document doc = parseJson(json);
        EXPECT_TRUE(doc.IsObject()) << json;
        return once(
            [&](Probe* p) { NimboSDKData::create(collection, &doc, p, NIMBO_DATA_HANDLER(Probe::onData)); });
    }
    // A refused create is recorded as a non-fatal failure and gives an empty id, so the calling
    // test goes on with "" and its later requests fail as well.
    std::string createdId(const std::string& collection, const std::string& json) {
        Reply r = create(collection, json);
        EXPECT_TRUE(r.success) << collection << ": " << r.json;
        rapidjson::Document d = r.document();
        return d.IsObject() && d.HasMember("_id") ? d["_id"].GetString() : "";
    }
    Reply get(const std::string& collection, const std::string& id) {
        return once(
            [&](Probe* p) { NimboSDKData::get(collection, id, p, NIMBO_DATA_HANDLER(Probe::onData)); });
    }
    // There is no separate id argument: the JSON itself must carry the "_id" of the document to
    // change.
    Reply update(const std::string& collection, const std::string& json, bool overwrite) {
        rapidjson::Document doc = parseJson(json);
        return once([&](Probe* p) {
            NimboSDKData::update(collection, &doc, overwrite, p, NIMBO_DATA_HANDLER(Probe::onData));
        });
    }
    Reply remove(const std::string& collection, const std::string& id) {
        return once(
            [&](Probe* p) { NimboSDKData::remove(collection, id, p, NIMBO_BOOL_HANDLER(Probe::onBool)); });
    }
    // The tests leave limit at 0 where they expect the complete result.
    Reply search(const std::string& collection, const std::string& query, int limit = 0,
                 const std::string& sort = "", int skip = 0) {
        return once([&](Probe* p) {
            NimboSDKData::search(collection, query, limit, sort, skip, p, NIMBO_DATA_HANDLER(Probe::onData));
        });
    }
    Reply count(const std::string& collection, const std::string& query) {
        return once(
            [&](Probe* p) { NimboSDKData::count(collection, query, p, NIMBO_LONG_HANDLER(Probe::onLong)); });
    }

    // A player entry: a copy of the player's cached record with "status" 0.
    static std::string entry(const Account& a) {
        // The e-mail is part of what is sent; the first match test checks that it does not come
        // back.
        return R"({"uid":")" + a.uid + R"(","nickname":")" + a.nickname + R"(","email":")" + a.email +
               R"(","language":"es","app":"1.2","location":"Sevilla","accountType":"nimbo","coins":"100","xp":0,"wins":0,"guest":false,"status":0})";
    }

    // A text as a JSON string.
    static std::string quoted(const std::string& text) {
        // Escapes quotes and backslashes and nothing else, so the text must hold no control
        // characters such as line breaks. The state texts are a single line.
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    static std::vector<std::string> colorsOf(
        const std::vector<std::pair<std::string, const Account*>>& slots) {
        std::vector<std::string> colors;
        for (const auto& slot : slots) colors.push_back(slot.first);
        return colors;
    }

    // The match document as the lobby writes it, with a stake of 10; the first slot is the creator's.
    // The first color in name order moves first.
    static std::string matchDocument(const std::vector<std::pair<std::string, const Account*>>& slots,
                                     const std::string& turn = "") {
        // Ends up as the earliest color in name order that has a slot: green for red and green,
        // blue for yellow and blue, red for red and yellow. The slot order plays no part in it.
        std::string first;
        for (const std::string color : {"blue", "green", "red", "yellow"})
            for (const auto& slot : slots)
                if (first.empty() && slot.first == color) first = color;
        // The reward is 10 per slot, so two players give 20. A `turn` argument replaces only the
        // top-level "turn"; the state text inside "data" still names the first color, so the two
        // can be made to disagree.
        std::string doc = R"({"version":0,"type":"turn-based","players":)" + std::to_string(slots.size()) +
                          R"(,"creation_date":")" + NimboRequest::getCurrentDate() +
                          R"(","preferences":{"dices":1,"reward":)" + std::to_string(10 * slots.size()) +
                          R"(,"unblock":true,"seis":true},"state":8,"data":)" +
                          quoted(stateText(colorsOf(slots), 8, first)) + R"(,"turn":")" +
                          (turn.empty() ? first : turn) + "\"";
        // Entries are written in turn order, whatever the slot order. The creator is found by slot
        // index 0: with Ana first as yellow and Dani second as blue, "creator" names Ana with
        // yellow and stands right before her entry.
        for (const char* color : {"red", "green", "yellow", "blue"}) {
            for (size_t i = 0; i < slots.size(); ++i) {
                if (slots[i].first != color) continue;
                const Account& a = *slots[i].second;
                if (i == 0)
                    doc += R"(,"creator":{"uid":")" + a.uid + R"(","color":")" + color + R"(","nickname":")" +
                           a.nickname + "\"}";
                doc += ",\"" + std::string(color) + "\":" + entry(a);
            }
        }
        return doc + "}";
    }

    // Roll k of the current turn of a match, dealt to the logged-in player at `position`.
    Reply tirada(const std::string& game, int roll, const std::string& position = "") {
        return once([&](Probe* p) {
            NimboSDKScript::tirada(game, roll, position, p, NIMBO_DATA_HANDLER(Probe::onData));
        });
    }

    // One turn of the logged-in player, played by the rules core with the dice the server deals.
    Reply playTurn(nimbotest::TurnBuilder& builder, const std::string& game) {
        // The logged-in player must be in the match and to move: the match is read, the dice are
        // dealt and the turn is written, all under the current session. The match's members are
        // used unchecked, so it has to be readable.
        rapidjson::Document m = get("Partidas", game).document();
        // Called by the builder for roll k with the position reached so far; each call is a
        // complete request to the server. Roll 0 is sent with no position.
        auto rolls = [&](int k, const std::string& position) {
            std::vector<int> dice;
            Reply r = tirada(game, k, k > 0 ? position : "");
            // A refused roll hands the builder an empty list.
            if (!r.success) return dice;
            rapidjson::Document d = r.document();
            for (const auto& v : d["dice"].GetArray()) dice.push_back(v.GetInt());
            return dice;
        };
        nimbotest::BuiltTurn t = builder.play(game, m["data"].GetString(), m["version"].GetInt64(),
                                              m["turn"].GetString(), nimbotest::RollSource(rolls));
        return create("Turnos", t.body);
    }

    // A resignation of `color` from the match as it stands.
    std::string resignation(const std::string& game, const std::string& color) {
        // Reads the match under the current session, so it must be built while one of its players
        // is logged in, even if someone else is to send it. The state text goes back unchanged,
        // with the match's current version.
        rapidjson::Document m = get("Partidas", game).document();
        return R"({"version":)" + std::to_string(m["version"].GetInt64()) + R"(,"app":true,"game":")" + game +
               R"(","player":")" + color + R"(","turn":")" + color + R"(","state":1,"type":1,"data":)" +
               quoted(m["data"].GetString()) + R"(,"tiradas":[]})";
    }

    // The lobby's match list query.
    static std::string matchListQuery(const std::string& u) {
        // A player's entry is stored under the color, not in a list, so the uid has to be looked
        // for under all four names. The text is passed to the client as it stands, with single
        // quotes and bare operators.
        return "{$and:[{$or:[{'red.uid':'" + u + "'},{'green.uid':'" + u + "'},{'yellow.uid':'" + u +
               "'},{'blue.uid':'" + u + "'}]},{'type':'turn-based'}]}";
    }

    std::string chatDocument(const std::string& game, const std::string& color,
                             const std::string& text) const {
        // `text` is inserted as it is, so quotes in it must already be escaped for JSON. The two
        // entries are fixed, which suits a match with Ana as red and Ben as green.
        return R"({"version":0,"app":"1.2","game":")" + game + R"(","player":")" + color + R"(","text":")" +
               text + R"(","green":{"uid":")" + ben.uid + R"(","nickname":"Ben"},"red":{"uid":")" + ana.uid +
               R"(","nickname":"Ana"}})";
    }

    Account ana, ben, dani;
};

// regex_match has to cover the whole string, so a longer id or one with capital letters fails.
bool looksLikeObjectId(const std::string& id) {
    return std::regex_match(id, std::regex("[0-9a-f]{24}"));
}

// Works with three matches of Ana's: `game` with Ben stays as created, `finished` with Dani ends
// by resignation, and `waiting` with Ben has one turn played. Ben and then Dani check what they
// can reach, and Ana deletes the finished one at the end.
TEST_F(ClientDocuments, matches_are_written_by_their_players_and_read_only_by_them) {
    Reply made = create("Partidas", matchDocument({{"red", &ana}, {"green", &ben}}));
    ASSERT_TRUE(made.success) << made.json;
    rapidjson::Document m = made.document();
    const std::string game = m["_id"].GetString();
    EXPECT_TRUE(looksLikeObjectId(game)) << game;
    // rfind with position 0 looks at the start of the text alone, so this is a prefix test.
    EXPECT_EQ(made.json.rfind(R"({"_id":")", 0), 0u) << "the id comes first";
    EXPECT_STREQ(m["red"]["nickname"].GetString(), "Ana");
    EXPECT_EQ(m["version"].GetInt(), 0);
    EXPECT_EQ(made.json.find("@example.org"), std::string::npos) << "entries are stored without e-mail";

    // Matches naming someone else as creator, or leaving the sender out, are refused.
    EXPECT_FALSE(create("Partidas", matchDocument({{"green", &ben}, {"red", &ana}})).success);
    EXPECT_FALSE(create("Partidas", matchDocument({{"red", &ben}, {"blue", &dani}})).success);
    // One match Dani leaves (so it is finished), one where Ben, red, has played his first turn.
    const std::string finished = createdId("Partidas", matchDocument({{"yellow", &ana}, {"blue", &dani}}));
    // Red comes before yellow in name order, so Ben is to move and can play at once.
    const std::string waiting = createdId("Partidas", matchDocument({{"yellow", &ana}, {"red", &ben}}));
    become(dani);
    ASSERT_TRUE(create("Turnos", resignation(finished, "blue")).success);
    become(ben);
    nimbotest::TurnBuilder builder(3);
    ASSERT_TRUE(playTurn(builder, waiting).success);
    become(ana);
    // These states are asserted first because the order of the lists checked below depends on
    // them.
    ASSERT_EQ(get("Partidas", finished).document()["state"].GetInt(), 32);
    ASSERT_EQ(get("Partidas", waiting).document()["state"].GetInt(), 1);

    become(ben);
    Reply seen = get("Partidas", game);
    ASSERT_TRUE(seen.success);
    // Compares the whole text: Ben reads exactly what Ana was answered when she created the match.
    EXPECT_EQ(seen.json, made.json);
    // Sorting by state puts `waiting`, now at 1, before `game`, still at the 8 it was created
    // with.
    Reply list = search("Partidas", matchListQuery(ben.uid), 0, "{'state':1}");
    EXPECT_THAT(idsOf(list), ElementsAre(waiting, game));
    EXPECT_EQ(count("Partidas", matchListQuery(ben.uid)).count, 2);
    // Only the service changes a match, and an unfinished one is not deleted by a non-creator.
    EXPECT_FALSE(update("Partidas", seen.json, true).success);
    EXPECT_FALSE(update("Partidas", seen.json, false).success);
    EXPECT_FALSE(remove("Partidas", game).success);
    EXPECT_FALSE(remove("Partidas", finished).success) << "Ben plays in neither";

    become(dani);
    Reply outsider = get("Partidas", game);
    EXPECT_FALSE(outsider.success);
    EXPECT_FALSE(outsider.hasPayload);
    EXPECT_THAT(idsOf(search("Partidas", matchListQuery(ana.uid), 0, "{'state':1}")), ElementsAre(finished))
        << "a query naming another player reaches only the matches Dani plays in";
    // The query names no player, yet Dani's count is 1 while three matches are stored.
    EXPECT_EQ(count("Partidas", "{'type':'turn-based'}").count, 1);
    EXPECT_FALSE(remove("Partidas", game).success);

    // "Jugar otra vez": the old finished match goes, through the do-nothing receiver.
    become(ana);
    // No probe receives this answer, so once() cannot wait for it. The receiver's log line is the
    // sign that it came, and the 1 in it stands for success.
    NimboSDKData::remove("Partidas", finished, NimboReceiver::sharedInstance(),
                         NIMBO_BOOL_HANDLER(NimboReceiver::nimboResponse_nothing));
    ASSERT_TRUE(runFramesUntil([&] {
        for (const auto& line : logLines())
            if (line.find("nimboResponse_nothing: 1") != std::string::npos) return true;
        return false;
    }));
    EXPECT_FALSE(get("Partidas", finished).success);
}

TEST_F(ClientDocuments, a_match_cannot_be_created_cancelled_or_forged) {
    // Nobody holding the color whose turn it is would make a match nobody can play, resign or win.
    EXPECT_FALSE(create("Partidas", matchDocument({{"red", &ana}, {"green", &ben}}, "blue")).success);
    // Uses the default turn, so the stake changed below is the only difference from a match the
    // service accepts.
    std::string forged = matchDocument({{"red", &ana}, {"green", &ben}});
    // 11 is the length of the text being replaced, "reward":20. A reward of 2000 for two players
    // means a stake of 1000 each.
    forged.replace(forged.find(R"("reward":20)"), 11, R"("reward":2000)");
    EXPECT_FALSE(create("Partidas", forged).success) << "a stake above 100";
    // Counted as Ana, who is a player in both refused matches and would see them if they had been
    // stored.
    EXPECT_EQ(count("Partidas", "{}").count, 0);
}

TEST_F(ClientDocuments, the_player_to_move_is_dealt_the_dice_one_roll_after_another) {
    // Red comes before yellow in name order, so Ana is to move.
    const std::string game = createdId("Partidas", matchDocument({{"red", &ana}, {"yellow", &ben}}));
    EXPECT_FALSE(tirada(game, 1).success) << "roll 1 before roll 0 reads ahead";
    Reply first = tirada(game, 0);
    ASSERT_TRUE(first.success) << first.json;
    rapidjson::Document d = first.document();
    EXPECT_EQ(d["version"].GetInt(), 0);
    // The match was created with "dices":1, so a roll holds one number. Its value is the server's
    // choice, hence the range checks.
    ASSERT_EQ(d["dice"].Size(), 1u);
    EXPECT_GE(d["dice"][0].GetInt(), 1);
    EXPECT_LE(d["dice"][0].GetInt(), 6);
    EXPECT_EQ(tirada(game, 0).json, first.json) << "asking again gives the same roll";
    become(ben);
    EXPECT_FALSE(tirada(game, 0).success) << "only the player to move is dealt";
    become(dani);
    EXPECT_FALSE(tirada(game, 0).success) << "nor anyone outside the match";
}

// Six turns are played on versions 0 to 5, Ben on the even ones and Ana on the odd ones, and Ben's
// resignation follows on version 6. turns[v] is therefore the turn played on version v, which the
// queries further down rely on.
TEST_F(ClientDocuments, turns_are_written_in_turn_as_the_senders_own_color_and_replayed_in_version_order) {
    const std::string game = createdId("Partidas", matchDocument({{"red", &ana}, {"green", &ben}}));
    ASSERT_FALSE(game.empty());
    // Ben (green, first in name order) and Ana (red) take turns with the dice the server deals; each
    // turn carries the version of the match it was played on.
    std::vector<std::string> turns;
    nimbotest::TurnBuilder builder(11);
    for (int version = 0; version < 6; ++version) {
        const bool green = version % 2 == 0;
        become(green ? ben : ana);
        Reply played = playTurn(builder, game);
        // Fatal on purpose of the indexes: a missing turn would shift all later entries of
        // `turns`.
        ASSERT_TRUE(played.success) << played.json;
        turns.push_back(played.document()["_id"].GetString());
        // Done once, right after Ben's first turn: the match has moved on to version 1 and Ana is
        // to move, while Ben is still logged in.
        if (version == 0) {
            rapidjson::Document first = get("Turnos", turns[0]).document();
            Reply again = create("Turnos", qjson::toJson(first));
            EXPECT_TRUE(again.success);
            // The prefix {"_id":" is 8 characters long, so the stored id starts at index 8.
            EXPECT_EQ(again.json.find(turns[0]), 8u) << "a turn sent twice is answered with the one stored";
            std::string notBens = qjson::toJson(first);
            // 11 is the length of "version":0. The altered turn claims version 1, where red is to
            // move.
            notBens.replace(notBens.find(R"("version":0)"), 11, R"("version":1)");
            EXPECT_FALSE(create("Turnos", notBens).success) << "not Ben's turn";
            std::string asRed = qjson::toJson(first);
            // 16 is the length of "player":"green". Everything else stays as in Ben's stored turn.
            asRed.replace(asRed.find(R"("player":"green")"), 16, R"("player":"red")");
            EXPECT_FALSE(create("Turnos", asRed).success) << "Ben is not red";
        }
    }
    Reply match = get("Partidas", game);
    ASSERT_TRUE(match.success);
    EXPECT_EQ(match.document()["version"].GetInt(), 6) << "the service brings the match up to date";
    EXPECT_STREQ(match.document()["turn"].GetString(), "green");
    // Ben leaves the match.
    become(ben);
    // Becomes turns[6]: the match stands at version 6, and resignation() copies that number.
    turns.push_back(createdId("Turnos", resignation(game, "green")));

    // Version 3 is odd, so this is one of Ana's turns, read here by Ben.
    Reply turn = get("Turnos", turns[3]);
    ASSERT_TRUE(turn.success);
    rapidjson::Document t = turn.document();
    EXPECT_STREQ(t["game"].GetString(), game.c_str());
    EXPECT_STREQ(t["player"].GetString(), "red");
    EXPECT_GE(t["tiradas"][0]["dice"][0].GetInt(), 1);
    EXPECT_LE(t["tiradas"][0]["dice"][0].GetInt(), 6);
    EXPECT_FALSE(update("Turnos", turn.json, true).success) << "turns are not changed";
    EXPECT_FALSE(remove("Turnos", turns[3]).success) << "turns stay with their match";

    // The replay query of the red player who last saw version 2.
    become(ana);
    // Of versions 2 to 6, red played 3 and 5, which leaves 2, 4 and 6; the last is Ben's
    // resignation.
    const std::string replay = "{$and:[{'game':'" + game + "'},{'player':{$ne:'red'}},{'version':{$gte:2}}]}";
    EXPECT_THAT(idsOf(search("Turnos", replay, 0, "{'version':1}")),
                ElementsAre(turns[2], turns[4], turns[6]));
    // Six played turns and one resignation.
    EXPECT_EQ(count("Turnos", "{'game':'" + game + "'}").count, 7);
    // In version order, skipping 1 passes over turns[0], and the limit of 2 then takes turns[1]
    // and turns[2].
    EXPECT_THAT(idsOf(search("Turnos", "{'game':'" + game + "'}", 2, "{'version':1}", 1)),
                ElementsAre(turns[1], turns[2]));

    // Built while Ana is logged in, because Dani cannot read the match that resignation() needs.
    const std::string redLeaves = resignation(game, "red");
    become(dani);
    EXPECT_FALSE(create("Turnos", redLeaves).success) << "not a player of the match";
    EXPECT_FALSE(get("Turnos", turns[0]).success);
    // For an outsider a search succeeds with an empty list, whereas a get by id fails.
    Reply none = search("Turnos", replay, 0, "{'version':1}");
    EXPECT_TRUE(none.success);
    EXPECT_THAT(idsOf(none), IsEmpty());
    EXPECT_EQ(count("Turnos", "{'game':'" + game + "'}").count, 0);
}

TEST_F(ClientDocuments, chat_messages_come_back_by_the_date_the_service_adds) {
    const std::string game = createdId("Partidas", matchDocument({{"red", &ana}, {"green", &ben}}));
    std::vector<std::string> sent;
    // The raw string keeps the backslashes, so the JSON text holds escaped quotes. Parsed back,
    // the message has plain quotes, as compared below.
    Reply first = create("Chats", chatDocument(game, "red", R"(¡Hola! \"qué tal\")"));
    ASSERT_TRUE(first.success) << first.json;
    rapidjson::Document c = first.document();
    // The document sent has no "date", so its presence shows that the service added it. HasMember
    // is asked first because reading an absent member is not allowed.
    ASSERT_TRUE(c.HasMember("date") && c["date"].IsString());
    EXPECT_STREQ(c["text"].GetString(), "¡Hola! \"qué tal\"");
    EXPECT_STREQ(c["red"]["nickname"].GetString(), "Ana");
    sent.push_back(c["_id"].GetString());
    EXPECT_FALSE(create("Chats", chatDocument(game, "green", "soy Ben")).success) << "Ana writes only as red";

    become(ben);
    sent.push_back(createdId("Chats", chatDocument(game, "green", "bien")));
    become(ana);
    sent.push_back(createdId("Chats", chatDocument(game, "red", "me alegro")));

    const std::string query = "{'game':'" + game + "'}";
    Reply chats = search("Chats", query, 0, "{'date':1}");
    // The messages were sent one after another, with an answer awaited each time, so ascending
    // dates must give the order of sending.
    EXPECT_EQ(idsOf(chats), sent);

    become(dani);
    EXPECT_THAT(idsOf(search("Chats", query, 0, "{'date':1}")), IsEmpty());
    EXPECT_FALSE(get("Chats", sent[0]).success);
}

TEST_F(ClientDocuments, avatars_are_read_by_all_and_written_by_their_owner) {
    // The timestamp is written as a bare number, which lets the queries below compare it with $gt.
    auto avatar = [](const std::string& uid, const std::string& image, long timestamp) {
        return R"({"image":")" + image + R"(","timestamp":)" + std::to_string(timestamp) + R"(,"uid":")" +
               uid + "\"}";
    };
    const std::string mine = createdId("Avatars", avatar(ana.uid, "AAAA", 1700000000));
    EXPECT_FALSE(create("Avatars", avatar(ben.uid, "BBBB", 1700000000)).success) << "only the owner's own";

    // The lobby's upload: exactly one avatar found → overwrite it (overwrite set: POST, replace).
    Reply own = search("Avatars", "{'uid':'" + ana.uid + "'}");
    ASSERT_THAT(idsOf(own), ElementsAre(mine));
    // Ana's timestamp goes from 1700000000 to 1700000500 here and to 1700000600 in the merge
    // below; the photo queries depend on that last value.
    Reply replaced = update(
        "Avatars",
        R"({"_id":")" + mine + R"(","image":"CCCC","timestamp":1700000500,"uid":")" + ana.uid + "\"}", true);
    ASSERT_TRUE(replaced.success) << replaced.json;
    rapidjson::Document r = replaced.document();
    EXPECT_STREQ(r["image"].GetString(), "CCCC");
    EXPECT_EQ(r["timestamp"].GetInt64(), 1700000500);
    // Without overwrite (PUT) the named members are merged into the stored ones.
    Reply merged = update("Avatars", R"({"_id":")" + mine + R"(","timestamp":1700000600})", false);
    ASSERT_TRUE(merged.success);
    // The update named the timestamp alone, so the image from the overwrite must still be there.
    EXPECT_STREQ(merged.document()["image"].GetString(), "CCCC");
    EXPECT_EQ(merged.document()["timestamp"].GetInt64(), 1700000600);

    become(ben);
    const std::string bens = createdId("Avatars", avatar(ben.uid, "DDDD", 1700000100));
    // The photo refresh: avatars newer than the stored photo time of each uid.
    auto newer = [](const std::string& uid, const std::string& time) {
        // `time` is inserted unquoted, so it has to be the text of a number.
        return "{$and:[{'uid':'" + uid + "'},{'timestamp':{'$gt':" + time + "}}]}";
    };
    // $gt is strict: Ana's avatar is at exactly 1700000600 and drops out, while Ben's 1700000100
    // is above 0.
    const std::string photos = "{$or:[" + newer(ben.uid, "0") + "," + newer(ana.uid, "1700000600") + "]}";
    EXPECT_THAT(idsOf(search("Avatars", photos)), ElementsAre(bens))
        << "Ana's is not newer than what Ben has";
    // The other way round: Ben's own avatar equals the given time and drops out, and Ana's
    // 1700000600 is above 0.
    const std::string fresh = "{$or:[" + newer(ben.uid, "1700000100") + "," + newer(ana.uid, "0") + "]}";
    EXPECT_THAT(idsOf(search("Avatars", fresh)), ElementsAre(mine));
    EXPECT_TRUE(get("Avatars", mine).success) << "every player reads avatars";
    // Ben puts his own uid into the document, but the stored avatar is Ana's, and that is what
    // decides.
    EXPECT_FALSE(
        update("Avatars", R"({"_id":")" + mine + R"(","image":"EEEE","uid":")" + ben.uid + "\"}", true)
            .success);
    EXPECT_FALSE(remove("Avatars", mine).success);

    // A photo of over a MiB (the usual default bound of HTTP parsers) goes through both HTTP stacks.
    become(ana);
    // 1100 * 1024 is 1126400 bytes, against 1048576 in a MiB.
    const std::string large(1100 * 1024, 'A');
    Reply big = update("Avatars", R"({"_id":")" + mine + R"(","image":")" + large + "\"}", false);
    EXPECT_TRUE(big.success);
    // The answer carries the image plus the other members, so it must be longer than the image;
    // the large body has travelled in both directions.
    EXPECT_GT(big.json.size(), large.size());

    EXPECT_TRUE(remove("Avatars", mine).success);
    EXPECT_FALSE(get("Avatars", mine).success);
    EXPECT_THAT(idsOf(search("Avatars", "{'uid':'" + ana.uid + "'}")), IsEmpty());
}

TEST_F(ClientDocuments, random_match_requests_belong_to_their_sender) {
    // The sender is a full player entry, so the uid inside it says whose request it is.
    auto request = [](const Account& sender) {
        return R"({"creation_date":")" + NimboRequest::getCurrentDate() + R"(","status":0,"timestamp":)" +
               std::to_string(std::time(nullptr)) + R"(,"sender":)" + entry(sender) + "}";
    };
    const std::string mine = createdId("PartidasAleatorias", request(ana));
    EXPECT_FALSE(create("PartidasAleatorias", request(ben)).success) << "sent in someone else's name";
    EXPECT_EQ(count("PartidasAleatorias", "{'status':0}").count, 1);
    EXPECT_TRUE(get("PartidasAleatorias", mine).success);

    become(ben);
    EXPECT_FALSE(get("PartidasAleatorias", mine).success);
    // The same query that gave Ana 1 gives Ben 0: the count covers what the asking player may
    // read.
    EXPECT_EQ(count("PartidasAleatorias", "{'status':0}").count, 0);
    EXPECT_FALSE(remove("PartidasAleatorias", mine).success);

    become(ana);
    // That this succeeds also shows that Ben's refused removal left the request in place.
    EXPECT_TRUE(remove("PartidasAleatorias", mine).success);
    EXPECT_EQ(count("PartidasAleatorias", "{'status':0}").count, 0);
}

}  // namespace
}  // namespace client_server
