// The server's settings: one JSON file (docs/protocol.md lists every member). Without a file the server
// starts on loopback with SQLite in the user's data folder and writes a settings file that the game can
// read, with a fresh API key and secret.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/store.h"

#include "common/log.h"

namespace qserver {

struct Settings {
    std::string listenAddress = "127.0.0.1";
    uint16_t port = 8642;
    std::string database;          // SQLite file
    std::string store = "sqlite";  // the store's engine: "sqlite" or "postgres"
    std::string postgres;          // libpq connection string, for the "postgres" engine
    int storeConnections = 16;     // PostgreSQL connections in the pool: one per request thread
    std::string apiKey;            // UUID text
    std::string apiSecret;         // 32 hex digits
    std::string apiVersion = "v1";
    std::string requiredVersion;  // what the "version" script answers; empty: this build's version
    LogLevel logLevel = LogLevel::Info;
    bool powerSafe = false;  // fsync per (group) commit, so a write also survives a power loss
    // Handler threads. Handlers block on the store, so more than cores: on two cores 16 carried 1.1–1.2
    // times the game's turns of 8 (docs/benchmarks.md).
    int threads = 16;
    std::vector<DeclaredIndex> indexes;  // "indexes": more members to index, per collection
    int maxConnections = 1024;
    // Open connections one client address may hold (never more than half of maxConnections, so that
    // other addresses keep room), and how long a request's header block may take from its first byte.
    int maxConnectionsPerAddress = 128;
    int headerTimeoutSeconds = 10;
    int64_t initialCoins = 100;
    int64_t dailyCoins = 20;     // the "coins" script's once-a-day grant
    int randomMatchPlayers = 2;  // players seated in a match made from random-match requests (2 to 4)
    // Turn deadlines, stored in each new match as "preferences.turnSeconds" (0: the match has none).
    int64_t friendsTurnSeconds = 24 * 3600;
    int64_t randomTurnSeconds = 3600;
    int reminderPercent = 75;     // the reminder goes once this share of the deadline has passed (0: none)
    int missedTurnsToResign = 3;  // turns in a row the server played for a player before it resigns them
    // A random-match request alone this long is paired with computer players (0: never).
    int64_t computerWaitSeconds = 30;
    // A computer player waits about this long before it plays its turn (between half and one and a half).
    int64_t computerPauseSeconds = 3;
    std::string computerLevel = "normal";  // the level of the computer players of random matches
    // How often the due actions are looked for; 0: this server runs none (another one does).
    int schedulePollMilliseconds = 1000;
    int64_t sessionDays = 30;  // session token lifetime
    std::string mailOutbox;    // folder of password-reset mails; empty: "outbox" beside the settings file
    std::string facebookVerifierUrl;  // empty: Facebook credentials are refused
    std::string webRoot;              // the web game's folder, served at "/"; empty: not served
    // Password hashing cost (Argon2id); lowered only by tests.
    uint64_t argon2Ops = 2;
    uint64_t argon2MemoryKiB = 64 * 1024;
    // Login back-off after repeated failures: free attempts, then this base delay doubling per failure.
    int loginFreeFailures = 5;
    int64_t loginBackoffSeconds = 1;
    // Quotas (docs/protocol.md, "Economy and quotas"): each refused over its limit with a 429.
    int accountsPerAddressPerDay = 10;  // accounts created from one client address
    int accountsPerDevicePerDay = 3;    // accounts created naming one device identifier
    int matchesPerPlayerPerHour = 20;   // matches one player creates
    int invitationsPerPlayer = 5;       // open matches naming a player who has not played in them
    int chatsPerMatchPerMinute = 20;
    int randomRequestsPerPlayer = 1;   // pending random-match requests
    int resetsPerAddressPerHour = 10;  // password-reset requests
    int resetsPerEmailPerHour = 3;
    int restoresPerAddressPerHour = 20;  // password-restore attempts, valid or not
    // Where the settings came from (for messages); empty when built in code.
    std::string sourcePath;
};

// The user's data folder: $QUINDAL_DATA_DIR, else $XDG_DATA_HOME/quindal, else ~/.local/share/quindal.
std::string userDataDir();

// Reads a settings file; members not present keep their defaults. False with a reason on a bad file.
bool loadSettings(const std::string& path, Settings* out, std::string* error);
// Fills the defaults of a first start in `dataDir` (database, outbox, fresh key and secret).
Settings defaultSettings(const std::string& dataDir);
// Writes the settings as JSON (mode 0600, replaced atomically), including "apiServerUrl" for the game.
bool writeSettings(const std::string& path, const Settings& settings, std::string* error);
// Checks values that the server cannot run without.
bool validateSettings(const Settings& settings, std::string* error);

}  // namespace qserver
