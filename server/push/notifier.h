// How the game rules hand notifications to push delivery.
//
// Call notifyUser inside the write transaction that raises the notification (the turn, the new match,
// the chat message): it stores the payload for every device registered for the user in that same
// transaction, so a notification exists exactly when the change that raised it committed, survives a
// restart and reaches a device that was away when it reconnects. After the commit the user's devices
// are woken wherever they are connected (on several servers through PostgreSQL's LISTEN/NOTIFY).
// Whether the user wants it (their notification switches) is the caller's decision.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "store/store.h"

namespace qserver {

class Notifier {
public:
    virtual ~Notifier() = default;

    // `payload` is a JSON object with the push keys: "type", "gameId", "alert" and, for
    // "newChatMessage", "player" and "text". A user with no device gets nothing. False when the store
    // failed; the transaction is then marked failed, so return false from the write to undo it.
    virtual bool notifyUser(StoreTx& tx, const std::string& userId, const rapidjson::Value& payload) = 0;
};

}  // namespace qserver
