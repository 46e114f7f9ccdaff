// The economy and the quotas around the game, attacked as a farmer of coins and wins would: throw-away
// accounts, forged chat senders, floods of documents. Every case runs on both stores.
#include <algorithm>
#include <chrono>
#include <latch>
#include <thread>

#include "game/economy.h"
#include "game_fixture.h"

namespace nimbotest {
namespace {

constexpr int kRed = 0, kYellow = 2;

std::string header(const Answer& a, const std::string& name) {
    for (const auto& [k, v] : a.headers)
        if (k == name) return v;
    return "";
}

// The quotas as a fresh server has them (the fixture lifts them: its players share one address).
class Quotas : public GameTest {
protected:
    void adjust(qserver::Settings& s) override {
        const qserver::Settings defaults;
        s.accountsPerAddressPerDay = defaults.accountsPerAddressPerDay;
        s.accountsPerDevicePerDay = defaults.accountsPerDevicePerDay;
        s.matchesPerPlayerPerHour = defaults.matchesPerPlayerPerHour;
        s.invitationsPerPlayer = defaults.invitationsPerPlayer;
        s.chatsPerMatchPerMinute = defaults.chatsPerMatchPerMinute;
        s.randomRequestsPerPlayer = defaults.randomRequestsPerPlayer;
    }
};

// Fifty throw-away guests from one address each try to hand the main account their coins and a win:
// create a match with the largest stake naming it, and leave, with or without the main account
// playing a turn first. The address makes only a few accounts, and no match they make pays.
// Each variant on a fresh server: a day's quota of its own.
class ThrowAwayAccounts : public Quotas, public ::testing::WithParamInterface<bool> {};

TEST_P(ThrowAwayAccounts, move_no_more_than_one_honest_player_could_lose_and_no_wins) {
    const bool mainPlaysFirst = GetParam();
    std::string tag = mainPlaysFirst ? "b" : "a";
    Player main = player("main" + tag);
    const int64_t coinsBefore = profileNumber(main, "coins");
    int created = 0;
    Answer refused;
    for (int i = 0; i < 50; ++i) {
        std::string udid = "throwaway-" + tag + std::to_string(i);
        Answer made = api().post("/account/create", guestBody(udid, "t" + tag + std::to_string(i)));
        if (made.status != 200) {
            refused = made;
            continue;
        }
        ++created;
        Player t = loggedIn(login("silent|" + udid), "t" + tag + std::to_string(i));
        // The throw-away moves first, so that the main account's turn comes before its leaving.
        std::string game = newMatch({{kRed, &t}, {kYellow, &main}}, 100, "red");
        if (game.empty()) continue;
        TurnBuilder builder(static_cast<uint64_t>(i + 1));
        if (mainPlaysFirst) {
            ASSERT_EQ(playTurn(builder, game, t).status, 200);
            ASSERT_EQ(playTurn(builder, game, main).status, 200);
        }
        Now n = now(game);
        ASSERT_EQ(
            api()
                .post("/data/Turnos/create", resignationDocument(game, n.version, "red", n.data), t.token)
                .status,
            200);
        EXPECT_EQ(now(game).state, 32);
    }
    EXPECT_LE(created, qserver::Settings().accountsPerAddressPerDay);
    EXPECT_EQ(refused.status, 429);
    EXPECT_FALSE(header(refused, "Retry-After").empty());
    EXPECT_LE(profileNumber(main, "coins") - coinsBefore, qserver::Settings().initialCoins);
    EXPECT_EQ(profileNumber(main, "wins"), 0);
}

INSTANTIATE_TEST_SUITE_P(MainAccount, ThrowAwayAccounts, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "plays_one_turn_first" : "at_once");
                         });

// Many players behind one address (a school, a carrier's NAT), with a quota large enough that dozens
// of sign-ups take the one counter at the same moment.
class CrowdedAddress : public Quotas {
protected:
    static constexpr int kLimit = 120;
    void adjust(qserver::Settings& s) override {
        Quotas::adjust(s);
        s.accountsPerAddressPerDay = kLimit;
        // As many sign-ups in the store at once as a production server runs.
        s.storeConnections = qserver::Settings().storeConnections;
    }
};

// The first requests of a quota's window, all at once, each count once: none fails (503) on taking
// the counter others take at the same moment, nor counts twice.
TEST_F(CrowdedAddress, simultaneous_first_requests_count_each_once) {
    const int limit = kLimit;
    const int tries = limit + 12;
    // The day's window must not turn over during the burst.
    const auto secondsOfDay =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() %
        86400;
    if (secondsOfDay > 86400 - 5) std::this_thread::sleep_for(std::chrono::seconds(6));
    std::vector<int> statuses(static_cast<size_t>(tries), 0);
    std::latch start(tries);
    std::vector<std::thread> racers;
    for (int i = 0; i < tries; ++i)
        racers.emplace_back([&, i] {
            const std::string body = guestBody("racer-" + std::to_string(i), "r" + std::to_string(i));
            start.arrive_and_wait();
            statuses[static_cast<size_t>(i)] = api().post("/account/create", body).status;
        });
    for (auto& t : racers) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 503), 0);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), limit);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), tries - limit);
    // Each counted once: the day's quota is used up.
    EXPECT_EQ(api().post("/account/create", guestBody("late", "late")).status, 429);
}

TEST_F(Quotas, one_device_makes_few_accounts) {
    int made = 0;
    for (int i = 0; i < 6; ++i)
        if (api()
                .post("/account/create", emailBody("p" + std::to_string(i) + "@x.es", "secret1", "shared"))
                .status == 200)
            ++made;
    EXPECT_EQ(made, qserver::Settings().accountsPerDevicePerDay);
}

TEST_F(Quotas, a_player_is_not_flooded_with_matches_nor_a_match_with_chat) {
    Player ana = player("ana"), ben = player("ben"), eva = player("eva");
    const qserver::Settings defaults;
    // Open matches naming ben, which he has not played in: a few, then 429 with the reason.
    std::vector<std::string> games;
    for (int i = 0; i < defaults.invitationsPerPlayer; ++i)
        games.push_back(newMatch({{kRed, &ana}, {kYellow, &ben}}));
    Answer flooded =
        api().post("/data/Partidas/create", lobbyMatch({{kRed, &ana}, {kYellow, &ben}}, 0), ana.token);
    EXPECT_EQ(flooded.status, 429);
    EXPECT_NE(flooded.body.find("too many matches waiting"), std::string::npos) << flooded.body;
    // Once ben plays in one, it waits for him no more: another may name him.
    TurnBuilder builder(3);
    std::string first = newMatch({{kRed, &ben}, {kYellow, &eva}});
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(now(games[0]).turn, "red");
    ASSERT_EQ(playTurn(builder, games[0], ana).status, 200);
    ASSERT_EQ(playTurn(builder, games[0], ben).status, 200);
    EXPECT_EQ(
        api().post("/data/Partidas/create", lobbyMatch({{kRed, &ana}, {kYellow, &ben}}, 0), ana.token).status,
        200);

    // Chat: a burst over the minute's quota is refused, with nothing stored.
    auto chat = [&](const Player& p, const char* color, const std::string& text) {
        return api().post("/data/Chats/create",
                          R"({"version":0,"app":"1.2","game":")" + first + R"(","player":")" + color +
                              R"(","text":")" + text + "\"}",
                          p.token);
    };
    int stored = 0;
    Answer last;
    for (int i = 0; i < defaults.chatsPerMatchPerMinute + 5; ++i) {
        last = chat(ben, "red", "hola " + std::to_string(i));
        if (last.status == 200) ++stored;
    }
    EXPECT_EQ(stored, defaults.chatsPerMatchPerMinute);
    EXPECT_EQ(last.status, 429);
    EXPECT_FALSE(header(last, "Retry-After").empty());
    auto all = api().get("/data/Chats/search", "query={'game':'" + first + "'}", eva.token);
    EXPECT_EQ(idsOf(all).size(), static_cast<size_t>(defaults.chatsPerMatchPerMinute));
}

TEST_F(Quotas, one_pending_random_request_per_player) {
    Player ana = player("ana");
    auto request = [&] {
        return api().post(
            "/data/PartidasAleatorias/create",
            R"({"creation_date":"2024-01-01 10:00:00","status":0,"timestamp":1,"sender":{"uid":")" + ana.uid +
                R"(","nickname":"ana","coins":10}})",
            ana.token);
    };
    EXPECT_EQ(request().status, 200);
    Answer again = request();
    EXPECT_EQ(again.status, 429);
    EXPECT_NE(again.body.find("waiting for a random match"), std::string::npos) << again.body;
    // Once paired, a new request may go.
    Player ben = player("ben");
    EXPECT_EQ(
        api()
            .post("/data/PartidasAleatorias/create",
                  R"({"creation_date":"2024-01-01 10:00:00","status":0,"timestamp":1,"sender":{"uid":")" +
                      ben.uid + R"(","nickname":"ben","coins":10}})",
                  ben.token)
            .status,
        200);
    EXPECT_EQ(request().status, 200);
}

TEST_F(Quotas, documents_larger_than_their_collection_allows_are_refused_with_413) {
    Player ana = player("ana"), ben = player("ben");
    std::string game = newMatch({{kRed, &ana}, {kYellow, &ben}});
    std::string padding(15 * 1024, 'x');
    Answer chat = api().post(
        "/data/Chats/create",
        R"({"game":")" + game + R"(","player":"red","text":"hola","extra":")" + padding + "\"}", ana.token);
    EXPECT_EQ(chat.status, 413);
    std::string match = lobbyMatch({{kRed, &ana}, {kYellow, &ben}}, 0);
    match.insert(match.size() - 1, R"(,"extra":")" + std::string(60 * 1024, 'x') + "\"");
    EXPECT_EQ(api().post("/data/Partidas/create", match, ana.token).status, 413);
}

// The chat sender's name is the service's: what a client writes under the colors is replaced.
TEST_F(Quotas, chat_senders_are_written_from_the_profiles) {
    Player ana = player("ana"), ben = player("ben");
    std::string game = newMatch({{kRed, &ana}, {kYellow, &ben}});
    Answer sent =
        api().post("/data/Chats/create",
                   R"({"version":0,"app":"1.2","game":")" + game +
                       R"(","player":"red","text":"hola","red":{"uid":"x","nickname":"Soporte Quindal"},)"
                       R"("blue":{"uid":"y","nickname":"Soporte Quindal"},"extra":"z"})",
                   ana.token);
    ASSERT_EQ(sent.status, 200) << sent.body;
    auto d = parse(api().get("/data/Chats/search", "query={'game':'" + game + "'}", ben.token).body);
    ASSERT_TRUE(d.IsArray() && d.Size() == 1);
    const auto& c = d[0];
    EXPECT_STREQ(c["red"]["nickname"].GetString(), "ana");
    EXPECT_STREQ(c["red"]["uid"].GetString(), ana.uid.c_str());
    EXPECT_STREQ(c["yellow"]["nickname"].GetString(), "ben");
    EXPECT_FALSE(c.HasMember("blue")) << "no color outside the match";
    EXPECT_FALSE(c.HasMember("extra"));
    EXPECT_STREQ(c["text"].GetString(), "hola");
    EXPECT_TRUE(c.HasMember("date"));
}

}  // namespace
}  // namespace nimbotest
