// Coins, experience and wins. Each player's stake is taken from their balance when a match is created
// (never below 0: a player short of coins stakes what they have) and kept as the match's pot; the
// winner of a finished match gets the pot and a win; a match deleted before it was won is cancelled
// and gives every player back what was taken. Experience comes with each turn, bounded by what its
// rolls could have earned.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

#include "game/seats.h"
#include "game/state_text.h"
#include "store/store.h"

namespace qserver::game {

// The pots of matches still under way, one document per match ("_id" the match's), read by nobody.
inline constexpr const char* kPotsCollection = "_pots";
// Largest "reward" a match may name; far beyond any balance, it only keeps the sums in range.
constexpr int64_t kMaxReward = 1000000000;

// The match's "preferences"."reward" (missing: 0). False with a reason when it is not a whole number
// from 0 to kMaxReward.
bool readReward(const rapidjson::Value& match, int64_t* reward, std::string* error);

// Takes reward / players from each player and records the pot; nothing when the reward is 0.
bool takeStakes(StoreTx& tx, const std::string& matchId, const Seats& seats, int64_t reward);
// The winner gets the pot (if any) and one more win; the pot is gone afterwards.
bool settleWin(StoreTx& tx, const std::string& matchId, const std::string& winnerUid);
// Every player gets back their stake; the pot is gone afterwards. Nothing when there is no pot.
bool refundPot(StoreTx& tx, const std::string& matchId);

// What a turn's rolls could earn: a capture for each bonus count of 20 that a captured piece
// confirms, a goal for each bonus count of 10 that a piece reaching its goal confirms, and the win
// when the turn ends the match.
int64_t experienceBound(const rapidjson::Value* tiradas, const MatchState& before, const MatchState& after,
                        int sender, bool won);
bool addExperience(StoreTx& tx, const std::string& uid, int64_t points);

}  // namespace qserver::game
