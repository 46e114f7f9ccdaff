#include "game/dice.h"

#include <rapidjson/document.h>

#include "common/crypto.h"
#include "game/rules_gate.h"
#include "game/seats.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

constexpr const char* kMatches = "Partidas";

// The seed is raw bytes, which JSON text cannot carry, so it is written in hex; `loadDice` turns
// it back.
std::string diceJson(const std::string& matchId, const DiceRecord& r) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("_id", textValue(matchId, a), a);
    d.AddMember("seed", textValue(hexEncode(r.seed), a), a);
    d.AddMember("version", rapidjson::Value(r.version), a);
    d.AddMember("dealt", rapidjson::Value(r.dealt), a);
    rapidjson::Value checkpoints(rapidjson::kArrayType);
    for (const auto& c : r.checkpoints) checkpoints.PushBack(textValue(c, a), a);
    d.AddMember("checkpoints", checkpoints, a);
    return toJson(d);
}

int matchDice(const rapidjson::Value& match) {
    const auto* prefs = findMember(match, "preferences");
    return prefs != nullptr && prefs->IsObject() && lenientInt(*prefs, "dices").value_or(1) == 2 ? 2 : 1;
}

// The match a roll is asked of, when the sender may roll in it; else the refusal.
bool rollableMatch(StoreTx& tx, const RollRequest& request, rapidjson::Document* match, DealOutcome* out) {
    auto refuse = [&](int status, std::string why) {
        out->status = status;
        out->refusal = std::move(why);
        return false;
    };
    auto stored = tx.getDocument(kMatches, request.matchId);
    if (!stored || !tx.isReader(kMatches, request.matchId, request.userId))
        return refuse(404, "no such match of yours");
    if (!qjson::parse(stored->json, match) || !match->IsObject())
        return refuse(409, "the match cannot be read");
    if (lenientInt(*match, "state").value_or(0) == rulesFacts().estadoTerminada)
        return refuse(409, "the match has ended");
    Seats seats = readSeats(*match);
    int mover = quindal::colorIndex(stringMember(*match, "turn").value_or(""));
    if (!seats.has(mover) || seats[mover].uid != request.userId)
        return refuse(403, "only the player to move rolls");
    return true;
}

// The replay that stops where the turn takes roll `request.roll`, to find whether `request.position`
// is a place the rolls before it reach; `key` names what it was made from.
ReplayInput checkpointReplay(const rapidjson::Value& match, const DiceRecord& record, int64_t version,
                             const RollRequest& request, std::string* key) {
    ReplayInput replay;
    replay.before = stringMember(match, "data").value_or("");
    replay.mover = quindal::colorIndex(stringMember(match, "turn").value_or(""));
    replayDice(match, record, version, &replay);
    replay.claimed = request.position.value_or("");
    // Both callers have already limited the roll to less than `kMaxRollsPerTurn`, so the cast
    // loses nothing.
    replay.stopAtRoll = static_cast<int>(request.roll);
    *key = std::to_string(version) + ":" + std::to_string(record.dealt) + ":" + replay.before;
    // The claimed position is not part of the key, so a prepared result may only be used for the
    // request it was made from.
    return replay;
}

// The replay to where the turn stands when roll 0 is asked again after rolls 1 and on were dealt:
// to the position the last roll dealt was asked with. It was checked when that roll was dealt; it is
// played again for the rolls and counts that lead there.
ReplayInput resumeReplay(const rapidjson::Value& match, const DiceRecord& record, int64_t version) {
    RollRequest request;
    request.roll = record.dealt - 1;
    request.position = record.checkpoints[static_cast<size_t>(record.dealt - 2)];
    std::string key;
    return checkpointReplay(match, record, version, request, &key);
}

// The record of a match's dice as it counts for `version`.
void currentVersion(DiceRecord* record, int64_t version) {
    // The seed is kept and only the count and positions start again. This changes the copy in
    // memory; the stored record follows when a roll is dealt and saved.
    if (record->version == version) return;
    record->version = version;
    record->dealt = 0;
    record->checkpoints.clear();
}

}  // namespace

std::optional<DiceRecord> loadDice(StoreTx& tx, const std::string& matchId) {
    auto stored = tx.getDocument(kDiceCollection, matchId);
    if (!stored) return std::nullopt;
    rapidjson::Document d;
    if (!qjson::parse(stored->json, &d) || !d.IsObject()) return std::nullopt;
    auto seed = hexDecode(stringMember(d, "seed").value_or(""));
    if (!seed || seed->size() != kSeedBytes) return std::nullopt;
    DiceRecord r;
    r.seed = *seed;
    r.version = intMember(d, "version").value_or(0);
    r.dealt = static_cast<int>(intMember(d, "dealt").value_or(0));
    if (const auto* c = findMember(d, "checkpoints"); c != nullptr && c->IsArray())
        for (const auto& t : c->GetArray())
            if (t.IsString()) r.checkpoints.emplace_back(t.GetString(), t.GetStringLength());
    return r;
}

// Rolls 0 to `dealt` - 1 are computed afresh, so `dice` must be the match's own count or the
// values would not be those the player saw.
std::vector<std::vector<int>> rollsDealt(const DiceRecord& record, int64_t version, int dice) {
    std::vector<std::vector<int>> out;
    if (record.version != version) return out;
    for (int k = 0; k < record.dealt; ++k) out.push_back(dealtRoll(record.seed, version, k, dice));
    return out;
}

void replayDice(const rapidjson::Value& match, const DiceRecord& record, int64_t version,
                ReplayInput* replay) {
    // A preference that is missing or not a boolean leaves the value already in `replay`, so the
    // caller's defaults stand.
    if (const auto* prefs = findMember(match, "preferences"); prefs != nullptr && prefs->IsObject()) {
        if (const auto* v = findMember(*prefs, "unblock"); v != nullptr && v->IsBool())
            replay->unblock = v->GetBool();
        if (const auto* v = findMember(*prefs, "seis"); v != nullptr && v->IsBool())
            replay->seis = v->GetBool();
    }
    // Set first, because the rolls below are drawn with this count.
    replay->dice = matchDice(match);
    replay->dealt = rollsDealt(record, version, replay->dice);
    replay->checkpoints.clear();
    // The positions belong to the record's version, as the rolls do; for another version both
    // lists stay empty.
    if (record.version != version) return;
    for (const auto& text : record.checkpoints) {
        MatchState position;
        std::string why;
        // A text that cannot be read (only a hand-edited record has one) is a position no play reaches.
        if (!parseStateText(text, &position, &why)) position = MatchState();
        replay->checkpoints.push_back(position);
    }
}

bool newDice(StoreTx& tx, const std::string& matchId, std::string* seedHash) {
    DiceRecord r;
    r.seed = *hexDecode(randomHex(kSeedBytes));
    *seedHash = quindal::seedCommitment(r.seed);
    return tx.insertDocument(kDiceCollection, {matchId, diceJson(matchId, r), ""}, {}) == StoreCode::Ok;
}

void prepareDeal(Store& store, const RollRequest& request, PreparedDeal* out) {
    *out = PreparedDeal();
    if (!store.serialWrites()) return;
    if (request.roll < 1 || request.roll >= kMaxRollsPerTurn || !request.position) return;
    std::optional<ReplayInput> replay;
    std::string key;
    store.read([&](StoreTx& tx) {
        rapidjson::Document match;
        DealOutcome refused;
        if (!rollableMatch(tx, request, &match, &refused)) return;
        auto record = loadDice(tx, request.matchId);
        if (!record) return;
        int64_t version = lenientInt(match, "version").value_or(0);
        currentVersion(&*record, version);
        if (request.roll != record->dealt) return;
        replay = checkpointReplay(match, *record, version, request, &key);
    });
    if (!replay) return;
    out->ready = true;
    out->key = std::move(key);
    out->result = replayTurn(*replay);
}

bool dealRoll(StoreTx& tx, const RollRequest& request, const PreparedDeal* prepared, DealOutcome* out) {
    auto refuse = [&](int status, std::string why) {
        out->status = status;
        out->refusal = std::move(why);
        return false;
    };
    rapidjson::Document match;
    if (!rollableMatch(tx, request, &match, out)) return false;
    auto record = loadDice(tx, request.matchId);
    if (!record) {
        // A match of an earlier server gets its seed now, shown from here on.
        if (findMember(match, kSeedHashMember) != nullptr)
            return refuse(409, "this match's dice cannot be read");
        std::string seedHash;
        if (!newDice(tx, request.matchId, &seedHash)) return false;
        setMember(match, kSeedHashMember, textValue(seedHash, match.GetAllocator()), match.GetAllocator());
        if (tx.replaceDocument(kMatches, request.matchId, toJson(match)) != StoreCode::Ok) return false;
        record = loadDice(tx, request.matchId);
        if (!record) return false;
    }
    int64_t version = lenientInt(match, "version").value_or(0);
    currentVersion(&*record, version);
    const int64_t roll = request.roll;
    if (roll < 0 || roll >= kMaxRollsPerTurn) return refuse(400, "\"roll\" must be 0, 1 or 2");
    if (roll == 0 && record->dealt >= 2 &&
        static_cast<size_t>(record->dealt - 1) <= record->checkpoints.size()) {
        // Asked again from the start of a turn that went on after a six: where it stood. Rare (a
        // match reopened mid-turn) and short (the rolls of one turn), so it is played in the write.
        ReplayInput replay = resumeReplay(match, *record, version);
        ReplayResult reached = replayTurn(replay);
        if (reached.ok) {
            DealOutcome::Resume r;
            r.roll = record->dealt - 1;
            r.dice = dealtRoll(record->seed, version, r.roll, matchDice(match));
            r.position = replay.claimed;
            r.tiradas = reached.tiradas;
            r.seises = reached.seises;
            r.ultimaFicha = reached.ultimaFicha;
            out->resume = std::move(r);
        }
    }
    if (roll > record->dealt) return refuse(409, "roll " + std::to_string(record->dealt) + " comes first");
    if (roll >= 1) {
        // Nobody reads ahead: the roll comes only with the position the rolls before it were played to.
        if (!request.position)
            return refuse(400, "roll " + std::to_string(roll) +
                                   " needs \"data\": your position after the rolls before it");
        MatchState position;
        std::string why;
        if (!parseStateText(*request.position, &position, &why)) return refuse(400, "\"data\": " + why);
        if (roll < record->dealt) {
            // A roll dealt by an earlier server has no position recorded: it was read already.
            MatchState recorded;
            const size_t at = static_cast<size_t>(roll - 1);
            if (at < record->checkpoints.size() &&
                (!parseStateText(record->checkpoints[at], &recorded, &why) ||
                 !samePosition(recorded, position)))
                return refuse(409, "roll " + std::to_string(roll) + " was dealt to another position");
        } else {
            std::string key;
            ReplayInput replay = checkpointReplay(match, *record, version, request, &key);
            ReplayResult reached = prepared != nullptr && prepared->ready && prepared->key == key
                                       ? prepared->result
                                       : replayTurn(replay);
            if (!reached.ok) return refuse(409, reached.refusal);
            record->checkpoints.resize(static_cast<size_t>(roll - 1));
            record->checkpoints.push_back(*request.position);
        }
    }
    out->version = version;
    out->dice = dealtRoll(record->seed, version, static_cast<int>(roll), matchDice(match));
    if (roll < record->dealt) return true;
    ++record->dealt;
    return saveDice(tx, request.matchId, *record);
}

// Replaces the whole document, so the record must be complete, seed included. `playTurn` therefore
// starts from the record it loaded and changes only the version, count and positions.
bool saveDice(StoreTx& tx, const std::string& matchId, const DiceRecord& record) {
    return tx.replaceDocument(kDiceCollection, matchId, diceJson(matchId, record)) == StoreCode::Ok;
}

// Does not look at the state of the match: calling it only once the match has ended is up to the
// caller.
std::optional<std::string> revealSeed(StoreTx& tx, const std::string& matchId) {
    auto record = loadDice(tx, matchId);
    if (!record) return std::nullopt;
    return hexEncode(record->seed);
}

}  // namespace qserver::game
