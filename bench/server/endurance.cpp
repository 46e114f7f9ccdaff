// Endurance run of the game service on PostgreSQL: simulated players play two-player async matches
// (turns built by the rules core, as quindal-game-load plays them) against two external servers
// sharing one database, while bench/server/endurance.sh kills one server now and then and restarts
// PostgreSQL. Players are spread over both servers; a request whose connection is refused, reset or
// left unanswered, or answered 5xx, is sent again (to the other server when the connection failed)
// until it is answered — the server recognises a turn sent twice and answers the stored one. Every
// device's push socket reopens when it drops.
//
// At the end it reads the database: every turn answered 200 must be stored exactly once, every
// match's turns must replay from its seed (the rules core, as quindal-sim --verify-match checks a
// finished match) up to where the match stands, and every notification a 200 answer raised must have
// reached its device, with nothing left unacknowledged in the queues. Exit status 0 when all holds.
//
//   quindal-endurance --ports P1,P2 --postgres CONNSTR [--key K --secret S] [--players 32] [--matches 4]
//                     [--seconds 300] [--chat-every 10] [--pause-ms 0] [--progress 30]
//
// --pause-ms is a player's thinking time after each round of turns over their matches, which keeps an hour's
// database to a size a shared machine holds.
#include <libpq-fe.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include "game/rules_gate.h"
#include "game/verify_match.h"
#include "load_connection.h"
#include "load_support.h"
#include "player_loop.h"
#include "qjson/json.h"
#include "reconnecting_receivers.h"
#include "support/nimbo_test_client.h"

using namespace qjson;

using namespace nimbotest;
using Clock = std::chrono::steady_clock;
using loadgen::MatchState;
using loadgen::Player;

namespace {

// A request unanswered this long counts as failed and is sent again.
constexpr std::chrono::seconds kRequestTimeout{20};
// Pause before sending a failed request again: doubling from the first to the last.
constexpr std::chrono::milliseconds kFirstBackoff{20}, kLastBackoff{1000};
// A player moved to the other server goes back to its own after this long (the killed one is up
// again by then, or the attempt fails over once more).
constexpr std::chrono::seconds kBackHome{10};
// A request still failing after this long is given up (its outcome unknown).
constexpr std::chrono::minutes kGiveUp{3};
// After the load stops, how long notifications still on their way get to arrive.
constexpr std::chrono::seconds kGrace{20};
// Characters of an answer kept to tell refusals apart.
constexpr size_t kAnswerText = loadgen::kRefusalText;

bool retryable(int status) {
    return status == 0 || status == 500 || status == 502 || status == 503 || status == 504;
}

struct Counters {
    std::atomic<uint64_t> resent{0}, failovers{0}, givenUp{0};
};

// One player's keep-alive connection to its server, failing over to the other when it cannot be
// reached. `send` builds the request afresh for each attempt (its Date and signature).
class Link {
public:
    Link(const std::vector<uint16_t>& ports, size_t home, Counters& counters)
        : ports_(ports), home_(home % ports.size()), at_(home_), counters_(counters) {}

    int send(const std::function<Wire()>& build, std::string* body) {
        auto start = Clock::now();
        auto backoff = kFirstBackoff;
        if (at_ != home_ && start - movedAt_ > kBackHome) {
            conn_.reset();
            at_ = home_;
        }
        for (;;) {
            if (!conn_ || !conn_->ok())
                conn_ = std::make_unique<loadgen::Connection>(ports_[at_], kRequestTimeout);
            int status = conn_->ok() ? conn_->send(build(), body) : 0;
            if (!retryable(status)) return status;
            if (Clock::now() - start > kGiveUp) {
                ++counters_.givenUp;
                return status;
            }
            ++counters_.resent;
            if (status == 0) {
                conn_.reset();
                at_ = (at_ + 1) % ports_.size();
                movedAt_ = Clock::now();
                ++counters_.failovers;
            }
            std::this_thread::sleep_for(backoff);
            backoff = std::min(kLastBackoff, backoff * 2);
        }
    }

private:
    const std::vector<uint16_t>& ports_;
    size_t home_, at_;
    Clock::time_point movedAt_;
    Counters& counters_;
    std::unique_ptr<loadgen::Connection> conn_;
};

using Match = loadgen::SharedMatch;

// A turn answered 200.
struct Applied {
    std::string gameId;
    int64_t version = 0;
    std::string player;
    size_t dataHash = 0;
};

struct Figures {
    loadgen::PlayCounts play;
    uint64_t creations = 0, failedCreations = 0, resyncs = 0;
    std::vector<Applied> applied;
    // Notifications a 200 answer raised: device index, match, kind.
    std::map<std::tuple<int, std::string, std::string>, uint64_t> expected;
};

std::vector<uint16_t> parsePorts(const std::string& text) {
    std::vector<uint16_t> ports;
    std::stringstream in(text);
    std::string p;
    while (std::getline(in, p, ','))
        if (!p.empty()) ports.push_back(static_cast<uint16_t>(std::stoi(p)));
    return ports;
}

// The match as the server has it, for a player whose view went stale (a refused turn).
bool reload(Link& link, const NimboTestClient& api, const Player& me, MatchState* s, bool* ended) {
    std::string answer;
    int status =
        link.send([&] { return api.buildGet("/data/Partidas/get/" + s->id, "", me.token); }, &answer);
    if (status != 200) return false;
    rapidjson::Document d;
    qjson::parse(answer, &d);
    if (!d.IsObject()) return false;
    s->data = qjson::stringMember(d, "data").value_or("");
    s->turn = qjson::stringMember(d, "turn").value_or("");
    s->version = qjson::lenientInt(d, "version").value_or(0);
    *ended = qjson::lenientInt(d, "state").value_or(0) == qserver::game::rulesFacts().estadoTerminada;
    return true;
}

class Database {
public:
    explicit Database(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {}
    ~Database() { PQfinish(conn_); }
    bool ok() const { return PQstatus(conn_) == CONNECTION_OK; }
    std::string error() const { return PQerrorMessage(conn_); }

    // Runs `sql`, one row at a time to `row` (its columns as text); false on an error.
    bool rows(const std::string& sql, const std::function<void(PGresult*)>& row) {
        if (!PQsendQuery(conn_, sql.c_str()) || !PQsetSingleRowMode(conn_)) return false;
        bool ok = true;
        while (PGresult* r = PQgetResult(conn_)) {
            auto st = PQresultStatus(r);
            if (st == PGRES_SINGLE_TUPLE)
                row(r);
            else if (st != PGRES_TUPLES_OK) {
                std::fprintf(stderr, "query failed: %s\n", PQresultErrorMessage(r));
                ok = false;
            }
            PQclear(r);
        }
        return ok;
    }

private:
    PGconn* conn_;
};

struct Check {
    uint64_t matches = 0, verified = 0, notVerified = 0, storedTurns = 0, lost = 0, twice = 0, differ = 0,
             queued = 0;
    std::map<std::string, uint64_t> reasons;
};

// Reads every match and its turns from the database and checks them against what was answered 200.
bool checkDatabase(const std::string& conninfo, const std::vector<Applied>& applied, Check* c) {
    Database db(conninfo);
    if (!db.ok()) {
        std::fprintf(stderr, "cannot open the database: %s", db.error().c_str());
        return false;
    }
    std::unordered_map<std::string, std::string> matches, seeds;
    bool ok = db.rows("SELECT id, raw FROM documents WHERE collection = 'Partidas'",
                      [&](PGresult* r) { matches[PQgetvalue(r, 0, 0)] = PQgetvalue(r, 0, 1); });
    ok = ok && db.rows("SELECT id, raw FROM documents WHERE collection = '_dice'", [&](PGresult* r) {
        rapidjson::Document d;
        qjson::parse(PQgetvalue(r, 0, 1), &d);
        if (d.IsObject()) seeds[PQgetvalue(r, 0, 0)] = qjson::stringMember(d, "seed").value_or("");
    });
    std::unordered_map<std::string, std::vector<const Applied*>> answered;
    for (const auto& a : applied) answered[a.gameId].push_back(&a);

    // Turns come ordered by match; each match is checked once its last turn has been read.
    std::string current;
    std::vector<std::string> turns;
    std::unordered_map<std::string, bool> seen;
    auto finish = [&](const std::string& game, std::vector<std::string>& raw) {
        seen[game] = true;
        // Stored once each, with the state text that was answered.
        std::map<int64_t, std::vector<size_t>> byVersion;
        for (const auto& t : raw) {
            rapidjson::Document d;
            qjson::parse(t, &d);
            if (!d.IsObject()) continue;
            byVersion[qjson::lenientInt(d, "version").value_or(-1)].push_back(
                std::hash<std::string>()(qjson::stringMember(d, "data").value_or("")));
        }
        for (const Applied* a : answered[game]) {
            auto it = byVersion.find(a->version);
            if (it == byVersion.end())
                ++c->lost;
            else if (it->second.size() > 1)
                ++c->twice;
            else if (it->second[0] != a->dataHash)
                ++c->differ;
        }
        // The whole match replays from its seed to where it stands.
        auto m = matches.find(game);
        if (m == matches.end()) return;
        rapidjson::Document match;
        qjson::parse(m->second, &match);
        if (!match.IsObject()) return;
        if (!qjson::findMember(match, "seed") && !seeds[game].empty())
            match.AddMember("seed", rapidjson::Value(seeds[game].c_str(), match.GetAllocator()),
                            match.GetAllocator());
        std::string file = "{\"match\":" + qjson::toJson(match) + ",\"turns\":[";
        for (size_t i = 0; i < raw.size(); ++i) file += (i ? "," : "") + raw[i];
        file += "]}";
        std::string summary;
        std::string why = qserver::game::verifyMatch(file, &summary);
        ++(why.empty() ? c->verified : c->notVerified);
        if (!why.empty()) ++c->reasons[why.substr(0, kAnswerText)];
    };
    ok = ok && db.rows(
                   "SELECT doc->>'game', raw FROM documents WHERE collection = 'Turnos' "
                   "ORDER BY doc->>'game', (doc->>'version')::bigint, seq",
                   [&](PGresult* r) {
                       std::string game = PQgetvalue(r, 0, 0);
                       if (game != current) {
                           if (!current.empty()) finish(current, turns);
                           current = game;
                           turns.clear();
                       }
                       turns.push_back(PQgetvalue(r, 0, 1));
                       ++c->storedTurns;
                   });
    if (!current.empty()) finish(current, turns);
    // Matches without a stored turn.
    std::vector<std::string> none;
    for (const auto& [id, raw] : matches) {
        ++c->matches;
        if (!seen.count(id)) finish(id, none);
    }
    for (const auto& [game, list] : answered)
        if (!matches.count(game)) c->lost += list.size();
    ok = ok && db.rows("SELECT count(*) FROM push_queue",
                       [&](PGresult* r) { c->queued = std::stoull(PQgetvalue(r, 0, 0)); });
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int progressEvery = 30, pauseMs = 0;
    loadgen::GameOptions game;
    game.players = 32;
    game.seconds = 300;
    std::vector<uint16_t> ports;
    std::string key = loadgen::kDefaultKey, secret = loadgen::kDefaultSecret, postgres;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (loadgen::parseGameOption(a, next, &game)) continue;
        if (a == "--pause-ms")
            pauseMs = std::max(0, std::stoi(next()));
        else if (a == "--progress")
            progressEvery = std::max(1, std::stoi(next()));
        else if (a == "--ports")
            ports = parsePorts(next());
        else if (a == "--key")
            key = next();
        else if (a == "--secret")
            secret = next();
        else if (a == "--postgres")
            postgres = next();
        else
            ports.clear(), i = argc;
    }
    if (ports.empty() || postgres.empty()) {
        std::fprintf(stderr,
                     "usage: quindal-endurance --ports P1,P2 --postgres CONNSTR [--key K --secret S] %s "
                     "[--pause-ms T] [--progress S]\n",
                     loadgen::kGameUsage);
        return 2;
    }
    int players = game.players, perPlayer = game.perPlayer, seconds = game.seconds,
        chatEvery = game.chatEvery;
    players += players % 2;
    Counters counters;

    // Players, each with a home server and a device whose push socket opens on it.
    std::vector<Player> people;
    loadgen::ReconnectingReceivers rx(ports, key);
    const std::string run =
        std::to_string(getpid()) + "-" + std::to_string(Clock::now().time_since_epoch().count() % 1000000);
    for (int i = 0; i < players; ++i) {
        NimboTestClient api(ports[static_cast<size_t>(i) % ports.size()], key, secret);
        std::string udid = "endurance-" + run + "-" + std::to_string(i);
        auto p = loadgen::createPlayer(api, "p" + std::to_string(i), udid, "device-" + udid);
        if (!p) {
            std::fprintf(stderr, "creating player %d failed during set-up\n", i);
            return 1;
        }
        people.push_back(*p);
        rx.add(p->deviceId, p->deviceToken, static_cast<size_t>(i));
    }
    rx.start();
    auto waitFor = [](const std::function<bool()>& done, std::chrono::seconds most) {
        auto until = Clock::now() + most;
        while (!done() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    if (!waitFor([&] { return rx.connected() == static_cast<int64_t>(rx.size()); },
                 std::chrono::seconds(10))) {
        std::fprintf(stderr, "only %lld of %zu push sockets opened\n", static_cast<long long>(rx.connected()),
                     rx.size());
        return 1;
    }

    std::vector<Figures> figures(static_cast<size_t>(players) + 1);
    Figures& setup = figures.back();
    // Creates the match afresh on `link`, as "Jugar otra vez" does; its yellow player gets "newMatch".
    auto create = [&](Link& link, Match& m, Figures& f) {
        const Player& red = people[static_cast<size_t>(m.seat[0])];
        const Player& yellow = people[static_cast<size_t>(m.seat[1])];
        NimboTestClient api(0, key, secret);
        const std::string body = loadgen::newMatchBody(red, yellow);
        std::string answer;
        int status = link.send(
            [&] { return api.buildBody("POST", "/data/Partidas/create", body, "", red.token); }, &answer);
        if (status != 200 || !loadgen::readCreatedMatch(answer, &m.state)) {
            ++f.failedCreations;
            return false;
        }
        ++f.creations;
        ++f.expected[{m.seat[1], m.state.id, "newMatch"}];
        return true;
    };

    std::vector<std::unique_ptr<Match>> matches;
    std::vector<std::vector<Match*>> mine(static_cast<size_t>(players));
    {
        Link link(ports, 0, counters);
        for (int round = 0; round < perPlayer; ++round) {
            for (int i = 0; i < players; i += 2) {
                auto m = std::make_unique<Match>();
                m->seat[0] = i;
                m->seat[1] = loadgen::opponentOf(i, round, players);
                if (!create(link, *m, setup)) {
                    std::fprintf(stderr, "match creation failed during set-up\n");
                    return 1;
                }
                mine[static_cast<size_t>(m->seat[0])].push_back(m.get());
                mine[static_cast<size_t>(m->seat[1])].push_back(m.get());
                matches.push_back(std::move(m));
            }
        }
    }

    std::printf("quindal endurance: servers on ports");
    for (auto p : ports) std::printf(" %u", p);
    std::printf(", %d players, %zu matches (%d each), %d s\n", players, matches.size(), perPlayer, seconds);
    std::fflush(stdout);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> turnsSoFar{0};
    // A player's requests are sent again until answered, failing over to the other server; a refused
    // turn or roll takes the match as the server has it.
    struct Hooks {
        Link link;
        const NimboTestClient& api;
        const Player& me;
        Figures& f;
        std::atomic<uint64_t>& turnsSoFar;
        const std::function<bool(Link&, Match&, Figures&)>& create;
        int send(const std::function<Wire()>& build, std::string* answer) { return link.send(build, answer); }
        void answered(const loadgen::StepTimes&) {}
        void refused(Match& m, int, const std::string&) {
            ++f.resyncs;
            bool ended = false;
            if (reload(link, api, me, &m.state, &ended) && ended) {
                m.state.turn.clear();
                create(link, m, f);
            }
        }
        void applied(const MatchState& s, const std::string& color, const BuiltTurn& t) {
            ++turnsSoFar;
            f.applied.push_back({s.id, s.version, color, std::hash<std::string>()(t.data)});
        }
        void expect(int receiver, const std::string& gameId, const char* type, const loadgen::StepTimes&) {
            ++f.expected[{receiver, gameId, type}];
        }
        void recreate(Match& m) { create(link, m, f); }
    };
    const std::function<bool(Link&, Match&, Figures&)> createFn = create;
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i) {
        threads.emplace_back([&, i] {
            NimboTestClient api(0, key, secret);
            Figures& f = figures[static_cast<size_t>(i)];
            const Player& me = people[static_cast<size_t>(i)];
            Hooks hooks{Link(ports, static_cast<size_t>(i), counters), api, me, f, turnsSoFar, createFn};
            loadgen::PlayerSeat seat{i, &me, mine[static_cast<size_t>(i)], chatEvery,
                                     std::chrono::milliseconds(pauseMs)};
            loadgen::playUntil(stop, seat, api, f.play, hooks);
        });
    }
    auto started = Clock::now();
    for (int elapsed = 0; elapsed < seconds;) {
        int step = std::min(progressEvery, seconds - elapsed);
        std::this_thread::sleep_for(std::chrono::seconds(step));
        elapsed += step;
        std::printf(
            "[%5d s] turns %llu  resent %llu  failovers %llu  push sockets open %lld/%zu, dropped %llu\n",
            elapsed, static_cast<unsigned long long>(turnsSoFar.load()),
            static_cast<unsigned long long>(counters.resent.load()),
            static_cast<unsigned long long>(counters.failovers.load()),
            static_cast<long long>(rx.connected()), rx.size(), static_cast<unsigned long long>(rx.drops()));
        std::fflush(stdout);
    }
    stop = true;
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    Figures all;
    for (auto& f : figures) {
        all.play.add(f.play);
        all.creations += f.creations;
        all.failedCreations += f.failedCreations;
        all.resyncs += f.resyncs;
        all.applied.insert(all.applied.end(), f.applied.begin(), f.applied.end());
        for (const auto& [k, n] : f.expected) all.expected[k] += n;
    }
    uint64_t expectedTotal = 0;
    for (const auto& [k, n] : all.expected) expectedTotal += n;
    // Notifications still on their way (a device's socket may be reopening) get kGrace to arrive.
    waitFor([&] { return rx.received() >= expectedTotal; }, kGrace);
    // The last acknowledgements get stored before the queues are read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    rx.stop();

    // Per device, match and kind: at least as many arrived as 200 answers raised.
    std::map<std::tuple<int, std::string, std::string>, uint64_t> arrived;
    for (size_t d = 0; d < rx.size(); ++d)
        for (const auto& a : rx.arrivals(d)) ++arrived[{static_cast<int>(d), a.gameId, a.type}];
    uint64_t missing = 0, extra = 0;
    std::map<std::string, std::pair<uint64_t, uint64_t>> byType;  // expected, missing
    for (const auto& [k, n] : all.expected) {
        uint64_t got = arrived.count(k) ? arrived[k] : 0;
        byType[std::get<2>(k)].first += n;
        if (got < n) {
            missing += n - got;
            byType[std::get<2>(k)].second += n - got;
        }
    }
    for (const auto& [k, n] : arrived) {
        uint64_t want = all.expected.count(k) ? all.expected[k] : 0;
        if (n > want) extra += n - want;
    }

    std::printf(
        "turns answered 200  %llu (%.0f /s over %.0f s), %llu refused, %llu stopped at a refused roll, "
        "%llu matches finished, %llu created, %llu creations failed\n",
        static_cast<unsigned long long>(all.play.turns), static_cast<double>(all.play.turns) / elapsed,
        elapsed, static_cast<unsigned long long>(all.play.refused),
        static_cast<unsigned long long>(all.play.incomplete),
        static_cast<unsigned long long>(all.play.finished), static_cast<unsigned long long>(all.creations),
        static_cast<unsigned long long>(all.failedCreations));
    for (const auto& [text, n] : all.play.refusals)
        std::printf("  refused %llu x %s\n", static_cast<unsigned long long>(n), text.c_str());
    std::printf(
        "requests resent     %llu (%llu after a failed connection, to the other server), %llu given up\n",
        static_cast<unsigned long long>(counters.resent.load()),
        static_cast<unsigned long long>(counters.failovers.load()),
        static_cast<unsigned long long>(counters.givenUp.load()));
    std::printf("chat messages       %llu\n", static_cast<unsigned long long>(all.play.chats));
    std::printf(
        "push sockets        %llu dropped, %llu closed to move back to their own server, %llu reopened; "
        "%llu frames repeated after a reconnect, %llu unreadable\n",
        static_cast<unsigned long long>(rx.drops()), static_cast<unsigned long long>(rx.movedHome()),
        static_cast<unsigned long long>(rx.reopened()), static_cast<unsigned long long>(rx.repeats()),
        static_cast<unsigned long long>(rx.unreadable()));
    std::printf("notifications       expected %llu  missing %llu  beyond the 200 answers %llu\n",
                static_cast<unsigned long long>(expectedTotal), static_cast<unsigned long long>(missing),
                static_cast<unsigned long long>(extra));
    std::printf("  by kind          ");
    for (const auto& [type, counts] : byType)
        std::printf(" %s %llu missing of %llu", type.c_str(), static_cast<unsigned long long>(counts.second),
                    static_cast<unsigned long long>(counts.first));
    std::printf("\n");
    std::fflush(stdout);

    Check c;
    auto checkStart = Clock::now();
    bool read = checkDatabase(postgres, all.applied, &c);
    std::printf(
        "database            %llu matches, %llu turns stored; of the 200 turns %llu lost, %llu stored "
        "twice, %llu stored differently; %llu matches replay from their seed, %llu do not; %llu "
        "notifications left in the queues (checked in %.1f s)\n",
        static_cast<unsigned long long>(c.matches), static_cast<unsigned long long>(c.storedTurns),
        static_cast<unsigned long long>(c.lost), static_cast<unsigned long long>(c.twice),
        static_cast<unsigned long long>(c.differ), static_cast<unsigned long long>(c.verified),
        static_cast<unsigned long long>(c.notVerified), static_cast<unsigned long long>(c.queued),
        std::chrono::duration<double>(Clock::now() - checkStart).count());
    for (const auto& [why, n] : c.reasons)
        std::printf("  not replayed %llu x %s\n", static_cast<unsigned long long>(n), why.c_str());
    bool clean = read && c.lost == 0 && c.twice == 0 && c.differ == 0 && c.notVerified == 0 && missing == 0 &&
                 c.queued == 0 && counters.givenUp.load() == 0;
    std::printf("%s\n", clean ? "CLEAN" : "NOT CLEAN");
    return clean ? 0 : 1;
}
