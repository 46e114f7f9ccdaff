// Load generator for the game service: N simulated players, each in several two-player async matches
// at once, play turns built by the rules core (as quindal-sim plays them) and send a chat message now
// and then, from one keep-alive connection each, against a server started in this process on a fresh
// SQLite file (or one given by --port with --key/--secret). A player moves as soon as one of their
// matches is theirs to play, as a push notification would tell them; a finished match is replayed.
// Prints turns per second and the p50/p99 latency of a turn submission. Figures only, never checked.
//
//   quindal-game-load [--players 64] [--matches 4] [--seconds 10] [--chat-every 10] [--port P --key K --secret S]
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "common/json.h"
#include "game/rules_gate.h"
#include "load_connection.h"
#include "nimbo_test_client.h"
#include "server_app.h"
#include "turn_builder.h"

using namespace nimbotest;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using loadgen::Connection;
using loadgen::percentile;

namespace {

struct Player {
    std::string uid, token, nickname;
};

// What both players of a match know of it: the answer to their last turn stands in for the push
// notification and the reload that follow it in the game.
struct Match {
    std::mutex mutex;
    std::string id, data, turn;
    int64_t version = 0;
    int seat[2] = {0, 0};  // player indices: red, yellow
    bool busy = false;     // a turn of it is being sent
};

struct Figures {
    uint64_t turns = 0, refused = 0, chats = 0, finished = 0;
    std::vector<double> turnMs;
};

std::string jsonText(const std::string& s) {
    rapidjson::Value v(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    return qserver::toJson(v);
}

std::string matchBody(const Player& red, const Player& yellow, const std::string& data, const std::string& turn) {
    auto entry = [](const Player& p) {
        return R"({"uid":")" + p.uid + R"(","nickname":")" + p.nickname + R"(","status":0})";
    };
    return R"({"version":0,"type":"turn-based","players":2,"creation_date":"2024-01-01 10:00:00","preferences":{"dices":1,"reward":2,"unblock":true,"seis":true},"state":8,"data":)" +
           jsonText(data) + R"(,"turn":")" + turn + R"(","creator":{"uid":")" + red.uid + R"(","color":"red","nickname":")" +
           red.nickname + R"("},"red":)" + entry(red) + R"(,"yellow":)" + entry(yellow) + "}";
}

}  // namespace

int main(int argc, char** argv) {
    int players = 64, perPlayer = 4, seconds = 10, chatEvery = 10;
    uint16_t port = 0;
    std::string key = "6f1c2a7e-0b4d-4c8e-9a31-5d2f7e8b9c10", secret = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--players") players = std::max(2, std::stoi(next()));
        else if (a == "--matches") perPlayer = std::max(1, std::stoi(next()));
        else if (a == "--seconds") seconds = std::max(1, std::stoi(next()));
        else if (a == "--chat-every") chatEvery = std::max(0, std::stoi(next()));
        else if (a == "--port") port = static_cast<uint16_t>(std::stoi(next()));
        else if (a == "--key") key = next();
        else if (a == "--secret") secret = next();
        else {
            std::fprintf(stderr, "usage: quindal-game-load [--players N] [--matches M] [--seconds S] [--chat-every K] [--port P --key K --secret S]\n");
            return 2;
        }
    }
    players += players % 2;

    std::unique_ptr<qserver::ServerApp> app;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quindal-game-load-" + std::to_string(getpid()));
    if (port == 0) {
        std::filesystem::create_directories(dir);
        qserver::Settings s;
        s.port = 0;
        s.database = (dir / "load.sqlite3").string();
        s.mailOutbox = (dir / "outbox").string();
        s.apiKey = key;
        s.apiSecret = secret;
        s.requiredVersion = "1";
        s.logLevel = qserver::LogLevel::Warn;
        s.maxConnections = players * 2 + 16;
        s.threads = std::max(16, players / 2);
        app = std::make_unique<qserver::ServerApp>(s);
        std::string error;
        if (!app->open(&error)) {
            std::fprintf(stderr, "cannot start the server: %s\n", error.c_str());
            return 1;
        }
        app->start();
        port = app->port();
    }
    NimboTestClient api(port, key, secret);

    // Players with a device each, so that every turn queues its notifications as in the game.
    std::vector<Player> people(static_cast<size_t>(players));
    for (int i = 0; i < players; ++i) {
        Player& p = people[static_cast<size_t>(i)];
        p.nickname = "p" + std::to_string(i);
        std::string udid = "game-load-" + std::to_string(getpid()) + "-" + std::to_string(i);
        api.post("/account/create", R"({"profile":{"nickname":")" + p.nickname + R"(","notifications":{"chat":true,"myTurn":true,"otherTurn":true}},"credentials":{"type":["silent"],"open_udid":")" + udid + "\"}}");
        std::string cred = base64("silent|" + udid);
        rapidjson::Document d;
        d.Parse(api.post("/account/login", R"({"Authorization":")" + cred + "\"}", "", cred).body.c_str());
        if (!d.IsObject() || !d.HasMember("session_token")) {
            std::fprintf(stderr, "login failed during set-up\n");
            return 1;
        }
        p.token = d["session_token"].GetString();
        p.uid = d["_id"].GetString();
        api.post("/device/register", R"({"deviceId":")" + udid + R"(","deviceToken":"t","uid":")" + p.uid + R"(","deviceType":"android"})", p.token);
    }

    // Each player sits in `perPlayer` matches, against a different opponent each time.
    const qserver::game::InitialState initial = qserver::game::initialState({0, 2});
    std::vector<std::unique_ptr<Match>> matches;
    std::vector<std::vector<Match*>> mine(static_cast<size_t>(players));
    auto create = [&](Match& m) {
        const Player& red = people[static_cast<size_t>(m.seat[0])];
        rapidjson::Document d;
        d.Parse(api.post("/data/Partidas/create", matchBody(red, people[static_cast<size_t>(m.seat[1])], initial.data, initial.turn), red.token).body.c_str());
        if (!d.IsObject() || !d.HasMember("_id")) return false;
        m.id = d["_id"].GetString();
        m.data = initial.data;
        m.turn = initial.turn;
        m.version = 0;
        return true;
    };
    for (int round = 0; round < perPlayer; ++round) {
        for (int i = 0; i < players; i += 2) {
            auto m = std::make_unique<Match>();
            m->seat[0] = i;
            m->seat[1] = (i + 1 + 2 * round) % players;
            if (m->seat[1] == i) m->seat[1] = (i + 1) % players;
            if (!create(*m)) {
                std::fprintf(stderr, "match creation failed during set-up\n");
                return 1;
            }
            mine[static_cast<size_t>(m->seat[0])].push_back(m.get());
            mine[static_cast<size_t>(m->seat[1])].push_back(m.get());
            matches.push_back(std::move(m));
        }
    }

    std::printf("quindal game load (%s): %d players, %zu matches (%d each), %d s\n", app ? "sqlite" : "external server",
                players, matches.size(), perPlayer, seconds);
    std::vector<Figures> figures(static_cast<size_t>(players));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i) {
        threads.emplace_back([&, i] {
            Connection conn(port);
            TurnBuilder builder(static_cast<uint64_t>(i) * 7919 + 1);
            Figures& f = figures[static_cast<size_t>(i)];
            const Player& me = people[static_cast<size_t>(i)];
            while (!stop.load(std::memory_order_relaxed)) {
                bool played = false;
                for (Match* m : mine[static_cast<size_t>(i)]) {
                    std::string id, data, colour;
                    int64_t version;
                    {
                        std::lock_guard<std::mutex> lock(m->mutex);
                        colour = m->seat[0] == i ? "red" : "yellow";
                        if (m->busy || m->turn != colour) continue;
                        m->busy = true;
                        id = m->id;
                        data = m->data;
                        version = m->version;
                    }
                    BuiltTurn t = builder.play(id, data, version, colour);
                    auto t0 = Clock::now();
                    int status = conn.send(api.buildBody("POST", "/data/Turnos/create", t.body, "", me.token), nullptr);
                    f.turnMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    played = true;
                    std::lock_guard<std::mutex> lock(m->mutex);
                    m->busy = false;
                    if (status != 200) {
                        ++f.refused;
                        continue;
                    }
                    ++f.turns;
                    m->data = t.data;
                    m->turn = t.turn;
                    m->version = version + 1;
                    if (chatEvery > 0 && f.turns % static_cast<uint64_t>(chatEvery) == 0) {
                        std::string chat = R"({"version":)" + std::to_string(version) + R"(,"app":"1","game":")" + id +
                                           R"(","player":")" + colour + R"(","text":"¡buena jugada!"})";
                        f.chats += conn.send(api.buildBody("POST", "/data/Chats/create", chat, "", me.token), nullptr) == 200;
                    }
                    if (t.won) {
                        ++f.finished;
                        // Played again at once, as "Jugar otra vez" does.
                        m->turn.clear();
                        create(*m);
                    }
                }
                if (!played) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    Figures all;
    for (auto& f : figures) {
        all.turns += f.turns;
        all.refused += f.refused;
        all.chats += f.chats;
        all.finished += f.finished;
        all.turnMs.insert(all.turnMs.end(), f.turnMs.begin(), f.turnMs.end());
    }
    double p50 = percentile(all.turnMs, 0.50);
    double p99 = percentile(all.turnMs, 0.99);
    std::printf("turns applied   %9.0f /s  (%llu turns, %llu refused, %llu matches finished)\n",
                static_cast<double>(all.turns) / elapsed, static_cast<unsigned long long>(all.turns),
                static_cast<unsigned long long>(all.refused), static_cast<unsigned long long>(all.finished));
    std::printf("turn submission p50 %7.2f ms  p99 %7.2f ms\n", p50, p99);
    std::printf("chat messages   %9.0f /s\n", static_cast<double>(all.chats) / elapsed);
    if (app) {
        double batches = static_cast<double>(app->store().commitBatches());
        std::printf("store           %9.1f writes per commit\n",
                    batches > 0 ? static_cast<double>(app->store().writesCommitted()) / batches : 0.0);
        app->stop();
        app.reset();
        std::filesystem::remove_all(dir);
    }
    return 0;
}
