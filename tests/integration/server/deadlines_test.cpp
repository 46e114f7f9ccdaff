// Turn deadlines, reminders and computer players, on a virtual clock: the tests move the server's time
// on and run the due actions themselves (Scheduler::runDue), so nothing waits for a real deadline.
#include <atomic>
#include <ctime>
#include <thread>

#include "game/computer_players.h"
#include "game/deadlines.h"
#include "game/schedule.h"
#include "game_fixture.h"

namespace nimbotest {
namespace {

constexpr int64_t kTurnSeconds = 3600;
constexpr int64_t kRandomTurnSeconds = 600;
// 3600 * 3 / 4 = 2700 seconds, which must agree with the reminderPercent of 75 set below. It
// leaves 900 seconds, the 15 minutes that the reminder text names.
constexpr int64_t kReminderAt = kTurnSeconds * 3 / 4;
constexpr int64_t kComputerWait = 30;
constexpr int64_t kComputerPause = 2;
// Most turns a match against the computer is given to end.
constexpr int kMaxTurns = 3000;

// Fixture with short, known times and a clock that moves only when a test calls at(). Moving the
// clock runs nothing by itself: a test sets the time, calls runDue() and compares the number of
// actions done.
class Deadlines : public GameTest {
protected:
    void adjust(qserver::Settings& s) override {
        // Friends' and random matches get different turn times, so a test can tell from the stored
        // match which setting was used.
        s.friendsTurnSeconds = kTurnSeconds;
        s.randomTurnSeconds = kRandomTurnSeconds;
        s.reminderPercent = 75;
        s.missedTurnsToResign = 3;
        s.computerWaitSeconds = kComputerWait;
        s.computerPauseSeconds = kComputerPause;
    }
    std::function<int64_t()> clock() override {
        // The function reads now_ through the fixture, so a server made by restart() and a second
        // server in TwoSchedulers follow the same clock.
        return [this] { return now_.load(); };
    }

    void at(int64_t t) { now_ = t; }
    int runDue() { return app_->scheduler().runDue(); }

    std::vector<Payload> ofType(const Player& p, const std::string& type) {
        std::vector<Payload> out;
        for (auto& n : inbox(p))
            if (n.type == type) out.push_back(n);
        return out;
    }

    // The turn documents of a match, in version order.
    std::vector<rapidjson::Document> turns(const std::string& game, const Player& reader) {
        Answer a = api().get("/data/Turnos/search", "query={'game':'" + game + "'}&sort={'version':1}",
                             reader.token);
        auto list = parse(a.body);
        std::vector<rapidjson::Document> out;
        // An error answer gives an empty list, so the caller's size check fails instead of
        // GetArray() being called on something that is not an array.
        if (!list.IsArray()) return out;
        for (auto& t : list.GetArray()) {
            rapidjson::Document d;
            // Each turn is copied into a document of its own, because the parsed list and the
            // memory behind its values go away when this function returns.
            d.CopyFrom(t, d.GetAllocator());
            out.push_back(std::move(d));
        }
        return out;
    }

    // A turn without the member counts as played by its player, which is how the computer's own
    // turns are told from those played for an absent one.
    static bool byServer(const rapidjson::Value& turn) {
        return qjson::stringMember(turn, "playedBy").value_or("") == "server";
    }

    // Gives -1 when the match cannot be read or lacks the member, so a missing value is not
    // mistaken for a real 0.
    int64_t matchNumber(const std::string& game, const char* member) {
        auto d = parse(storedMatch(game));
        return d.IsObject() ? qjson::lenientInt(d, member).value_or(-1) : -1;
    }

    // Stops the server and starts another on the same database, as after a restart.
    void restart() {
        // The settings are copied first because app_ is destroyed two lines below. The clock is
        // set before open(), so the new server does not start on real time, and the client is made
        // last because it needs the port of the started server.
        qserver::Settings s = app_->settings();
        client_.reset();
        app_.reset();
        app_ = std::make_unique<qserver::ServerApp>(s);
        app_->setClock(clock());
        std::string error;
        ASSERT_TRUE(app_->open(&error)) << error;
        app_->start();
        client_ = std::make_unique<NimboTestClient>(app_->port(), kApiKey, kSecret);
    }

    std::string request(const Player& p) {
        std::string body = R"({"creation_date":"2024-01-01 10:00:00","status":0,"sender":{"uid":")" + p.uid +
                           R"(","nickname":")" + p.nickname + "\"}}";
        Answer a = api().post("/data/PartidasAleatorias/create", body, p.token);
        EXPECT_EQ(a.status, 200) << a.body;
        return qjson::stringMember(parse(a.body), "_id").value_or("");
    }

    std::vector<std::string> matchesOf(const Player& p) {
        return idsOf(api().get("/data/Partidas/search", "query={}", p.token));
    }

    // The clock starts at the real time: request dates are checked against it, within hours.
    const int64_t kStart = static_cast<int64_t>(std::time(nullptr));
    // This must stay declared after kStart, since members are initialised in the order of
    // declaration. It is atomic because other threads read it, as the two racing schedulers do,
    // while the test sets it.
    std::atomic<int64_t> now_{kStart};
};

TEST_F(Deadlines, a_match_carries_its_deadline_and_a_turn_not_played_in_time_is_played_by_the_server) {
    Player ana = player("ana"), ben = player("ben");
    // Each pair is a seat and its player: seat 0 is red, 1 green and 2 yellow. The first player
    // listed creates the match and moves first.
    std::string game = newMatch({{0, &ana}, {2, &ben}});
    auto m = parse(storedMatch(game));
    EXPECT_EQ(m["preferences"]["turnSeconds"].GetInt64(), kTurnSeconds);
    EXPECT_EQ(m["turnDeadline"].GetInt64(), kStart + kTurnSeconds);

    at(kStart + kTurnSeconds - 1);
    // The number of actions is not checked here, because at 3599 seconds the reminder due at 2700
    // may run. Running it now leaves the deadline as the single action expected a second later.
    runDue();
    EXPECT_EQ(now(game).version, 0) << "not yet: one second is left";
    clearInbox(ana);
    clearInbox(ben);
    at(kStart + kTurnSeconds);
    EXPECT_EQ(runDue(), 1);
    Now after = now(game);
    EXPECT_EQ(after.version, 1);
    EXPECT_EQ(after.turn, "yellow");
    // The new deadline counts from the moment the server played: 3600 + 3600 = 7200 seconds after
    // the start.
    EXPECT_EQ(matchNumber(game, "turnDeadline"), kStart + 2 * kTurnSeconds) << "ben's clock runs from now";
    auto played = turns(game, ben);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(byServer(played[0]));
    EXPECT_EQ(qjson::stringMember(played[0], "player").value_or(""), "red");
    EXPECT_FALSE(qjson::stringMember(played[0], "initial_data").value_or("").empty())
        << "it replays like any other turn";
    ASSERT_EQ(ofType(ben, "newTurn").size(), 1u) << "the others are told, as for any turn";
    EXPECT_EQ(ofType(ben, "newTurn")[0].alert, "ana ha jugado su turno. ¡Te toca tirar!");
    EXPECT_EQ(runDue(), 0) << "done once";

    // Ben plays in time: his own turn, and the match goes on.
    TurnBuilder b(7);
    ASSERT_EQ(playTurn(b, game, ben).status, 200);
    EXPECT_EQ(now(game).turn, "red");
    EXPECT_EQ(runDue(), 0);
}

TEST_F(Deadlines, a_client_cannot_mark_its_turn_as_played_by_the_server) {
    Player ana = player("ana"), ben = player("ben");
    std::string game = newMatch({{0, &ana}, {2, &ben}});
    Now n = now(game);
    TurnBuilder b(3);
    BuiltTurn t = b.play(game, n.data, n.version, n.turn, dealt(ana, game));
    // The closing brace is cut off and the extra member added before a new one, so the rest of the
    // turn stays valid. The server must accept the turn and leave out the mark, not refuse it.
    std::string marked = t.body.substr(0, t.body.size() - 1) + R"(,"playedBy":"server"})";
    ASSERT_EQ(api().post("/data/Turnos/create", marked, ana.token).status, 200);
    auto played = turns(game, ben);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_FALSE(played[0].HasMember("playedBy"));
}

TEST_F(Deadlines, three_missed_turns_in_a_row_resign_the_player_and_a_turn_of_their_own_clears_the_count) {
    Player ana = player("ana"), ben = player("ben"), eva = player("eva");
    // Green moves first, then yellow and red.
    std::string game = newMatch({{1, &ana}, {2, &eva}, {0, &ben}});
    TurnBuilder b(11);
    int64_t t = kStart;
    // Moves the clock one full turn on and lets ana's deadline pass. The jump also passes her
    // reminder time, so at least one action is expected rather than exactly one. An ASSERT here
    // leaves only the lambda, not the test.
    auto missAna = [&] {
        ASSERT_EQ(now(game).turn, "green");
        t += kTurnSeconds;
        at(t);
        ASSERT_GE(runDue(), 1);
    };
    // Eva and ben play without moving the clock, so ana's next turn begins at the same t and is
    // due exactly kTurnSeconds later.
    auto othersPlay = [&] {
        for (const Player* p : {&eva, &ben}) {
            ASSERT_EQ(now(game).turn, p == &eva ? "yellow" : "red");
            ASSERT_EQ(playTurn(b, game, *p).status, 200);
        }
    };
    missAna();
    othersPlay();
    missAna();
    othersPlay();
    // Ana comes back once: her count starts again.
    ASSERT_EQ(playTurn(b, game, ana).status, 200);
    othersPlay();
    // With the two misses before her own turn, this and the next miss make four in all but only
    // two in a row. A count that was not cleared would already have resigned her.
    missAna();
    othersPlay();
    missAna();
    othersPlay();
    EXPECT_EQ(matchNumber(game, "state"), 1) << "two misses in a row so far";
    // Emptied so that the newTurn found below is the one sent for the resignation, not one from
    // the earlier rounds.
    clearInbox(eva);
    missAna();
    auto m = parse(storedMatch(game));
    EXPECT_EQ(m["green"]["status"].GetInt64(), 1) << "the third miss in a row resigns her";
    EXPECT_EQ(now(game).turn, "yellow");
    auto played = turns(game, ben);
    ASSERT_FALSE(played.empty());
    // The resignation is stored as a turn document of type 1, marked as played by the server.
    EXPECT_EQ(qjson::lenientInt(played.back(), "type").value_or(0), 1);
    EXPECT_TRUE(byServer(played.back()));
    auto told = ofType(eva, "newTurn");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].alert, "ana ha abandonado la partida. ¡Te toca tirar!");
    // The match goes on between the two others, and the resigned player is never played for again.
    ASSERT_EQ(playTurn(b, game, eva).status, 200);
    // After red the turn must go straight to yellow, passing over green, the seat ana left.
    ASSERT_EQ(playTurn(b, game, ben).status, 200);
    EXPECT_EQ(now(game).turn, "yellow");
}

TEST_F(Deadlines, turns_played_for_an_absent_player_stake_nothing_of_theirs) {
    Player ana = player("ana"), ben = player("ben");
    setCoins(ana, 50);
    setCoins(ben, 50);
    std::string game = newMatch({{0, &ana}, {2, &ben}}, 10);
    EXPECT_EQ(profileNumber(ana, "coins"), 40) << "the creator stakes at creation";
    // Ben never plays: the server plays his turns, then resigns him; ana wins.
    TurnBuilder b(5);
    int64_t t = kStart;
    int64_t xpAntes = 0;
    for (int miss = 0; miss < 3; ++miss) {
        ASSERT_EQ(playTurn(b, game, ana).status, 200);
        // Read after ana's own turn and before the due action, so what she earns by playing is
        // left out. The comparison at the end then covers only what ben's resignation gives her.
        xpAntes = profileNumber(ana, "xp");
        t += kTurnSeconds;
        at(t);
        // The first two passes play ben's turn for him. The third is his third miss in a row,
        // which resigns him and ends the match with state 32.
        ASSERT_GE(runDue(), 1);
    }
    EXPECT_EQ(matchNumber(game, "state"), 32);
    EXPECT_EQ(now(game).turn, "red");
    EXPECT_EQ(profileNumber(ana, "wins"), 0) << "a match ben never played in counts no win";
    // Her coins go from 50 to 40 at creation and back to 50. Ben's stay at 50 throughout, because
    // the turns played for him take no stake, as "stakes":{"yellow":0} records.
    EXPECT_EQ(profileNumber(ana, "coins"), 50) << "and gives her stake back";
    EXPECT_EQ(profileNumber(ben, "coins"), 50) << "a player who never played loses nothing";
    // Ben never played, so the match was not played: the win by deadline earns nothing, and the
    // match says how it ended.
    EXPECT_EQ(profileNumber(ana, "xp"), xpAntes);
    auto m = parse(storedMatch(game));
    ASSERT_TRUE(m.IsObject() && m.HasMember("result"));
    // The whole result is compared as text, so an added, missing or reordered member also fails
    // here.
    EXPECT_EQ(
        qjson::toJson(m["result"]),
        R"({"how":"deadline","winner":"red","by":"yellow","paid":false,"coins":0,"stakes":{"yellow":0},"xp":0})");
    EXPECT_EQ(runDue(), 0) << "an ended match has nothing due";
}

TEST_F(Deadlines, a_reminder_goes_once_at_its_share_of_the_deadline) {
    Player ana = player("ana"), ben = player("ben");
    std::string game = newMatch({{0, &ana}, {2, &ben}});
    at(kStart + kReminderAt - 1);
    runDue();
    EXPECT_TRUE(ofType(ana, "turnReminder").empty());
    at(kStart + kReminderAt);
    EXPECT_EQ(runDue(), 1);
    // A minute later the reminder time is still in the past, so a scheduler that only looked at
    // the time would send a second one.
    at(kStart + kReminderAt + 60);
    EXPECT_EQ(runDue(), 0);
    auto reminders = ofType(ana, "turnReminder");
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].alert, "Te quedan 15 minutos para tirar en tu partida con ben.");
    EXPECT_EQ(reminders[0].gameId, game);
    EXPECT_TRUE(ofType(ben, "turnReminder").empty());
    // Ana plays in time: ben's turn gets a reminder of its own, later.
    TurnBuilder b(2);
    ASSERT_EQ(playTurn(b, game, ana).status, 200);
    // Ana played at 2760 seconds, so ben's turn starts there and his reminder falls due at 2760 +
    // 2700 = 5460.
    at(kStart + kReminderAt + 60 + kReminderAt);
    EXPECT_EQ(runDue(), 1);
    EXPECT_EQ(ofType(ben, "turnReminder").size(), 1u);
    EXPECT_EQ(ofType(ana, "turnReminder").size(), 1u);
}

TEST_F(Deadlines, a_restart_between_the_reminder_and_the_deadline_neither_loses_nor_repeats_either) {
    Player ana = player("ana"), ben = player("ben");
    std::string game = newMatch({{0, &ana}, {2, &ben}});
    at(kStart + kReminderAt);
    EXPECT_EQ(runDue(), 1);
    restart();
    at(kStart + kReminderAt + 1);
    EXPECT_EQ(runDue(), 0) << "the reminder was sent before the restart";
    EXPECT_EQ(ofType(ana, "turnReminder").size(), 1u);
    restart();
    // The deadline still falls 3600 seconds after the match began: the two restarts in between
    // must not start the time afresh.
    at(kStart + kTurnSeconds);
    EXPECT_EQ(runDue(), 1);
    EXPECT_EQ(now(game).version, 1);
    restart();
    // The clock has not moved since the deadline ran, so this restart checks that the finished
    // action was removed from the store and not merely remembered by the old server.
    EXPECT_EQ(runDue(), 0);
    EXPECT_EQ(turns(game, ana).size(), 1u);
    EXPECT_EQ(ofType(ana, "turnReminder").size(), 1u);
}

TEST_F(Deadlines, metrics_show_due_done_and_late_actions) {
    Player ana = player("ana"), ben = player("ben");
    newMatch({{0, &ana}, {2, &ben}});
    newMatch({{0, &ben}, {2, &ana}});
    // The metrics are read by a client with an empty key and secret, which must be enough for this
    // path.
    NimboTestClient plain(app_->port(), "", "");
    at(kStart + kReminderAt);
    std::string before = plain.send(Wire{"GET", "/metrics", {}, ""}).body;
    // The line end belongs to the searched text: without it, a value such as 20 would also match
    // the 2.
    EXPECT_NE(before.find("quindal_schedule_due_actions 2\n"), std::string::npos) << before;
    // Run well after their time: they count as late.
    at(kStart + kReminderAt + qserver::game::Scheduler::kLateSeconds + 1);
    // Both reminders run one second past kLateSeconds, so each is counted as done and as late, and
    // nothing is left due.
    EXPECT_EQ(runDue(), 2);
    std::string after = plain.send(Wire{"GET", "/metrics", {}, ""}).body;
    EXPECT_NE(after.find("quindal_schedule_due_actions 0\n"), std::string::npos) << after;
    EXPECT_NE(after.find("quindal_schedule_done_total{step=\"remind\"} 2\n"), std::string::npos) << after;
    EXPECT_NE(after.find("quindal_schedule_late_total 2\n"), std::string::npos) << after;
}

TEST_F(Deadlines, matches_of_earlier_servers_without_a_deadline_have_none) {
    Player ana = player("ana"), ben = player("ben");
    std::string game = newMatch({{0, &ana}, {2, &ben}});
    // What an earlier server stored: no "turnSeconds", nothing scheduled.
    app_->store().write([&](qserver::StoreTx& tx) {
        // The time per turn, the deadline and the schedule entry must all go. If turnSeconds
        // stayed, ana's turn below could set a new deadline, and a remaining entry could still
        // fall due.
        auto m = parse(tx.getDocument("Partidas", game)->json);
        qjson::removeMember(m["preferences"], "turnSeconds");
        qjson::removeMember(m, "turnDeadline");
        return tx.replaceDocument("Partidas", game, qjson::toJson(m)) == qserver::StoreCode::Ok &&
               tx.deleteDocument(qserver::game::kScheduleCollection, game) == qserver::StoreCode::Ok;
    });
    TurnBuilder b(9);
    ASSERT_EQ(playTurn(b, game, ana).status, 200);
    at(kStart + 10 * kTurnSeconds);
    EXPECT_EQ(runDue(), 0);
    EXPECT_EQ(now(game).turn, "yellow");
}

TEST_F(Deadlines, a_lone_random_request_gets_a_computer_that_plays_legal_turns_to_the_end) {
    Player ana = player("ana");
    const int64_t coins = profileNumber(ana, "coins");
    request(ana);
    at(kStart + kComputerWait - 1);
    // One second early, no computer may join yet. The wait gives another person the chance to
    // answer the request first.
    runDue();
    EXPECT_TRUE(matchesOf(ana).empty());
    at(kStart + kComputerWait);
    EXPECT_EQ(runDue(), 1);
    auto matches = matchesOf(ana);
    ASSERT_EQ(matches.size(), 1u);
    std::string game = matches[0];
    auto m = parse(storedMatch(game));
    EXPECT_EQ(qjson::stringMember(m["red"], "uid").value_or(""), ana.uid);
    EXPECT_EQ(qjson::stringMember(m["yellow"], "nickname").value_or(""), "Lola (ordenador)");
    EXPECT_EQ(m["preferences"]["reward"].GetInt64(), 0);
    // 600 seconds, not 3600: a match made from a random request uses the random turn time even
    // against a computer.
    EXPECT_EQ(m["preferences"]["turnSeconds"].GetInt64(), kRandomTurnSeconds);
    ASSERT_EQ(ofType(ana, "newMatch").size(), 1u);
    EXPECT_EQ(ofType(ana, "newMatch")[0].alert, "¡Partida encontrada! Juegas contra Lola (ordenador).");
    EXPECT_TRUE(api().get("/data/PartidasAleatorias/search", "query={}", ana.token).body == "[]")
        << "the request is used up";

    TurnBuilder b(21);
    int64_t t = kStart + kComputerWait;
    int computerTurns = 0;
    // The limit of kMaxTurns keeps a match that does not advance from looping for ever; the state
    // check after the loop then reports it.
    for (int i = 0; i < kMaxTurns && now(game).state != 32; ++i) {
        Now n = now(game);
        if (n.turn == "red") {
            ASSERT_EQ(playTurn(b, game, ana).status, 200);
            continue;
        }
        // Not before its pause, then at once.
        at(t);
        // No time has passed since ana's turn, or since the computer's last one if it moves again,
        // so its pause must still hold it back.
        EXPECT_EQ(runDue(), 0);
        // 2 * 3 / 2 + 1 = 4 seconds, just over one and a half pauses. Ana answers without moving
        // the clock, so her own 600 seconds do not run out during the match.
        t += kComputerPause * 3 / 2 + 1;
        at(t);
        ASSERT_EQ(runDue(), 1);
        ASSERT_EQ(now(game).version, n.version + 1) << "the computer's turn went through the turn path";
        ++computerTurns;
    }
    ASSERT_EQ(now(game).state, 32) << "the match ends";
    EXPECT_GT(computerTurns, 10);
    auto played = turns(game, ana);
    for (const auto& turn : played) EXPECT_FALSE(byServer(turn)) << "the computer's turns are its own";
    EXPECT_EQ(profileNumber(ana, "coins"), coins) << "a match against the computer plays for no coins";
    EXPECT_EQ(runDue(), 0);
}

TEST_F(Deadlines, computer_players_cannot_be_used_to_gain_coins) {
    Player ana = player("ana"), ben = player("ben");
    setCoins(ana, 60);
    const char* lola = qserver::game::kComputerPlayers[1].uid;
    // A friends' match naming a computer player, with a stake: refused, nothing taken.
    Player computer{lola, "", "Lola (ordenador)"};
    // Ana has 60 coins and the stake is 20, so she could afford the match. The refusal is due to
    // the computer in the yellow seat.
    Answer a = api().post("/data/Partidas/create", lobbyMatch({{0, &ana}, {2, &computer}}, 20), ana.token);
    EXPECT_EQ(a.status, 403) << a.body;
    EXPECT_EQ(profileNumber(ana, "coins"), 60);
    // Nobody logs in as a computer player, and it has no coins to lose.
    auto profile =
        parse(api().post("/account/retrieve", std::string(R"({"_id":")") + lola + "\"}", ana.token).body);
    ASSERT_TRUE(profile.IsObject()) << "the account is there";
    EXPECT_EQ(qjson::lenientInt(profile["profile"], "coins").value_or(-1), 0);
    EXPECT_EQ(qjson::stringMember(profile["profile"], "accountType").value_or(""), "computer");

    // A match against the computer, left at once: the computer wins nothing, ana loses nothing.
    request(ana);
    at(kStart + kComputerWait);
    ASSERT_EQ(runDue(), 1);
    std::string game = matchesOf(ana).at(0);
    Now n = now(game);
    // Ana resigns on her first turn, using the current version and board. With no reward at stake,
    // neither her 60 coins nor the computer's 0 may change.
    ASSERT_EQ(api()
                  .post("/data/Turnos/create", resignationDocument(game, n.version, "red", n.data), ana.token)
                  .status,
              200);
    EXPECT_EQ(matchNumber(game, "state"), 32);
    EXPECT_EQ(profileNumber(ana, "coins"), 60);
    profile =
        parse(api().post("/account/retrieve", std::string(R"({"_id":")") + lola + "\"}", ana.token).body);
    EXPECT_EQ(qjson::lenientInt(profile["profile"], "coins").value_or(-1), 0);
    // Two people who wait meet each other, not the computer.
    request(ana);
    request(ben);
    // The match is there without any call to runDue(): the second request meets the waiting one
    // directly, with ana in red and ben in yellow.
    auto both = matchesOf(ben);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(qjson::stringMember(parse(storedMatch(both[0]))["yellow"], "uid").value_or(""), ben.uid);
    // This is 300 seconds after the start, far beyond the computer's wait of 30, so a request left
    // open by mistake would bring a computer match now.
    at(kStart + 10 * kComputerWait);
    runDue();
    EXPECT_EQ(matchesOf(ben).size(), 1u) << "their used requests bring no computer";
}

// Two servers on one PostgreSQL database run every due action exactly once.
class TwoSchedulers : public Deadlines {
protected:
    bool usePostgres() const override { return true; }
};

TEST_F(TwoSchedulers, each_due_action_runs_exactly_once) {
    constexpr int kMatches = 8;
    constexpr int kRounds = 3;
    qserver::Settings s = app_->settings();
    // It gets the same settings, and so the same database and, below, the same clock. It is opened
    // but not started, since only its scheduler is used here.
    qserver::ServerApp other(s);
    other.setClock(clock());
    std::string error;
    ASSERT_TRUE(other.open(&error)) << error;
    std::vector<Player> hosts, guests;
    std::vector<std::string> games;
    for (int i = 0; i < kMatches; ++i) {
        hosts.push_back(player("h" + std::to_string(i)));
        guests.push_back(player("g" + std::to_string(i)));
    }
    for (int i = 0; i < kMatches; ++i) games.push_back(newMatch({{0, &hosts[i]}, {2, &guests[i]}}));
    // Both servers run their due actions at once, several rounds each, and the sum is returned. An
    // action run by both would push the sum above the number of matches.
    auto race = [&] {
        std::atomic<int> done{0};
        std::thread a([&] {
            for (int r = 0; r < kRounds; ++r) done += app_->scheduler().runDue();
        });
        std::thread b([&] {
            for (int r = 0; r < kRounds; ++r) done += other.scheduler().runDue();
        });
        a.join();
        b.join();
        return done.load();
    };
    at(kStart + kReminderAt);
    EXPECT_EQ(race(), kMatches) << "one reminder per match";
    at(kStart + kTurnSeconds);
    EXPECT_EQ(race(), kMatches) << "one turn per match";
    // The totals alone could hide one match served twice and another missed, which would still add
    // up to 8. Checking match by match rules that out.
    for (int i = 0; i < kMatches; ++i) {
        EXPECT_EQ(ofType(hosts[i], "turnReminder").size(), 1u);
        EXPECT_EQ(now(games[i]).version, 1);
        EXPECT_EQ(turns(games[i], hosts[i]).size(), 1u);
    }
    other.stop();
}

}  // namespace
}  // namespace nimbotest
