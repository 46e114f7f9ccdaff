// What the server does later, on its own: one due action per match under way (remind the player to
// move, play their turn once its deadline has passed, or play a computer player's turn after its
// pause) and one per random-match request waiting alone (pair it with computer players). Each is a
// document of the internal collection `_schedule` ("_id" the match's or the request's), written in
// the same transaction as the change that makes it due, so it survives restarts and is never lost
// or doubled; the scheduler (game/deadlines.h) runs it once it is due.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

#include "game/game_context.h"

namespace qserver::game {

inline constexpr const char* kScheduleCollection = "_schedule";
// Members of a match: "preferences.turnSeconds", the deadline of each turn; "turnDeadline", when the
// current turn's runs out (seconds since 1970, UTC). A match without "turnSeconds" has no deadlines.
inline constexpr const char* kTurnSecondsMember = "turnSeconds";
inline constexpr const char* kTurnDeadlineMember = "turnDeadline";
// A turn document the server played for an absent player has "playedBy": "server" (a client's own
// "playedBy" is dropped).
inline constexpr const char* kPlayedByMember = "playedBy";
inline constexpr const char* kPlayedByServer = "server";

// What a due action does.
enum class DueStep { Remind, Deadline, Computer, Pair };
const char* stepName(DueStep step);

struct DueAction {
    std::string id;
    DueStep step = DueStep::Deadline;
    int64_t due = 0;
    // Match actions: the match's version and color to move they were made for, and the deadline.
    int64_t version = 0;
    int color = -1;
    int64_t deadline = 0;
    // Deadlines the server played in a row, per color.
    int missed[4] = {};
};
// False when the text is not a due action.
bool readDueAction(const std::string& json, DueAction* out);
std::string dueActionJson(const DueAction& action);

// A new match's deadline per turn (replacing any the client sent; 0 leaves it without) and the
// deadline of its first turn.
void setTurnSeconds(GameContext& ctx, rapidjson::Document& match, int64_t seconds);
// The turn has passed to another player: their deadline runs from now.
void restartTurnClock(GameContext& ctx, rapidjson::Document& match);
// After the match was created or a turn or resignation applied to it, in the same write: what comes
// next for it. `sender` is the color that played (quindal::kNoColor at creation) and `byServer`
// whether the server played for them, which counts a missed deadline (a player's own turn clears it).
bool scheduleNext(GameContext& ctx, StoreTx& tx, const std::string& gameId, const rapidjson::Value& match,
                  int sender, bool byServer);
// A random-match request left waiting: computer players join it after the wait.
bool scheduleRequest(GameContext& ctx, StoreTx& tx, const std::string& requestId);
// Nothing more is due for this match or request.
bool unschedule(StoreTx& tx, const std::string& id);

}  // namespace qserver::game
