/*
 * Keeps at most one pending action for a match or a waiting request, stored under its id: a
 * reminder, a deadline, a computer's turn or a pairing with computers. scheduleNext works it out
 * anew from the match it is given, carries over the counts of missed turns, and deletes it when
 * nothing is due. The deadline itself lives in the match, where setTurnSeconds and
 * restartTurnClock write it, so they must run before scheduleNext.
 */
#include "game/schedule.h"

#include <algorithm>
#include <functional>

#include "game/computer_players.h"
#include "game/rules_gate.h"
#include "game/seats.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

// Indexed by DueStep when writing and when reading, so the order must follow the enum. The names
// are also in stored documents: a renamed step would make pending actions unreadable.
constexpr const char* kStepNames[] = {"remind", "deadline", "computer", "pair"};
constexpr int kPercent = 100;

int64_t turnSecondsOf(const rapidjson::Value& match) {
    const auto* prefs = findMember(match, "preferences");
    if (prefs == nullptr || !prefs->IsObject()) return 0;
    // 0 stands for a match without a turn limit; a negative number counts as that too.
    return std::max<int64_t>(0, lenientInt(*prefs, kTurnSecondsMember).value_or(0));
}

// A computer player's pause before its turn: between half and one and a half of the setting, the same
// for the same turn on every server.
int64_t computerPause(GameContext& ctx, const std::string& gameId, int64_t version) {
    int64_t pause = ctx.settings.computerPauseSeconds;
    if (pause <= 0) return 0;
    size_t h = std::hash<std::string>{}(gameId + ":" + std::to_string(version));
    // With a pause of 10 the remainder is 0 to 10, and the result 5 to 15 seconds.
    return pause / 2 + static_cast<int64_t>(h % static_cast<size_t>(pause + 1));
}

bool store(StoreTx& tx, const DueAction& action) {
    std::string json = dueActionJson(action);
    if (tx.getDocument(kScheduleCollection, action.id))
        return tx.replaceDocument(kScheduleCollection, action.id, json) == StoreCode::Ok;
    return tx.insertDocument(kScheduleCollection, {action.id, json, ""}, {}) == StoreCode::Ok;
}

}  // namespace

const char* stepName(DueStep step) {
    return kStepNames[static_cast<int>(step)];
}

bool readDueAction(const std::string& json, DueAction* out) {
    rapidjson::Document d;
    if (!qjson::parse(json, &d) || !d.IsObject()) return false;
    DueAction a;
    a.id = stringMember(d, "_id").value_or("");
    std::string step = stringMember(d, "step").value_or("");
    bool known = false;
    for (int s = 0; s < 4; ++s)
        if (step == kStepNames[s]) {
            a.step = static_cast<DueStep>(s);
            known = true;
        }
    auto due = intMember(d, "due");
    // An action needs an id, a known step and a time. `out` is written only after the last check,
    // so a failed read leaves the caller's value as it was.
    if (a.id.empty() || !known || !due) return false;
    a.due = *due;
    a.version = intMember(d, "version").value_or(0);
    // Servers before this one stored the seat under the British spelling; their pending deadlines
    // still have to fire.
    const auto seat = stringMember(d, "color");
    a.color = quindal::colorIndex(seat ? *seat : stringMember(d, "colour").value_or(""));
    a.deadline = intMember(d, "deadline").value_or(0);
    if (const auto* missed = findMember(d, "missed"); missed != nullptr && missed->IsObject())
        for (int c = 0; c < quindal::kColorCount; ++c)
            a.missed[c] = static_cast<int>(intMember(*missed, quindal::kColorNames[c]).value_or(0));
    // Pairing concerns a request and not a seat, so it is the one step valid without a color.
    if (a.step != DueStep::Pair && a.color < 0) return false;
    *out = a;
    return true;
}

std::string dueActionJson(const DueAction& action) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("_id", textValue(action.id, a), a);
    d.AddMember("step", rapidjson::StringRef(stepName(action.step)), a);
    d.AddMember("due", rapidjson::Value(action.due), a);
    if (action.step != DueStep::Pair) {
        d.AddMember("version", rapidjson::Value(action.version), a);
        d.AddMember("color", rapidjson::StringRef(quindal::kColorNames[action.color]), a);
        d.AddMember("deadline", rapidjson::Value(action.deadline), a);
        rapidjson::Value missed(rapidjson::kObjectType);
        // Counts of 0 are left out; readDueAction takes a missing one as 0.
        for (int c = 0; c < quindal::kColorCount; ++c)
            if (action.missed[c] > 0)
                missed.AddMember(rapidjson::StringRef(quindal::kColorNames[c]), action.missed[c], a);
        d.AddMember("missed", missed, a);
    }
    return toJson(d);
}

void setTurnSeconds(GameContext& ctx, rapidjson::Document& match, int64_t seconds) {
    auto& a = match.GetAllocator();
    if (!findMember(match, "preferences") || !match["preferences"].IsObject())
        setMember(match, "preferences", rapidjson::Value(rapidjson::kObjectType), a);
    rapidjson::Value& prefs = match["preferences"];
    if (seconds <= 0) {
        removeMember(prefs, kTurnSecondsMember);
        removeMember(match, kTurnDeadlineMember);
        return;
    }
    setMember(prefs, kTurnSecondsMember, rapidjson::Value(seconds), a);
    setMember(match, kTurnDeadlineMember, rapidjson::Value(ctx.now() + seconds), a);
}

void restartTurnClock(GameContext& ctx, rapidjson::Document& match) {
    int64_t seconds = turnSecondsOf(match);
    if (seconds > 0)
        setMember(match, kTurnDeadlineMember, rapidjson::Value(ctx.now() + seconds), match.GetAllocator());
}

bool scheduleNext(GameContext& ctx, StoreTx& tx, const std::string& gameId, const rapidjson::Value& match,
                  int sender, bool byServer) {
    DueAction next;
    bool known = false;
    if (auto stored = tx.getDocument(kScheduleCollection, gameId)) known = readDueAction(stored->json, &next);
    // `before` keeps the stored action, since `next` is overwritten below and the reminder test
    // compares the two.
    DueAction before = next;
    next.id = gameId;
    // An act by the server adds one to the sender's count and an act of their own sets it back to
    // 0, so after two misses a played turn starts the count afresh.
    if (sender >= 0 && sender < quindal::kColorCount)
        next.missed[sender] = byServer ? next.missed[sender] + 1 : 0;

    const RulesFacts& f = rulesFacts();
    Seats seats = readSeats(match);
    int mover = quindal::colorIndex(stringMember(match, "turn").value_or(""));
    bool finished = lenientInt(match, "state").value_or(0) == f.estadoTerminada;
    if (finished || !seats.has(mover)) return unschedule(tx, gameId);
    int64_t now = ctx.now();
    int64_t seconds = turnSecondsOf(match);
    next.version = lenientInt(match, "version").value_or(0);
    next.color = mover;
    // A match with a limit but no stored deadline gets a full turn from now; 0 means no deadline.
    next.deadline = seconds > 0 ? lenientInt(match, kTurnDeadlineMember).value_or(now + seconds) : 0;
    // Computers are tested before the turn limit, so they get their turn in a match without one
    // too.
    if (computerLevel(seats[mover].uid)) {
        next.step = DueStep::Computer;
        next.due = now + computerPause(ctx, gameId, next.version);
    } else if (seconds > 0) {
        // With a deadline of 1000, 600 seconds a turn and 75 percent, the turn began at 400 and
        // the reminder is due at 850. If that moment has passed, the deadline is scheduled
        // instead.
        int64_t remindAt = next.deadline - seconds + seconds * ctx.settings.reminderPercent / kPercent;
        // A reminder goes once per turn: another player's resignation keeps the deadline running.
        bool reminded = known && before.step == DueStep::Deadline && before.color == mover &&
                        before.deadline == next.deadline;
        bool remind =
            !reminded && ctx.settings.reminderPercent > 0 && remindAt > now && remindAt < next.deadline;
        next.step = remind ? DueStep::Remind : DueStep::Deadline;
        next.due = remind ? remindAt : next.deadline;
    } else {
        return unschedule(tx, gameId);
    }
    return store(tx, next);
}

bool scheduleRequest(GameContext& ctx, StoreTx& tx, const std::string& requestId) {
    // A wait of 0 or less switches computer opponents off for waiting requests; storing nothing is
    // then a success.
    if (ctx.settings.computerWaitSeconds <= 0) return true;
    DueAction wait;
    wait.id = requestId;
    wait.step = DueStep::Pair;
    wait.due = ctx.now() + ctx.settings.computerWaitSeconds;
    return store(tx, wait);
}

bool unschedule(StoreTx& tx, const std::string& id) {
    // Nothing to delete counts as success, because scheduleNext calls this without checking that
    // an action exists.
    StoreCode code = tx.deleteDocument(kScheduleCollection, id);
    return code == StoreCode::Ok || code == StoreCode::NotFound;
}

}  // namespace qserver::game
