// Load generator for the game service: N simulated players, each in several two-player async matches
// at once, play turns built by the rules core (as quindal-sim plays them) and send a chat message now
// and then, from one keep-alive connection each, while every player's device holds its push socket
// open and acknowledges what arrives. The server runs in this process on a fresh SQLite file or
// PostgreSQL schema (or is an external one given by --port with --key/--secret; --ports P,Q,… spreads
// the players over several external servers of one database, player i on the (i mod n)-th, its
// requests and its push socket alike, set-up on the first). A player moves as
// soon as one of their matches is theirs to play; a finished match is replayed at once.
// Prints turns per second, the p50/p99 latency of a turn submission and how long each notification
// took to reach its device, matched to the request that raised it. Figures only, never checked.
//
//   quindal-game-load [--players 64] [--matches 4] [--seconds 10] [--chat-every 10] [--push-threads 2]
//                     [--port P | --ports P,Q,… --key K --secret S] [--store sqlite|postgres] [--postgres
//                     CONNSTR] ...
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "load_connection.h"
#include "load_support.h"
#include "player_loop.h"
#include "push_receivers.h"
#include "support/nimbo_test_client.h"

using namespace nimbotest;
using loadgen::Arrival;
using loadgen::Clock;
using loadgen::Connection;
using loadgen::MatchState;
using loadgen::percentile;
using loadgen::Player;

namespace {

// After the load stops, how long notifications still on their way get to arrive.
constexpr std::chrono::seconds kGrace{2};

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

using Match = loadgen::SharedMatch;

// A notification a request should have raised: to which device, of which match and kind, and when
// the request started and when its 200 answer came.
struct Expectation {
    int receiver = 0;
    std::string gameId;
    std::string type;
    Clock::time_point start, answer;
};

struct Figures {
    loadgen::PlayCounts play;
    uint64_t failedCreations = 0;
    std::vector<double> turnMs;
    std::vector<Expectation> expected;
};

struct Delivery {
    uint64_t expected = 0, delivered = 0, unexpected = 0, beforeAnswer = 0;
    std::vector<double> fromAnswerMs, fromStartMs;
    std::map<std::string, std::pair<uint64_t, uint64_t>> byType;  // expected, delivered
};

std::string keyOf(int receiver, const std::string& gameId, const std::string& type) {
    return std::to_string(receiver) + '\n' + gameId + '\n' + type;
}

// Pairs every notification that arrived with the request that raised it: a match's requests are
// sequential, so per device, match and kind the n-th arrival belongs to the n-th request.
Delivery matchDeliveries(std::vector<Expectation>& expected, const loadgen::PushReceivers& rx) {
    Delivery out;
    std::sort(expected.begin(), expected.end(),
              [](const Expectation& a, const Expectation& b) { return a.start < b.start; });
    std::unordered_map<std::string, std::deque<const Expectation*>> waiting;
    for (const auto& e : expected) {
        waiting[keyOf(e.receiver, e.gameId, e.type)].push_back(&e);
        ++out.byType[e.type].first;
        ++out.expected;
    }
    for (size_t device = 0; device < rx.size(); ++device) {
        for (const Arrival& a : rx.arrivals(device)) {
            auto it = waiting.find(keyOf(static_cast<int>(device), a.gameId, a.type));
            if (it == waiting.end() || it->second.empty()) {
                ++out.unexpected;
                continue;
            }
            const Expectation& e = *it->second.front();
            it->second.pop_front();
            ++out.delivered;
            ++out.byType[e.type].second;
            double fromAnswer = msBetween(e.answer, a.at);
            if (fromAnswer < 0) ++out.beforeAnswer;
            out.fromAnswerMs.push_back(std::max(0.0, fromAnswer));
            out.fromStartMs.push_back(msBetween(e.start, a.at));
        }
    }
    return out;
}

// Creates the match afresh and notes the "newMatch" its yellow player should get.
bool createTimed(Connection& conn, const NimboTestClient& api, const std::vector<Player>& people, Match& m,
                 Figures& f) {
    Expectation e;
    e.start = Clock::now();
    bool ok = loadgen::createMatch(conn, api, people[static_cast<size_t>(m.seat[0])],
                                   people[static_cast<size_t>(m.seat[1])], &m.state);
    e.answer = Clock::now();
    if (!ok) {
        ++f.failedCreations;
        return false;
    }
    e.receiver = m.seat[1];
    e.gameId = m.state.id;
    e.type = "newMatch";
    f.expected.push_back(std::move(e));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int pushThreads = 2;
    loadgen::GameOptions game;
    loadgen::ServerOptions server;
    std::vector<uint16_t> ports;  // --ports: external servers
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (loadgen::parseGameOption(a, next, &game)) continue;
        if (a == "--push-threads") {
            pushThreads = std::max(1, std::stoi(next()));
        } else if (a == "--ports") {
            std::string list = next();
            for (size_t at = 0; at < list.size();) {
                size_t comma = std::min(list.find(',', at), list.size());
                ports.push_back(static_cast<uint16_t>(std::stoi(list.substr(at, comma - at))));
                at = comma + 1;
            }
            if (!ports.empty()) server.port = ports[0];
        } else if (!loadgen::parseServerOption(a, next, &server)) {
            std::fprintf(stderr, "usage: quindal-game-load %s [--push-threads T] [--ports P,Q] %s\n",
                         loadgen::kGameUsage, loadgen::kServerUsage);
            return 2;
        }
    }
    int players = game.players, perPlayer = game.perPlayer, seconds = game.seconds,
        chatEvery = game.chatEvery;
    players += players % 2;

    loadgen::LoadServer target;
    std::string error;
    // Each player holds a keep-alive connection and a push socket; set-up adds a few short ones.
    if (!target.start(server, "quindal-game-load", players * 2, &error)) {
        std::fprintf(stderr, "cannot start the server: %s\n", error.c_str());
        return 1;
    }
    const uint16_t port = target.port();
    NimboTestClient api(port, server.key, server.secret);
    if (ports.empty()) ports.push_back(port);
    auto portOf = [&](int player) { return ports[static_cast<size_t>(player) % ports.size()]; };

    // Players with a device each, whose push socket is open before any match exists.
    std::vector<Player> people;
    loadgen::PushReceivers rx(pushThreads);
    const std::string run =
        std::to_string(getpid()) + "-" + std::to_string(Clock::now().time_since_epoch().count() % 1000000);
    for (int i = 0; i < players; ++i) {
        std::string udid = "game-load-" + run + "-" + std::to_string(i);
        auto p = loadgen::createPlayer(api, "p" + std::to_string(i), udid, "device-" + udid);
        if (!p) {
            std::fprintf(stderr, "creating player %d failed during set-up\n", i);
            return 1;
        }
        people.push_back(*p);
        int status = rx.open(portOf(i), server.key, p->deviceId, p->deviceToken);
        if (status != 101) {
            std::fprintf(stderr, "push socket of player %d refused (status %d)\n", i, status);
            return 1;
        }
    }
    rx.start();

    // Each player sits in `perPlayer` matches, against a different opponent each time.
    std::vector<std::unique_ptr<Match>> matches;
    std::vector<std::vector<Match*>> mine(static_cast<size_t>(players));
    Figures setup;
    Connection setupConn(port);
    for (int round = 0; round < perPlayer; ++round) {
        for (int i = 0; i < players; i += 2) {
            auto m = std::make_unique<Match>();
            m->seat[0] = i;
            m->seat[1] = loadgen::opponentOf(i, round, players);
            if (!createTimed(setupConn, api, people, *m, setup)) {
                std::fprintf(stderr, "match creation failed during set-up\n");
                return 1;
            }
            mine[static_cast<size_t>(m->seat[0])].push_back(m.get());
            mine[static_cast<size_t>(m->seat[1])].push_back(m.get());
            matches.push_back(std::move(m));
        }
    }

    std::printf(
        "quindal game load (%s, %zu servers): %d players, %zu matches (%d each), %d s, %zu push sockets on "
        "%d threads\n",
        target.description().c_str(), ports.size(), players, matches.size(), perPlayer, seconds, rx.size(),
        pushThreads);
    std::vector<Figures> figures(static_cast<size_t>(players));
    std::atomic<bool> stop{false};
    // A player's requests go out one after another on a keep-alive connection of their own.
    struct Hooks {
        Connection conn;
        const NimboTestClient& api;
        const std::vector<Player>& people;
        Figures& f;
        int send(const std::function<Wire()>& build, std::string* answer) {
            return conn.send(build(), answer);
        }
        void answered(const loadgen::StepTimes& t) { f.turnMs.push_back(msBetween(t.start, t.answer)); }
        void refused(Match&, int, const std::string&) {}
        void applied(const MatchState&, const std::string&, const BuiltTurn&) {}
        void expect(int receiver, const std::string& gameId, const char* type, const loadgen::StepTimes& t) {
            f.expected.push_back(Expectation{receiver, gameId, type, t.start, t.answer});
        }
        void recreate(Match& m) { createTimed(conn, api, people, m, f); }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i) {
        threads.emplace_back([&, i] {
            Figures& f = figures[static_cast<size_t>(i)];
            Hooks hooks{Connection(portOf(i)), api, people, f};
            loadgen::PlayerSeat seat{i, &people[static_cast<size_t>(i)], mine[static_cast<size_t>(i)],
                                     chatEvery};
            loadgen::playUntil(stop, seat, api, f.play, hooks);
        });
    }
    auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    auto stopped = Clock::now();
    double elapsed = std::chrono::duration<double>(stopped - started).count();

    Figures all = std::move(setup);
    for (auto& f : figures) {
        all.play.add(f.play);
        all.failedCreations += f.failedCreations;
        all.turnMs.insert(all.turnMs.end(), f.turnMs.begin(), f.turnMs.end());
        all.expected.insert(all.expected.end(), f.expected.begin(), f.expected.end());
    }
    // Whatever is still on its way gets kGrace to arrive.
    while (rx.received() < all.expected.size() && Clock::now() - stopped < kGrace)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double waited = std::chrono::duration<double>(Clock::now() - stopped).count();
    uint64_t pushWritten = target.app() ? target.app()->push().delivered() : 0;
    rx.stop();
    Delivery d = matchDeliveries(all.expected, rx);

    double p50 = percentile(all.turnMs, 0.50);
    double p99 = percentile(all.turnMs, 0.99);
    std::printf(
        "turns applied   %9.0f /s  (%llu turns, %llu refused, %llu stopped at a refused roll, %llu matches "
        "finished, %llu creations failed)\n",
        static_cast<double>(all.play.turns) / elapsed, static_cast<unsigned long long>(all.play.turns),
        static_cast<unsigned long long>(all.play.refused),
        static_cast<unsigned long long>(all.play.incomplete),
        static_cast<unsigned long long>(all.play.finished),
        static_cast<unsigned long long>(all.failedCreations));
    for (const auto& [text, n] : all.play.refusals)
        std::printf("  refused %llu x %s\n", static_cast<unsigned long long>(n), text.c_str());
    std::printf("turn submission p50 %7.2f ms  p99 %7.2f ms\n", p50, p99);
    std::printf("chat messages   %9.0f /s\n", static_cast<double>(all.play.chats) / elapsed);
    std::printf(
        "notifications   expected %llu  delivered %llu  missing %llu  duplicates %llu  unexpected %llu  "
        "(waited %.2f s after the load, at most %lld s)\n",
        static_cast<unsigned long long>(d.expected), static_cast<unsigned long long>(d.delivered),
        static_cast<unsigned long long>(d.expected - d.delivered),
        static_cast<unsigned long long>(rx.duplicates()), static_cast<unsigned long long>(d.unexpected),
        waited, static_cast<long long>(kGrace.count()));
    std::printf("  by kind      ");
    for (const auto& [type, counts] : d.byType)
        std::printf(" %s %llu/%llu", type.c_str(), static_cast<unsigned long long>(counts.second),
                    static_cast<unsigned long long>(counts.first));
    std::printf("  (delivered/expected)\n");
    if (rx.outOfOrder() + rx.unreadable() + rx.dropped() > 0)
        std::printf(
            "  oddities      %llu out of order, %llu unreadable frames, %llu sockets dropped by the server\n",
            static_cast<unsigned long long>(rx.outOfOrder()),
            static_cast<unsigned long long>(rx.unreadable()), static_cast<unsigned long long>(rx.dropped()));
    double a50 = percentile(d.fromAnswerMs, 0.50), a99 = percentile(d.fromAnswerMs, 0.99);
    double aMax =
        d.fromAnswerMs.empty() ? 0 : *std::max_element(d.fromAnswerMs.begin(), d.fromAnswerMs.end());
    std::printf(
        "delivery after the 200 answer   p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%llu arrived before the "
        "answer, counted as 0)\n",
        a50, a99, aMax, static_cast<unsigned long long>(d.beforeAnswer));
    double s50 = percentile(d.fromStartMs, 0.50), s99 = percentile(d.fromStartMs, 0.99);
    double sMax = d.fromStartMs.empty() ? 0 : *std::max_element(d.fromStartMs.begin(), d.fromStartMs.end());
    std::printf("delivery after the request start p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", s50, s99,
                sMax);
    if (target.app()) {
        std::printf("store           %9.1f writes per commit\n", target.writesPerCommit());
        std::printf("push            %9llu frames written by the server\n",
                    static_cast<unsigned long long>(pushWritten));
    }
    target.stop();
    return 0;
}
