// Coins, experience and wins. A stake is taken by consent: the creator's when the match is created
// (a creator may not stake more than they have), each other player's when they first send a turn in
// it (playing is accepting), never below 0 (a player short of coins stakes what they have). The pot is
// settled as side pots: the winner takes from each other player what that player staked, but never
// more than the winner staked; the rest goes back to whoever staked it. A match pays and counts a win
// only when it was played: every one of its players sent at least kOwnTurnsToPay turns of their own
// (turns the server played for an absent player do not count; a computer player's do). A match that
// ends otherwise, or is deleted before it was won, gives everyone back what was taken from them.
// Experience comes with each turn.
#pragma once

#include <rapidjson/document.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "game/seats.h"
#include "game/state_text.h"
#include "store/store.h"

namespace qserver::game {

// The turns of their own that each player of a match must have sent for it to pay.
inline constexpr int64_t kOwnTurnsToPay = 3;

// The ledger of each match still under way, one document per match ("_id" the match's), read by
// nobody: the stake per player, and per player what was taken and how many own turns they sent.
inline constexpr const char* kPotsCollection = "_pots";
// Records the stake per player of a new match and takes the creator's.
bool openPot(StoreTx& tx, const std::string& matchId, int64_t stake, const std::string& creatorUid);
// A turn the player sent themselves: counted, and on their first one their stake is taken (`staked`
// then gets what was taken; it stays empty on later turns).
bool recordOwnTurn(StoreTx& tx, const std::string& matchId, const std::string& uid,
                   std::optional<int64_t>* staked);
// Whether the match has been played enough to pay: every player of `seats` sent kOwnTurnsToPay turns
// of their own.
bool matchPlayed(StoreTx& tx, const std::string& matchId, const Seats& seats);
// What the end of a match did with the stakes.
struct Settlement {
    bool paid = false;       // the match was played: the pot paid and the win counted
    int64_t winnerPaid = 0;  // what the winner got: their own stake back and what they won
    std::array<int64_t, quindal::kColorCount> lost{};  // what each other color lost
};
// The end of a match won by `winner`: a played match pays its side pots and counts the win; any
// other gives every stake back and counts none. The ledger is gone afterwards.
bool settleMatch(StoreTx& tx, const std::string& matchId, const Seats& seats, int winner,
                 Settlement* settlement);
// Every player gets back their stake; the ledger is gone afterwards. Nothing when there is none.
bool refundPot(StoreTx& tx, const std::string& matchId);

// The open matches of others that name the player and in which they have not sent a turn yet (the
// invitations they have not taken up); none when the store failed.
std::optional<int64_t> unplayedInvitations(StoreTx& tx, const std::string& uid);

bool addExperience(StoreTx& tx, const std::string& uid, int64_t points);

// Changes one profile in place; a user who no longer exists is skipped.
using ProfileChange = std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)>;
bool changeProfile(StoreTx& tx, const std::string& uid, const ProfileChange& change);
// Adds `amount` to a whole-number member of a profile, never below 0.
void addTo(rapidjson::Value& profile, const char* member, int64_t amount,
           rapidjson::Document::AllocatorType& a);

}  // namespace qserver::game
