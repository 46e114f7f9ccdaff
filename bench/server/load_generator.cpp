// Load generator for quindal-server: starts the server in this process on a fresh SQLite file or
// PostgreSQL schema (or uses one given by --port with --key/--secret), gives every connection a
// two-player match of its own with a few turns played, then drives each operation from all the
// keep-alive connections for a fixed time and prints requests per second and the p50/p99 latency per
// operation. Turns are built by the rules core; each connection plays both seats of its match in turn
// and replays it once won. Figures are printed, never checked.
//
//   quindal-server-load [--connections 64] [--seconds 5] [--port P --key K --secret S]
//                       [--store sqlite|postgres] [--postgres CONNSTR] [--power-safe]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "load_connection.h"
#include "load_support.h"
#include "support/nimbo_test_client.h"
#include "support/turn_builder.h"

using namespace nimbotest;
using Clock = std::chrono::steady_clock;
using loadgen::Connection;
using loadgen::MatchState;
using loadgen::percentile;
using loadgen::Player;

namespace {

// Turns played on each match during set-up: what the search phase finds.
constexpr int kSetupTurns = 10;

struct Table {
    Player red, yellow;
    MatchState match;
    std::string searched;  // the set-up match, holding kSetupTurns turns
    BuiltTurn pending;     // the turn being sent
    uint64_t replays = 0, failedReplays = 0;
    const Player& mover() const { return match.turn == "red" ? red : yellow; }
};

struct Figures {
    uint64_t ok = 0, failed = 0;
    std::vector<double> latenciesMs;
};

// `build(c)` makes connection c's next request; `after(c, status, conn)` takes its answer (not timed).
template <typename Build, typename After>
void runPhase(const char* name, uint16_t port, int connections, int seconds, Build build, After after) {
    std::vector<Figures> figures(static_cast<size_t>(connections));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            Connection conn(port);
            Figures& f = figures[static_cast<size_t>(c)];
            while (!stop.load(std::memory_order_relaxed)) {
                Wire w = build(static_cast<size_t>(c));
                auto t0 = Clock::now();
                int status = conn.send(w, nullptr);
                f.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                (status == 200 ? f.ok : f.failed)++;
                if (status == 0) break;
                after(static_cast<size_t>(c), status, conn);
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
    std::printf("%-28s %9.0f req/s  p50 %7.2f ms  p99 %7.2f ms  (%llu ok, %llu failed, %d connections)\n",
                name, static_cast<double>(all.ok) / elapsed, p50, p99,
                static_cast<unsigned long long>(all.ok), static_cast<unsigned long long>(all.failed),
                connections);
}

void advance(Table& t) {
    t.match.data = t.pending.data;
    t.match.turn = t.pending.turn;
    ++t.match.version;
}

}  // namespace

int main(int argc, char** argv) {
    int connections = 64;
    int seconds = 5;
    loadgen::ServerOptions server;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--connections")
            connections = std::max(1, std::stoi(next()));
        else if (a == "--seconds")
            seconds = std::max(1, std::stoi(next()));
        else if (!loadgen::parseServerOption(a, next, &server)) {
            std::fprintf(stderr, "usage: quindal-server-load [--connections N] [--seconds S] %s\n",
                         loadgen::kServerUsage);
            return 2;
        }
    }

    loadgen::LoadServer target;
    std::string error;
    if (!target.start(server, "quindal-load", connections, &error)) {
        std::fprintf(stderr, "cannot start the server: %s\n", error.c_str());
        return 1;
    }
    const uint16_t port = target.port();
    NimboTestClient api(port, server.key, server.secret);

    // A match per connection, red against yellow, with its first turns played.
    std::vector<Table> tables(static_cast<size_t>(connections));
    std::vector<TurnBuilder> builders;
    Connection setup(port);
    const std::string run =
        std::to_string(getpid()) + "-" + std::to_string(Clock::now().time_since_epoch().count() % 1000000);
    for (size_t c = 0; c < tables.size(); ++c) {
        Table& t = tables[c];
        builders.emplace_back(c * 7919 + 1);
        auto red =
            loadgen::createPlayer(api, "r" + std::to_string(c), "load-" + run + "-r" + std::to_string(c), "");
        auto yellow =
            loadgen::createPlayer(api, "y" + std::to_string(c), "load-" + run + "-y" + std::to_string(c), "");
        if (!red || !yellow || !loadgen::createMatch(setup, api, *red, *yellow, &t.match)) {
            std::fprintf(stderr, "set-up failed (players or match %zu)\n", c);
            return 1;
        }
        t.red = *red;
        t.yellow = *yellow;
        t.searched = t.match.id;
        for (int n = 0; n < kSetupTurns && !t.pending.won; ++n) {
            t.pending = builders[c].play(t.match.id, t.match.data, t.match.version, t.match.turn,
                                         serverRolls(api, t.mover().token, t.match.id));
            if (setup.send(api.buildBody("POST", "/data/Turnos/create", t.pending.body, "", t.mover().token),
                           nullptr) != 200) {
                std::fprintf(stderr, "set-up turn refused (match %zu)\n", c);
                return 1;
            }
            advance(t);
        }
        if (t.pending.won && !loadgen::createMatch(setup, api, t.red, t.yellow, &t.match)) return 1;
    }

    std::printf("quindal-server load (%s): %d connections, %d s per operation, %s\n",
                target.description().c_str(), connections, seconds,
                server.powerSafe ? "fsync per group commit" : "crash-safe commits");
    runPhase(
        "create Turnos", port, connections, seconds,
        [&](size_t c) {
            Table& t = tables[c];
            // The dice are dealt roll by roll as the turn is played, before the timed request, on
            // connections of their own.
            t.pending = builders[c].play(t.match.id, t.match.data, t.match.version, t.match.turn,
                                         serverRolls(api, t.mover().token, t.match.id));
            return api.buildBody("POST", "/data/Turnos/create", t.pending.body, "", t.mover().token);
        },
        [&](size_t c, int status, Connection& conn) {
            Table& t = tables[c];
            if (status != 200) return;
            advance(t);
            if (!t.pending.won) return;
            // Played again at once, outside the timed request.
            if (loadgen::createMatch(conn, api, t.red, t.yellow, &t.match))
                ++t.replays;
            else
                ++t.failedReplays;
        });
    uint64_t replays = 0, failedReplays = 0;
    for (const auto& t : tables) {
        replays += t.replays;
        failedReplays += t.failedReplays;
    }
    std::printf("%-28s %9llu won and created again (%llu creations failed)\n", "  matches",
                static_cast<unsigned long long>(replays), static_cast<unsigned long long>(failedReplays));
    auto none = [](size_t, int, Connection&) {};
    runPhase(
        "search Turnos (10 docs)", port, connections, seconds,
        [&](size_t c) {
            const Table& t = tables[c];
            return api.buildGet(
                "/data/Turnos/search",
                NimboTestClient::searchText("{'game':'" + t.searched + "'}", kSetupTurns, "{'version':1}"),
                t.red.token);
        },
        none);
    // The same turns found by members no index covers: each row they scan is parsed for them.
    runPhase(
        "search Turnos (not indexed)", port, connections, seconds,
        [&](size_t c) {
            const Table& t = tables[c];
            return api.buildGet(
                "/data/Turnos/search",
                NimboTestClient::searchText("{'player':{'$in':['red','yellow']},'state':{'$gte':0}}",
                                            kSetupTurns, "{'version':1}"),
                t.red.token);
        },
        none);
    runPhase(
        "get Partidas", port, connections, seconds,
        [&](size_t c) {
            return api.buildGet("/data/Partidas/get/" + tables[c].match.id, "", tables[c].red.token);
        },
        none);
    runPhase(
        "account/me", port, connections, seconds,
        [&](size_t c) { return api.buildGet("/account/me", "", tables[c].red.token); }, none);
    if (target.app()) std::printf("%-28s %9.1f writes per commit\n", "store", target.writesPerCommit());
    target.stop();
    return 0;
}
