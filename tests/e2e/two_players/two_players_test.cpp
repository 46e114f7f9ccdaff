// The whole product as two players meet it: the real quindal-server and two real `quindal` processes,
// each with its own data folder, driven by play scripts (scripts/*.qs) and talking only through the
// network. Both start fresh and sign in as guests on the account screens; A and B become friends and
// A creates a two-player match with B; they play it to its end on the match screen, each waiting for
// its push before its turn, with one chat message each way and a reload; then each lobby shows the
// winner. After every turn the server's match document is read back by the rules core, at the end the
// whole match is replayed by `quindal-sim --verify-match`, and the profiles' coins, experience and wins
// are checked against the economy rules. On SQLite, and on PostgreSQL under QUINDAL_TEST_STORE.
//
// Screenshots of every screen of both players are left in <build>/two-players/<engine>/ (or
// $QUINDAL_E2E_SHOTS); with QUINDAL_E2E_WINDOWS set and a DISPLAY the games run in windows. With
// QUINDAL_E2E_WEB_SITE naming a web build, the server serves it and A plays in headless Chromium
// (tests/web/player.js) against B's desktop game; skipped when that build is missing.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qjson/json.h"
#include "rules/game.h"
#include "rules/jugador.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "support/nimbo_test_client.h"
#include "support/pg_test_schema.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kApiKey = "3b0c9d1e-7a2f-4e65-8c41-9f0e2d7b6a53";
constexpr const char* kSecret = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
// Real time one phase of scripts may take before the test stops the games: only a guard against a hang
// (a whole match takes well under a minute here), wide enough for a two-core machine running the suite;
// in windows (QUINDAL_E2E_WINDOWS, scripts/two-players-in-windows) frames run on the real clock.
constexpr auto kMaxPhase = std::chrono::seconds(480);
constexpr auto kMaxPhaseInWindows = std::chrono::seconds(1800);

// The games open windows on $DISPLAY instead of running headless.
bool inWindows() {
    const char* w = std::getenv("QUINDAL_E2E_WINDOWS");
    const char* d = std::getenv("DISPLAY");
    return w && *w && d && *d;
}
// How often the server's match is read while the players play.
constexpr auto kPoll = std::chrono::milliseconds(20);
// Real time the second player's match screen may take to open before the first starts playing.
constexpr auto kMaxWaitForScreen = std::chrono::seconds(60);

const fs::path kScripts = fs::path(QUINDAL_SOURCE_DIR) / "tests/e2e/two_players/scripts";

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A script file with its placeholders filled in.
void writeScript(const fs::path& to, const fs::path& from, const std::map<std::string, std::string>& values) {
    std::string text = readText(from);
    for (const auto& [key, value] : values) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    std::ofstream(to, std::ios::binary) << text;
}

std::string member(const rapidjson::Value& v, const char* name) {
    if (!v.IsObject()) return "";
    auto it = v.FindMember(name);
    if (it == v.MemberEnd()) return "";
    if (it->value.IsString()) return it->value.GetString();
    if (it->value.IsInt64()) return std::to_string(it->value.GetInt64());
    return "";
}

long long number(const rapidjson::Value& v, const char* name) {
    if (!v.IsObject()) return -1;
    auto it = v.FindMember(name);
    if (it == v.MemberEnd()) return -1;
    if (it->value.IsInt64()) return it->value.GetInt64();
    if (it->value.IsString()) return std::atoll(it->value.GetString());
    return -1;
}

struct Jugador {
    std::string nombre;    // QUINDAL_PLAYER_NAME
    std::string nickname;  // what the guest account screens make of it
    fs::path dir;
    std::string uid;
    std::string token;  // the test's own session as this player
    pid_t pid = -1;
    int fase = 0;
    bool web = false;  // plays in the browser (tests/web/player.js)
};

// The web build A plays in, when the test is the browser's variant.
std::string webSite() {
    const char* s = std::getenv("QUINDAL_E2E_WEB_SITE");
    return s && *s ? s : "";
}

class TwoPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        engineName_ = "sqlite";
        std::string store = R"("database":"db.sqlite3")";
        const char* e = std::getenv("QUINDAL_TEST_STORE");
        if (e && std::string(e) == "postgres") {
            if (!qtest::PgTestSchema::configured()) GTEST_SKIP() << "QUINDAL_TEST_PG is not set";
            pg_ = std::make_unique<qtest::PgTestSchema>();
            ASSERT_TRUE(pg_->available()) << "cannot create a schema in QUINDAL_TEST_PG";
            std::string conninfo;
            for (char c : pg_->conninfo()) {
                if (c == '"' || c == '\\') conninfo += '\\';
                conninfo += c;
            }
            store = R"("store":"postgres","storeConnections":4,"postgres":")" + conninfo + "\"";
            engineName_ = "postgres";
        }
        std::string web;
        if (!webSite().empty()) {
            if (!fs::exists(fs::path(webSite()) / "index.html"))
                GTEST_SKIP() << "no web build at " << webSite() << " (scripts/build-web could not make it)";
            web = R"(,"webRoot":")" + webSite() + "\"";
            engineName_ += "-web";
        }
        dir_ = fs::temp_directory_path() /
               ("quindal-two-players-" + std::to_string(getpid()) + "-" + engineName_);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const char* shots = std::getenv("QUINDAL_E2E_SHOTS");
        shots_ =
            shots && *shots ? fs::path(shots) : fs::path(QUINDAL_BINARY_DIR) / "two-players" / engineName_;
        fs::remove_all(shots_);
        fs::create_directories(shots_);
        const std::string config = (dir_ / "server.json").string();
        std::ofstream(config) << R"({"listen":"127.0.0.1",)" << store << R"(,"apiKey":")" << kApiKey
                              << R"(","apiSecret":")" << kSecret << R"(","requiredVersion":")"
                              << QUINDAL_GAME_VERSION
                              << R"(","logLevel":"error","threads":4,"argon2Ops":1,"argon2MemoryKiB":8)"
                              << web << "}";
        const nimbotest::Child child = nimbotest::startServer(config);
        server_ = child.pid;
        ASSERT_GT(child.port, 0) << "quindal-server did not start";
        api_ = std::make_unique<nimbotest::NimboTestClient>(child.port, kApiKey, kSecret);
        url_ = "http://127.0.0.1:" + std::to_string(child.port) + "/";
        std::ofstream(dir_ / "game.json")
            << R"({"apiServerUrl":"http://127.0.0.1:)" << child.port << R"(","apiKey":")" << kApiKey
            << R"(","apiSecret":")" << kSecret << R"("})";
        a_.nombre = "ana";
        b_.nombre = "bea";
        for (Jugador* j : {&a_, &b_}) {
            j->nickname = j->nombre + "@guest";
            j->dir = dir_ / ("player-" + j->nombre);
            fs::create_directories(j->dir);
        }
        a_.web = !web.empty();
    }

    void TearDown() override {
        for (Jugador* j : {&a_, &b_}) stop(*j);
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            nimbotest::waitExit(server_);
        }
        pg_.reset();
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Starts the player's game headless on a script; its output goes to <dir>/phase-N.log.
    void launch(Jugador& j, const fs::path& script) {
        ++j.fase;
        const std::string log = (j.dir / ("phase-" + std::to_string(j.fase) + ".log")).string();
        const std::string settings = (dir_ / "game.json").string();
        const std::string data = j.dir.string();
        const std::string scriptPath = script.string();
        const pid_t pid = fork();
        if (pid == 0) {
            FILE* out = std::freopen(log.c_str(), "w", stdout);
            if (out) dup2(fileno(stdout), STDERR_FILENO);
            // Screenshots land beside the other player's, under names of their own.
            if (chdir(shots_.c_str()) != 0) _exit(126);
            setenv("QUINDAL_PLAYER_NAME", j.nombre.c_str(), 1);
            setenv("HOME", data.c_str(), 1);
            if (j.web) {
                execl(QUINDAL_NODE_PROGRAM, QUINDAL_NODE_PROGRAM, QUINDAL_WEB_PLAYER, "--url", url_.c_str(),
                      "--data-dir", data.c_str(), "--script", scriptPath.c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            if (inWindows()) {
                execl(QUINDAL_GAME_PROGRAM, QUINDAL_GAME_PROGRAM, "--window", "960x640", "--settings",
                      settings.c_str(), "--data-dir", data.c_str(), "--script", scriptPath.c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execl(QUINDAL_GAME_PROGRAM, QUINDAL_GAME_PROGRAM, "--headless", "--settings", settings.c_str(),
                  "--data-dir", data.c_str(), "--script", scriptPath.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        j.pid = pid;
    }

    // The game's exit code once it ended, -1 while it runs.
    static int exited(Jugador& j) {
        if (j.pid <= 0) return -1;
        int status = 0;
        if (waitpid(j.pid, &status, WNOHANG) != j.pid) return -1;
        j.pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static void stop(Jugador& j) {
        if (j.pid <= 0) return;
        ::kill(j.pid, SIGKILL);
        waitpid(j.pid, nullptr, 0);
        j.pid = -1;
    }

    // The last lines of the player's log of this phase, where the failing step is named.
    std::string tail(const Jugador& j) const {
        const std::string text = readText(j.dir / ("phase-" + std::to_string(j.fase) + ".log"));
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string l; std::getline(in, l);) {
            if (l.find("[Api") != std::string::npos) continue;
            lines.push_back(l);
        }
        std::string out;
        for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i)
            out += lines[i] + "\n";
        return j.nombre + ":\n" + out;
    }

    // Runs until the games ended (each check called every kPoll meanwhile); true when all passed.
    bool pass(const std::vector<Jugador*>& games, const std::function<void()>& check = nullptr) {
        const auto deadline = Clock::now() + (inWindows() ? kMaxPhaseInWindows : kMaxPhase);
        std::vector<int> codes(games.size(), -1);
        auto running = [&] { return std::any_of(codes.begin(), codes.end(), [](int c) { return c < 0; }); };
        auto failed = [&] { return std::any_of(codes.begin(), codes.end(), [](int c) { return c > 0; }); };
        while (Clock::now() < deadline && running()) {
            for (size_t i = 0; i < games.size(); ++i)
                if (codes[i] < 0) codes[i] = exited(*games[i]);
            // One game failing leaves the other waiting for it.
            if (failed()) break;
            if (check) check();
            if (::testing::Test::HasFatalFailure()) break;
            std::this_thread::sleep_for(kPoll);
        }
        const bool anyFailed = failed();
        for (size_t i = 0; i < games.size(); ++i) {
            if (codes[i] < 0) {
                stop(*games[i]);
                if (!anyFailed)
                    ADD_FAILURE() << games[i]->nombre << " did not finish the phase in time\n"
                                  << tail(*games[i]);
            } else if (codes[i] != 0) {
                ADD_FAILURE() << games[i]->nombre << " exited with " << codes[i] << "\n" << tail(*games[i]);
            }
        }
        return std::all_of(codes.begin(), codes.end(), [](int c) { return c == 0; });
    }
    bool bothPass(const std::function<void()>& check = nullptr) { return pass({&a_, &b_}, check); }

    // The test's own session as the player: a login with the device identifier their game made.
    void loginAs(Jugador& j) {
        std::string udid = readText(j.dir / "device_id");
        while (!udid.empty() && (udid.back() == '\n' || udid.back() == ' ')) udid.pop_back();
        ASSERT_FALSE(udid.empty()) << j.nombre << "'s game stored no device identifier";
        const std::string b64 = nimbotest::base64("silent|" + udid);
        nimbotest::Answer a = api_->post("/account/login", R"({"Authorization":")" + b64 + R"("})", "", b64);
        ASSERT_EQ(a.status, 200) << a.body;
        rapidjson::Document d;
        qjson::parse(a.body, &d);
        j.token = member(d, "session_token");
        j.uid = member(d, "_id");
        ASSERT_TRUE(d.HasMember("profile"));
        EXPECT_EQ(member(d["profile"], "nickname"), j.nickname);
        EXPECT_EQ(member(d["profile"], "accountType"), "guest");
    }

    rapidjson::Document profile(const Jugador& j) {
        nimbotest::Answer a = api_->get("/account/me", "", j.token);
        EXPECT_EQ(a.status, 200) << a.body;
        rapidjson::Document d;
        qjson::parse(a.body, &d);
        if (d.IsObject() && d.HasMember("profile")) {
            rapidjson::Document p;
            p.CopyFrom(d["profile"], p.GetAllocator());
            return p;
        }
        return d;
    }

    rapidjson::Document partida() {
        nimbotest::Answer a = api_->get("/data/Partidas/get/" + id_, "", a_.token);
        rapidjson::Document d;
        qjson::parse(a.body, &d);
        return d;
    }

    // The match A created on the lobby's screens: the only one of A's matches.
    void findMatch() {
        nimbotest::Answer found =
            api_->get("/data/Partidas/search", "query={'red.uid':'" + a_.uid + "'}&limit=10", a_.token);
        ASSERT_EQ(found.status, 200) << found.body;
        rapidjson::Document d;
        qjson::parse(found.body, &d);
        ASSERT_TRUE(d.IsArray() && d.Size() == 1) << found.body;
        id_ = member(d[0], "_id");
        ASSERT_FALSE(id_.empty());
        EXPECT_EQ(member(d[0], "turn"), "red") << "the creator moves first";
        EXPECT_EQ(member(d[0]["yellow"], "uid"), b_.uid);
        EXPECT_EQ(number(d[0]["preferences"], "reward"), 2 * apuesta_);
        EXPECT_EQ(number(d[0]["preferences"], "dices"), 1);
    }

    // The server's match, read back by the rules core: its state text gives itself again, its turn is
    // the text's, and versions only grow one turn at a time.
    void checkTurn() {
        rapidjson::Document d = partida();
        ASSERT_TRUE(d.IsObject());
        const long long version = number(d, "version");
        if (version == version_) return;
        EXPECT_GT(version, version_) << "the match went back";
        version_ = version;
        ++turnsSeen_;
        const std::string data = member(d, "data");
        quindal::ModeloTablero board;
        auto* again = new quindal::Game();
        again->setData(data);
        again->load(&board);
        const std::string core = again->toString();
        const std::string turn =
            again->getTurno() ? again->getTurno()->getDatosJugador()->getColor() : std::string();
        again->release();
        EXPECT_EQ(core, data) << "version " << version << ": the rules core reads the match otherwise";
        if (number(d, "state") != quindal::Quindal::config().estadoTerminada) {
            EXPECT_EQ(turn, member(d, "turn")) << "version " << version;
        }
    }

    // The finished match and its turns, replayed from the seed by the simulator.
    void verifyWholeMatch(const rapidjson::Document& match, std::string& turnsJson) {
        nimbotest::Answer turns = api_->get(
            "/data/Turnos/search", "query={'game':'" + id_ + "'}&sort={'version':1}&limit=1000", a_.token);
        ASSERT_EQ(turns.status, 200) << turns.body;
        turnsJson = turns.body;
        nimbotest::Answer m = api_->get("/data/Partidas/get/" + id_, "", a_.token);
        const fs::path file = dir_ / "match.json";
        std::ofstream(file) << R"({"match":)" << m.body << R"(,"turns":)" << turns.body << "}";
        const std::string cmd = std::string(QUINDAL_SIM_PROGRAM) + " --verify-match " + file.string() +
                                " > " + (dir_ / "verify.txt").string() + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << readText(dir_ / "verify.txt");
        EXPECT_NE(readText(dir_ / "verify.txt").find("verified:"), std::string::npos);
        (void)match;
    }

    std::string engineName_;
    std::string url_;  // where the server serves the web game
    fs::path dir_;
    fs::path shots_;
    pid_t server_ = -1;
    std::unique_ptr<qtest::PgTestSchema> pg_;
    std::unique_ptr<nimbotest::NimboTestClient> api_;
    Jugador a_, b_;
    std::string id_;
    long long apuesta_ = 0;
    long long version_ = 0;
    int turnsSeen_ = 0;
};

TEST_F(TwoPlayers, two_fresh_games_play_a_match_to_its_end_through_the_server) {
    // 1. Both start fresh and sign in as guests on the account screens.
    writeScript(dir_ / "sign_in_a.qs", kScripts / "sign_in.qs", {{"WHO", "a"}});
    writeScript(dir_ / "sign_in_b.qs", kScripts / "sign_in.qs", {{"WHO", "b"}});
    launch(a_, dir_ / "sign_in_a.qs");
    launch(b_, dir_ / "sign_in_b.qs");
    ASSERT_TRUE(bothPass()) << "signing in";
    ASSERT_NO_FATAL_FAILURE(loginAs(a_));
    ASSERT_NO_FATAL_FAILURE(loginAs(b_));
    rapidjson::Document antesA = profile(a_), antesB = profile(b_);
    const long long coins0 = number(antesA, "coins");
    EXPECT_EQ(number(antesA, "xp"), 0);
    EXPECT_EQ(number(antesB, "wins"), 0);

    // 2. A finds B by nickname, adds B as a friend and creates the match on the lobby's screens: A on
    // red, B on yellow, one die, the slider at its end (the whole balance, up to the cap).
    apuesta_ = std::min<long long>(coins0, quindal::Quindal::config().apuestaMaxima);
    writeScript(dir_ / "friend_a.qs", kScripts / "friend_and_match_ui.qs",
                {{"FRIEND_NICKNAME", b_.nickname},
                 {"STAKE", std::to_string(apuesta_)},
                 {"COINS", std::to_string(coins0)},
                 {"WHO", "a"}});
    launch(a_, dir_ / "friend_a.qs");
    ASSERT_TRUE(pass({&a_})) << "finding B, adding B and creating the match";
    ASSERT_NO_FATAL_FAILURE(findMatch());
    nimbotest::Answer friends = api_->get("/account/me", "", a_.token);
    EXPECT_NE(friends.body.find("\"friends\":[\"" + b_.uid + "\"]"), std::string::npos) << friends.body;
    EXPECT_EQ(number(profile(a_), "coins"), coins0 - apuesta_) << "the creator's stake";

    // 3. The match: B opens it first and waits; A plays first. Both play to the end.
    const std::map<std::string, std::string> names = {{"OPPONENT_A", a_.nickname},
                                                      {"OPPONENT_B", b_.nickname}};
    writeScript(dir_ / "play_a.qs", kScripts / "play_a.qs", names);
    writeScript(dir_ / "play_b.qs", kScripts / "play_b.qs", names);
    launch(b_, dir_ / "play_b.qs");
    const auto until = Clock::now() + kMaxWaitForScreen;
    while (!fs::exists(shots_ / "b-waiting.png") && exited(b_) < 0 && Clock::now() < until)
        std::this_thread::sleep_for(kPoll);
    ASSERT_TRUE(fs::exists(shots_ / "b-waiting.png")) << "B's match screen did not open\n" << tail(b_);
    launch(a_, dir_ / "play_a.qs");
    ASSERT_TRUE(bothPass([&] { checkTurn(); })) << "playing the match";
    checkTurn();

    rapidjson::Document final = partida();
    ASSERT_EQ(number(final, "state"), quindal::Quindal::config().estadoTerminada) << "the match did not end";
    const std::string winnerColor = member(final, "turn");
    ASSERT_TRUE(winnerColor == "red" || winnerColor == "yellow") << winnerColor;
    Jugador& winner = winnerColor == "red" ? a_ : b_;
    Jugador& loser = winnerColor == "red" ? b_ : a_;
    EXPECT_EQ(turnsSeen_, number(final, "version")) << "a turn the test did not see and check";
    std::string turnsJson;
    ASSERT_NO_FATAL_FAILURE(verifyWholeMatch(final, turnsJson));

    // Both chat messages are stored, one from each player.
    nimbotest::Answer chat =
        api_->get("/data/Chats/search", "query={'game':'" + id_ + "'}&limit=100", a_.token);
    ASSERT_EQ(chat.status, 200) << chat.body;
    EXPECT_NE(chat.body.find("hola bea"), std::string::npos) << chat.body;
    EXPECT_NE(chat.body.find("hola ana"), std::string::npos) << chat.body;

    // The economy: the pot to the winner, a win, and each player's experience the sum of what their
    // turns earned (the service replayed each; the win counts 5 of the winner's).
    rapidjson::Document turns;
    qjson::parse(turnsJson, &turns);
    ASSERT_TRUE(turns.IsArray());
    std::map<std::string, long long> xp;
    for (const auto& t : turns.GetArray()) xp[member(t, "player")] += std::max(0LL, number(t, "xp"));
    rapidjson::Document pw = profile(winner), pl = profile(loser);
    EXPECT_EQ(number(pw, "wins"), 1);
    EXPECT_EQ(number(pl, "wins"), 0);
    EXPECT_EQ(number(pw, "coins"), coins0 + apuesta_);
    EXPECT_EQ(number(pl, "coins"), coins0 - apuesta_);
    EXPECT_EQ(number(pw, "xp"), xp[winnerColor]);
    EXPECT_EQ(number(pl, "xp"), xp[winnerColor == "red" ? "yellow" : "red"]);
    EXPECT_GE(number(pw, "xp"), quindal::Quindal::config().xpGanar);

    // 4. Both games start again: the lobby signs in by itself; both rows of the match name the winner,
    // and each header shows the experience the server settled.
    writeScript(
        dir_ / "lobby_a.qs", kScripts / "lobby_end.qs",
        {{"WINNER", winner.nickname}, {"XP", std::to_string(number(profile(a_), "xp"))}, {"WHO", "a"}});
    writeScript(
        dir_ / "lobby_b.qs", kScripts / "lobby_end.qs",
        {{"WINNER", winner.nickname}, {"XP", std::to_string(number(profile(b_), "xp"))}, {"WHO", "b"}});
    launch(a_, dir_ / "lobby_a.qs");
    launch(b_, dir_ / "lobby_b.qs");
    ASSERT_TRUE(bothPass()) << "the lobbies after the match";
    std::printf("two players on %s: %d turns, winner %s (%s)\n", engineName_.c_str(), turnsSeen_,
                winner.nickname.c_str(), winnerColor.c_str());
}

}  // namespace
