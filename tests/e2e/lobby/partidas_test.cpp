// The lobby's match documents as tables of cases: the order of the list and the badge, the row's
// status badge and "Tú", uids as numbers and texts, the stake the slider gives, the new match
// document and the replay's stake.
#include <gtest/gtest.h>

#include "lobby_docs.h"

#include "lobby/partidas.h"
#include "qjson/json.h"
#include "shell/nb.h"

using namespace qjson;

namespace {

using lobbytest::doc;

// A match of red "7" (Ana) and yellow "8" (Beto); turn and state as given.
std::string partida(const std::string& id, const std::string& turn, int state,
                    const std::string& redUid = "\"7\"") {
    // `redUid` is pasted as bare JSON while id and turn go between quotes, so a case can pass
    // `"\"7\""` for a text, `"7"` for a number or `"null"`. Nothing is escaped.
    return R"({"_id":")" + id + R"(","state":)" + std::to_string(state) + R"(,"turn":")" + turn +
           R"(","players":2,"red":{"uid":)" + redUid + R"(,"nickname":"Ana","status":0},)" +
           R"("yellow":{"uid":"8","nickname":"Beto","status":0}})";
}

// `sharedInstance()` is one cache for the whole process, so it is reset on both sides of each
// test; otherwise the profile and matches of one test would show up in the next.
class PartidasTest : public ::testing::Test {
protected:
    void SetUp() override { velmorix::nb::reset(); }
    void TearDown() override { velmorix::nb::reset(); }
    // `coins` is bare JSON too: `250` gives a number, `"\"45\""` a text. The function returns
    // nothing because `ASSERT_NE` needs a void function, so the profile is handed over through
    // `me_`.
    void signIn(const std::string& uid, const std::string& nickname, const std::string& coins = "100") {
        velmorix::nb::sharedInstance()->buildMe(R"({"_id":")" + uid + R"(","profile":{"nickname":")" +
                                                nickname + R"(","coins":)" + coins + "}}");
        me_ = velmorix::nb::sharedInstance()->getMe();
        ASSERT_NE(me_, nullptr);
    }
    const rapidjson::Value* me_ = nullptr;
};

TEST_F(PartidasTest, matches_awaiting_the_player_come_first_in_reverse_and_count_for_the_badge) {
    signIn("7", "Ana");
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    // A and B await Ana (red to move), C awaits Beto, D is finished with Ana's color to move.
    for (const std::string& text :
         {partida("A", "red", 8), partida("C", "yellow", 8), partida("B", "red", 1), partida("D", "red", 32)})
        cache->addPartida(doc(text));
    std::vector<std::string> ids;
    for (const rapidjson::Value* p : cache->getPartidas())
        ids.push_back(qjson::lenientText(*p, "_id").value());
    // Added as A, C, B, D. A and B await Ana and come out reversed as B, A; C and D follow in the
    // order they were added.
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "A", "C", "D"}));
    // A and B make 2. D has red to move as well, but its state 32 keeps it out of the count.
    EXPECT_EQ(lobby::turnosPendientes(cache->getPartidas(), lobby::uidDe(me_)), 2);
}

TEST_F(PartidasTest, uids_stored_as_numbers_and_as_texts_compare_by_their_digits) {
    signIn("7", "Ana");
    // Red is to move in state 8 in each case, so the uid alone decides. The comparison is by text,
    // not by value: 7 and "7" match the signed-in "7", while "07" does not, though it is the same
    // number.
    const struct {
        std::string redUid;
        bool mine;
    } cases[] = {{"7", true},       {"\"7\"", true}, {"70", false},
                 {"\"07\"", false}, {"null", false}, {"7.5", false}};
    for (const auto& c : cases) {
        rapidjson::Document p = doc(partida("X", "red", 8, c.redUid));
        EXPECT_EQ(lobby::esperaMiTurno(p, lobby::uidDe(me_)), c.mine) << c.redUid;
    }
    // With no uid to compare, no match awaits the player, even one that has red to move.
    EXPECT_FALSE(lobby::esperaMiTurno(doc(partida("X", "red", 8)), std::nullopt));
}

TEST_F(PartidasTest, the_status_badge_tells_whose_turn_the_winner_or_a_cancelled_match) {
    signIn("7", "Ana");
    // In state 32 `turn` names the winner: "yellow" gives Beto's nickname. Blue has no player in
    // these documents, so a finished match with turn "blue" reads "Cancelada" and has no color.
    // `fondo` is on under way and off once finished.
    const struct {
        std::string text;
        bool visible, fondo;
        std::string texto, color;
    } cases[] = {
        {partida("X", "red", 8), true, true, "Tira", "red"},
        {partida("X", "yellow", 1), true, true, "Espera", "yellow"},
        {partida("X", "yellow", 32), true, false, "Beto", "yellow"},
        {partida("X", "red", 32), true, false, "Ana", "red"},
        {partida("X", "blue", 32), true, false, "Cancelada", ""},
        // Ana left this match: no badge although it is under way.
        {R"({"state":8,"turn":"yellow","red":{"uid":"7","nickname":"Ana","status":1},"yellow":{"uid":"8"}})",
         false, true, "", "yellow"},
        // Not Ana's match at all.
        {R"({"state":8,"turn":"red","red":{"uid":"9"},"yellow":{"uid":"8"}})", false, true, "", "red"},
    };
    for (const auto& c : cases) {
        const lobby::Insignia i = lobby::insignia(doc(c.text), me_);
        EXPECT_EQ(i.visible, c.visible) << c.text;
        // A hidden badge is checked for `visible` alone; the other columns of those rows are not
        // compared.
        if (!c.visible) continue;
        EXPECT_EQ(i.fondo, c.fondo) << c.text;
        EXPECT_EQ(i.texto, c.texto) << c.text;
        EXPECT_EQ(i.color, c.color) << c.text;
    }
}

TEST_F(PartidasTest, the_players_own_nickname_reads_tu_whoever_holds_it) {
    signIn("7", "Ana");
    // The nickname decides, not the uid: uid 99 called Ana reads "Tú", while Ana's own uid 7 under
    // another nickname shows that nickname.
    EXPECT_EQ(lobby::nombreEnFila(doc(R"({"uid":"7","nickname":"Ana"})"), me_), "Tú");
    EXPECT_EQ(lobby::nombreEnFila(doc(R"({"uid":"99","nickname":"Ana"})"), me_), "Tú");
    EXPECT_EQ(lobby::nombreEnFila(doc(R"({"uid":"7","nickname":"Otra"})"), me_), "Otra");
    // The computer's suffix is cut off unless nothing would be left, as in the next case. The raw
    // strings need the `x` delimiter because the text itself contains `)"`, which would end a
    // plain one.
    EXPECT_EQ(lobby::nombreEnFila(doc(R"x({"uid":"c2","nickname":"Lola (ordenador)"})x"), me_), "Lola");
    EXPECT_EQ(lobby::nombreEnFila(doc(R"x({"uid":"c2","nickname":" (ordenador)"})x"), me_), " (ordenador)");
    EXPECT_EQ(lobby::nombreEnFila(doc(R"({"uid":"8"})"), me_), "");
}

TEST_F(PartidasTest, the_slider_moves_the_stake_in_whole_coins_up_to_the_smaller_of_coins_and_the_cap) {
    // The stake is value × min(coins, 100), rounded down: 250 coins at 0.555 give 55.5, so 55, and
    // 45 at 0.5 give 22.5, so 22. Coins as text count as their number; negative or unreadable ones
    // give 0. A value of 2.0 stays at the cap.
    const struct {
        std::string coins;
        float value;
        int stake;
    } cases[] = {{"0", 1.0f, 0},       {"0", 0.5f, 0},    {"250", 1.0f, 100}, {"250", 0.555f, 55},
                 {"\"45\"", 1.0f, 45}, {"45", 0.5f, 22},  {"-5", 1.0f, 0},    {"\"abc\"", 1.0f, 0},
                 {"100", 0.999f, 99},  {"100", 2.0f, 100}};
    for (const auto& c : cases) {
        signIn("7", "Ana", c.coins);
        EXPECT_EQ(lobby::apuestaDeSlider(c.value, me_), c.stake) << c.coins << " at " << c.value;
    }
}

TEST_F(PartidasTest, the_match_document_is_written_field_by_field_with_the_stake_taken_from_the_creator) {
    signIn("7", "Ana", "\"45\"");
    rapidjson::Document beto =
        doc(R"({"uid":"8","nickname":"Beto","coins":5,"friends":["7"],"notificaciones":1})");
    rapidjson::Document cris = doc(R"({"uid":9,"nickname":"Cris"})");
    // The slots go red, green, yellow, blue. Green is empty here, so the document has no "green"
    // member.
    lobby::Huecos huecos{me_, nullptr, &beto, &cris};
    rapidjson::Document d = lobby::documentoPartida(huecos, me_, 2, 10, "2026-12-25 09:00:00");
    std::vector<std::string> order;
    for (auto& m : d.GetObject()) order.push_back(m.name.GetString());
    EXPECT_EQ(order, (std::vector<std::string>{"version", "type", "players", "creation_date", "preferences",
                                               "state", "data", "turn", "creator", "red", "yellow", "blue"}));
    // The reward is the whole pot: a stake of 10 from each of 3 players makes 30.
    EXPECT_EQ(qjson::toJson(d["preferences"]), R"({"dices":2,"reward":30,"unblock":true,"seis":true})");
    EXPECT_EQ(d["players"].GetInt(), 3);
    EXPECT_EQ(d["state"].GetInt(), 8);
    EXPECT_EQ(qjson::toJson(d["creator"]), R"({"uid":"7","color":"red","nickname":"Ana"})");
    // Ana's coins were the text "45"; they are written as a number less the stake, 45 - 10 = 35.
    // Beto's 5 stay as they are, though they are below the stake.
    EXPECT_EQ(d["red"]["coins"].GetInt64(), 35);
    EXPECT_EQ(d["yellow"]["coins"].GetInt(), 5);
    EXPECT_FALSE(d["yellow"].HasMember("friends"));
    EXPECT_FALSE(d["yellow"].HasMember("notificaciones"));
    // Cris's profile has no status, so this 0 is supplied by the document.
    EXPECT_EQ(d["blue"]["status"].GetInt(), 0);
}

TEST_F(PartidasTest, who_moves_first_is_the_first_occupied_color_by_name) {
    signIn("7", "Ana", "0");
    rapidjson::Document otro = doc(R"({"uid":"8","nickname":"Beto"})");
    // By name the order is blue, green, red, yellow, which is not the slot order: red with blue
    // gives "blue", although red is the first slot. The table copies `me_`, so `signIn` has to
    // come before it.
    const struct {
        lobby::Huecos huecos;
        std::string turn;
    } cases[] = {{{me_, nullptr, &otro, nullptr}, "red"},
                 {{nullptr, me_, &otro, nullptr}, "green"},
                 {{me_, nullptr, nullptr, &otro}, "blue"},
                 {{nullptr, nullptr, me_, &otro}, "blue"}};
    for (const auto& c : cases) {
        rapidjson::Document d = lobby::documentoPartida(c.huecos, me_, 1, 0, "");
        EXPECT_EQ(std::string(d["turn"].GetString()), c.turn);
        // With no coins the stake is 0 and the creator keeps 0.
        EXPECT_EQ(d["preferences"]["reward"].GetInt(), 0);
    }
}

TEST_F(PartidasTest, a_replay_plays_for_the_finished_matchs_stake_per_player) {
    // The stake is reward / players, at most 100: 40 / 2 = 20, and 1000 / 2 = 500 is cut to 100.
    // Zero players, missing preferences or a document that is not an object give 0 instead of a
    // division or a failed lookup.
    const struct {
        std::string text;
        int stake;
    } cases[] = {{R"({"players":2,"preferences":{"reward":40}})", 20},
                 {R"({"players":3,"preferences":{"reward":"30"}})", 10},
                 {R"({"players":0,"preferences":{"reward":40}})", 0},
                 {R"({"players":2})", 0},
                 {R"({"players":2,"preferences":{"reward":1000}})", 100},
                 {R"([])", 0}};
    for (const auto& c : cases) EXPECT_EQ(lobby::apuestaDeRevancha(doc(c.text)), c.stake) << c.text;
}

TEST_F(PartidasTest, the_random_request_carries_the_profile_without_friends_and_coins_as_a_number) {
    signIn("7", "Ana", "\"-4\"");
    rapidjson::Document d = lobby::peticionAleatoria(me_, "2026-12-25 09:00:00", 1798189200);
    EXPECT_EQ(d["status"].GetInt(), 0);
    EXPECT_EQ(d["timestamp"].GetInt64(), 1798189200);
    // The text "-4" becomes the number 0: a negative balance is not sent.
    EXPECT_EQ(d["sender"]["coins"].GetInt64(), 0);
    EXPECT_FALSE(d["sender"].HasMember("friends"));
    EXPECT_EQ(std::string(d["sender"]["uid"].GetString()), "7");
}

TEST(PartidasQuery, names_the_uid_in_all_four_colors) {
    EXPECT_EQ(lobby::partidasQuery("U1").value_or(""),
              "{$and:[{$or:[{'red.uid':'U1'},{'green.uid':'U1'},{'yellow.uid':'U1'},{'blue.uid':'U1'}]},"
              "{'type':'turn-based'}]}");
    // The uid is placed between single quotes in the query, so one with a quote or backslash could
    // end the text early and change the condition. These, a blank inside and an empty uid give no
    // query at all.
    for (const char* odd : {"", "7'}]},{'x':'", "a b", "7\\"}) EXPECT_FALSE(lobby::partidasQuery(odd)) << odd;
}

}  // namespace
