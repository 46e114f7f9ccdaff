// Resignations, stakes and pots, random-match pairing and the notifications of each event, over real
// HTTP with the push queue read back from the store.
#include "game/economy.h"
#include "game_fixture.h"

namespace nimbotest {
namespace {

// Indices into the state's `players` and the color lists given to `initialState`; they follow the
// order of the color names, which is not the order of play: with three seats green moves first.
constexpr int kRed = 0, kGreen = 1, kYellow = 2;

// Reduces an inbox to its types, in order, so that comparing it with a full list also fails on an
// extra notification, not just on a missing one.
std::vector<std::string> typesOf(const std::vector<Payload>& inbox) {
    std::vector<std::string> out;
    for (const auto& p : inbox) out.push_back(p.type);
    return out;
}

class Events : public GameTest {
protected:
    // A failed ASSERT or a skip in the base SetUp returns only from that function, so it is asked
    // for here before `player` sends requests. Each player gets a device registered, which is what
    // makes `inbox` work.
    void SetUp() override {
        GameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ana = player("ana");
        ben = player("ben");
        eva = player("eva");
    }
    Player ana, ben, eva;
};

TEST_F(Events, resignation_rewrites_the_records_and_the_last_player_left_wins_the_pot) {
    // Ben holds less than the stake of 10, so his untouched 4 coins show that neither creating the
    // match nor leaving it takes anything from him.
    setCoins(ben, 4);
    std::string game = newMatch({{kRed, &ana}, {kGreen, &ben}, {kYellow, &eva}}, 10);
    // Only the creator has staked; the others stake when they first play.
    EXPECT_EQ(profileNumber(ana, "coins"), 90);
    EXPECT_EQ(profileNumber(ben, "coins"), 4);
    EXPECT_EQ(profileNumber(eva, "coins"), 100);
    // Kept for the whole test: its data is sent again further down, when the match has long moved
    // past version 0.
    Now start = now(game);
    ASSERT_EQ(start.turn, "green");

    // Green, to move, leaves: the turn passes on and the match goes on.
    ASSERT_EQ(api()
                  .post("/data/Turnos/create", resignationDocument(game, 0, "green", start.data), ben.token)
                  .status,
              200);
    // Leaving is recorded twice, in the match document's entry and in the state text inside
    // "data". Both are compared, since they have to agree on status and on whose turn it is.
    auto m = parse(storedMatch(game));
    EXPECT_EQ(m["green"]["status"].GetInt(), 1);
    EXPECT_EQ(m["version"].GetInt(), 1);
    EXPECT_STREQ(m["turn"].GetString(), "yellow");
    qserver::game::MatchState s;
    std::string why;
    ASSERT_TRUE(qserver::game::parseStateText(m["data"].GetString(), &s, &why)) << why;
    EXPECT_EQ(s.players[kGreen].status(), 1);
    EXPECT_EQ(s.turno, kYellow);
    EXPECT_EQ(m["state"].GetInt(), start.state);

    // A turn from the player who left is refused; the same resignation again is answered once more.
    BuiltTurn t = TurnBuilder(5).play(game, now(game).data, 1, "yellow", dealt(eva, game));
    EXPECT_EQ(api().post("/data/Turnos/create", t.body, eva.token).status, 200);
    EXPECT_EQ(profileNumber(eva, "coins"), 90) << "playing is accepting the stake";
    Now mid = now(game);
    EXPECT_EQ(mid.turn, "red") << "green is skipped";
    // The repeat still names version 0. It gets a 200 like the first time, but the version
    // compared below stays the same, so it is answered without being applied again.
    EXPECT_EQ(api()
                  .post("/data/Turnos/create", resignationDocument(game, 0, "green", start.data), ben.token)
                  .status,
              200);
    EXPECT_EQ(now(game).version, mid.version);

    // Red, to move, leaves too: one active player remains and wins.
    clearInbox(eva);
    ASSERT_EQ(
        api()
            .post("/data/Turnos/create", resignationDocument(game, mid.version, "red", mid.data), ana.token)
            .status,
        200);
    Now end = now(game);
    // 32 is the state of an ended match, and "turn" then names the winner instead of someone who
    // is to move.
    EXPECT_EQ(end.state, 32);
    EXPECT_EQ(end.turn, "yellow");
    ASSERT_TRUE(qserver::game::parseStateText(end.data, &s, &why)) << why;
    EXPECT_EQ(s.estado, 32);
    EXPECT_EQ(s.turno, kYellow);
    EXPECT_EQ(s.players[kRed].status(), 1);
    // Nobody but yellow played a turn: the match was not played, so it pays nothing and counts no win.
    EXPECT_EQ(profileNumber(eva, "wins"), 0);
    // Eva went from 100 to 90 when she played and is back at 100; ana went from 100 to 90 at
    // creation and is back as well. Ben is not refunded, because no stake was ever taken from him.
    EXPECT_EQ(profileNumber(eva, "coins"), 100) << "every stake goes back";
    EXPECT_EQ(profileNumber(ana, "coins"), 100);
    EXPECT_EQ(profileNumber(ana, "wins"), 0);
    EXPECT_EQ(profileNumber(ben, "coins"), 4) << "green never played and lost nothing";
    auto won = inbox(eva);
    ASSERT_EQ(won.size(), 1u);
    EXPECT_EQ(won[0].type, "endMatch");
    EXPECT_EQ(won[0].alert, "¡Has ganado la partida! ana ha abandonado.");
}

TEST_F(Events, stakes_are_taken_by_consent_never_below_zero_and_settled_as_side_pots) {
    setCoins(ben, 3);
    // The first seat is the creator, who pays at once: 100 - 20 = 80.
    std::string game = newMatch({{kRed, &ana}, {kYellow, &ben}}, 20);
    EXPECT_EQ(profileNumber(ana, "coins"), 80);
    EXPECT_EQ(profileNumber(ben, "coins"), 3) << "nothing is taken from a player who has not played";
    // `lobbyMatch` writes 10 coins into each entry, so 80 and 3 can only come from the server
    // filling them in.
    auto m = parse(storedMatch(game));
    EXPECT_EQ(m["red"]["coins"].GetInt64(), 80) << "the creator's entry shows what is left";
    EXPECT_EQ(m["yellow"]["coins"].GetInt64(), 3) << "entries come from the profiles";

    // Red plays, then yellow: yellow's first turn takes what yellow has, never more.
    TurnBuilder builder(17);
    ASSERT_EQ(playTurn(builder, game, ana).status, 200);
    EXPECT_EQ(profileNumber(ben, "coins"), 3);
    ASSERT_EQ(playTurn(builder, game, ben).status, 200);
    // Yellow is asked for 20 and has 3: the stake is the smaller of the two, and the balance stops
    // at 0.
    EXPECT_EQ(profileNumber(ben, "coins"), 0);
    m = parse(storedMatch(game));
    EXPECT_EQ(m["red"]["stake"].GetInt64(), 20) << "each entry shows what its player staked";
    EXPECT_EQ(m["yellow"]["stake"].GetInt64(), 3);
    // Starts at 1 because both have already played one own turn above. After the loop each has
    // played `kOwnTurnsToPay`, the number from which a match pays.
    for (int round = 1; round < qserver::game::kOwnTurnsToPay; ++round) {
        ASSERT_EQ(playTurn(builder, game, ana).status, 200);
        ASSERT_EQ(playTurn(builder, game, ben).status, 200);
    }
    EXPECT_EQ(profileNumber(ben, "coins"), 0) << "a stake is taken once";

    // Red leaves a played match: yellow risked 3, so yellow wins 3 of red's 20 and red gets 17 back.
    Now n = now(game);
    ASSERT_EQ(api()
                  .post("/data/Turnos/create", resignationDocument(game, n.version, "red", n.data), ana.token)
                  .status,
              200);
    // Yellow's own 3 come back and 3 more are won from red. Red had 80 left and gets 20 - 3 = 17
    // back, which makes 97.
    EXPECT_EQ(profileNumber(ben, "coins"), 3 + 3);
    EXPECT_EQ(profileNumber(ben, "wins"), 1);
    EXPECT_EQ(profileNumber(ana, "coins"), 80 + 17);
    // The stakes were settled when the match ended, so deleting it must not refund them a second
    // time.
    EXPECT_EQ(api().del("/data/Partidas/delete/" + game, ana.token).status, 200);
    EXPECT_EQ(profileNumber(ana, "coins"), 97) << "deleting a won match gives nothing back";
    EXPECT_EQ(profileNumber(ben, "coins"), 6);
}

// Both ways a match may end too soon to pay, and the side pots of one that was played, each with
// three players who stake differently: what each gains, and the winner's wins.
TEST_F(Events, a_match_pays_only_when_played_and_nobody_wins_more_than_they_risked) {
    struct Case {
        const char* name;
        // Balances before the match. With a stake of 10, each player risks the smaller of 10 and
        // their balance.
        int64_t anaCoins, benCoins, evaCoins;
        int ownRounds;                      // rounds of turns everyone plays before red and green leave
        int64_t anaGain, benGain, evaGain;  // coins after minus before
        // Also stands for whether the match paid at all: the checks on "result" below use it that
        // way.
        int64_t evaWins;
    };
    const int64_t full = qserver::game::kOwnTurnsToPay;
    // Each loser gives up the smaller of their own stake and the winner's. If eva risked 4, ana
    // and ben lose 4 each and she gains 8; if ben risked only 2, she gains 10 + 2 = 12. If she
    // risked nothing she gains no coins, but the win still counts.
    const Case cases[] = {
        {"left at once", 100, 100, 100, 0, 0, 0, 0, 0},
        {"left one own turn short", 100, 100, 100, static_cast<int>(full) - 1, 0, 0, 0, 0},
        {"played, even stakes", 100, 100, 100, static_cast<int>(full), -10, -10, 20, 1},
        {"played, the winner risked 4", 100, 100, 4, static_cast<int>(full), -4, -4, 8, 1},
        {"played, the winner risked nothing", 100, 100, 0, static_cast<int>(full), 0, 0, 0, 1},
        {"played, one loser risked 2", 100, 2, 100, static_cast<int>(full), -10, -2, 12, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the same three players, so balances are set anew before each match;
        // otherwise one case's winnings would alter the stakes of the next.
        setCoins(ana, c.anaCoins);
        setCoins(ben, c.benCoins);
        setCoins(eva, c.evaCoins);
        // Green moves first, then yellow, then red.
        std::string game = newMatch({{kRed, &ana}, {kGreen, &ben}, {kYellow, &eva}}, 10);
        TurnBuilder builder(29);
        for (int r = 0; r < c.ownRounds; ++r)
            for (const Player* p : {&ben, &eva, &ana}) ASSERT_EQ(playTurn(builder, game, *p).status, 200);
        // Wins add up over the cases and are not reset, so only the difference is compared. It is
        // read before the resignations, which end the match.
        int64_t evaWinsBefore = profileNumber(eva, "wins");
        // Green leaves at its turn, then red at its own.
        Now g = now(game);
        ASSERT_EQ(g.turn, "green");
        ASSERT_EQ(
            api()
                .post("/data/Turnos/create", resignationDocument(game, g.version, "green", g.data), ben.token)
                .status,
            200);
        // Red can only leave at its own turn once yellow has played. Eva therefore has one own
        // turn more than the others: in the case that is one short she reaches the full number,
        // and the match still does not pay.
        ASSERT_EQ(playTurn(builder, game, eva).status, 200);
        Now r = now(game);
        ASSERT_EQ(r.turn, "red");
        ASSERT_EQ(
            api()
                .post("/data/Turnos/create", resignationDocument(game, r.version, "red", r.data), ana.token)
                .status,
            200);
        ASSERT_EQ(now(game).state, 32);
        // Measured from the balance before the match was created, so the stake taken from ana at
        // creation is part of the sum.
        EXPECT_EQ(profileNumber(ana, "coins") - c.anaCoins, c.anaGain);
        EXPECT_EQ(profileNumber(ben, "coins") - c.benCoins, c.benGain);
        EXPECT_EQ(profileNumber(eva, "coins") - c.evaCoins, c.evaGain);
        EXPECT_EQ(profileNumber(eva, "wins") - evaWinsBefore, c.evaWins);
        // The ended match says what it paid, for the end panels: the winner's stake back and winnings,
        // and what each other player lost.
        auto m = parse(storedMatch(game));
        // An ASSERT, because rapidjson's `operator[]` requires the member to exist.
        ASSERT_TRUE(m.HasMember("result"));
        const auto& result = m["result"];
        EXPECT_EQ(result["paid"].GetBool(), c.evaWins == 1);
        // With even stakes the winner is shown 10 + 20 = 30, and with 4 risked 4 + 8 = 12. A match
        // that did not pay shows 0, though the stakes went back.
        EXPECT_EQ(result["coins"].GetInt64(),
                  c.evaWins == 1 ? std::min<int64_t>(10, c.evaCoins) + c.evaGain : 0);
        // Losses are positive here while the gains in the table are negative. In an unpaid match
        // the entries are still there, with 0.
        EXPECT_EQ(result["stakes"]["red"].GetInt64(), -c.anaGain);
        EXPECT_EQ(result["stakes"]["green"].GetInt64(), -c.benGain);
        EXPECT_FALSE(result["stakes"].HasMember("yellow"));
    }
}

TEST_F(Events, random_requests_are_paired_once_each_and_never_with_oneself) {
    // Sends a random-match request whose sender carries an email, friends and 10 coins on purpose:
    // the checks on yellow's entry below show that none of these reach the match.
    auto request = [&](const Player& p) {
        std::string body =
            R"({"creation_date":"2024-01-01 10:00:00","status":0,"timestamp":1,"sender":{"uid":")" + p.uid +
            R"(","nickname":")" + p.nickname + R"(","email":"x@y.z","coins":10,"xp":3,"friends":["a"]}})";
        return api().post("/data/PartidasAleatorias/create", body, p.token).status;
    };
    // The empty query leaves the selection to the token: the counts at the end differ from player
    // to player.
    auto matchesOf = [&](const Player& p) {
        return idsOf(api().get("/data/Partidas/search", "query={}", p.token));
    };
    ASSERT_EQ(request(ana), 200);
    ASSERT_EQ(request(ana), 200);
    EXPECT_TRUE(matchesOf(ana).empty()) << "two requests of one player make no match";
    ASSERT_EQ(request(ben), 200);
    auto made = matchesOf(ben);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(matchesOf(ana), made);
    // Ana had two requests and the pairing used one of them; ben's only request is used up.
    EXPECT_EQ(api().get("/data/PartidasAleatorias/count", "query={}", ana.token).body, R"({"count":1})");
    EXPECT_EQ(api().get("/data/PartidasAleatorias/count", "query={}", ben.token).body, R"({"count":0})");

    auto m = parse(api().get("/data/Partidas/get/" + made[0], "", ana.token).body);
    std::vector<std::string> order;
    // rapidjson iterates members in document order, so this pins the order in which they are
    // written as well as their names.
    for (const auto& member : m.GetObject()) order.push_back(member.name.GetString());
    EXPECT_EQ(order,
              (std::vector<std::string>{"_id", "version", "type", "players", "creation_date", "preferences",
                                        "state", "data", "turn", "creator", "red", "yellow", "seed_hash"}));
    // Two random players get red and yellow. The expected start is computed with the same function
    // instead of being written out.
    auto init = qserver::game::initialState({kRed, kYellow});
    EXPECT_EQ(m["version"].GetInt(), 0);
    EXPECT_STREQ(m["type"].GetString(), "turn-based");
    EXPECT_EQ(m["players"].GetInt(), 2);
    EXPECT_EQ(m["preferences"]["dices"].GetInt(), 1);
    EXPECT_EQ(m["preferences"]["reward"].GetInt(), 0);
    EXPECT_EQ(m["state"].GetInt(), init.state);
    EXPECT_EQ(m["data"].GetString(), init.data);
    EXPECT_EQ(m["turn"].GetString(), init.turn);
    EXPECT_STREQ(m["creator"]["uid"].GetString(), ana.uid.c_str()) << "the request waiting longest";
    EXPECT_STREQ(m["red"]["uid"].GetString(), ana.uid.c_str());
    EXPECT_STREQ(m["yellow"]["uid"].GetString(), ben.uid.c_str());
    EXPECT_EQ(m["yellow"]["status"].GetInt(), 0);
    EXPECT_FALSE(m["yellow"].HasMember("email"));
    EXPECT_FALSE(m["yellow"].HasMember("friends"));
    EXPECT_EQ(m["yellow"]["coins"].GetInt64(), profileNumber(ben, "coins"))
        << "entries come from the profiles, not the request";
    // Both are told, the creator included, unlike in a match created from the lobby.
    for (const Player* p : {&ana, &ben}) {
        auto got = inbox(*p);
        ASSERT_EQ(got.size(), 1u) << p->nickname;
        EXPECT_EQ(got[0].type, "newMatch");
        EXPECT_EQ(got[0].gameId, made[0]);
    }
    EXPECT_EQ(inbox(ben)[0].alert, "¡Partida encontrada! Juegas contra ana.");

    // The request left over pairs with the next player.
    ASSERT_EQ(request(eva), 200);
    EXPECT_EQ(matchesOf(ana).size(), 2u);
    EXPECT_EQ(matchesOf(eva).size(), 1u);
    EXPECT_EQ(matchesOf(ben).size(), 1u);
}

class ThreeSeatRandom : public Events {
protected:
    // Raises the seats of a random match to three; the fixture's players are kept.
    void adjust(qserver::Settings& s) override { s.randomMatchPlayers = 3; }
};

TEST_F(ThreeSeatRandom, a_setting_seats_more_players) {
    for (const Player* p : {&ana, &ben, &eva}) {
        std::string body = R"({"status":0,"timestamp":1,"sender":{"uid":")" + p->uid + R"(","nickname":")" +
                           p->nickname + "\"}}";
        ASSERT_EQ(api().post("/data/PartidasAleatorias/create", body, p->token).status, 200);
        // Ana's list has to stay empty after the first two requests and show the match only once
        // the third has come in.
        bool last = p == &eva;
        EXPECT_EQ(idsOf(api().get("/data/Partidas/search", "query={}", ana.token)).size(), last ? 1u : 0u);
    }
    auto m = parse(storedMatch(idsOf(api().get("/data/Partidas/search", "query={}", ana.token))[0]));
    EXPECT_EQ(m["players"].GetInt(), 3);
    // The third seat is green, placed between the red and yellow of a match for two.
    EXPECT_TRUE(m.HasMember("red") && m.HasMember("green") && m.HasMember("yellow"));
    EXPECT_EQ(m["data"].GetString(), qserver::game::initialState({kRed, kGreen, kYellow}).data);
}

TEST_F(Events, each_notification_goes_to_its_receivers_as_their_switches_allow) {
    setSwitches(ana, true, true, true);
    setSwitches(ben, true, true, true);
    // The switches are chat, own turn and others' turns, in that order. Eva has only chat off, so
    // invitations and turns still reach her.
    setSwitches(eva, false, true, true);
    std::string game = newMatch({{kRed, &ana}, {kGreen, &ben}, {kYellow, &eva}});
    EXPECT_TRUE(inbox(ana).empty()) << "the creator is not told of their own match";
    for (const Player* p : {&ben, &eva}) {
        auto got = inbox(*p);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, "newMatch");
        EXPECT_EQ(got[0].alert, "ana te ha invitado a una partida.");
        EXPECT_TRUE(got[0].wellTyped);
        clearInbox(*p);
    }

    // Green moves: yellow moves next and is told; red hears of it; green hears nothing.
    Now n = now(game);
    ASSERT_EQ(n.turn, "green");
    BuiltTurn t = TurnBuilder(9).play(game, n.data, 0, "green", dealt(ben, game));
    ASSERT_EQ(api().post("/data/Turnos/create", t.body, ben.token).status, 200);
    EXPECT_EQ(typesOf(inbox(eva)), std::vector<std::string>{"newTurn"});
    EXPECT_EQ(inbox(eva)[0].alert, "ben ha jugado su turno. ¡Te toca tirar!");
    EXPECT_EQ(inbox(eva)[0].gameId, game);
    EXPECT_EQ(typesOf(inbox(ana)), std::vector<std::string>{"otherTurn"});
    EXPECT_EQ(inbox(ana)[0].alert, "ben ha jugado su turno. Ahora le toca a eva.");
    EXPECT_TRUE(inbox(ben).empty());

    // A chat message: the others but the sender, "nickname: message", "text" where the message starts.
    std::string chat = R"({"version":1,"app":"1.2","game":")" + game + R"(","player":"red","text":"¡hola!"})";
    ASSERT_EQ(api().post("/data/Chats/create", chat, ana.token).status, 200);
    auto toBen = inbox(ben);
    ASSERT_EQ(toBen.size(), 1u);
    EXPECT_EQ(toBen[0].type, "newChatMessage");
    EXPECT_EQ(toBen[0].player, "red");
    EXPECT_EQ(toBen[0].alert, "ana: ¡hola!");
    // The offset is the length of "ana: ", which is 5. It is used as a byte position in the UTF-8
    // text, so the two-byte "¡" stays whole.
    ASSERT_EQ(toBen[0].text, 5);
    EXPECT_EQ(toBen[0].alert.substr(static_cast<size_t>(toBen[0].text)), "¡hola!");
    EXPECT_TRUE(toBen[0].wellTyped);
    // The inboxes were not cleared after green's turn, so the one older entry is expected and a
    // chat message would show up as a second.
    EXPECT_EQ(typesOf(inbox(eva)), std::vector<std::string>{"newTurn"}) << "eva's chat switch is off";
    EXPECT_EQ(typesOf(inbox(ana)), std::vector<std::string>{"otherTurn"}) << "no echo to the sender";

    // Switches off: nothing arrives; the match ends and the others are told.
    for (const Player* p : {&ana, &ben, &eva}) clearInbox(*p);
    setSwitches(ana, true, false, false);
    // Green leaves while yellow is to move, so a resignation need not wait for one's own turn.
    // Ana's silence comes from her switch, eva's from the turn not having changed.
    n = now(game);
    ASSERT_EQ(
        api()
            .post("/data/Turnos/create", resignationDocument(game, n.version, "green", n.data), ben.token)
            .status,
        200);
    EXPECT_TRUE(inbox(ana).empty());
    EXPECT_TRUE(inbox(eva).empty()) << "eva was to move and still is: no new turn for her";
    // The resignation raised the version, so red's has to be built on what is stored now.
    n = now(game);
    clearInbox(eva);
    ASSERT_EQ(api()
                  .post("/data/Turnos/create", resignationDocument(game, n.version, "red", n.data), ana.token)
                  .status,
              200);
    EXPECT_EQ(typesOf(inbox(eva)), std::vector<std::string>{"endMatch"});
    EXPECT_EQ(typesOf(inbox(ben)), std::vector<std::string>{"endMatch"})
        << "a player who left still hears the end";
    // The others read who won, in the third person; the winner is addressed directly, as in the
    // first test.
    EXPECT_EQ(inbox(ben)[0].alert, "eva ha ganado la partida.");
}

}  // namespace
}  // namespace nimbotest
