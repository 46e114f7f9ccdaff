/*
 * Works out what a turn or a finished match adds to the players' records and writes it into their
 * profiles. tallyTurn only compares two positions and counts dice; recordTurn and recordMatchEnd
 * do the writing, inside the caller's transaction through changeProfile. Both pass the profile
 * through recordOf before they touch a number, because bump and bumpAt expect the members to exist
 * with the right type.
 */
#include "game/stats.h"

#include <algorithm>

#include "game/economy.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

// Matches are counted by their number of players, 2 to 4: entry players - 2 of "played" and "won".
constexpr int kFewestPlayers = 2;
constexpr int kPlayerCounts = 3;
constexpr int kFaces = 6;

int piecesAtHome(const MatchState& s, int color) {
    const PlayerState& p = s.players[static_cast<size_t>(color)];
    return static_cast<int>(
        std::count_if(p.squares.begin(), p.squares.end(), [&](int sq) { return s.onHome(color, sq); }));
}

// The record of a profile, made whole: every member present with its type, so that a reader never
// has to guess (a record of an earlier server, or none, starts from zeros).
rapidjson::Value& recordOf(rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
    auto it = profile.FindMember(kStatsMember);
    if (it == profile.MemberEnd() || !it->value.IsObject()) {
        setMember(profile, kStatsMember, rapidjson::Value(rapidjson::kObjectType), a);
        // Looked up again because adding a member can move the object's storage, which would leave
        // the earlier iterator dangling.
        it = profile.FindMember(kStatsMember);
    }
    rapidjson::Value& stats = it->value;
    // A list is kept only when its size is right and its entries are integers of zero or more;
    // otherwise the whole list starts again. A "played" of [4, -1, 2] becomes [0, 0, 0], not [4,
    // 0, 2].
    auto counts = [&](const char* name, int size) {
        auto m = stats.FindMember(name);
        if (m != stats.MemberEnd() && m->value.IsArray() && m->value.Size() == static_cast<unsigned>(size)) {
            bool whole = true;
            for (const auto& v : m->value.GetArray()) whole = whole && v.IsInt64() && v.GetInt64() >= 0;
            if (whole) return;
        }
        rapidjson::Value zeros(rapidjson::kArrayType);
        for (int i = 0; i < size; ++i) zeros.PushBack(0, a);
        setMember(stats, name, std::move(zeros), a);
    };
    counts("played", kPlayerCounts);
    counts("won", kPlayerCounts);
    counts("dice", kFaces);
    for (const char* n : {"captures", "home", "coinsWon", "coinsLost", "streak", "bestStreak"}) {
        auto m = stats.FindMember(n);
        if (m == stats.MemberEnd() || !m->value.IsInt64() || m->value.GetInt64() < 0)
            setMember(stats, n, rapidjson::Value(0), a);
    }
    return stats;
}

// The member must exist, so recordOf comes first: rapidjson's operator[] does not add a missing
// name. The total is held at zero or above.
void bump(rapidjson::Value& stats, const char* name, int64_t by) {
    rapidjson::Value& v = stats[name];
    v.SetInt64(std::max<int64_t>(0, v.GetInt64() + by));
}

void bumpAt(rapidjson::Value& stats, const char* name, int index, int64_t by) {
    rapidjson::Value& v = stats[name][static_cast<rapidjson::SizeType>(index)];
    v.SetInt64(v.GetInt64() + by);
}

}  // namespace

bool TurnTally::empty() const {
    return captures == 0 && home == 0 && std::all_of(dice.begin(), dice.end(), [](int n) { return n == 0; });
}

// Captures are the growth of the other colors' pieces at home: a color with one piece there before
// and three after adds 2. A drop counts as 0, so it cannot cancel another color's captures.
TurnTally tallyTurn(const MatchState& before, const MatchState& after, int mover,
                    const std::vector<std::vector<int>>& dealt) {
    TurnTally t;
    // Only a capture sends another color's piece home.
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (c != mover && before.players[static_cast<size_t>(c)].present)
            t.captures += std::max(0, piecesAtHome(after, c) - piecesAtHome(before, c));
    t.home = std::max(0, after.piecesInGoal(mover) - before.piecesInGoal(mover));
    // A roll of {6, 6, 3} adds 2 to dice[5] and 1 to dice[2]; values outside 1 to 6 have no slot
    // and are passed over.
    for (const auto& roll : dealt)
        for (int d : roll)
            if (d >= 1 && d <= kFaces) ++t.dice[static_cast<size_t>(d - 1)];
    return t;
}

bool recordTurn(StoreTx& tx, const std::string& uid, int64_t xp, const TurnTally& tally) {
    // A turn that adds nothing is a success without a write.
    if (xp <= 0 && tally.empty()) return true;
    return changeProfile(tx, uid, [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
        if (xp > 0) addTo(profile, "xp", xp, a);
        rapidjson::Value& stats = recordOf(profile, a);
        bump(stats, "captures", tally.captures);
        bump(stats, "home", tally.home);
        for (int f = 0; f < kFaces; ++f) bumpAt(stats, "dice", f, tally.dice[static_cast<size_t>(f)]);
    });
}

// Two passes, because the winner's seat may come before a loser's and needs the sum of the losses
// first. With three losers at 50 coins each, the winner's "coinsWon" grows by 150. The winner's
// own entry in `lost` is left out.
bool recordMatchEnd(StoreTx& tx, const Seats& seats, int winner, const Settlement& settlement) {
    if (!settlement.paid) return true;
    int players = 0;
    int64_t won = 0;
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (!seats.has(c)) continue;
        ++players;
        if (c != winner) won += settlement.lost[static_cast<size_t>(c)];
    }
    // Three players give 3 - 2 = slot 1. The clamp keeps the index inside the three-entry lists
    // whatever the number of seats.
    int slot = std::clamp(players, kFewestPlayers, kFewestPlayers + kPlayerCounts - 1) - kFewestPlayers;
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (!seats.has(c)) continue;
        const bool ganador = c == winner;
        const int64_t lost = settlement.lost[static_cast<size_t>(c)];
        bool ok = changeProfile(tx, seats[c].uid,
                                [&](rapidjson::Value& profile, rapidjson::Document::AllocatorType& a) {
                                    rapidjson::Value& stats = recordOf(profile, a);
                                    bumpAt(stats, "played", slot, 1);
                                    if (ganador) {
                                        bumpAt(stats, "won", slot, 1);
                                        bump(stats, "coinsWon", won);
                                        bump(stats, "streak", 1);
                                        // Tested after the streak has grown, so a streak going
                                        // from 4 to 5 lifts a best of 4 to 5.
                                        if (stats["streak"].GetInt64() > stats["bestStreak"].GetInt64())
                                            stats["bestStreak"].SetInt64(stats["streak"].GetInt64());
                                    } else {
                                        bump(stats, "coinsLost", lost);
                                        stats["streak"].SetInt64(0);
                                    }
                                });
        // Seats handled before the failing one have already been changed through `tx`.
        if (!ok) return false;
    }
    return true;
}

}  // namespace qserver::game
