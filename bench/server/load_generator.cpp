// Load generator for quindal-server: starts the server in this process on a fresh SQLite file (or
// uses one given by --port with --key/--secret), creates players and matches, then drives each
// operation from many keep-alive connections for a fixed time and prints requests per second and the
// p50/p99 latency per operation. Figures are printed, never checked.
//
//   quindal-server-load [--connections 64] [--seconds 5] [--port P --key K --secret S] [--power-safe]
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "load_connection.h"
#include "nimbo_test_client.h"
#include "server_app.h"

using namespace nimbotest;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using loadgen::Connection;
using loadgen::percentile;

namespace {

struct Seat {
    std::string uid, token, game, colour;
};

struct Figures {
    uint64_t ok = 0, failed = 0;
    std::vector<double> latenciesMs;
};

template <typename Build>
void runPhase(const char* name, uint16_t port, const std::vector<Seat>& seats, int connections, int seconds,
              Build build) {
    std::vector<Figures> figures(connections);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            Connection conn(port);
            const Seat& seat = seats[static_cast<size_t>(c) % seats.size()];
            uint64_t n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                Wire w = build(seat, n++);
                auto t0 = Clock::now();
                int status = conn.send(w, nullptr);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                (status == 200 ? figures[c].ok : figures[c].failed)++;
                figures[c].latenciesMs.push_back(ms);
                if (status == 0) break;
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
        all.ok += f.ok;
        all.failed += f.failed;
        all.latenciesMs.insert(all.latenciesMs.end(), f.latenciesMs.begin(), f.latenciesMs.end());
    }
    double p50 = percentile(all.latenciesMs, 0.50);
    double p99 = percentile(all.latenciesMs, 0.99);
    std::printf("%-28s %9.0f req/s  p50 %7.2f ms  p99 %7.2f ms  (%llu ok, %llu failed, %d connections)\n", name,
                static_cast<double>(all.ok) / elapsed, p50, p99, static_cast<unsigned long long>(all.ok),
                static_cast<unsigned long long>(all.failed), connections);
}

}  // namespace

int main(int argc, char** argv) {
    int connections = 64;
    int seconds = 5;
    uint16_t port = 0;
    std::string key = "6f1c2a7e-0b4d-4c8e-9a31-5d2f7e8b9c10", secret = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    bool powerSafe = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--connections") connections = std::max(1, std::stoi(next()));
        else if (a == "--seconds") seconds = std::max(1, std::stoi(next()));
        else if (a == "--port") port = static_cast<uint16_t>(std::stoi(next()));
        else if (a == "--key") key = next();
        else if (a == "--secret") secret = next();
        else if (a == "--power-safe") powerSafe = true;
        else {
            std::fprintf(stderr, "usage: quindal-server-load [--connections N] [--seconds S] [--port P --key K --secret S] [--power-safe]\n");
            return 2;
        }
    }

    std::unique_ptr<qserver::ServerApp> app;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quindal-load-" + std::to_string(getpid()));
    if (port == 0) {
        std::filesystem::create_directories(dir);
        qserver::Settings s;
        s.port = 0;
        s.database = (dir / "load.sqlite3").string();
        s.mailOutbox = (dir / "outbox").string();
        s.apiKey = key;
        s.apiSecret = secret;
        s.requiredVersion = "1";
        s.powerSafe = powerSafe;
        s.logLevel = qserver::LogLevel::Warn;
        s.maxConnections = connections * 2 + 16;
        s.threads = std::max(16, connections / 2);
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

    // Two players per match; every connection plays one seat.
    std::vector<Seat> seats;
    int matches = std::max(1, connections / 2);
    for (int m = 0; m < matches; ++m) {
        Seat red, green;
        for (auto* seat : {&red, &green}) {
            std::string udid = "load-" + std::to_string(getpid()) + "-" + std::to_string(seats.size() + (seat == &green));
            api.post("/account/create", R"({"profile":{"nickname":"p"},"credentials":{"type":["silent"],"open_udid":")" + udid + "\"}}");
            std::string cred = base64("silent|" + udid);
            rapidjson::Document d;
            d.Parse(api.post("/account/login", R"({"Authorization":")" + cred + "\"}", "", cred).body.c_str());
            if (!d.IsObject() || !d.HasMember("session_token")) {
                std::fprintf(stderr, "login failed during set-up\n");
                return 1;
            }
            seat->token = d["session_token"].GetString();
            seat->uid = d["_id"].GetString();
        }
        std::string body = R"({"version":0,"type":"turn-based","players":2,"state":8,"data":"x","turn":"red","creator":{"uid":")" +
                           red.uid + R"(","color":"red","nickname":"p"},"red":{"uid":")" + red.uid +
                           R"(","nickname":"p","status":0},"green":{"uid":")" + green.uid + R"(","nickname":"p","status":0}})";
        rapidjson::Document d;
        d.Parse(api.post("/data/Partidas/create", body, red.token).body.c_str());
        red.game = green.game = d["_id"].GetString();
        red.colour = "red";
        green.colour = "green";
        seats.push_back(red);
        seats.push_back(green);
    }
    // Ten turns per match, so the query phase answers ten documents.
    for (const auto& seat : seats)
        for (int v = 0; v < 5; ++v)
            api.post("/data/Turnos/create", R"({"version":)" + std::to_string(v) + R"(,"app":true,"game":")" + seat.game +
                                                R"(","player":")" + seat.colour + R"(","turn":"red","state":1,"xp":1,"data":"d","tiradas":[]})",
                     seat.token);

    std::printf("quindal-server load: %d connections, %d s per operation, %s\n", connections, seconds,
                powerSafe ? "fsync per group commit" : "crash-safe commits");
    std::string turnTail = R"(","turn":"green","state":1,"xp":2,"data":"2;red:1,0,0,0;green:0,0,0,0;turno:green","initial_data":"2;red:0,0,0,0;green:0,0,0,0;turno:red","tiradas":[{"data":"p","dice":[5]},{"data":"q","dice":[20]}]})";
    runPhase("create Turnos", port, seats, connections, seconds, [&](const Seat& s, uint64_t n) {
        std::string body = R"({"version":)" + std::to_string(n) + R"(,"app":true,"game":")" + s.game + R"(","player":")" +
                           s.colour + turnTail;
        return api.buildBody("POST", "/data/Turnos/create", body, "", s.token);
    });
    runPhase("search Turnos (10 docs)", port, seats, connections, seconds, [&](const Seat& s, uint64_t) {
        return api.buildGet("/data/Turnos/search",
                            NimboTestClient::searchText("{'game':'" + s.game + "'}", 10, "{'version':1}"), s.token);
    });
    runPhase("get Partidas", port, seats, connections, seconds,
             [&](const Seat& s, uint64_t) { return api.buildGet("/data/Partidas/get/" + s.game, "", s.token); });
    runPhase("account/me", port, seats, connections, seconds,
             [&](const Seat& s, uint64_t) { return api.buildGet("/account/me", "", s.token); });

    if (app) {
        app->stop();
        app.reset();
        std::filesystem::remove_all(dir);
    }
    return 0;
}
