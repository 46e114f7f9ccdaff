#include "game/dice.h"

#include <rapidjson/document.h>

#include "common/crypto.h"
#include "common/json.h"
#include "game/rules_gate.h"
#include "game/seats.h"

namespace qserver::game {

namespace {

constexpr int kFaces = 6;
// Bytes at or above this are skipped, so that every face is drawn from 42 byte values alike.
constexpr int kUnbiasedBelow = 252;
constexpr const char* kMatches = "Partidas";

std::string diceJson(const std::string& matchId, const DiceRecord& r) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("_id", textValue(matchId, a), a);
    d.AddMember("seed", textValue(hexEncode(r.seed), a), a);
    d.AddMember("version", rapidjson::Value(r.version), a);
    d.AddMember("dealt", rapidjson::Value(r.dealt), a);
    return toJson(d);
}

}  // namespace

std::vector<int> dealtRoll(std::string_view seed, int64_t version, int roll, int dice) {
    std::vector<int> out;
    for (int block = 0; static_cast<int>(out.size()) < dice; ++block) {
        std::string message =
            std::to_string(version) + ":" + std::to_string(roll) + ":" + std::to_string(block);
        for (unsigned char b : hmacSha256(message, seed)) {
            if (b >= kUnbiasedBelow) continue;
            out.push_back(b % kFaces + 1);
            if (static_cast<int>(out.size()) == dice) break;
        }
    }
    return out;
}

std::optional<DiceRecord> loadDice(StoreTx& tx, const std::string& matchId) {
    auto stored = tx.getDocument(kDiceCollection, matchId);
    if (!stored) return std::nullopt;
    rapidjson::Document d;
    d.Parse(stored->json.c_str());
    if (d.HasParseError() || !d.IsObject()) return std::nullopt;
    auto seed = hexDecode(stringMember(d, "seed").value_or(""));
    if (!seed || seed->size() != kSeedBytes) return std::nullopt;
    DiceRecord r;
    r.seed = *seed;
    r.version = intMember(d, "version").value_or(0);
    r.dealt = static_cast<int>(intMember(d, "dealt").value_or(0));
    return r;
}

std::vector<std::vector<int>> rollsDealt(const DiceRecord& record, int64_t version, int dice) {
    std::vector<std::vector<int>> out;
    if (record.version != version) return out;
    for (int k = 0; k < record.dealt; ++k) out.push_back(dealtRoll(record.seed, version, k, dice));
    return out;
}

bool newDice(StoreTx& tx, const std::string& matchId, std::string* seedHash) {
    DiceRecord r;
    r.seed = *hexDecode(randomHex(kSeedBytes));
    *seedHash = sha256Hex(r.seed);
    return tx.insertDocument(kDiceCollection, {matchId, diceJson(matchId, r), ""}, {}) == StoreCode::Ok;
}

bool dealRoll(StoreTx& tx, const std::string& matchId, const std::string& userId, int64_t roll,
              DealOutcome* out) {
    auto refuse = [&](int status, std::string why) {
        out->status = status;
        out->refusal = std::move(why);
        return false;
    };
    auto stored = tx.getDocument(kMatches, matchId);
    if (!stored || !tx.isReader(kMatches, matchId, userId)) return refuse(404, "no such match of yours");
    rapidjson::Document match;
    match.Parse(stored->json.c_str());
    if (match.HasParseError() || !match.IsObject()) return refuse(409, "the match cannot be read");
    const RulesFacts& f = rulesFacts();
    if (lenientIntMember(match, "state").value_or(0) == f.estadoTerminada)
        return refuse(409, "the match has ended");
    Seats seats = readSeats(match);
    int mover = quindal::colorIndex(stringMember(match, "turn").value_or(""));
    if (!seats.has(mover) || seats[mover].uid != userId) return refuse(403, "only the player to move rolls");
    auto record = loadDice(tx, matchId);
    if (!record) {
        // A match of an earlier server gets its seed now, shown from here on.
        if (findMember(match, kSeedHashMember) != nullptr)
            return refuse(409, "this match's dice cannot be read");
        std::string seedHash;
        if (!newDice(tx, matchId, &seedHash)) return false;
        setMember(match, kSeedHashMember, textValue(seedHash, match.GetAllocator()), match.GetAllocator());
        if (tx.replaceDocument(kMatches, matchId, toJson(match)) != StoreCode::Ok) return false;
        record = loadDice(tx, matchId);
        if (!record) return false;
    }
    int64_t version = lenientIntMember(match, "version").value_or(0);
    if (record->version != version) {
        record->version = version;
        record->dealt = 0;
    }
    if (roll < 0 || roll >= kMaxRollsPerTurn) return refuse(400, "\"roll\" must be 0, 1 or 2");
    if (roll > record->dealt) return refuse(409, "roll " + std::to_string(record->dealt) + " comes first");
    const auto* prefs = findMember(match, "preferences");
    int dice = prefs != nullptr && lenientIntMember(*prefs, "dices").value_or(1) == 2 ? 2 : 1;
    out->version = version;
    out->dice = dealtRoll(record->seed, version, static_cast<int>(roll), dice);
    if (roll < record->dealt) return true;
    ++record->dealt;
    return tx.replaceDocument(kDiceCollection, matchId, diceJson(matchId, *record)) == StoreCode::Ok;
}

std::optional<std::string> revealSeed(StoreTx& tx, const std::string& matchId) {
    auto record = loadDice(tx, matchId);
    if (!record) return std::nullopt;
    return hexEncode(record->seed);
}

}  // namespace qserver::game
