// Load generator for quindal-server: starts the server in this process on a fresh SQLite file or
// PostgreSQL schema (or uses one given by --port with --key/--secret), gives every connection a
// two-player match of its own with a few turns played, then drives each operation from all the
// keep-alive connections for a fixed time and prints requests per second and the p50/p99 latency per
// operation. Turns are built by the rules core; each connection plays both seats of its match in turn
// and replays it once won. Beside them --avatars players (1,000) store a photo each, searched by a
// filter with an order and by the lobby's query, and replaced by the connections' players. --only
// runs the operations whose names start with one of the comma-separated texts. Figures are printed,
// never checked.
//
//   quindal-server-load [--connections 64] [--seconds 5] [--avatars 1000] [--only NAME,NAME]
//                       [--port P --key K --secret S] [--store sqlite|postgres] [--postgres CONNSTR]
//                       [--power-safe]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <sstream>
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

// The comma-separated names of --only; empty: every operation.
std::vector<std::string> splitNames(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string n; std::getline(in, n, ',');)
        if (!n.empty()) names.push_back(n);
    return names;
}

bool selected(const std::vector<std::string>& only, const std::string& name) {
    if (only.empty()) return true;
    for (const auto& o : only)
        if (name.compare(0, o.size(), o) == 0) return true;
    return false;
}

// A player of the avatar workloads: its photo's timestamp, one second apart from the others'.
struct Pictured {
    Player player;
    int64_t timestamp = 0;
};

// A small picture: the workloads measure the lookup, not the transfer of a photo.
const char* const kImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

std::string avatarBody(const Pictured& p) {
    return R"({"image":")" + std::string(kImage) + R"(","timestamp":)" + std::to_string(p.timestamp) +
           R"(,"uid":")" + p.player.uid + "\"}";
}

// `count` players with a photo each, made from `workers` threads; empty when one failed (said why).
std::vector<Pictured> picturedPlayers(const NimboTestClient& api, const std::string& run, int count,
                                      int64_t firstTimestamp, int workers) {
    std::vector<Pictured> all(static_cast<size_t>(count));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex whyMutex;
    std::string why;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (int i = next++; i < count && !failed; i = next++) {
                auto p = loadgen::createPlayer(api, "a" + std::to_string(i),
                                               "load-" + run + "-a" + std::to_string(i), "");
                Pictured& slot = all[static_cast<size_t>(i)];
                nimbotest::Answer a;
                if (p) {
                    slot.player = *p;
                    slot.timestamp = firstTimestamp + i;
                    a = api.post("/data/Avatars/create", avatarBody(slot), slot.player.token);
                }
                if (!p || a.status != 200) {
                    std::lock_guard<std::mutex> lock(whyMutex);
                    if (!failed.exchange(true))
                        why = !p ? "player " + std::to_string(i) + " not logged in"
                                 : "photo refused: " + std::to_string(a.status) + " " + a.body.substr(0, 200);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failed) {
        std::fprintf(stderr, "%s\n", why.c_str());
        all.clear();
    }
    return all;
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
    int avatars = 1000;
    std::vector<std::string> only;
    loadgen::ServerOptions server;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--connections")
            connections = std::max(1, std::stoi(next()));
        else if (a == "--seconds")
            seconds = std::max(1, std::stoi(next()));
        else if (a == "--avatars")
            avatars = std::max(10, std::stoi(next()));
        else if (a == "--only")
            only = splitNames(next());
        else if (!loadgen::parseServerOption(a, next, &server)) {
            std::fprintf(stderr,
                         "usage: quindal-server-load [--connections N] [--seconds S] [--avatars N] "
                         "[--only NAME,NAME] %s\n",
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

    const std::string run =
        std::to_string(getpid()) + "-" + std::to_string(Clock::now().time_since_epoch().count() % 1000000);
    auto any = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (selected(only, n)) return true;
        return false;
    };

    // A match per connection, red against yellow, with its first turns played.
    const bool matches = any({"create Turnos", "search Turnos", "get Partidas", "account/me"});
    std::vector<Table> tables(matches ? static_cast<size_t>(connections) : 0);
    std::vector<TurnBuilder> builders;
    Connection setup(port);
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

    // The avatars' players, their photos a second apart and in the past (the server clamps a future one).
    const int64_t firstTimestamp = static_cast<int64_t>(std::time(nullptr)) - 2 * avatars;
    std::vector<Pictured> pictured;
    if (any({"query Avatars", "create Avatars"})) {
        pictured = picturedPlayers(api, run, avatars, firstTimestamp, 16);
        if (pictured.empty()) {
            std::fprintf(stderr, "set-up failed (players with photos)\n");
            return 1;
        }
    }

    std::printf("quindal-server load (%s): %d connections, %d s per operation, %s\n",
                target.description().c_str(), connections, seconds,
                server.powerSafe ? "fsync per group commit" : "crash-safe commits");
    auto phase = [&](const char* name, auto build, auto after) {
        if (selected(only, name)) runPhase(name, port, connections, seconds, build, after);
    };
    auto none = [](size_t, int, Connection&) {};
    phase(
        "create Turnos",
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
    if (selected(only, "create Turnos")) {
        uint64_t replays = 0, failedReplays = 0;
        for (const auto& t : tables) {
            replays += t.replays;
            failedReplays += t.failedReplays;
        }
        std::printf("%-28s %9llu won and created again (%llu creations failed)\n", "  matches",
                    static_cast<unsigned long long>(replays), static_cast<unsigned long long>(failedReplays));
    }
    phase(
        "search Turnos (10 docs)",
        [&](size_t c) {
            const Table& t = tables[c];
            return api.buildGet(
                "/data/Turnos/search",
                NimboTestClient::searchText("{'game':'" + t.searched + "'}", kSetupTurns, "{'version':1}"),
                t.red.token);
        },
        none);
    // The same turns found by members no index covers: each row they scan is parsed for them.
    phase(
        "search Turnos (not indexed)",
        [&](size_t c) {
            const Table& t = tables[c];
            return api.buildGet(
                "/data/Turnos/search",
                NimboTestClient::searchText("{'player':{'$in':['red','yellow']},'state':{'$gte':0}}",
                                            kSetupTurns, "{'version':1}"),
                t.red.token);
        },
        none);
    phase(
        "get Partidas",
        [&](size_t c) {
            return api.buildGet("/data/Partidas/get/" + tables[c].match.id, "", tables[c].red.token);
        },
        none);
    phase(
        "account/me", [&](size_t c) { return api.buildGet("/account/me", "", tables[c].red.token); }, none);

    // Ten photos from a place of the timeline, in time order: a filter and an order on one member.
    std::vector<std::mt19937> draws;
    for (int c = 0; c < connections; ++c) draws.emplace_back(static_cast<uint32_t>(c) * 2654435761u + 7);
    auto reader = [&](size_t c) -> const Player& { return pictured[c % pictured.size()].player; };
    phase(
        "query Avatars (range, order)",
        [&](size_t c) {
            int64_t from =
                firstTimestamp + static_cast<int64_t>(draws[c]() % static_cast<uint32_t>(avatars - 10));
            return api.buildGet(
                "/data/Avatars/search",
                NimboTestClient::searchText("{'timestamp':{'$gte':" + std::to_string(from) + "}}", 10,
                                            "{'timestamp':1}"),
                reader(c).token);
        },
        none);
    // The lobby's: the photos of ten players newer than the ones it holds.
    phase(
        "query Avatars (10 players)",
        [&](size_t c) {
            std::string q = "{$or:[";
            for (int k = 0; k < 10; ++k) {
                const Pictured& p = pictured[draws[c]() % pictured.size()];
                q += std::string(k == 0 ? "" : ",") + "{$and:[{'uid':'" + p.player.uid +
                     "'},{'timestamp':{'$gt':" + std::to_string(p.timestamp - 1) + "}}]}";
            }
            return api.buildGet("/data/Avatars/search", NimboTestClient::searchText(q + "]}"),
                                reader(c).token);
        },
        none);
    // Each connection replaces the photo of a player of its own, the older one dropped in the same write.
    phase(
        "create Avatars",
        [&](size_t c) {
            const Pictured& p = pictured[c % pictured.size()];
            return api.buildBody("POST", "/data/Avatars/create", avatarBody(p), "", p.player.token);
        },
        none);
    if (target.app()) std::printf("%-28s %9.1f writes per commit\n", "store", target.writesPerCommit());
    target.stop();
    return 0;
}
