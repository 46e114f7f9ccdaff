// What the load generators share beyond the connection: their server options, the server they load
// (started in this process on a fresh SQLite file or a fresh PostgreSQL schema, or an external one),
// players, and two-player matches set up from the rules core's initial state.
#pragma once

#include <libpq-fe.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "game/rules_gate.h"
#include "load_connection.h"
#include "qjson/json.h"
#include "server_app.h"
#include "support/nimbo_test_client.h"

namespace loadgen {

// The key and secret of the in-process server (an external one is given its own with --key/--secret).
inline const char* const kDefaultKey = "6f1c2a7e-0b4d-4c8e-9a31-5d2f7e8b9c10";
inline const char* const kDefaultSecret = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// The largest quota the settings take: as good as none for a run of the generators.
inline constexpr int kNoQuota = 1000000;

struct ServerOptions {
    uint16_t port = 0;  // 0: start a server in this process
    std::string key = kDefaultKey, secret = kDefaultSecret;
    std::string store = "sqlite";  // in-process engine: "sqlite" or "postgres"
    std::string postgres;          // libpq connection string; empty: $QUINDAL_TEST_PG
    int storeConnections = 16;     // PostgreSQL pool of the in-process server
    bool powerSafe = false;        // fsync per group commit
};

inline const char* kServerUsage =
    "[--port P --key K --secret S] [--store sqlite|postgres] [--postgres CONNSTR] [--store-connections N] "
    "[--power-safe]";

// Takes argv[i] (and its value) when it is a server option; `next` yields the value.
template <typename Next>
bool parseServerOption(const std::string& a, Next next, ServerOptions* o) {
    if (a == "--port")
        o->port = static_cast<uint16_t>(std::stoi(next()));
    else if (a == "--key")
        o->key = next();
    else if (a == "--secret")
        o->secret = next();
    else if (a == "--store")
        o->store = next();
    else if (a == "--postgres")
        o->postgres = next();
    else if (a == "--store-connections")
        o->storeConnections = std::max(1, std::stoi(next()));
    else if (a == "--power-safe")
        o->powerSafe = true;
    else
        return false;
    return true;
}

// What the game's load generators play: players, matches each, how long, a chat message every so many
// turns of a player.
struct GameOptions {
    int players = 64, perPlayer = 4, seconds = 10, chatEvery = 10;
};

inline const char* kGameUsage = "[--players N] [--matches M] [--seconds S] [--chat-every K]";

// Takes argv[i] (and its value) when it is a game option; `next` yields the value.
template <typename Next>
bool parseGameOption(const std::string& a, Next next, GameOptions* o) {
    if (a == "--players")
        o->players = std::max(2, std::stoi(next()));
    else if (a == "--matches")
        o->perPlayer = std::max(1, std::stoi(next()));
    else if (a == "--seconds")
        o->seconds = std::max(1, std::stoi(next()));
    else if (a == "--chat-every")
        o->chatEvery = std::max(0, std::stoi(next()));
    else
        return false;
    return true;
}

// A schema of its own in a PostgreSQL database, dropped with everything in it at the end, so that
// runs never see each other's data.
class PgSchema {
public:
    bool create(const std::string& base, std::string* error) {
        base_ = base;
        std::random_device rd;
        name_ = "quindal_load_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
        created_ = run("CREATE SCHEMA " + name_, error);
        return created_;
    }
    ~PgSchema() {
        std::string ignored;
        if (created_) run("SET client_min_messages = warning; DROP SCHEMA " + name_ + " CASCADE", &ignored);
    }
    std::string conninfo() const { return base_ + " options='-csearch_path=" + name_ + "'"; }

private:
    bool run(const std::string& sql, std::string* error) {
        PGconn* conn = PQconnectdb(base_.c_str());
        bool ok = PQstatus(conn) == CONNECTION_OK;
        if (ok) {
            PGresult* r = PQexec(conn, sql.c_str());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!ok) *error = PQresultErrorMessage(r);
            PQclear(r);
        } else {
            *error = PQerrorMessage(conn);
        }
        PQfinish(conn);
        return ok;
    }

    std::string base_, name_;
    bool created_ = false;
};

// The server under load.
class LoadServer {
public:
    // Starts the in-process server unless o.port names an external one. `connections` is how many
    // sockets the generator will hold open.
    bool start(const ServerOptions& o, const std::string& name, int connections, std::string* error) {
        if (o.port != 0) {
            port_ = o.port;
            engine_ = askEngine();
            return true;
        }
        dir_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        qserver::Settings s;
        s.port = 0;
        s.database = (dir_ / "load.sqlite3").string();
        s.mailOutbox = (dir_ / "outbox").string();
        s.apiKey = o.key;
        s.apiSecret = o.secret;
        s.requiredVersion = "1";
        s.powerSafe = o.powerSafe;
        s.logLevel = qserver::LogLevel::Warn;
        // Every socket comes from loopback: the per-address cap (at most half the total) must let
        // them all in, beside the set-up's and the dice's own connections.
        s.maxConnectionsPerAddress = connections + 32;
        s.maxConnections = 2 * s.maxConnectionsPerAddress;
        s.threads = std::max(16, connections / 2);
        // Every simulated player comes from loopback and plays on and on: the quotas must not stop them.
        s.accountsPerAddressPerDay = s.accountsPerDevicePerDay = s.matchesPerPlayerPerHour = kNoQuota;
        s.invitationsPerPlayer = s.chatsPerMatchPerMinute = kNoQuota;
        s.store = o.store;
        if (o.store == "postgres") {
            std::string base = o.postgres;
            const char* env = std::getenv("QUINDAL_TEST_PG");
            if (base.empty() && env != nullptr) base = env;
            if (base.empty()) {
                *error =
                    "--store postgres needs --postgres CONNSTR or QUINDAL_TEST_PG (scripts/with-postgres)";
                return false;
            }
            schema_ = std::make_unique<PgSchema>();
            if (!schema_->create(base, error)) return false;
            s.postgres = schema_->conninfo();
            s.storeConnections = o.storeConnections;
        } else if (o.store != "sqlite") {
            *error = "unknown store engine " + o.store;
            return false;
        }
        app_ = std::make_unique<qserver::ServerApp>(s);
        if (!app_->open(error)) return false;
        app_->start();
        port_ = app_->port();
        engine_ = o.store;
        return true;
    }

    ~LoadServer() { stop(); }

    uint16_t port() const { return port_; }
    qserver::ServerApp* app() { return app_.get(); }
    // "sqlite, in-process server", "postgres, external server", …
    std::string description() const { return engine_ + (app_ ? ", in-process server" : ", external server"); }

    // Group commit of the in-process server's store: writes per commit.
    double writesPerCommit() const {
        if (!app_) return 0;
        double batches = static_cast<double>(app_->store().commitBatches());
        return batches > 0 ? static_cast<double>(app_->store().writesCommitted()) / batches : 0.0;
    }

    void stop() {
        if (app_) app_->stop();
        app_.reset();
        schema_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        dir_.clear();
    }

private:
    // The engine an external server reports on /healthz.
    std::string askEngine() const {
        Connection conn(port_);
        std::string body;
        if (!conn.ok() || conn.send(nimbotest::Wire{"GET", "/healthz", {}, ""}, &body) != 200)
            return "unknown store";
        rapidjson::Document d;
        qjson::parse(body, &d);
        if (!d.IsObject() || !d.HasMember("store") || !d["store"].IsString()) return "unknown store";
        return d["store"].GetString();
    }

    uint16_t port_ = 0;
    std::string engine_;
    std::filesystem::path dir_;
    std::unique_ptr<PgSchema> schema_;
    std::unique_ptr<qserver::ServerApp> app_;
};

struct Player {
    std::string uid, token, nickname, deviceId, deviceToken;
};

// A guest account logged in, with every notification switch on; with a device bound to it when
// `deviceId` is not empty.
inline std::optional<Player> createPlayer(const nimbotest::NimboTestClient& api, const std::string& nickname,
                                          const std::string& udid, const std::string& deviceId) {
    const std::string body =
        R"({"profile":{"nickname":")" + nickname +
        R"(","notifications":{"chat":true,"myTurn":true,"otherTurn":true}},"credentials":{"type":["silent"],"open_udid":")" +
        udid + "\"}}";
    // Sign-ups from one address side by side all count against its one quota: on PostgreSQL some lose
    // every retry of that race and are answered 503, and are sent again, as a client would.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (api.post("/account/create", body).status != 503) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20 << std::min(attempt, 4)));
    }
    std::string cred = nimbotest::base64("silent|" + udid);
    rapidjson::Document d;
    qjson::parse(api.post("/account/login", R"({"Authorization":")" + cred + "\"}", "", cred).body, &d);
    if (!d.IsObject() || !d.HasMember("session_token") || !d.HasMember("_id")) return std::nullopt;
    Player p;
    p.nickname = nickname;
    p.token = d["session_token"].GetString();
    p.uid = d["_id"].GetString();
    if (deviceId.empty()) return p;
    p.deviceId = deviceId;
    p.deviceToken = "push-" + deviceId;
    auto a = api.post("/device/register",
                      R"({"deviceId":")" + p.deviceId + R"(","deviceToken":")" + p.deviceToken +
                          R"(","uid":")" + p.uid + R"(","deviceType":"android"})",
                      p.token);
    if (a.status != 200) return std::nullopt;
    return p;
}

inline std::string jsonText(const std::string& s) {
    rapidjson::Value v(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    return qjson::toJson(v);
}

// Where a two-player match (red against yellow) stands.
struct MatchState {
    std::string id, data, turn;
    int64_t version = 0;
};

// The document that creates a fresh match of `red` (its creator) against `yellow`.
inline std::string newMatchBody(const Player& red, const Player& yellow) {
    static const qserver::game::InitialState initial = qserver::game::initialState({0, 2});
    auto entry = [](const Player& p) {
        return R"({"uid":")" + p.uid + R"(","nickname":")" + p.nickname + R"(","status":0})";
    };
    return R"({"version":0,"type":"turn-based","players":2,"creation_date":"2024-01-01 10:00:00","preferences":{"dices":1,"reward":2,"unblock":true,"seis":true},"state":8,"data":)" +
           jsonText(initial.data) + R"(,"turn":")" + initial.turn + R"(","creator":{"uid":")" + red.uid +
           R"(","color":"red","nickname":")" + red.nickname + R"("},"red":)" + entry(red) + R"(,"yellow":)" +
           entry(yellow) + "}";
}

// The match a 200 answer to newMatchBody created, where it stands; false when the answer names none.
inline bool readCreatedMatch(const std::string& answer, MatchState* m) {
    static const qserver::game::InitialState initial = qserver::game::initialState({0, 2});
    rapidjson::Document d;
    qjson::parse(answer, &d);
    if (!d.IsObject() || !d.HasMember("_id") || !d["_id"].IsString()) return false;
    m->id = d["_id"].GetString();
    m->data = initial.data;
    m->turn = initial.turn;
    m->version = 0;
    return true;
}

// Creates a fresh match of `red` (its creator) against `yellow` on `conn`; false when refused.
inline bool createMatch(Connection& conn, const nimbotest::NimboTestClient& api, const Player& red,
                        const Player& yellow, MatchState* m) {
    std::string answer;
    if (conn.send(api.buildBody("POST", "/data/Partidas/create", newMatchBody(red, yellow), "", red.token),
                  &answer) != 200)
        return false;
    return readCreatedMatch(answer, m);
}

// A two-player match as both players' threads share it: the answer to their last turn stands in for
// the push notification and the reload that follow it in the game.
struct SharedMatch {
    std::mutex mutex;
    MatchState state;
    int seat[2] = {0, 0};  // player indices: red, yellow
    bool busy = false;     // a turn of it is being sent
};

// Takes the match for player `i` when it is theirs to move and no turn of it is on its way: where it
// stands, i's color and opponent. The caller clears `busy` once its turn is answered.
inline bool claimTurn(SharedMatch& m, int i, MatchState* s, std::string* color, int* opponent) {
    std::lock_guard<std::mutex> lock(m.mutex);
    *color = m.seat[0] == i ? "red" : "yellow";
    *opponent = m.seat[0] == i ? m.seat[1] : m.seat[0];
    if (m.busy || m.state.turn != *color) return false;
    m.busy = true;
    *s = m.state;
    return true;
}

// The opponent of player `i` (an even index, red) in its `round`-th match among `players`: a
// different one each round.
inline int opponentOf(int i, int round, int players) {
    int o = (i + 1 + 2 * round) % players;
    return o == i ? (i + 1) % players : o;
}

}  // namespace loadgen
