// The record the service keeps in each profile's "stats": whole matches played over real HTTP, on
// both stores, and read back as the players see it; no client can write it.
#include <map>

#include "game/economy.h"
#include "game_fixture.h"

namespace nimbotest {
namespace {

constexpr int kRed = 0, kGreen = 1, kYellow = 2;

struct Record {
    std::vector<int64_t> played, won, dice;
    int64_t captures = -1, home = -1, coinsWon = -1, coinsLost = -1, streak = -1, bestStreak = -1;
};

class Stats : public GameTest {
protected:
    // The record as another player reads it (the public view).
    Record record(const Player& of, const Player& reader) {
        auto d = parse(api().post("/account/retrieve", R"({"_id":")" + of.uid + "\"}", reader.token).body);
        Record r;
        if (!d.IsObject() || !d.HasMember("profile") || !d["profile"].HasMember("stats")) return r;
        const auto& s = d["profile"]["stats"];
        auto list = [&](const char* n, std::vector<int64_t>* to) {
            if (s.HasMember(n) && s[n].IsArray())
                for (const auto& v : s[n].GetArray()) to->push_back(v.GetInt64());
        };
        list("played", &r.played);
        list("won", &r.won);
        list("dice", &r.dice);
        auto num = [&](const char* n) { return qjson::lenientInt(s, n).value_or(-1); };
        r.captures = num("captures");
        r.home = num("home");
        r.coinsWon = num("coinsWon");
        r.coinsLost = num("coinsLost");
        r.streak = num("streak");
        r.bestStreak = num("bestStreak");
        return r;
    }

    // Plays the match to its end; every die the server deals is tallied by the color it went to.
    std::string playToEnd(const std::string& game, const std::map<std::string, const Player*>& byColor,
                          std::map<std::string, std::vector<int64_t>>* dealtTo,
                          std::map<std::string, int64_t>* xp) {
        TurnBuilder builder(77);
        for (int turns = 0; turns < 3000; ++turns) {
            Now n = now(game);
            const Player& p = *byColor.at(n.turn);
            RollSource server = dealt(p, game);
            std::vector<int64_t>& tally = (*dealtTo)[n.turn];
            tally.resize(6);
            RollSource counted = [&](int roll, const std::string& position) {
                std::vector<int> dice = server(roll, position);
                for (int d : dice) ++tally[static_cast<size_t>(d - 1)];
                return dice;
            };
            BuiltTurn t = builder.play(game, n.data, n.version, n.turn, counted, 1);
            Answer a = api().post("/data/Turnos/create", t.body, p.token);
            EXPECT_EQ(a.status, 200) << a.body;
            if (a.status != 200) return "";
            (*xp)[n.turn] += t.xp;
            if (t.won) return n.turn;
        }
        return "";
    }
};

TEST_F(Stats, a_whole_match_and_a_resignation_make_the_record_the_service_counted) {
    Player ana = player("ana"), ben = player("ben"), eva = player("eva");
    std::map<std::string, const Player*> byColor = {{"red", &ana}, {"green", &ben}, {"yellow", &eva}};
    std::string game = newMatch({{kRed, &ana}, {kGreen, &ben}, {kYellow, &eva}}, 10);
    ASSERT_FALSE(game.empty());
    std::map<std::string, std::vector<int64_t>> dealtTo;
    std::map<std::string, int64_t> xp;
    std::string winner = playToEnd(game, byColor, &dealtTo, &xp);
    ASSERT_FALSE(winner.empty());
    auto end = parse(storedMatch(game));

    for (const auto& [color, p] : byColor) {
        SCOPED_TRACE(color);
        bool won = color == winner;
        Record r = record(*p, ana);
        EXPECT_EQ(r.played, (std::vector<int64_t>{0, 1, 0}));
        EXPECT_EQ(r.won, (std::vector<int64_t>{0, won ? 1 : 0, 0}));
        // Every die dealt to the player, none else.
        EXPECT_EQ(r.dice, dealtTo[color]);
        // Pieces home are those on the goal at the end; the experience earned tells the captures (the
        // winning arrival earns the win, not a goal's point).
        qserver::game::MatchState last;
        std::string why;
        ASSERT_TRUE(qserver::game::parseStateText(end["data"].GetString(), &last, &why)) << why;
        EXPECT_EQ(r.home, last.piecesInGoal(quindal::colorIndex(color)));
        EXPECT_EQ(r.captures * 2 + r.home + (won ? 5 - 1 : 0), xp[color]);
        // Three stakes of 10: the winner's own comes back, the other two are won.
        EXPECT_EQ(r.coinsWon, won ? 20 : 0);
        EXPECT_EQ(r.coinsLost, won ? 0 : 10);
        EXPECT_EQ(r.streak, won ? 1 : 0);
        EXPECT_EQ(r.bestStreak, won ? 1 : 0);
    }

    // The winner plays one of the others again. Left at once, the match counts for nobody.
    const Player& w = *byColor[winner];
    const Player& l = &w == &ana ? ben : ana;
    std::string unplayed = newMatch({{kRed, &w}, {kYellow, &l}});
    ASSERT_EQ(api()
                  .post("/data/Turnos/create", resignationDocument(unplayed, 0, "yellow", now(unplayed).data),
                        l.token)
                  .status,
              200);
    EXPECT_EQ(record(w, l).played, (std::vector<int64_t>{0, 1, 0}));
    // Played a few turns each and then left: a second win in a row.
    std::string second = newMatch({{kRed, &w}, {kYellow, &l}});
    TurnBuilder builder(5);
    for (int i = 0; i < 2 * static_cast<int>(qserver::game::kOwnTurnsToPay); ++i) {
        const Player& p = now(second).turn == "red" ? w : l;
        BuiltTurn t;
        ASSERT_EQ(playTurn(builder, second, p, 1, &t).status, 200);
        ASSERT_FALSE(t.won);
    }
    Now n = now(second);
    ASSERT_EQ(
        api()
            .post("/data/Turnos/create", resignationDocument(second, n.version, "yellow", n.data), l.token)
            .status,
        200);
    Record rw = record(w, l), rl = record(l, w);
    EXPECT_EQ(rw.played, (std::vector<int64_t>{1, 1, 0}));
    EXPECT_EQ(rw.won, (std::vector<int64_t>{1, 1, 0}));
    EXPECT_EQ(rw.streak, 2);
    EXPECT_EQ(rw.bestStreak, 2);
    EXPECT_EQ(rl.played, (std::vector<int64_t>{1, 1, 0}));
    EXPECT_EQ(rl.won, (std::vector<int64_t>{0, 0, 0}));
    EXPECT_EQ(rl.streak, 0);
}

TEST_F(Stats, no_client_writes_the_record) {
    Player ana = player("ana");
    std::string forged = R"({"profile":{"stats":{"played":[50,0,0],"won":[50,0,0],"bestStreak":50}}})";
    std::string nested = R"({"profile":{"nickname":"ana","stats":{}}})";
    for (const auto& body : {forged, nested}) {
        EXPECT_EQ(api().post("/account/update", body, ana.token).status, 403) << body;
        EXPECT_EQ(api().put("/account/update", body, ana.token).status, 403) << body;
    }
    auto me = parse(api().get("/account/me", "", ana.token).body);
    ASSERT_TRUE(me.IsObject() && me.HasMember("profile"));
    EXPECT_FALSE(me["profile"].HasMember("stats"));
    EXPECT_EQ(me["profile"]["nickname"].GetString(), std::string("ana"));
}

}  // namespace
}  // namespace nimbotest
