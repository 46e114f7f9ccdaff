/*
 * Turns a JSON settings file into a Settings value, checks it, and writes such a value back.
 * loadSettings parses the text and lets the read helpers overwrite just the members the file
 * names, so the value the caller passes in supplies the rest. It then translates the text options,
 * rebases relative paths and ends in validateSettings. The helpers share one convention: true for
 * an absent member, false with a reason in *error for a bad one. In the other direction,
 * defaultSettings builds a value in memory and writeSettings stores it through a temporary file.
 */
#include "config/settings.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ai/ordenador.h"
#include "common/crypto.h"
#include "common/limits.h"
#include "qjson/json.h"
#include "store/reader_filter.h"

#ifndef QUINDAL_APP_VERSION
// Used when the build defines no version. It reaches requiredVersion in two places:
// defaultSettings, and loadSettings when the value is still empty.
#define QUINDAL_APP_VERSION "0.1.0"
#endif

using namespace qjson;

namespace qserver {

namespace {

// Binary mode hands the bytes to the parser unchanged. The size is checked once the text is in
// *out, so *out may be filled even when this returns false.
bool readText(const std::string& path, std::string* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *out = buffer.str();
    if (out->size() > kMaxSettingsBytes) {
        *error = path + " is too large for a settings file";
        return false;
    }
    return true;
}

// An absent member is not an error: *out keeps what it held, which is how defaults survive a load.
bool readString(const rapidjson::Value& doc, const char* name, std::string* out, std::string* error) {
    const rapidjson::Value* v = findMember(doc, name);
    if (v == nullptr) return true;
    if (!v->IsString()) {
        *error = std::string("\"") + name + "\" must be a text";
        return false;
    }
    *out = v->GetString();
    return true;
}

// The bounds are 64-bit whatever Int is, and they are checked before the cast, so a caller must
// pass a range that fits Int. With 0 to 65535 for the port, 70000 is refused instead of wrapping
// to 4464. A number written with a fraction, such as 5.0, is refused too.
template <typename Int>
bool readInt(const rapidjson::Value& doc, const char* name, Int* out, int64_t min, int64_t max,
             std::string* error) {
    const rapidjson::Value* v = findMember(doc, name);
    if (v == nullptr) return true;
    if (!v->IsInt64() || v->GetInt64() < min || v->GetInt64() > max) {
        *error = std::string("\"") + name + "\" must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max);
        return false;
    }
    *out = static_cast<Int>(v->GetInt64());
    return true;
}

// "indexes": [{"collection": "Partidas", "member": "state"}, …]
bool readIndexes(const rapidjson::Value& doc, std::vector<DeclaredIndex>* out, std::string* error) {
    const rapidjson::Value* v = findMember(doc, "indexes");
    if (v == nullptr) return true;
    if (!v->IsArray() || v->Size() > kMaxDeclaredIndexes) {
        *error = "\"indexes\" must be a list of at most " + std::to_string(kMaxDeclaredIndexes) +
                 " objects with \"collection\" and \"member\"";
        return false;
    }
    // A list in the file replaces the one in *out instead of adding to it; an empty list therefore
    // leaves no declared index.
    out->clear();
    for (const auto& entry : v->GetArray()) {
        DeclaredIndex index;
        // An entry that is not an object gives two null pointers here, so it reaches declaredIndex
        // with nothing assigned and shares the error message of a badly named one.
        const rapidjson::Value* c = entry.IsObject() ? findMember(entry, "collection") : nullptr;
        const rapidjson::Value* m = entry.IsObject() ? findMember(entry, "member") : nullptr;
        std::string name;
        Path member;
        if (c != nullptr && c->IsString() && m != nullptr && m->IsString()) {
            index.collection = c->GetString();
            index.member = m->GetString();
        }
        // Called for its verdict: name and member are outputs the call requires, and they are
        // dropped afterwards.
        if (!declaredIndex(index, &name, &member)) {
            *error =
                "each of \"indexes\" names a \"collection\" (letters and _) and a \"member\" (a dotted path)";
            return false;
        }
        out->push_back(std::move(index));
    }
    return true;
}

// True for an empty string, so a caller that needs digits must check the length as well.
bool isHex(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

}  // namespace

// A variable set to the empty string counts as unset. QUINDAL_DATA_DIR is taken as it stands,
// while XDG_DATA_HOME gets a subfolder: "/srv/data" gives "/srv/data/quindal". Without HOME the
// path starts at the working directory.
std::string userDataDir() {
    if (const char* d = std::getenv("QUINDAL_DATA_DIR"); d != nullptr && *d != '\0') return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x != '\0')
        return std::string(x) + "/quindal";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/quindal";
}

// Each call draws a new key and secret, so the result has to be saved if the next start is to use
// the same ones. No file or folder is created here.
Settings defaultSettings(const std::string& dataDir) {
    Settings s;
    s.database = dataDir + "/server.sqlite3";
    s.mailOutbox = dataDir + "/outbox";
    s.apiKey = randomUuid();
    s.apiSecret = randomHex(16);
    s.requiredVersion = QUINDAL_APP_VERSION;
    return s;
}

// Works directly on *out, so after a failure it may hold a mixture of old and new values and
// should not be used.
bool loadSettings(const std::string& path, Settings* out, std::string* error) {
    std::string text;
    if (!readText(path, &text, error)) return false;
    rapidjson::Document doc;
    std::string parseError;
    if (!qjson::parse(text, &doc, &parseError, kMaxBodyDepth) || !doc.IsObject()) {
        *error = path + ": not a JSON object (" + parseError + ")";
        return false;
    }
    Settings& s = *out;
    // These two are read as text and translated further down. Empty means "not given", so a file
    // with "logLevel": "" also keeps the level already in *out.
    std::string level;
    std::string durability;
    // The chain stops at the first bad member, so *error describes that one; the members before it
    // have already been stored.
    bool ok =
        readString(doc, "listen", &s.listenAddress, error) &&
        readInt(doc, "port", &s.port, 0, 65535, error) && readString(doc, "database", &s.database, error) &&
        readString(doc, "apiKey", &s.apiKey, error) && readString(doc, "apiSecret", &s.apiSecret, error) &&
        readString(doc, "apiVersion", &s.apiVersion, error) &&
        readString(doc, "requiredVersion", &s.requiredVersion, error) &&
        readString(doc, "logLevel", &level, error) && readString(doc, "durability", &durability, error) &&
        readInt(doc, "threads", &s.threads, 1, 256, error) &&
        readInt(doc, "maxConnections", &s.maxConnections, 1, 100000, error) &&
        readInt(doc, "maxConnectionsPerAddress", &s.maxConnectionsPerAddress, 1, 100000, error) &&
        readInt(doc, "headerTimeoutSeconds", &s.headerTimeoutSeconds, 1, 600, error) &&
        readInt(doc, "initialCoins", &s.initialCoins, 0, 1000000, error) &&
        readInt(doc, "dailyCoins", &s.dailyCoins, 0, 1000000, error) &&
        readInt(doc, "sessionDays", &s.sessionDays, 1, 3650, error) &&
        readString(doc, "mailOutbox", &s.mailOutbox, error) &&
        readString(doc, "facebookVerifierUrl", &s.facebookVerifierUrl, error) &&
        readString(doc, "webRoot", &s.webRoot, error) &&
        readInt(doc, "argon2Ops", &s.argon2Ops, 1, 10, error) &&
        readInt(doc, "argon2MemoryKiB", &s.argon2MemoryKiB, 8, 1024 * 1024, error) &&
        readInt(doc, "loginFreeFailures", &s.loginFreeFailures, 1, 1000, error) &&
        readInt(doc, "loginBackoffSeconds", &s.loginBackoffSeconds, 0, 86400, error) &&
        readString(doc, "store", &s.store, error) && readString(doc, "postgres", &s.postgres, error) &&
        readInt(doc, "storeConnections", &s.storeConnections, 1, 512, error);
    // Starting with "ok &&" carries the stop over from the chain above: after a failure nothing
    // more is read and the first reason is not overwritten.
    ok = ok && readInt(doc, "randomMatchPlayers", &s.randomMatchPlayers, 2, 4, error) &&
         readInt(doc, "friendsTurnSeconds", &s.friendsTurnSeconds, 0, kMaxTurnSeconds, error) &&
         readInt(doc, "randomTurnSeconds", &s.randomTurnSeconds, 0, kMaxTurnSeconds, error) &&
         readInt(doc, "reminderPercent", &s.reminderPercent, 0, 99, error) &&
         readInt(doc, "missedTurnsToResign", &s.missedTurnsToResign, 1, 100, error) &&
         readInt(doc, "computerWaitSeconds", &s.computerWaitSeconds, 0, kMaxTurnSeconds, error) &&
         readInt(doc, "computerPauseSeconds", &s.computerPauseSeconds, 0, 3600, error) &&
         readString(doc, "computerLevel", &s.computerLevel, error) &&
         readInt(doc, "schedulePollMilliseconds", &s.schedulePollMilliseconds, 0, 60000, error);
    // One generous ceiling for all the quotas, well inside the range of int. Zero is accepted by
    // each of them.
    constexpr int kMostPerWindow = 1000000;
    ok = ok &&
         readInt(doc, "accountsPerAddressPerDay", &s.accountsPerAddressPerDay, 0, kMostPerWindow, error) &&
         readInt(doc, "accountsPerDevicePerDay", &s.accountsPerDevicePerDay, 0, kMostPerWindow, error) &&
         readInt(doc, "matchesPerPlayerPerHour", &s.matchesPerPlayerPerHour, 0, kMostPerWindow, error) &&
         readInt(doc, "invitationsPerPlayer", &s.invitationsPerPlayer, 0, kMostPerWindow, error) &&
         readInt(doc, "chatsPerMatchPerMinute", &s.chatsPerMatchPerMinute, 0, kMostPerWindow, error) &&
         readInt(doc, "randomRequestsPerPlayer", &s.randomRequestsPerPlayer, 0, kMostPerWindow, error) &&
         readInt(doc, "resetsPerAddressPerHour", &s.resetsPerAddressPerHour, 0, kMostPerWindow, error) &&
         readInt(doc, "resetsPerEmailPerHour", &s.resetsPerEmailPerHour, 0, kMostPerWindow, error) &&
         readInt(doc, "restoresPerAddressPerHour", &s.restoresPerAddressPerHour, 0, kMostPerWindow, error) &&
         readIndexes(doc, &s.indexes, error);
    // The helpers name just the member, so the file's path is put in front here, once for all of
    // them.
    if (!ok) {
        *error = path + ": " + *error;
        return false;
    }
    if (!level.empty() && !parseLogLevel(level, &s.logLevel)) {
        *error = path + ": \"logLevel\" is one of error, warn, info, debug";
        return false;
    }
    // Only the two exact words pass, so the comparison below can treat everything that is not
    // "power" as "process".
    if (!durability.empty()) {
        if (durability != "process" && durability != "power") {
            *error = path + ": \"durability\" is \"process\" or \"power\"";
            return false;
        }
        s.powerSafe = durability == "power";
    }
    // Relative paths in a settings file are relative to the file.
    std::filesystem::path base = std::filesystem::path(path).parent_path();
    // With a file at /etc/q/settings.json, "data.sqlite3" becomes "/etc/q/data.sqlite3"; absolute
    // paths stay. Empty ones must stay empty, because an empty webRoot means no web game is
    // served. A relative path that was already in *out is rebased as well, not just one read from
    // the file.
    auto rebase = [&](std::string& p) {
        if (!p.empty() && std::filesystem::path(p).is_relative()) p = (base / p).string();
    };
    rebase(s.database);
    rebase(s.mailOutbox);
    rebase(s.webRoot);
    // A file that names neither answers the game of this build and keeps its mails beside itself.
    if (s.requiredVersion.empty()) s.requiredVersion = QUINDAL_APP_VERSION;
    // Has to come after the rebasing, since base is already part of this path. For a file at
    // conf/settings.json the result is "conf/outbox"; rebasing that again would give
    // "conf/conf/outbox".
    if (s.mailOutbox.empty()) s.mailOutbox = (base / "outbox").string();
    s.sourcePath = path;
    // The last step, so that the checks see the file's values merged with the defaults and the
    // rebased paths.
    return validateSettings(s, error);
}

// Reports the first problem it meets. It does not repeat the numeric ranges: those are enforced by
// readInt during a load, so a Settings built in code passes here whatever its numbers are.
bool validateSettings(const Settings& s, std::string* error) {
    if (s.store != "sqlite" && s.store != "postgres") {
        *error = "\"store\" is \"sqlite\" or \"postgres\"";
        return false;
    }
    if (s.store == "postgres" && s.postgres.empty()) {
        *error = "the \"postgres\" store needs a \"postgres\" connection string";
        return false;
    }
    // The database path matters to SQLite alone; with "postgres" it may be empty.
    if (s.store == "sqlite" && s.database.empty()) {
        *error = "no \"database\" file given";
        return false;
    }
    if (s.apiKey.empty()) {
        *error = "no \"apiKey\" given";
        return false;
    }
    // The length test also covers the empty string, which isHex would accept.
    if (s.apiSecret.size() < 16 || !isHex(s.apiSecret)) {
        *error = "\"apiSecret\" must be at least 16 hexadecimal digits";
        return false;
    }
    // Filled in by the lookup and then ignored: what counts is whether the name is known.
    quindal::ai::Nivel nivel;
    if (!quindal::ai::nivelDeNombre(s.computerLevel, nivel)) {
        *error = "\"computerLevel\" is one of fácil, normal, difícil";
        return false;
    }
    if (s.apiVersion.empty() || s.apiVersion.find('/') != std::string::npos) {
        *error = "\"apiVersion\" must be a single path segment such as v1";
        return false;
    }
    return true;
}

// Writes a selection of the settings. Members left out, such as threads, webRoot and the quotas,
// take their defaults when the file is loaded into a fresh Settings.
bool writeSettings(const std::string& path, const Settings& s, std::string* error) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    auto text = [&](const char* name, const std::string& value) {
        // StringRef keeps a pointer to the name without copying it, so the names passed here must
        // outlive the document; string literals do.
        doc.AddMember(rapidjson::StringRef(name), textValue(value, a), a);
    };
    text("listen", s.listenAddress);
    doc.AddMember("port", s.port, a);
    text("apiServerUrl", "http://" + s.listenAddress + ":" + std::to_string(s.port));
    text("apiKey", s.apiKey);
    text("apiSecret", s.apiSecret);
    text("apiVersion", s.apiVersion);
    text("database", s.database);
    // "sqlite" is the default of Settings, so a file without these members loads as that engine.
    if (s.store != "sqlite") {
        text("store", s.store);
        text("postgres", s.postgres);
        doc.AddMember("storeConnections", s.storeConnections, a);
    }
    text("requiredVersion", s.requiredVersion);
    text("logLevel", logLevelName(s.logLevel));
    text("durability", s.powerSafe ? "power" : "process");
    doc.AddMember("initialCoins", s.initialCoins, a);
    doc.AddMember("dailyCoins", s.dailyCoins, a);
    doc.AddMember("sessionDays", s.sessionDays, a);
    text("mailOutbox", s.mailOutbox);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    std::string body = std::string(buffer.GetString(), buffer.GetSize()) + "\n";

    std::error_code ec;
    // The error code is not looked at: a folder that could not be made shows up as a failed open
    // below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Beside the target and so in the same folder, which lets the rename below replace the file in
    // one step.
    std::string temp = path + ".tmp";
    // The file holds the API secret: readable by its owner only.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        *error = "cannot write " + temp;
        return false;
    }
    // A short write counts as a failure. The fsync comes before the rename so that the new name
    // never stands for contents that have not reached the disk.
    bool written =
        ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // The rename is tried only after a complete write; until it succeeds, the previous file at
    // this path stays as it was.
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace qserver
