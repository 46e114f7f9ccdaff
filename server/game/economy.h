// Coins, experience and wins. A stake is taken by consent: the creator's when the match is created,
// each other player's when they first send a turn in it (playing is accepting), never below 0 (a
// player short of coins stakes what they have). What was taken is the match's pot: the winner of a
// finished match gets it and a win; a match deleted before it was won gives everyone back what was
// taken from them. A player who never played loses nothing. Experience comes with each turn.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/seats.h"
#include "game/state_text.h"
#include "store/store.h"

namespace qserver::game {

// The pots of matches still under way, one document per match ("_id" the match's), read by nobody.
inline constexpr const char* kPotsCollection = "_pots";
// Records the stake per player of a new match and takes the creator's; nothing when it is 0.
bool openPot(StoreTx& tx, const std::string& matchId, int64_t stake, const std::string& creatorUid);
// Takes the stake of a player who sends their first turn; nothing when the match has no pot or the
// player has staked already.
bool takeStake(StoreTx& tx, const std::string& matchId, const std::string& uid);
// The winner gets the pot (if any) and one more win; the pot is gone afterwards.
bool settleWin(StoreTx& tx, const std::string& matchId, const std::string& winnerUid);
// Every player gets back their stake; the pot is gone afterwards. Nothing when there is no pot.
bool refundPot(StoreTx& tx, const std::string& matchId);

// What was taken from each player (uid, coins) into the pot of a match under way; none without a pot.
std::vector<std::pair<std::string, int64_t>> potStakes(StoreTx& tx, const std::string& matchId);

bool addExperience(StoreTx& tx, const std::string& uid, int64_t points);

}  // namespace qserver::game
