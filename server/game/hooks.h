// What the data API calls, inside the write that stores or deletes a document, so that the game's
// consequences commit or roll back with it. Each returns false when the store failed.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "game/game_context.h"

namespace qserver::game {

// A new match: the creator's stake is taken and the players but the creator are told.
bool onMatchCreated(GameContext& ctx, StoreTx& tx, const std::string& matchId, const rapidjson::Value& match,
                    const std::string& creatorUid, int64_t stake);
// A match about to be deleted: one that was not won is cancelled and its stakes go back.
bool onMatchDeleting(StoreTx& tx, const std::string& matchId);
// A chat message about to be stored (its "game" and "player" checked): its color members are the
// service's, "uid" and "nickname" of each color of the match (the sender's from their profile), and
// members the screens do not read are dropped.
bool writeChatSenders(StoreTx& tx, rapidjson::Document& chat);
// A stored chat message: the match's other players are told.
bool onChatCreated(GameContext& ctx, StoreTx& tx, const rapidjson::Value& chat);
// A stored random-match request: pending requests are paired.
bool onRandomRequestCreated(GameContext& ctx, StoreTx& tx, const std::string& requestId);

}  // namespace qserver::game
