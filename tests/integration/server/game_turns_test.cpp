// Turns applied to their match over real HTTP: optimistic concurrency on "version", the player to
// move, a turn sent twice, state texts that do not fit the match, experience, and whole matches.
#include <set>
#include <thread>

#include "game_fixture.h"

namespace nimbotest {
namespace {

// Seat numbers handed to newMatch. The whole-match test also indexes its players with
// quindal::colorIndex, so the order red, green, yellow has to agree with that function.
constexpr int kRed = 0, kGreen = 1, kYellow = 2;

// A state text written as the rules core writes it: colors in name order.
std::string stateText(
    int estado, const std::string& turno,
    const std::vector<std::tuple<std::string, std::array<int, 4>, std::array<int, 4>>>& players) {
    // Takes exactly four numbers, so a text with a missing or extra square cannot be made here;
    // the test that needs one writes its JSON out by hand.
    auto four = [](const std::array<int, 4>& v) {
        return "[" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
               std::to_string(v[3]) + "]";
    };
    std::string s = "{ \"estado\" : " + std::to_string(estado) + ", \"turno\" : \"" + turno + "\"";
    // Red at {97,98,99,100} with zero records adds , "red" : [97,98,99,100], "red.c" : [0,0,0,0]
    // to the text. Nothing is sorted here: the caller has to list the players in name order
    // itself.
    for (const auto& [color, squares, records] : players)
        s += ", \"" + color + "\" : " + four(squares) + ", \"" + color + ".c\" : " + four(records);
    return s + "}";
}

// Gives each test its own fresh match between ana on red and ben on yellow, at version 0 with red
// to move. Tests that send a turn "at version 0" depend on nothing having been played in SetUp.
class Turns : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be looked for here before players and a match are asked of a server that may not be
        // there.
        if (IsSkipped() || HasFatalFailure()) return;
        ana = player("ana");
        ben = player("ben");
        game = newMatch({{kRed, &ana}, {kYellow, &ben}});
    }
    Player ana, ben;
    std::string game;
};

TEST_F(Turns, a_stale_turn_or_one_from_the_player_not_to_move_is_refused_and_changes_nothing) {
    Now before = now(game);
    ASSERT_EQ(before.turn, "red");
    TurnBuilder builder(1);
    // Built from the dice dealt to ana at version 0, before the refused attempts, and sent after
    // them. Its success at the end shows that the refusals spent neither the version nor the roll.
    BuiltTurn t = builder.play(game, before.data, 0, "red", dealt(ana, game));
    std::string matchBefore = storedMatch(game);

    struct Case {
        const char* what;
        std::string body;
        const Player* sender;
    };
    // Each case breaks one thing: the first is ana's good turn with version 1 while the match is
    // at 0, the second has the right version but comes from yellow while red is to move. Both are
    // conflicts with the match as it stands, hence 409 and not 400.
    std::vector<Case> cases = {
        {"a version the match is not at", turnDocument(game, 1, "red", t.turn, t.state, t.xp, t.data), &ana},
        {"the player not to move",
         turnDocument(game, 0, "yellow", "red", 1, 0,
                      stateText(1, "red",
                                {{"red", {97, 98, 99, 100}, {0, 0, 0, 0}},
                                 {"yellow", {105, 106, 107, 108}, {0, 0, 0, 0}}})),
         &ben},
    };
    for (const auto& c : cases) {
        Answer a = api().post("/data/Turnos/create", c.body, c.sender->token);
        EXPECT_NE(a.status, 200) << c.what;
        EXPECT_EQ(a.status, 409) << c.what << ": " << a.body;
        EXPECT_EQ(storedMatch(game), matchBefore) << c.what;
    }
    // The match text alone would not show a turn document left behind by a refused write, so the
    // stored turns are counted too.
    EXPECT_EQ(turnsStored(game, ana), 0);

    // The right version from the player to move goes through and moves the version on.
    ASSERT_EQ(api().post("/data/Turnos/create", t.body, ana.token).status, 200);
    Now after = now(game);
    EXPECT_EQ(after.version, 1);
    EXPECT_EQ(after.turn, "yellow");
    EXPECT_EQ(after.data, t.data);
    EXPECT_EQ(after.state, 1);
}

TEST_F(Turns, the_same_turn_sent_twice_is_applied_once) {
    TurnBuilder builder(7);
    BuiltTurn t = builder.play(game, now(game).data, 0, "red", dealt(ana, game));
    Answer first = api().post("/data/Turnos/create", t.body, ana.token);
    Answer again = api().post("/data/Turnos/create", t.body, ana.token);
    ASSERT_EQ(first.status, 200) << first.body;
    ASSERT_EQ(again.status, 200) << again.body;
    // The repeat is answered with the id of the turn already stored, so a client that lost the
    // first answer can resend the same body and get the same result.
    EXPECT_STREQ(parse(first.body)["_id"].GetString(), parse(again.body)["_id"].GetString());
    EXPECT_EQ(now(game).version, 1);
    EXPECT_EQ(turnsStored(game, ana), 1);
    int newTurns = 0;
    for (const auto& n : inbox(ben)) newTurns += n.type == "newTurn";
    EXPECT_EQ(newTurns, 1) << "one newTurn, not two";

    // A different turn at the spent version is a conflict, not a repeat.
    std::string other = turnDocument(game, 0, "red", "yellow", 1, 0,
                                     stateText(1, "yellow",
                                               {{"red", {97, 98, 99, 100}, {0, 0, 0, 0}},
                                                {"yellow", {105, 106, 107, 108}, {0, 0, 0, 0}}}));
    // The builder's own turn may happen to be this very document, with no piece moved and no
    // experience earned. It would then be a true repeat and answer 200, so the conflict is checked
    // only when the two bodies differ.
    if (other != t.body) {
        EXPECT_EQ(api().post("/data/Turnos/create", other, ana.token).status, 409);
    }
}

// Server connections that give up waiting for a lock soon, so a test can make a read fail mid-write.
class TurnsOnATroubledStore : public Turns {
protected:
    // PostgreSQL reads a bare number here as milliseconds. The trailing space keeps the setting
    // apart from whatever options already follow it inside the quotes.
    static constexpr const char* kLockTimeout = "-c lock_timeout=300 ";
    void adjust(qserver::Settings& s) override {
        size_t at = s.postgres.find("options='");
        // "options='" is 9 characters long, so at + 9 falls just after the opening quote. Settings
        // without that part are left as they are.
        if (at != std::string::npos) s.postgres.insert(at + 9, kLockTimeout);
    }
};

TEST_F(TurnsOnATroubledStore, a_store_failure_is_answered_503_never_as_a_refusal_and_the_retry_applies_once) {
    if (!usePostgres()) GTEST_SKIP() << "a lock held in PostgreSQL";
    TurnBuilder builder(7);
    BuiltTurn t = builder.play(game, now(game).data, 0, "red", dealt(ana, game));
    // Another session holds the table of who reads which match: the server's check that the sender
    // plays this match fails inside the write. Read as "no such match", the client would drop it.
    qtest::PgTestSession other(*pg_);
    // ACCESS EXCLUSIVE conflicts even with plain reads, so the server's SELECT on this table waits
    // until its lock time-out and then fails. The lock lasts until this session's transaction
    // ends.
    ASSERT_TRUE(other.exec("BEGIN; LOCK TABLE doc_readers IN ACCESS EXCLUSIVE MODE"));
    Answer turn = api().post("/data/Turnos/create", t.body, ana.token);
    Answer roll = api().post("/run/tirada", tiradaBody(game, 0), ana.token);
    // The session wrote nothing, so the rollback only releases the lock. It comes before the
    // checks so that they and the resend below meet a working store.
    ASSERT_TRUE(other.exec("ROLLBACK"));
    EXPECT_EQ(turn.status, 503) << turn.body;
    EXPECT_EQ(roll.status, 503) << roll.body;
    EXPECT_EQ(now(game).version, 0);

    // The very same body goes again. As the failed write left the match at version 0, it is now
    // applied as a first attempt, giving version 1 and a single stored turn.
    Answer again = api().post("/data/Turnos/create", t.body, ana.token);
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(now(game).version, 1);
    EXPECT_EQ(turnsStored(game, ana), 1);
}

TEST_F(TurnsOnATroubledStore, a_session_the_store_cannot_look_up_is_answered_503_never_401) {
    if (!usePostgres()) GTEST_SKIP() << "a lock held in PostgreSQL";
    // A session this server has not looked up yet, so the lookup goes to the store; a 401 would log the
    // player out, and a device registered without its player would miss every notification.
    Player cas = guest("cas");
    const std::string device =
        R"({"deviceId":"dev-cas","deviceToken":"tok-cas","uid":")" + cas.uid + R"(","deviceType":"android"})";
    qtest::PgTestSession other(*pg_);
    ASSERT_TRUE(other.exec("BEGIN; LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE"));
    // Three different routes are tried under the lock, since each has to pass on the failed
    // session lookup as a 503.
    Answer coins = api().post("/run/coins", "{}", cas.token);
    Answer registered = api().post("/device/register", device, cas.token);
    Answer me = api().get("/account/me", "", cas.token);
    ASSERT_TRUE(other.exec("ROLLBACK"));
    EXPECT_EQ(coins.status, 503) << coins.body;
    EXPECT_EQ(registered.status, 503) << registered.body;
    EXPECT_EQ(me.status, 503) << me.body;
    // The same token works once the lock is gone: the failed lookup was not remembered as a
    // session that does not exist.
    EXPECT_EQ(api().post("/run/coins", "{}", cas.token).status, 200);
}

TEST_F(Turns, turns_racing_at_one_version_are_applied_once) {
    constexpr int kRacers = 6;
    // A few turns in, so that the racers' dice and moves differ.
    TurnBuilder opening(99);
    // A turn of red's of one roll: every racer's turn then uses only that roll.
    Now n = now(game);
    std::vector<std::vector<int>> rolls;
    // The order of the conditions matters: ana's roll is asked for only once version 4 is reached
    // and red is to move. The assignment inside the condition leaves in rolls the very roll that
    // ended the loop, and the racers build on it.
    while (n.version < 4 || n.turn != "red" || repeats((rolls = firstRoll(ana, game)).at(0))) {
        ASSERT_EQ(playTurn(opening, game, n.turn == "red" ? ana : ben).status, 200);
        n = now(game);
    }
    std::vector<BuiltTurn> turns;
    // All racers share the position, version and dice; only the seed differs, and with it the
    // choice of moves. Two seeds may still pick the same moves and give identical bodies.
    for (int i = 0; i < kRacers; ++i)
        turns.push_back(TurnBuilder(100 + i).play(game, n.data, n.version, "red", rolls));
    std::vector<Answer> answers(kRacers);
    std::vector<std::thread> racers;
    // Each thread writes only its own element of a vector sized beforehand, so no lock is needed,
    // and the answers are read after the joins.
    for (int i = 0; i < kRacers; ++i)
        racers.emplace_back(
            [&, i] { answers[i] = api().post("/data/Turnos/create", turns[i].body, ana.token); });
    for (auto& t : racers) t.join();
    // Several racers may get a 200 for identical bodies, so ids are gathered in a set: repeats of
    // the applied turn collapse into one entry, while a second applied turn would make two.
    std::set<std::string> applied;
    for (const auto& a : answers) {
        EXPECT_TRUE(a.status == 200 || a.status == 409) << a.status << ": " << a.body;
        if (a.status == 200) applied.insert(parse(a.body)["_id"].GetString());
    }
    // Identical turns answer with the one applied; different ones lose with a 409.
    EXPECT_EQ(applied.size(), 1u);
    // Each applied turn raises the version by one and stores one document. A race at version 4
    // must end at version 5 with 5 turns stored, counting the opening ones.
    EXPECT_EQ(now(game).version, n.version + 1);
    EXPECT_EQ(turnsStored(game, ana), n.version + 1);
}

TEST_F(Turns, turns_of_different_matches_sent_side_by_side_all_apply) {
    constexpr int kMatches = 6, kTurnsEach = 8;
    struct Table {
        Player red, yellow;
        std::string id;
    };
    std::vector<Table> tables(kMatches);
    for (int i = 0; i < kMatches; ++i) {
        tables[i].red = player("r" + std::to_string(i));
        tables[i].yellow = player("y" + std::to_string(i));
        tables[i].id = newMatch({{kRed, &tables[i].red}, {kYellow, &tables[i].yellow}});
    }
    // One list per thread, so the threads never append to the same vector. They only record
    // statuses; the checks are left to the main thread after the joins.
    std::vector<std::vector<int>> statuses(kMatches);
    std::vector<std::thread> threads;
    for (int i = 0; i < kMatches; ++i)
        threads.emplace_back([&, i] {
            Table& t = tables[i];
            TurnBuilder builder(500 + i);
            Now n = now(t.id);
            // A match that ends early stops its loop, which is why the checks below compare with
            // the number of turns sent and not with kTurnsEach.
            for (int k = 0; k < kTurnsEach && n.state != qserver::game::rulesFacts().estadoTerminada; ++k) {
                const Player& mover = n.turn == "red" ? t.red : t.yellow;
                BuiltTurn turn = builder.play(t.id, n.data, n.version, n.turn, dealt(mover, t.id));
                Answer a = api().post("/data/Turnos/create", turn.body, mover.token);
                statuses[i].push_back(a.status);
                if (a.status != 200) return;
                // The next position is taken from the turn just accepted, without reading the
                // match back. The version check after the joins confirms that the server counted
                // along.
                n = Now{turn.data, turn.turn, n.version + 1, turn.state};
            }
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kMatches; ++i) {
        EXPECT_EQ(statuses[i], std::vector<int>(statuses[i].size(), 200)) << "match " << i;
        EXPECT_EQ(now(tables[i].id).version, static_cast<int64_t>(statuses[i].size())) << "match " << i;
    }
}

TEST_F(Turns, a_turn_whose_state_text_does_not_fit_the_match_is_refused) {
    using P = std::array<int, 4>;
    // Passed as the ".c" records of a player with nothing recorded, not as squares; the starting
    // squares are redHome and yellowHome.
    const P home{0, 0, 0, 0};
    const P redHome{97, 98, 99, 100}, yellowHome{105, 106, 107, 108};
    // The document around the text is always red's, at version 0, and by default names yellow and
    // state 1 as the text does. A case whose text says otherwise has to pass matching values,
    // unless the mismatch is what it tests.
    auto doc = [&](const std::string& data, const std::string& turn = "yellow", int state = 1) {
        return turnDocument(game, 0, "red", turn, state, 0, data);
    };
    struct Case {
        const char* what;
        std::string body;
    };
    // Many of these texts are one step from a valid one. The swapped homes exchange 97 and 105, so
    // the squares in use stay the same and only their owners are wrong; the moved piece takes
    // yellow from 105 to 40 during red's turn; the false win claims 32, the state a finished match
    // ends with, while red's pieces are still on 5, 98, 99 and 100.
    std::vector<Case> cases = {
        {"not JSON", doc("{ \"estado\" : 1, ")},
        {"not a state text at all", doc("d")},
        {"a player missing", doc(stateText(1, "yellow", {{"yellow", yellowHome, home}}))},
        {"a player too many",
         doc(stateText(
             1, "yellow",
             {{"green", {101, 102, 103, 104}, home}, {"red", redHome, home}, {"yellow", yellowHome, home}}))},
        {"a piece on another color's home",
         doc(stateText(1, "yellow",
                       {{"red", {105, 98, 99, 100}, home}, {"yellow", {97, 106, 107, 108}, home}}))},
        {"three squares only",
         doc(R"({ "estado" : 1, "turno" : "yellow", "red" : [97,98,99], "red.c" : [0,0,0,0], "yellow" : [105,106,107,108], "yellow.c" : [0,0,0,0]})")},
        {"an unknown member",
         doc(R"({ "estado" : 1, "turno" : "yellow", "red" : [97,98,99,100], "red.c" : [0,0,0,0], "yellow" : [105,106,107,108], "yellow.c" : [0,0,0,0], "x" : 1})")},
        {"records out of range",
         doc(stateText(1, "yellow", {{"red", redHome, {0, 0, 9, 0}}, {"yellow", yellowHome, home}}))},
        {"three pieces on a square",
         doc(stateText(1, "yellow", {{"red", {5, 5, 5, 100}, home}, {"yellow", yellowHome, home}}))},
        {"turno a color not playing",
         doc(stateText(1, "green", {{"red", redHome, home}, {"yellow", yellowHome, home}}), "green")},
        {"turn not the text's",
         doc(stateText(1, "red", {{"red", redHome, home}, {"yellow", yellowHome, home}}), "yellow")},
        {"another player's piece moved on",
         doc(stateText(1, "yellow",
                       {{"red", {5, 98, 99, 100}, {0, 0, 1, 0}}, {"yellow", {40, 106, 107, 108}, home}}))},
        {"the turn kept by the sender",
         doc(stateText(1, "red", {{"red", {5, 98, 99, 100}, {0, 0, 1, 0}}, {"yellow", yellowHome, home}}),
             "red")},
        {"a win without every piece home",
         doc(stateText(32, "red", {{"red", {5, 98, 99, 100}, {0, 0, 1, 0}}, {"yellow", yellowHome, home}}),
             "red", 32)},
        {"a player who left brought back",
         doc(stateText(1, "yellow", {{"red", redHome, {0, 0, 0, 1}}, {"yellow", yellowHome, home}}))},
    };
    std::string matchBefore = storedMatch(game);
    for (const auto& c : cases) {
        // Sent by ana, who is to move, at the current version, so the answer has to be 400 for the
        // text and not the 409 of a conflict.
        Answer a = api().post("/data/Turnos/create", c.body, ana.token);
        EXPECT_EQ(a.status, 400) << c.what << ": " << a.body;
        EXPECT_EQ(storedMatch(game), matchBefore) << c.what;
    }
    EXPECT_EQ(turnsStored(game, ana), 0);
}

TEST_F(Turns, experience_is_what_the_rolls_earned) {
    TurnBuilder builder(3);
    int64_t earned[2] = {0, 0};
    const Player* seat[2] = {&ana, &ben};
    // Plays until the two have earned 6 points between them, so that the comparison is not of
    // zeros, with 200 turns as a cap. A win ends it sooner, as a finished match takes no more
    // turns.
    for (int i = 0; i < 200 && earned[0] + earned[1] < 6; ++i) {
        int who = now(game).turn == "red" ? 0 : 1;
        BuiltTurn t;
        Answer a = playTurn(builder, game, *seat[who], 1, &t);
        ASSERT_EQ(a.status, 200) << a.body << "\n" << t.body;
        earned[who] += t.xp;
        if (t.won) break;
    }
    EXPECT_EQ(profileNumber(ana, "xp"), earned[0]);
    EXPECT_EQ(profileNumber(ben, "xp"), earned[1]);
}

// Starts without the two-player match of Turns, because its test needs three players and a stake.
class WholeMatches : public GameTest {};

TEST_F(WholeMatches, a_match_played_to_its_end_has_one_winner_who_takes_the_pot) {
    Player ana = player("ana"), ben = player("ben"), eva = player("eva");
    std::string game = newMatch({{kRed, &ana}, {kGreen, &ben}, {kYellow, &eva}}, 10);
    const Player* byColor[3] = {&ana, &ben, &eva};
    // Only the creator has agreed to the stake so far.
    EXPECT_EQ(profileNumber(ana, "coins"), 90);
    EXPECT_EQ(profileNumber(ben, "coins"), 100);
    EXPECT_EQ(profileNumber(eva, "coins"), 100);

    TurnBuilder builder(2024);
    int64_t turns = 0;
    std::string winner;
    // The counter also goes up after the winning turn, so it ends as the number of turns accepted:
    // a win on the pass with turns at 57 leaves 58, which the final version must equal.
    for (; turns < 3000 && winner.empty(); ++turns) {
        Now n = now(game);
        int c = quindal::colorIndex(n.turn);
        // Guards the index into byColor, which has three places.
        ASSERT_TRUE(c >= 0 && c <= 2) << n.turn;
        BuiltTurn t;
        Answer a = playTurn(builder, game, *byColor[c], 1, &t);
        ASSERT_EQ(a.status, 200) << a.body << "\n" << t.body;
        if (t.won) winner = n.turn;
    }
    ASSERT_FALSE(winner.empty()) << "no winner after " << turns << " turns";
    Now end = now(game);
    EXPECT_EQ(end.state, 32);
    EXPECT_EQ(end.turn, winner);
    EXPECT_EQ(end.version, turns);
    for (int c = 0; c < 3; ++c) {
        bool won = quindal::kColorNames[c] == winner;
        EXPECT_EQ(profileNumber(*byColor[c], "wins"), won ? 1 : 0);
        // Everyone starts with 100 and stakes 10. The winner takes the pot of 30, 100 - 10 + 30 =
        // 120, and the others stay at 90; the total is still 300.
        EXPECT_EQ(profileNumber(*byColor[c], "coins"), won ? 120 : 90);
    }
    // Nothing more is played on a finished match.
    BuiltTurn late = builder.play(game, end.data, end.version, winner);
    // The turn carries the current version and is sent by the player the match still names, so
    // neither a stale version nor a wrong sender accounts for the 409.
    EXPECT_EQ(
        api().post("/data/Turnos/create", late.body, byColor[quindal::colorIndex(winner)]->token).status,
        409);
}

}  // namespace
}  // namespace nimbotest
