// The game's notifications: who receives which kind, with what payload and Spanish text, and whether
// the receiver's switches allow it. They are handed to push delivery inside the write that raises
// them, so a notification exists exactly when its change was committed.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/seats.h"

namespace qserver::game {

enum class NoticeKind { NewTurn, OtherTurn, NewMatch, NewChatMessage, EndMatch, TurnReminder };

struct Notice {
    std::string userId;
    NoticeKind kind = NoticeKind::NewTurn;
    std::string gameId;
    std::string alert;
    std::string player;      // "newChatMessage": the sender's color
    int64_t textOffset = 0;  // "newChatMessage": where the message begins inside "alert", in bytes
};

// The push payload: "type", "gameId", "alert" and, for a chat message, "player" and "text".
std::string payloadOf(const Notice& notice);

// The profile's switches ("notifications": "myTurn", "otherTurn", "chat"): "newTurn" and
// "turnReminder" follow "myTurn",
// "otherTurn" follows "otherTurn", "newChatMessage" follows "chat", "newMatch" and "endMatch" go when
// either turn switch is on. A profile without switches has those of a new account (chat and my turn
// on, other turns off); a switch missing from them is off.
bool allows(const rapidjson::Value& profile, NoticeKind kind);

// Hands every notice its receiver allows to push delivery; false when the store failed.
bool sendNotices(GameContext& ctx, StoreTx& tx, const std::vector<Notice>& notices);

// After a turn or a resignation that leaves the match going on: "newTurn" to the player to move when
// the turn came to them, "otherTurn" to the other active players but the sender.
std::vector<Notice> turnNotices(const std::string& gameId, const Seats& seats, int sender, int moverBefore,
                                int moverAfter, bool resigned);
// When a match ends: "endMatch" to every player but the sender.
std::vector<Notice> endNotices(const std::string& gameId, const Seats& seats, int sender, int winner,
                               bool resigned);
// A new match: "newMatch" to its players but `exceptUid` (the creator; "" for a paired random match).
std::vector<Notice> newMatchNotices(const std::string& gameId, const Seats& seats,
                                    const std::string& exceptUid, bool random);
// The player to move is running out of time: "turnReminder" to them, "Te quedan «left» para tirar en tu
// partida con «the others».", `secondsLeft` written in hours, minutes or seconds.
Notice reminderNotice(const std::string& gameId, const Seats& seats, int mover, int64_t secondsLeft);
// A chat message: "newChatMessage" to every player but the sender, alert "nickname: message".
std::vector<Notice> chatNotices(const std::string& gameId, const Seats& seats, int sender,
                                const std::string& text);

}  // namespace qserver::game
