// The service as the authority on matches, stakes and dice, attacked with the protocol alone: forged
// match creations and turns answer 400 (or 403) and change nothing; honest matches with dealt dice play
// to their end and verify offline with the revealed seed.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "game_fixture.h"

namespace nimbotest {
namespace {

// These values index quindal::kColorNames in HonestMatches and are handed to initialState,
// lobbyMatch and newMatch as seats, so they have to stay equal to the positions in that table.
constexpr int kRed = 0, kGreen = 1, kYellow = 2, kBlue = 3;

// Replaces the first occurrence of `from` in `text`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // A missing `from` fails the test but still returns the text unchanged. Without that failure a
    // forged case could quietly send the honest body after a format change, and its result would
    // prove nothing.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Gives each test two registered players, who are seated as red and yellow. Both start with 100
// coins, the number the balance checks below count from.
class Authority : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // tested here again before players are registered against a service that may not be
        // running.
        if (IsSkipped() || HasFatalFailure()) return;
        ana = player("ana");
        ben = player("ben");
    }

    // Counts with an empty query under the player's own token. An answer that is not an object
    // with a count gives -1, so a failed request cannot pass for "no matches".
    int64_t matchesOf(const Player& p) {
        auto d = parse(api().get("/data/Partidas/count", "query={}", p.token).body);
        return d.IsObject() && d.HasMember("count") ? d["count"].GetInt64() : -1;
    }

    // Asks for roll `k` of the current turn without sending a position, which is enough for roll
    // 0. Later rolls need the position as well, see ReadAhead::roll.
    Answer roll(const Player& p, const std::string& game, int k) {
        return api().post("/run/tirada", R"({"game":")" + game + R"(","roll":)" + std::to_string(k) + "}",
                          p.token);
    }

    Player ana, ben;
};

TEST_F(Authority, a_forged_match_is_refused_and_takes_nothing) {
    // Eva takes the second seat in the case where ana creates a match between two other people.
    Player eva = player("eva");
    // A stake of 10 for two players gives the "reward":20 that the cases below replace.
    const std::string good = lobbyMatch({{kRed, &ana}, {kYellow, &ben}}, 10);
    auto goal = [&] {
        // Every red piece on its goal, as the attacker's winning turn would have it.
        std::string data = qserver::game::initialState({kRed, kYellow}).data;
        // Only red's squares change; yellow's pieces and the rest of the text stay as in a new
        // match, so the text still parses and has to be refused for its content.
        return replaced(data, "[97,98,99,100]", "[113,113,113,113]");
    }();
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // Nearly every case changes one field of the accepted body, so the status belongs to that
    // field. The rewards are chosen to hit one rule each: 202 is 2 times 101, divisible but over
    // the stake limit of 100, while 21 is within the limit but not divisible by 2. The 403 cases
    // concern who is asking: ana's token with ana missing from the seats, or with ben named as
    // creator.
    std::vector<Case> cases = {
        {"an opponent who does not exist", replaced(good, ben.uid, "0123456789abcdef01234567"), 400},
        {"a creator who does not play",
         replaced(lobbyMatch({{kRed, &ben}, {kYellow, &eva}}, 0), R"("creator":{"uid":")" + ben.uid,
                  R"("creator":{"uid":")" + ana.uid),
         403},
        {"a creator named as someone else",
         replaced(good, R"("creator":{"uid":")" + ana.uid, R"("creator":{"uid":")" + ben.uid), 403},
        {"data that is not a state text",
         replaced(good, GameTest::quotedText(qserver::game::initialState({kRed, kYellow}).data), "\"x\""),
         400},
        {"data without a player",
         replaced(good, GameTest::quotedText(qserver::game::initialState({kRed, kYellow}).data),
                  GameTest::quotedText(qserver::game::initialState({kRed, kGreen}).data)),
         400},
        {"data with the pieces moved on",
         replaced(good, GameTest::quotedText(qserver::game::initialState({kRed, kYellow}).data),
                  GameTest::quotedText(goal)),
         400},
        {"a turn for the other color", replaced(good, R"("turn":"red")", R"("turn":"yellow")"), 400},
        {"a state other than a new match's", replaced(good, R"("state":8)", R"("state":32)"), 400},
        {"players not the entries' number", replaced(good, R"("players":2)", R"("players":3)"), 400},
        {"a reward of a billion", replaced(good, R"("reward":20)", R"("reward":1000000000)"), 400},
        {"a stake above 100", replaced(good, R"("reward":20)", R"("reward":202)"), 400},
        {"a reward of 3.9", replaced(good, R"("reward":20)", R"("reward":3.9)"), 400},
        {"a reward that is no stake times the players", replaced(good, R"("reward":20)", R"("reward":21)"),
         400},
        {"a negative reward", replaced(good, R"("reward":20)", R"("reward":-2)"), 400},
        {"three dice", replaced(good, R"("dices":1)", R"("dices":3)"), 400},
    };
    for (const auto& c : cases) {
        // Each body is sent with ana's token, whoever it names as creator.
        Answer a = api().post("/data/Partidas/create", c.body, ana.token);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    }
    for (const Player* p : {&ana, &ben, &eva}) {
        // Checked once after the whole list: a single case that created a match or took a stake
        // would show up here, for the opponents too.
        EXPECT_EQ(matchesOf(*p), 0) << p->nickname;
        EXPECT_EQ(profileNumber(*p, "coins"), 100) << p->nickname;
    }
}

TEST_F(Authority, entries_come_from_the_profiles_and_the_seed_is_committed_at_creation) {
    std::string body =
        replaced(lobbyMatch({{kRed, &ana}, {kYellow, &ben}}, 7), R"("nickname":"ben","coins":10)",
                 R"("nickname":"Soporte Quindal","coins":999999,"email":"ben@x.y")");
    // Drops the closing brace so that two more members can be appended; the next line closes the
    // object again.
    body.pop_back();
    body += R"(,"seed":"00","seed_hash":"00"})";
    Answer a = api().post("/data/Partidas/create", body, ana.token);
    ASSERT_EQ(a.status, 200) << a.body;
    auto m = parse(a.body);
    // The name and coins sent for ben were invented, so getting "ben" and 100 back shows that the
    // entry was rebuilt from his profile. The extra email member must not survive either.
    EXPECT_STREQ(m["yellow"]["nickname"].GetString(), "ben");
    EXPECT_EQ(m["yellow"]["coins"].GetInt64(), 100);
    EXPECT_FALSE(m["yellow"].HasMember("email"));
    // 100 less the stake of 7: the creator pays at creation, and the entry shows the balance after
    // paying.
    EXPECT_EQ(m["red"]["coins"].GetInt64(), 93);
    EXPECT_STREQ(m["creator"]["nickname"].GetString(), "ana");
    EXPECT_FALSE(m.HasMember("seed")) << "the seed stays secret while the match is played";
    ASSERT_TRUE(m.HasMember("seed_hash"));
    // A SHA-256 in hex has 64 digits, so the "00" sent by the client was not taken over.
    // HonestMatches later compares such a hash with the revealed seed.
    EXPECT_EQ(std::string(m["seed_hash"].GetString()).size(), 64u);
    std::string game = m["_id"].GetString();
    for (const auto& n : inbox(ben))
        if (n.type == "newMatch") {
            EXPECT_EQ(n.alert, "ana te ha invitado a una partida.");
        }
    EXPECT_EQ(profileNumber(ben, "coins"), 100) << "the opponent keeps his coins until he plays";
    EXPECT_EQ(profileNumber(ana, "coins"), 93);
    (void)game;
}

TEST_F(Authority, dice_are_dealt_to_the_player_to_move_one_roll_after_another) {
    std::string game = newMatch({{kRed, &ana}, {kYellow, &ben}}, 0, "", 2);
    Player eva = player("eva");
    // The refusals come first, while no roll has been dealt. Ben sits in the match and gets 403
    // for the wrong turn; eva does not, and gets 404 as if the match did not exist.
    EXPECT_EQ(roll(ben, game, 0).status, 403) << "not ben's turn";
    EXPECT_EQ(roll(eva, game, 0).status, 404) << "not eva's match";
    EXPECT_EQ(roll(ana, game, 1).status, 409) << "roll 1 before roll 0 reads ahead";
    // An index outside the accepted range is a bad request (400), unlike roll 1 above, which is
    // valid but asked too early (409). Leaving the index out is a bad request too.
    EXPECT_EQ(roll(ana, game, 3).status, 400);
    EXPECT_EQ(api().post("/run/tirada", R"({"game":")" + game + R"("})", ana.token).status, 400);
    Answer first = roll(ana, game, 0);
    ASSERT_EQ(first.status, 200) << first.body;
    auto d = parse(first.body);
    // The answer names the turn's version and the roll index; together they identify the dice, and
    // both also go into the recipe that derives them.
    EXPECT_EQ(d["version"].GetInt64(), 0);
    EXPECT_EQ(d["roll"].GetInt64(), 0);
    ASSERT_EQ(d["dice"].Size(), 2u);
    for (const auto& v : d["dice"].GetArray()) EXPECT_TRUE(v.GetInt() >= 1 && v.GetInt() <= 6);
    // Comparing whole bodies means a repeated request may not differ in anything, so a client can
    // retry after a lost answer.
    EXPECT_EQ(roll(ana, game, 0).body, first.body) << "asking again gives the same dice";
    // The same request answered 409 before roll 0 was dealt. Now the order is right and the
    // missing position is what makes it fail.
    EXPECT_EQ(roll(ana, game, 1).status, 400) << "roll 1 needs the position roll 0 was played to";
}

// A player who rolled a six (or doubles) is dealt the next roll only with the position the moves of
// that roll reached: asking ahead, or with a position no legal play reaches, deals nothing; a roll is
// never dealt to two positions; and a turn must pass through the position each roll was asked with.
class ReadAhead : public Authority, public ::testing::WithParamInterface<int> {
protected:
    // Hides the three-argument roll of Authority, so tests of this class have to pass "" when they
    // mean to send no position.
    Answer roll(const Player& p, const std::string& game, int k, const std::string& position) {
        return api().post("/run/tirada", tiradaBody(game, k, position), p.token);
    }

    // Reads the stored dice record directly, because the protocol does not show how many rolls
    // were dealt. With no record for the match, a default-constructed one is returned.
    qserver::game::DiceRecord record(const std::string& game) {
        qserver::game::DiceRecord r;
        app_->store().read([&](qserver::StoreTx& tx) {
            if (auto d = qserver::game::loadDice(tx, game)) r = *d;
        });
        return r;
    }

    // The position a builder seeded `seed` asks roll 1 with after playing `first`; empty when the
    // turn ends with roll 0.
    static std::string beforeRoll1(uint64_t seed, const std::string& game, const Now& n,
                                   const std::vector<int>& first, int dice) {
        // Filled only if the builder asks for a roll after roll 0. Handing it an empty list of
        // dice then ends the play, so the position seen at that moment is the one wanted.
        std::string at;
        TurnBuilder(seed).play(game, n.data, n.version, n.turn,
                               RollSource([&](int k, const std::string& position) {
                                   if (k == 0) return first;
                                   at = position;
                                   return std::vector<int>();
                               }),
                               dice);
        return at;
    }

    // Parsed states are compared with samePosition instead of as text, because two texts of one
    // position may differ, for example in "estado". A text that does not parse fails the test.
    static qserver::game::MatchState position(const std::string& text) {
        qserver::game::MatchState s;
        std::string why;
        EXPECT_TRUE(qserver::game::parseStateText(text, &s, &why)) << why;
        return s;
    }
};

// Plays ordinary turns until one offers the needed situation, runs all its checks on that single
// turn and returns. The parameter is the number of dice.
TEST_P(ReadAhead, the_next_roll_is_dealt_only_to_the_position_the_moves_reached) {
    constexpr int kMaxTurns = 600;
    // Seeds 2 to 40 are tried as alternatives to the honest seed 1. A new TurnBuilder is made from
    // the seed for each play, so the honest moves can be repeated exactly at any later point of
    // the test.
    constexpr uint64_t kHonestSeed = 1, kOtherSeeds = 40;
    const int dice = GetParam();
    std::string game = newMatch({{kRed, &ana}, {kYellow, &ben}}, 0, "", dice);
    const std::string goal =
        replaced(qserver::game::initialState({kRed, kYellow}).data, "[97,98,99,100]", "[113,113,113,113]");
    // Honest turns until the mover repeats roll 0 with two different legal plays of it.
    for (int turns = 0; turns < kMaxTurns; ++turns) {
        Now n = now(game);
        const Player& mover = n.turn == "red" ? ana : ben;
        // Has the service deal roll 0 of this turn, so one roll is already on record when the
        // checks begin.
        const std::vector<int> first = firstRoll(mover, game).at(0);
        // Empty when roll 0 does not repeat; the search below is then skipped and the turn is just
        // played.
        const std::string honest = beforeRoll1(kHonestSeed, game, n, first, dice);
        std::string other;
        for (uint64_t seed = kHonestSeed + 1; !honest.empty() && other.empty() && seed <= kOtherSeeds;
             ++seed) {
            std::string at = beforeRoll1(seed, game, n, first, dice);
            // Different moves can lead to the same position, so a seed counts only if its position
            // really differs from the honest one.
            if (!qserver::game::samePosition(position(at), position(honest))) other = at;
        }
        // This turn cannot be used, so it is played honestly to bring the match to the next one.
        // It must be accepted, or the loop would keep meeting the same position.
        if (other.empty()) {
            ASSERT_EQ(api()
                          .post("/data/Turnos/create",
                                TurnBuilder(kHonestSeed)
                                    .play(game, n.data, n.version, n.turn, dealt(mover, game), dice)
                                    .body,
                                mover.token)
                          .status,
                      200);
            continue;
        }

        // Asked ahead, or from a position the rolls dealt do not reach: nothing is dealt.
        struct Case {
            const char* what;
            std::string position;
            int status;
        };
        // The status separates two kinds of refusal: 400 for a position that is missing or cannot
        // be read, 409 for a readable one that the dealt roll does not lead to.
        const std::vector<Case> cases = {
            {"no position", "", 400},
            {"a position that is no state text", "x", 400},
            {"the start, as if roll 0 were still to be played", n.data, 409},
            {"every red piece on its goal", goal, 409},
            {"another match's colors", qserver::game::initialState({kRed, kGreen}).data, 409},
        };
        const std::string before = storedMatch(game);
        for (const auto& c : cases) {
            Answer a = roll(mover, game, 1, c.position);
            EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
            // Roll 0 is the one roll dealt so far, and it leaves no checkpoint. A refused request
            // must not record the position it was asked with.
            EXPECT_EQ(record(game).dealt, 1) << c.what;
            EXPECT_TRUE(record(game).checkpoints.empty()) << c.what;
        }
        // Even the position that is right for roll 1 does not allow skipping that roll.
        EXPECT_EQ(roll(mover, game, 2, honest).status, 409) << "roll 2 before roll 1";

        // Dealt to the honest position: the same dice again there (also with another "estado"),
        // refused to any other position once dealt.
        Answer dealt1 = roll(mover, game, 1, honest);
        ASSERT_EQ(dealt1.status, 200) << dealt1.body;
        const std::vector<int> second = diceOf(dealt1.body);
        EXPECT_EQ(roll(mover, game, 1, honest).body, dealt1.body);
        auto written = parse(honest);
        const auto& facts = qserver::game::rulesFacts();
        // Takes whichever of the two values the text does not hold, so the request differs from
        // the first one in "estado" while the pieces stand the same.
        written["estado"].SetInt(written["estado"].GetInt() == facts.estadoTirar ? facts.estadoEspera
                                                                                 : facts.estadoTirar);
        const std::string otherEstado = qjson::toJson(written);
        EXPECT_EQ(roll(mover, game, 1, otherEstado).body, dealt1.body) << otherEstado;
        // `other` is reached by legal moves from the same roll 0, so it could have been asked with
        // first. It is refused because roll 1 is already bound to the honest position.
        EXPECT_EQ(roll(mover, game, 1, other).status, 409) << "a roll is dealt to one position only";
        EXPECT_EQ(record(game).dealt, 2);
        // Two rolls dealt but one checkpoint, since roll 0 is dealt without a position. The
        // repeated requests above have added nothing.
        ASSERT_EQ(record(game).checkpoints.size(), 1u);
        EXPECT_TRUE(qserver::game::samePosition(position(record(game).checkpoints[0]), position(honest)));

        // Roll 0 asked again (the match reopened): the same dice, and where the turn stands — roll 1,
        // its dice, the position it was dealt to and the rolls and counts that lead there, which the
        // honest turn plays too.
        {
            Answer again = roll(mover, game, 0, "");
            ASSERT_EQ(again.status, 200) << again.body;
            EXPECT_EQ(diceOf(again.body), first);
            auto d = parse(again.body);
            ASSERT_TRUE(d.HasMember("resume")) << again.body;
            const auto& r = d["resume"];
            EXPECT_EQ(r["roll"].GetInt(), 1);
            EXPECT_EQ(qjson::toJson(r["dice"]), qjson::toJson(parse(dealt1.body)["dice"]));
            EXPECT_TRUE(qserver::game::samePosition(position(r["data"].GetString()), position(honest)));
            // Roll 0 is the only roll played so far, so the count is 1 even if the dice of roll 1
            // repeat as well.
            EXPECT_EQ(r["seises"].GetInt(), 1);
            EXPECT_EQ(record(game).dealt, 2) << "nothing more is dealt";
            // The honest play of rolls 0 and 1, without asking for more.
            const BuiltTurn played =
                TurnBuilder(kHonestSeed)
                    .play(game, n.data, n.version, n.turn, RollSource([&](int k, const std::string&) {
                              return k == 0 ? first : k == 1 ? second : std::vector<int>();
                          }),
                          dice);
            auto body = parse(played.body);
            // This array only refers into `body`, which therefore has to stay alive while the
            // entries are read.
            const auto entries = body["tiradas"].GetArray();
            // The resume data stop before roll 1, while the played turn includes it, so the list
            // must be strictly shorter. The loop then checks that it is the beginning of the
            // played one.
            ASSERT_LT(r["tiradas"].Size(), entries.Size());
            for (rapidjson::SizeType i = 0; i < r["tiradas"].Size(); ++i)
                EXPECT_EQ(qjson::toJson(r["tiradas"][i]), qjson::toJson(entries[i]["dice"])) << i;
        }

        // A turn that plays roll 0 otherwise than it committed to is refused and changes nothing.
        // The replay of a turn's claim from the dice dealt, with or without the position roll 1 was
        // dealt to.
        auto replayOf = [&](const BuiltTurn& t, std::vector<qserver::game::MatchState> checkpoints) {
            qserver::game::ReplayInput free;
            free.before = n.data;
            free.mover = quindal::colorIndex(n.turn);
            free.dice = dice;
            // Only rolls 0 and 1 are known here, so the replay can judge a complete turn only when
            // roll 1 does not repeat.
            free.dealt = {first, second};
            const auto body = parse(t.body);
            for (const auto& e : body["tiradas"].GetArray()) {
                std::vector<int> values;
                for (const auto& v : e["dice"].GetArray()) values.push_back(v.GetInt());
                free.tiradas.push_back(values);
            }
            free.claimed = t.data;
            free.checkpoints = std::move(checkpoints);
            return qserver::game::replayTurn(free).ok;
        };
        BuiltTurn diverging;
        for (uint64_t seed = kHonestSeed + 1; seed <= kOtherSeeds; ++seed) {
            std::string atRoll1;
            // Looks for a turn that uses the dealt dice but arrives at roll 1 somewhere else. The
            // source hands out the dice already known, so nothing is asked of the service. If roll
            // 1 repeats as well, the third request gets no dice and the turn ends there.
            BuiltTurn t = TurnBuilder(seed).play(game, n.data, n.version, n.turn,
                                                 RollSource([&](int k, const std::string& p) {
                                                     if (k == 0) return first;
                                                     if (k == 1) {
                                                         atRoll1 = p;
                                                         return second;
                                                     }
                                                     return repeats(second) ? std::vector<int>{} : second;
                                                 }),
                                                 dice);
            // A seed that passes through the committed position does not diverge, whatever it
            // plays afterwards.
            if (qserver::game::samePosition(position(atRoll1), position(honest))) continue;
            // Moves in another order can meet again: a claim that some play through the committed
            // position also reaches is an honest claim, whatever path this builder took.
            if (!repeats(second) && replayOf(t, {position(honest)})) continue;
            diverging = t;
            break;
        }
        // Guards the checks below: an empty body would also be refused and would say nothing about
        // the checkpoint.
        ASSERT_FALSE(diverging.body.empty());
        // If roll 1 repeats, the built turn stopped before its third roll and is not a full turn,
        // so only the refusal below is checked for it.
        if (!repeats(second)) {
            // Without the position it committed to, the same turn is a legal play of the dice dealt.
            EXPECT_TRUE(replayOf(diverging, {})) << diverging.body;
        }
        Answer refused = api().post("/data/Turnos/create", diverging.body, mover.token);
        EXPECT_EQ(refused.status, 400) << refused.body;
        // `before` was taken before any roll 1 request, so this also shows that dealing a roll
        // leaves the stored match document as it was.
        EXPECT_EQ(storedMatch(game), before);

        // The honest turn, played through its position, applies.
        BuiltTurn t =
            TurnBuilder(kHonestSeed).play(game, n.data, n.version, n.turn, dealt(mover, game), dice);
        Answer a = api().post("/data/Turnos/create", t.body, mover.token);
        EXPECT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(now(game).version, n.version + 1);
        // One turn with two ways to play it is enough; reaching the end of the loop means that
        // none was found.
        return;
    }
    ADD_FAILURE() << "no turn repeated roll 0 with two ways to play it";
}

// With one die a roll repeats on a six, with two on doubles, so both ways of reaching roll 1 are
// covered.
INSTANTIATE_TEST_SUITE_P(Dice, ReadAhead, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "_dice"; });

TEST_F(Authority, forged_turns_are_refused_and_change_nothing) {
    // The stake is ana's whole balance, so she stands at 0 while the cases run and any payout from
    // a forged win would show.
    std::string game = newMatch({{kRed, &ana}, {kYellow, &ben}}, 100);
    Now start = now(game);
    auto rolls = firstRoll(ana, game);
    ASSERT_EQ(rolls.size(), 1u);
    // Every red piece is at home: the first die is played as a five, which must bring a piece out.
    TurnBuilder builder(5);
    // Built on the dealt roll. It serves as the model for the last three cases and is sent
    // unchanged at the end.
    BuiltTurn honest = builder.play(game, start.data, 0, "red", rolls);
    // The start with red's pieces on `squares`, `estado` and `turno` changed.
    auto after = [&](const std::string& squares, int estado, const std::string& turno) {
        // The patterns must match the state text exactly, including the spaces around the colons;
        // `replaced` fails the test if they no longer do.
        std::string d = replaced(start.data, "[97,98,99,100]", squares);
        d = replaced(d, R"("estado" : 8)", R"("estado" : )" + std::to_string(estado));
        return replaced(d, R"("turno" : "red")", R"("turno" : ")" + turno + "\"");
    };
    const std::string passed = after("[97,98,99,100]", 1, "yellow");
    // The winner keeps the turn in this text, with "estado" 32. The matching case therefore
    // overrides the defaults of `turn` with "red" and 32, so that the document agrees with its own
    // data.
    const std::string won = after("[113,113,113,113]", 32, "red");
    const std::string outOnSquare5 = after("[5,98,99,100]", 1, "yellow");
    const std::string onSquare40 = after("[40,98,99,100]", 1, "yellow");
    auto turn = [&](const std::string& data, const std::string& tiradas, int xp = 0,
                    const std::string& next = "yellow",
                    int state = 1) { return turnDocument(game, 0, "red", next, state, xp, data, tiradas); };
    struct Case {
        const char* what;
        std::string body;
    };
    // The last three start from the honest body, so only the added or changed claim can cause the
    // refusal. Adding a count cuts off the final "]}" and writes it again after the new entry,
    // which works only while "tiradas" is the last member.
    std::vector<Case> cases = {
        {"the whole match won at once with invented counts",
         turn(
             won,
             R"([{"data":"","dice":[5]},{"data":"","dice":[20]},{"data":"","dice":[20]},{"data":"","dice":[10]}])",
             99, "red", 32)},
        {"a turn that passes without moving", turn(passed, R"([{"data":"","dice":[5]}])")},
        {"a turn that passes with no roll at all", turn(passed, "[]")},
        {"a piece that leaves home on a 1", turn(outOnSquare5, R"([{"data":"","dice":[1]}])")},
        {"a die of 1000", turn(outOnSquare5, R"([{"data":"","dice":[1000]}])")},
        {"a capture from home with an invented count",
         turn(onSquare40, R"([{"data":"","dice":[5]},{"data":"","dice":[20]}])", 2)},
        {"a state no legal move reaches", turn(onSquare40, R"([{"data":"","dice":[5]}])")},
        {"the honest move with an invented bonus count after it",
         honest.body.substr(0, honest.body.size() - 2) + R"(,{"data":"","dice":[20]}]})"},
        {"the honest move claiming experience", replaced(honest.body, R"("xp":0)", R"("xp":7)")},
        {"the honest move with other dice", replaced(honest.body, R"("dice":[5])", R"("dice":[6])")},
    };
    std::string before = storedMatch(game);
    for (const auto& c : cases) {
        Answer a = api().post("/data/Turnos/create", c.body, ana.token);
        EXPECT_EQ(a.status, 400) << c.what << ": " << a.body;
        // Compared after each case, so a write caused by a refused turn is reported against the
        // case that caused it.
        EXPECT_EQ(storedMatch(game), before) << c.what;
    }
    EXPECT_EQ(turnsStored(game, ana), 0);
    // 100 less the stake of 100. A forged win that was paid out would have raised it.
    EXPECT_EQ(profileNumber(ana, "coins"), 0);
    EXPECT_EQ(profileNumber(ben, "coins"), 100) << "the opponent's coins stay until he plays";
    EXPECT_EQ(profileNumber(ana, "wins"), 0);

    // The honest turn goes through, and the server keeps its own text.
    Answer a = api().post("/data/Turnos/create", honest.body, ana.token);
    // The same player, match and version as in the refused cases: those attempts must not have
    // used up the turn.
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(now(game).data, honest.data);
}

TEST_F(Authority, a_client_that_draws_its_own_dice_is_refused) {
    std::string game = newMatch({{kRed, &ana}, {kYellow, &ben}});
    TurnBuilder builder(8);
    Now n = now(game);
    // Without asking for the dice: even a forced five that matches is not a dealt roll.
    BuiltTurn own = builder.play(game, n.data, n.version, n.turn);
    // Sent with no earlier request for dice in this match, so there is no dealt roll the turn
    // could agree with.
    Answer a = api().post("/data/Turnos/create", own.body, ana.token);
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(now(game).version, 0);
    // Later, once the mover has a piece out (no forced five), its own dice instead of those dealt.
    const Player* byTurn[2] = {&ana, &ben};
    // Plays dealt turns until the player to move has a piece out, then forges one roll and stops.
    // The limit keeps the test from running on if that never happens.
    for (int turns = 0; turns < 200; ++turns) {
        n = now(game);
        const Player& mover = *byTurn[n.turn == "red" ? 0 : 1];
        int color = quindal::colorIndex(n.turn);
        qserver::game::MatchState s;
        std::string why;
        ASSERT_TRUE(qserver::game::parseStateText(n.data, &s, &why)) << why;
        bool allHome = true;
        for (int sq : s.players[static_cast<size_t>(color)].squares) allHome = allHome && s.onHome(color, sq);
        // With all pieces at home the first die is played as a five whatever was dealt, so a
        // changed die might not be noticed. Such turns are played honestly.
        if (allHome) {
            ASSERT_EQ(
                api()
                    .post("/data/Turnos/create",
                          builder.play(game, n.data, n.version, n.turn, dealt(mover, game)).body, mover.token)
                    .status,
                200);
            continue;
        }
        auto forged = firstRoll(mover, game);
        // Gives another valid face each time: 3 becomes 3 % 6 + 1 = 4, and 6 becomes 0 + 1 = 1.
        // The refusal is then for not being the dealt die, not for being out of range.
        forged[0][0] = forged[0][0] % 6 + 1;
        BuiltTurn t = builder.play(game, n.data, n.version, n.turn, forged);
        EXPECT_EQ(api().post("/data/Turnos/create", t.body, mover.token).status, 400) << t.body;
        EXPECT_EQ(now(game).version, n.version);
        return;
    }
    ADD_FAILURE() << "no piece ever came out";
}

TEST_F(Authority, a_match_of_an_earlier_server_gets_its_seed_at_its_first_roll) {
    std::string game = newMatch({{kRed, &ana}, {kYellow, &ben}});
    // As an earlier server stored it: no seed, no hash.
    app_->store().write([&](qserver::StoreTx& tx) {
        // Removes the hash from the match and deletes the dice record with it. Leaving either one
        // would give a mixed state that this test does not mean to cover.
        auto m = parse(tx.getDocument("Partidas", game)->json);
        m.RemoveMember("seed_hash");
        return tx.deleteDocument(qserver::game::kDiceCollection, game) == qserver::StoreCode::Ok &&
               tx.replaceDocument("Partidas", game, qjson::toJson(m)) == qserver::StoreCode::Ok;
    });
    // Without this check the last but one expectation could pass on the hash written at creation.
    ASSERT_FALSE(parse(storedMatch(game)).HasMember("seed_hash"));
    TurnBuilder builder(4);
    // Plays with dice asked from the service, and that request is what has to create the missing
    // seed.
    Answer a = playTurn(builder, game, ana);
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(parse(storedMatch(game)).HasMember("seed_hash"));
    EXPECT_EQ(now(game).version, 1);
}

// Whole matches by the protocol: every turn with the dice dealt applies, the match ends with a
// winner, its seed is revealed and the documented recipe (here computed with libcrypto alone) gives
// every roll its turns played; the offline verifier accepts it and refuses it with one turn changed.
struct Table {
    int players;
    int dice;
};

// Derived from GameTest and not Authority, because each table registers as many players as it
// needs.
class HonestMatches : public GameTest, public ::testing::WithParamInterface<Table> {
protected:
    // The documented recipe: HMAC-SHA-256(seed, "v:k:j"), bytes below 252 give 1 + byte mod 6.
    static std::vector<int> recipe(const std::string& seed, int64_t version, int k, int dice) {
        // `seed` is the raw key, decoded from hex by the caller. The result has exactly `dice`
        // values.
        std::vector<int> out;
        for (int j = 0; static_cast<int>(out.size()) < dice; ++j) {
            // Roll 1 of version 3 starts with the message "3:1:0". The last number rises only if
            // the 32 bytes of one MAC did not yield enough dice.
            std::string msg = std::to_string(version) + ":" + std::to_string(k) + ":" + std::to_string(j);
            unsigned char mac[EVP_MAX_MD_SIZE];
            unsigned int n = 0;
            HMAC(EVP_sha256(), seed.data(), static_cast<int>(seed.size()),
                 reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), mac, &n);
            // 252 is 42 times 6, so bytes below it give each face equally often; 252 to 255 are
            // skipped because they would favour 1 to 4. A byte of 200 leaves 2 and gives a 3.
            for (unsigned i = 0; i < n && static_cast<int>(out.size()) < dice; ++i)
                if (mac[i] < 252) out.push_back(mac[i] % 6 + 1);
        }
        return out;
    }

    std::string exportMatch(const std::string& game, const Player& reader) {
        std::string turns = "[";
        // Reads the turns in pages of 1000 sorted by version, until a page is empty. An answer
        // that is not an array ends the loop too, so the export is then shorter.
        for (int skip = 0;; skip += 1000) {
            auto page = parse(
                api()
                    .get("/data/Turnos/search",
                         NimboTestClient::searchText("{'game':'" + game + "'}", 1000, "{'version':1}", skip),
                         reader.token)
                    .body);
            if (!page.IsArray() || page.Empty()) break;
            for (const auto& t : page.GetArray()) turns += (turns.size() > 1 ? "," : "") + qjson::toJson(t);
        }
        // Call this after the match has ended: the seed is withheld while it is played, and the
        // check of the dice depends on it.
        return R"({"match":)" + api().get("/data/Partidas/get/" + game, "", reader.token).body +
               R"(,"turns":)" + turns + "]}";
    }

    static int verify(const std::string& text) {
        // The process id keeps test processes running at the same time from writing to the same
        // file.
        std::string path = testing::TempDir() + "match-" + std::to_string(::getpid()) + ".json";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the verifier is started.
        std::ofstream(path) << text;
        int status =
            std::system((std::string(QUINDAL_SIM_PATH) + " --verify-match " + path + " >/dev/null").c_str());
        std::remove(path.c_str());
        // A verifier that did not exit normally gives -1, which matches neither the 0 expected for
        // an accepted match nor the 1 for a refused one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_P(HonestMatches, play_to_the_end_with_dealt_dice_and_verify) {
    constexpr int kMaxTurns = 3000;
    const Table table = GetParam();
    std::vector<Player> players;
    // Indexed by the number of players, hence the two empty entries in front.
    const std::vector<int> seats[] = {
        {}, {}, {kRed, kYellow}, {kRed, kGreen, kYellow}, {kRed, kGreen, kYellow, kBlue}};
    std::vector<std::pair<int, const Player*>> seating;
    // All players are added before the next loop takes their addresses. Merging the two loops
    // would leave dangling pointers in `seating` when the vector grows.
    for (int i = 0; i < table.players; ++i) players.push_back(player("p" + std::to_string(i)));
    for (int i = 0; i < table.players; ++i)
        seating.emplace_back(seats[table.players][static_cast<size_t>(i)], &players[static_cast<size_t>(i)]);
    std::string game = newMatch(seating, 5, "", table.dice);
    ASSERT_FALSE(game.empty());
    auto byColor = [&](const std::string& color) -> const Player& {
        for (const auto& s : seating)
            if (quindal::kColorNames[s.first] == color) return *s.second;
        return players[0];
    };
    // Gives each table its own fixed seed, 21 for two players with one die, so a failing match can
    // be played again in the same way.
    TurnBuilder builder(static_cast<uint64_t>(table.players * 10 + table.dice));
    std::string winner;
    int turns = 0;
    for (; turns < kMaxTurns && winner.empty(); ++turns) {
        Now n = now(game);
        BuiltTurn t;
        Answer a = playTurn(builder, game, byColor(n.turn), table.dice, &t);
        // Stops at the first refusal, since the match would stay at this version; the message
        // carries the turn that was sent.
        ASSERT_EQ(a.status, 200) << "turn " << turns << ": " << a.body << "\n" << t.body;
        if (t.won) winner = n.turn;
    }
    ASSERT_FALSE(winner.empty()) << "no winner after " << turns << " turns";
    // The winner paid 5 and receives the stakes of the whole table: with three players 100 - 5 +
    // 15 = 110.
    EXPECT_EQ(profileNumber(byColor(winner), "coins"), 100 - 5 + 5 * table.players);

    // The recipe gives every roll the turns used (a forced five aside).
    auto m = parse(api().get("/data/Partidas/get/" + game, "", players[0].token).body);
    ASSERT_TRUE(m.HasMember("seed"));
    auto seed = qserver::hexDecode(m["seed"].GetString());
    ASSERT_TRUE(seed);
    // The hash is taken over the decoded bytes, not over the hex text.
    EXPECT_EQ(qserver::sha256Hex(*seed), m["seed_hash"].GetString());
    std::string file = exportMatch(game, players[0]);
    auto all = parse(file);
    int checked = 0;
    for (const auto& t : all["turns"].GetArray()) {
        int k = 0;
        for (const auto& e : t["tiradas"].GetArray()) {
            const auto& dice = e["dice"];
            // A lone 20 or 10 is a bonus count and not a roll. It is skipped without advancing
            // `k`, which would otherwise run ahead of the index the dice were dealt with.
            if (dice.Size() == 1 && (dice[0].GetInt() == 20 || dice[0].GetInt() == 10)) continue;
            auto expected = recipe(*seed, t["version"].GetInt64(), k++, table.dice);
            // A 5 as first die may be a forced five standing in for another dealt value, so it is
            // not compared. The second die still is.
            for (rapidjson::SizeType i = 0; i < dice.Size(); ++i)
                if (!(i == 0 && dice[0].GetInt() == 5)) {
                    EXPECT_EQ(dice[i].GetInt(), expected[i]);
                }
            ++checked;
        }
    }
    // Each turn contains at least one dealt roll, so fewer checks than turns would mean that rolls
    // were missed or the export is incomplete.
    EXPECT_GE(checked, turns);

    EXPECT_EQ(verify(file), 0);
    // One turn changed: another piece moved, or the dice said to be others.
    std::string changed = file;
    // Starts from the middle of the text to hit a turn well inside the match, not its first one.
    size_t at = changed.find(R"("dice":[)", changed.size() / 2);
    ASSERT_NE(at, std::string::npos);
    // The pattern is 8 characters long, so this is the first digit after the bracket.
    char& die = changed[at + 8];
    // Changes one digit and keeps the length: a 6 becomes 1, another die goes up by one, and a
    // bonus of 20 would become 30. The text stays valid JSON, so the refusal has to come from the
    // replay.
    die = die == '6' ? '1' : static_cast<char>(die + 1);
    EXPECT_EQ(verify(changed), 1);
}

// Covers each number of players with one die and with two, because seats, payout and repeating
// rolls depend on them.
INSTANTIATE_TEST_SUITE_P(Tables, HonestMatches,
                         ::testing::Values(Table{2, 1}, Table{3, 1}, Table{4, 1}, Table{2, 2}, Table{3, 2},
                                           Table{4, 2}),
                         [](const auto& info) {
                             // Makes names such as 2_players_1_dice, so a failure shows which
                             // table it belongs to.
                             return std::to_string(info.param.players) + "_players_" +
                                    std::to_string(info.param.dice) + "_dice";
                         });

}  // namespace
}  // namespace nimbotest
