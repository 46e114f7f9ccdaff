// The game service's pure parts: the strict state-text reader, the rules core on every thread
// (initial state, read-back, resignation), and notification payloads and switches.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <thread>
#include <vector>

#include "game/notifications.h"
#include "game/rules_gate.h"
#include "game/state_text.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {
namespace {

// State texts make a round trip here: initialState writes one, checkStateText and parseStateText
// read it into a MatchState, and resign takes a text and returns the next one, so the output of
// one call feeds another. Colors are plain numbers that index the players, with 3 for blue. The
// notification tests go from parsed profiles and match documents to notices, and from a notice to
// its JSON payload.
constexpr int kRed = 0, kGreen = 1, kYellow = 2;
// Built during static initialization, so initialState has to work before main and cannot depend on
// setup done inside a test.
const std::string kRedYellow = initialState({kRed, kYellow}).data;

TEST(LenientNumbers, a_member_gives_an_integer_only_when_it_holds_one) {
    rapidjson::Document d;
    qjson::parse(
        R"({"int":3,"real":2.9,"text":"12","huge":1e27,"tiny":-1e27,"word":"x","big":9223372036854775808})",
        &d);
    ASSERT_TRUE(d.IsObject());
    EXPECT_EQ(lenientInt(d, "int"), 3);
    // A real loses its fraction: 2.9 gives 2.
    EXPECT_EQ(lenientInt(d, "real"), 2);
    EXPECT_EQ(lenientInt(d, "text"), 12);
    // Numbers out of range give no value instead of a clamped one: "big" is 2^63, one more than a
    // signed 64-bit integer holds. A missing member and a word are treated alike.
    for (const char* none : {"huge", "tiny", "word", "big", "missing"})
        EXPECT_EQ(lenientInt(d, none), std::nullopt) << none;
}

TEST(StateText, a_fresh_match_reads_back_as_the_rules_write_it) {
    InitialState init = initialState({kRed, kGreen, kYellow, 3});
    EXPECT_EQ(init.turn, "blue");
    EXPECT_EQ(init.state, rulesFacts().estadoTirar);
    MatchState m;
    std::string canonical, why;
    ASSERT_TRUE(checkStateText(init.data, &m, &canonical, &why)) << why;
    // The canonical text equals the written one byte for byte, which is what lets tests compare
    // states as strings.
    EXPECT_EQ(canonical, init.data);
    EXPECT_EQ(m.playerCount(), 4);
    // The reader turns the color name into its number, so 3 here is the "blue" of init.turn.
    EXPECT_EQ(m.turno, 3);
    // Member order does not matter; the core writes them in name order.
    std::string shuffled =
        R"({"yellow.c":[0,0,0,0],"turno":"red","red":[5,98,99,100],"estado":1,"yellow":[105,106,107,108],"red.c":[0,0,1,0]})";
    ASSERT_TRUE(checkStateText(shuffled, &m, &canonical, &why)) << why;
    EXPECT_EQ(
        canonical,
        R"({ "estado" : 1, "turno" : "red", "red" : [5,98,99,100], "red.c" : [0,0,1,0], "yellow" : [105,106,107,108], "yellow.c" : [0,0,0,0]})");
}

TEST(StateText, texts_that_are_not_a_whole_state_are_refused_with_a_reason) {
    // From the fourth entry on, each text departs from a valid two-player state in one place, so a
    // refusal points to a single rule. The last one only adds an unknown member, turno2, which
    // shows that extra members are refused and not ignored.
    const char* cases[] = {
        "",
        "[]",
        "{",
        R"({"estado":1,"turno":"red","red":[97,98,99,100],"red.c":[0,0,0,0]})",  // one player
        R"({"estado":3,"turno":"red","red":[97,98,99,100],"red.c":[0,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",  // no such state
        R"({"estado":1,"red":[97,98,99,100],"red.c":[0,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",  // no turno
        R"({"estado":1,"turno":"red","red":[97,98,99,100],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",  // records missing
        R"({"estado":1,"turno":"red","red":[97,98,99,100.5],"red.c":[0,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",
        R"({"estado":1,"turno":"red","red":[0,98,99,100],"red.c":[0,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",  // square 0
        R"({"estado":1,"turno":"red","red":[117,98,99,100],"red.c":[0,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",
        R"({"estado":1,"turno":"red","red":[115,98,99,100],"red.c":[0,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",  // yellow's goal
        R"({"estado":1,"turno":"red","red":[97,97,99,100],"red.c":[0,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",  // two on a home square
        R"({"estado":1,"turno":"red","red":[97,98,99,100],"red.c":[0,0,0,2],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",  // status 2
        R"({"estado":1,"turno":"red","red":[97,98,99,100],"red.c":[113,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",  // barrier on a goal
        R"({"estado":1,"turno":"red","turno2":"x","red":[97,98,99,100],"red.c":[0,0,0,0],"yellow":[105,106,107,108],"yellow.c":[0,0,0,0]})",
    };
    for (const char* text : cases) {
        MatchState m;
        std::string canonical, why;
        EXPECT_FALSE(checkStateText(text, &m, &canonical, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

TEST(Resignation, the_leaver_is_retired_the_turn_passes_and_the_last_player_wins) {
    std::string three = initialState({kRed, kGreen, kYellow}).data;  // green moves first
    auto r = resign(three, kGreen);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ended);
    // Green was to move, so its leaving also passes the turn, to the next color number still
    // playing: 1 goes to 2, yellow, and not back to red.
    EXPECT_EQ(r->turn, "yellow");
    MatchState m;
    std::string why;
    ASSERT_TRUE(parseStateText(r->data, &m, &why)) << why;
    // The leaver stays in the text as a player with retired status; the seat is not removed.
    EXPECT_EQ(m.players[kGreen].status(), rulesFacts().jugadorRetirado);

    // Red leaves while yellow is to move. Yellow is then the only active player, so the match ends
    // and the turn stays on the winner.
    auto notToMove = resign(r->data, kRed);
    ASSERT_TRUE(notToMove);
    EXPECT_TRUE(notToMove->ended);
    EXPECT_EQ(notToMove->turn, "yellow");
    EXPECT_EQ(notToMove->state, rulesFacts().estadoTerminada);
    // A finished match must still pass the strict reader.
    ASSERT_TRUE(parseStateText(notToMove->data, &m, &why)) << why;
    EXPECT_EQ(m.estado, rulesFacts().estadoTerminada);
    EXPECT_EQ(m.turno, kYellow);

    // An unreadable text and a color without a seat both give an empty result.
    EXPECT_FALSE(resign("not a state", kRed));
    EXPECT_FALSE(resign(kRedYellow, kGreen)) << "green does not play here";
}

// No lock: request threads use the rules at the same time and each gets the answer it gets alone.
TEST(Resignation, the_rules_answer_on_many_threads_at_once_as_on_one) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    const std::string four = initialState({kRed, kGreen, kYellow, 3}).data;
    // The reference answer is taken before any thread starts, so it comes from undisturbed use of
    // the rules.
    const std::optional<Resignation> alone = resign(four, kGreen);
    ASSERT_TRUE(alone.has_value());
    // Each thread counts in its own element, so the counters need no lock. Distinct int elements
    // may be written at the same time; the packed bits of a vector<bool> could not.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop changes it while threads are running;
        // the rest outlives them and is shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (initialState({kRed, kGreen, kYellow, 3}).data != four) ++wrong[t];
                if (readBack(four) != four) ++wrong[t];
                const std::optional<Resignation> r = resign(four, kGreen);
                if (!r || r->data != alone->data || r->turn != alone->turn) ++wrong[t];
            }
        });
    }
    // Joining comes before the counters are read, and a std::thread destroyed while still joinable
    // would end the program.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(Notifications, switches_decide_what_a_player_receives) {
    struct Case {
        const char* profile;
        bool newTurn, otherTurn, chat, match;
    };
    // Without a notifications object the defaults apply, and the value 7 counts as no object. Once
    // there is an object, a switch that is absent or not a boolean is off: {"otherTurn":true}
    // turns the player's own turn and chat off. Match notices are expected wherever at least one
    // of the three switches is on.
    Case cases[] = {
        {R"({})", true, false, true, true},  // a new account's switches
        {R"({"notifications":{"chat":true,"myTurn":true,"otherTurn":true}})", true, true, true, true},
        {R"({"notifications":{"chat":false,"myTurn":false,"otherTurn":false}})", false, false, false, false},
        {R"({"notifications":{"otherTurn":true}})", false, true, false, true},
        {R"({"notifications":{"myTurn":"yes"}})", false, false, false, false},
        {R"({"notifications":7})", true, false, true, true},
    };
    for (const auto& c : cases) {
        rapidjson::Document p;
        qjson::parse(c.profile, &p);
        EXPECT_EQ(allows(p, NoticeKind::NewTurn), c.newTurn) << c.profile;
        EXPECT_EQ(allows(p, NoticeKind::OtherTurn), c.otherTurn) << c.profile;
        EXPECT_EQ(allows(p, NoticeKind::NewChatMessage), c.chat) << c.profile;
        EXPECT_EQ(allows(p, NoticeKind::NewMatch), c.match) << c.profile;
        EXPECT_EQ(allows(p, NoticeKind::EndMatch), c.match) << c.profile;
    }
}

TEST(Notifications, payloads_carry_the_push_keys_with_their_types) {
    rapidjson::Document match;
    qjson::parse(
        R"({"red":{"uid":"u1","nickname":"Álvaro"},"green":{"uid":"u2","nickname":"bea","status":1},"yellow":{"uid":"u3"}})",
        &match);
    Seats seats = readSeats(match);
    auto chat = chatNotices("g1", seats, kRed, "hola");
    // Two notices are expected for three seats, although green's status says it has left.
    ASSERT_EQ(chat.size(), 2u);
    auto d = std::make_unique<rapidjson::Document>();
    // Parse copies the strings into the document, so the temporary payload may go away. Pointers
    // from GetString last only until the document is parsed into again.
    d->Parse(payloadOf(chat[0]).c_str());
    ASSERT_TRUE(d->IsObject());
    EXPECT_STREQ((*d)["type"].GetString(), "newChatMessage");
    EXPECT_STREQ((*d)["gameId"].GetString(), "g1");
    EXPECT_STREQ((*d)["player"].GetString(), "red");
    EXPECT_STREQ((*d)["alert"].GetString(), "Álvaro: hola");
    // "text" is the byte offset of the message inside the alert. Á takes two bytes in UTF-8, so
    // "Álvaro: " is 9 bytes long and the offset is 9; a count of characters would give 8 and leave
    // a leading space.
    ASSERT_TRUE((*d)["text"].IsInt());
    EXPECT_EQ(std::string((*d)["alert"].GetString()).substr(static_cast<size_t>((*d)["text"].GetInt())),
              "hola");

    // Turns go to active players only: green has left.
    auto turn = turnNotices("g1", seats, kRed, kRed, kYellow, false);
    ASSERT_EQ(turn.size(), 1u);
    EXPECT_EQ(turn[0].userId, "u3");
    EXPECT_EQ(turn[0].kind, NoticeKind::NewTurn);
    EXPECT_EQ(turn[0].alert, "Álvaro ha jugado su turno. ¡Te toca tirar!");
    d->Parse(payloadOf(turn[0]).c_str());
    // The text offset and the player are left out of a turn payload, not sent as null or zero.
    EXPECT_FALSE(d->HasMember("text"));
    EXPECT_FALSE(d->HasMember("player"));
    EXPECT_STREQ((*d)["type"].GetString(), "newTurn");

    auto end = endNotices("g1", seats, kRed, kRed, false);
    ASSERT_EQ(end.size(), 2u);
    EXPECT_EQ(end[1].alert, "Álvaro ha ganado la partida.");
    // The third argument is the user to leave out: u1 gets no invitation to the match. With an
    // empty id nobody is left out, so the first notice is red's; it names the other two, and
    // yellow, who has no nickname, becomes "Un jugador".
    auto invited = newMatchNotices("g1", seats, "u1", false);
    ASSERT_EQ(invited.size(), 2u);
    EXPECT_EQ(invited[0].alert, "Álvaro te ha invitado a una partida.");
    EXPECT_EQ(newMatchNotices("g1", seats, "", true)[0].alert,
              "¡Partida encontrada! Juegas contra bea y Un jugador.");
}

}  // namespace
}  // namespace qserver::game
