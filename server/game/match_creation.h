// A new match from the lobby, checked and rewritten before it is stored: its players exist and include
// the creator; their entries and the creator's are written from the service's own profiles; "players",
// "data", "state" and "turn" are exactly what the rules core's `init` gives for those colors; the
// stake per player is a whole number of coins from 0 to the rules' maximum; the dice get their seed.
#pragma once

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <vector>

#include "store/store.h"

namespace qserver::game {

struct MatchPlan {
    int status = 200;  // not 200: refused with `refusal`, nothing to store
    std::string refusal;
    int64_t stake = 0;  // per player
    std::vector<std::string> players;
};

// Checks `doc` (the body with its new "_id") sent by `creatorUid` and rewrites its entries. Inside the
// write that stores it, so that the profiles read are the ones the stake is taken from.
bool prepareMatch(StoreTx& tx, rapidjson::Document& doc, const std::string& creatorUid, MatchPlan* plan);

// A match entry for a player from their profile: the public members the screens read, "uid" and
// "status" 0. None when the user does not exist.
std::optional<rapidjson::Value> playerEntry(StoreTx& tx, const std::string& uid,
                                            rapidjson::Document::AllocatorType& a);

}  // namespace qserver::game
