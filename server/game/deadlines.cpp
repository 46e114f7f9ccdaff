/*
 * Carries out the scheduled actions whose time has come: reminders, missed deadlines, computer
 * turns and pairings. A thread calls runDue at intervals; it reads a batch, and runOne passes each
 * action to remind, pair or playTurn. Their changes go through claimed, which works only while the
 * stored action still has the text that was read, so an action another server has changed or
 * removed meanwhile is skipped. A failed action is put off by postpone. The counts kept along the
 * way feed metricsText.
 */
#include "game/deadlines.h"

#include <chrono>
#include <functional>

#include "common/crypto.h"
#include "common/log.h"
#include "game/computer_players.h"
#include "game/computer_turn.h"
#include "game/dice.h"
#include "game/notifications.h"
#include "game/random_matches.h"
#include "game/rules_gate.h"
#include "game/seats.h"
#include "game/turns.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

constexpr const char* kMatches = "Partidas";
constexpr const char* kTurns = "Turnos";

// The bound is inclusive: an action due exactly now is found.
QueryNode dueBy(int64_t now) {
    QueryNode q;
    q.kind = QueryNode::Kind::Leaf;
    q.condition.path.segments = {"due"};
    q.condition.op = QueryOp::Lte;
    q.condition.value = Scalar::ofInt(now);
    return q;
}

// A missing match and one that cannot be parsed give the same answer; the callers then drop the
// scheduled action.
std::optional<rapidjson::Document> readMatch(StoreTx& tx, const std::string& id) {
    auto stored = tx.getDocument(kMatches, id);
    if (!stored) return std::nullopt;
    rapidjson::Document match;
    if (!qjson::parse(stored->json, &match) || !match.IsObject()) return std::nullopt;
    return match;
}

// Where the match stands: still at the version and color to move the action was made for.
bool stillDue(const rapidjson::Value& match, const DueAction& action) {
    // An action made for version 7 is stale once the match is at version 8, even if the same color
    // is to move again. A finished match is never due.
    return lenientInt(match, "version").value_or(0) == action.version &&
           quindal::colorIndex(stringMember(match, "turn").value_or("")) == action.color &&
           lenientInt(match, "state").value_or(0) != rulesFacts().estadoTerminada;
}

// The same for every server, so that a turn the server plays does not depend on which one plays it.
uint64_t turnSeed(const std::string& gameId, int64_t version) {
    return std::hash<std::string>{}(gameId + ":" + std::to_string(version));
}

// A turn document as the match screen writes it, with "_id" first.
rapidjson::Document turnDocument(const std::string& gameId, int64_t version, int color) {
    // The color indexes kColorNames unchecked, so it must be a real color. Each call draws a new
    // "_id".
    rapidjson::Document t(rapidjson::kObjectType);
    auto& a = t.GetAllocator();
    t.AddMember("_id", textValue(newObjectId(), a), a);
    t.AddMember("version", rapidjson::Value(version), a);
    t.AddMember("app", true, a);
    t.AddMember("game", textValue(gameId, a), a);
    t.AddMember("player", rapidjson::StringRef(quindal::kColorNames[color]), a);
    return t;
}

}  // namespace

// With a poll interval of 0 no thread exists, and stop still works because the thread is then not
// joinable.
void Scheduler::start() {
    if (ctx_.settings.schedulePollMilliseconds <= 0) return;
    thread_ = std::thread([this] { loop(); });
}

// The flag is set under the mutex so that the loop cannot miss it between its test and its wait.
// The lock is dropped before the join, since the loop needs it to finish. A pass already running
// is waited for.
void Scheduler::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Scheduler::loop() {
    const auto interval = std::chrono::milliseconds(ctx_.settings.schedulePollMilliseconds);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // Released during the pass so that stop can set its flag while actions are running.
        lock.unlock();
        runDue();
        lock.lock();
        // The predicate is tested before sleeping as well, so a stop that arrived during the pass
        // ends the loop at once. The interval runs from the end of one pass to the start of the
        // next.
        wake_.wait_for(lock, interval, [&] { return stopping_; });
    }
}

// spec keeps a pointer to *due, so the caller must keep both alive, and due in place, until the
// query has run.
void Scheduler::duePoll(int64_t now, QueryNode* due, FindSpec* spec) {
    *due = dueBy(now);
    spec->query = due;
    spec->limit = kBatch;
    SortKey byDue;
    byDue.path.segments = {"due"};
    spec->sort = {byDue};
}

// Returns how many actions were done. The time is taken once, so the whole batch is judged against
// the same moment. The actions run after the read has ended, each in transactions of its own.
int Scheduler::runDue() {
    int64_t now = ctx_.now();
    QueryNode due;
    FindSpec spec;
    duePoll(now, &due, &spec);
    std::vector<std::string> found;
    if (!ctx_.store.read(
            [&](StoreTx& tx) { found = tx.findDocuments(kScheduleCollection, spec).value_or(found); }))
        return 0;
    int done = 0;
    for (const auto& json : found) {
        DueAction action;
        if (!readDueAction(json, &action)) continue;
        if (runOne(action, json, now) != Outcome::Done) continue;
        ++done;
        // Counted under the step as stored: a reminder that runOne turned into a deadline still
        // counts as a reminder.
        done_[static_cast<int>(action.step)] += 1;
        if (now - action.due > kLateSeconds) late_ += 1;
    }
    return done;
}

Scheduler::Outcome Scheduler::runOne(const DueAction& action, const std::string& json, int64_t now) {
    Outcome outcome = Outcome::Skipped;
    switch (action.step) {
        case DueStep::Remind:
            // Too late to remind anyone: the deadline has passed as well.
            if (now >= action.deadline) {
                // Only the copy changes its step. The json stays the stored text, because claimed
                // compares against it.
                DueAction expired = action;
                expired.step = DueStep::Deadline;
                outcome = playTurn(expired, json);
            } else {
                outcome = remind(action, json, now);
            }
            break;
        case DueStep::Pair:
            outcome = pair(action, json);
            break;
        case DueStep::Deadline:
        case DueStep::Computer:
            outcome = playTurn(action, json);
            break;
    }
    // Skipped needs no retry: the stored action is no longer the one that was read.
    if (outcome == Outcome::Failed) postpone(action, json, now);
    return outcome;
}

// Runs the work in one write, provided the action is still stored word for word as it was read.
// Comparing the text and not just the id matters because the id is reused: once a reminder has
// been replaced by its deadline, a server still holding the reminder's text finds a difference and
// gets Skipped. Without a commit, held tells a failure of the work, which is Failed, from a lost
// claim.
template <typename Work>
Scheduler::Outcome Scheduler::claimed(const DueAction& action, const std::string& json, Work work) {
    bool held = false;
    WriteOutcome written = ctx_.store.write([&](StoreTx& tx) {
        auto doc = tx.claimDocument(kScheduleCollection, action.id);
        held = doc && doc->json == json;
        return held && work(tx);
    });
    if (written == WriteOutcome::Committed) return Outcome::Done;
    return held ? Outcome::Failed : Outcome::Skipped;
}

Scheduler::Outcome Scheduler::remind(const DueAction& action, const std::string& json, int64_t now) {
    return claimed(action, json, [&](StoreTx& tx) {
        auto match = readMatch(tx, action.id);
        if (!match) return unschedule(tx, action.id);
        // A match that moved on has its own next action.
        if (!stillDue(*match, action))
            return scheduleNext(ctx_, tx, action.id, *match, quindal::kNoColor, false);
        Seats seats = readSeats(*match);
        if (!sendNotices(ctx_, tx, {reminderNotice(action.id, seats, action.color, action.deadline - now)}))
            return false;
        // The same entry becomes the deadline action in the write that sends the notice, so a
        // reminder is not repeated and the deadline is not lost.
        DueAction next = action;
        next.step = DueStep::Deadline;
        next.due = action.deadline;
        return tx.replaceDocument(kScheduleCollection, action.id, dueActionJson(next)) == StoreCode::Ok;
    });
}

// The action goes away only if the pairing succeeded; otherwise the write fails as a whole and
// runOne puts the action off.
Scheduler::Outcome Scheduler::pair(const DueAction& action, const std::string& json) {
    return claimed(action, json, [&](StoreTx& tx) {
        std::string matchId;
        return pairWithComputers(ctx_, tx, action.id, &matchId) && unschedule(tx, action.id);
    });
}

// Reads the match and its dice, works out the turn with no write open, then stores everything
// under the claim. A turn is either played by the computer or, after too many missed ones, a
// resignation.
Scheduler::Outcome Scheduler::playTurn(const DueAction& action, const std::string& json) {
    std::optional<rapidjson::Document> match;
    std::optional<DiceRecord> dice;
    if (!ctx_.store.read([&](StoreTx& tx) {
            match = readMatch(tx, action.id);
            dice = loadDice(tx, action.id);
        }))
        return Outcome::Failed;
    if (!match) return claimed(action, json, [&](StoreTx& tx) { return unschedule(tx, action.id); });
    if (!stillDue(*match, action))
        return claimed(action, json, [&](StoreTx& tx) {
            // Read again inside the claim, because the copy above comes from an earlier
            // transaction and the match may have moved since.
            auto now = readMatch(tx, action.id);
            return now ? scheduleNext(ctx_, tx, action.id, *now, quindal::kNoColor, false)
                       : unschedule(tx, action.id);
        });

    const int color = action.color;
    const int64_t version = action.version;
    Seats seats = readSeats(*match);
    const bool computer = action.step == DueStep::Computer;
    // The turn being missed now is included: with a limit of 3 and 2 already missed, 2 + 1 reaches
    // it and the player resigns. Computer players are never resigned this way.
    const bool resign = !computer && action.missed[color] + 1 >= ctx_.settings.missedTurnsToResign;
    std::string data = stringMember(*match, "data").value_or("");
    rapidjson::Document turn = turnDocument(action.id, version, color);
    auto& a = turn.GetAllocator();
    DiceRecord record;
    if (resign) {
        // As if the player had left: a resignation of theirs, sent by the server.
        setMember(turn, "turn", rapidjson::Value(rapidjson::StringRef(quindal::kColorNames[color])), a);
        setMember(turn, "state", rapidjson::Value(lenientInt(*match, "state").value_or(0)), a);
        setMember(turn, "type", rapidjson::Value(kTurnResignation), a);
        // Nobody plays in a resignation, so the state text goes back unchanged and the list of
        // rolls is empty.
        setMember(turn, "data", textValue(data, a), a);
        setMember(turn, "tiradas", rapidjson::Value(rapidjson::kArrayType), a);
    } else {
        // Checked only here, since a resignation needs no dice.
        if (!dice) {
            QLOG_WARN("schedule: match %s has no dealt dice; its turn waits", action.id.c_str());
            return Outcome::Failed;
        }
        ReplayInput prefs;
        replayDice(*match, *dice, version, &prefs);
        ComputerTurnInput input{data, quindal::kColorNames[color], prefs.dice, prefs.unblock, prefs.seis};
        // A seat that is not a computer player's, so an absent person's, is played at the normal
        // level.
        quindal::ai::Nivel nivel = computerLevel(seats[color].uid).value_or(quindal::ai::Nivel::Normal);
        const std::string seed = dice->seed;
        PlayedTurn played = playComputerTurn(
            input, [&](int roll, const std::string&) { return dealtRoll(seed, version, roll, prefs.dice); },
            levelPicker(nivel, turnSeed(action.id, version)));
        // The server deals itself the rolls it plays, each to the position it played it from.
        record = *dice;
        record.version = version;
        record.dealt = static_cast<int>(played.positions.size());
        // The first position is the start of the turn and is left out. Three rolls asked at p0, p1
        // and p2 give dealt 3 and the checkpoints p1 and p2. With no rolls the offset is 0, which
        // keeps the range from starting past its end.
        record.checkpoints.assign(played.positions.begin() + (played.positions.empty() ? 0 : 1),
                                  played.positions.end());
        setMember(turn, "turn", textValue(played.turn, a), a);
        setMember(turn, "state", rapidjson::Value(played.state), a);
        setMember(turn, "xp", rapidjson::Value(played.xp), a);
        setMember(turn, "data", textValue(played.data, a), a);
        setMember(turn, "initial_data", textValue(played.initialData, a), a);
        rapidjson::Document tiradas;
        qjson::parse(played.tiradas, &tiradas);
        // Copied with the turn's own allocator, because tiradas is destroyed at the end of this
        // block while turn lives on.
        setMember(turn, "tiradas", rapidjson::Value(tiradas, a), a);
    }
    if (!computer)
        setMember(turn, kPlayedByMember, rapidjson::Value(rapidjson::StringRef(kPlayedByServer)), a);

    // The server's own turn goes through a check before any write is opened; a refusal counts as a
    // failure, so the action is tried again later.
    TurnCheck check = checkTurn(turn);
    if (check.status != 200) {
        QLOG_WARN("schedule: the turn played for match %s is refused: %s", action.id.c_str(),
                  check.refusal.c_str());
        return Outcome::Failed;
    }
    check.byServer = !computer;
    TurnResult result;
    Outcome outcome = claimed(action, json, [&](StoreTx& tx) {
        // Cleared whenever the work runs, so the warning below cannot report what an earlier run
        // left behind.
        result = TurnResult();
        // The dice, the match and the turn document belong to one write: if any step returns
        // false, the turn is not stored in part. A resignation has no rolls to record.
        if (!resign && !saveDice(tx, action.id, record)) return false;
        if (!applyTurn(ctx_, tx, turn, check, action.id, nullptr, &result)) return false;
        // A resignation takes the version that applyTurn settled on, so this must come before the
        // document is turned into text.
        if (check.resignation) setMember(turn, "version", rapidjson::Value(result.appliedVersion), a);
        std::string id = stringMember(turn, "_id").value_or("");
        return tx.insertDocument(kTurns, {id, toJson(turn), seats[color].uid}, {}) == StoreCode::Ok;
    });
    // Logs only when applyTurn left a refusal; a failure with status 200 came from another step.
    if (outcome == Outcome::Failed && result.status != 200)
        QLOG_WARN("schedule: the turn played for match %s is refused: %s", action.id.c_str(),
                  result.refusal.c_str());
    return outcome;
}

// Moves only the due time; the deadline stays, so a reminder put off past it is handled as a
// deadline. Using claimed keeps it from overwriting an action that was replaced meanwhile. The
// outcome is ignored: if this fails, the entry is still due and the next pass finds it.
void Scheduler::postpone(const DueAction& action, const std::string& json, int64_t now) {
    DueAction later = action;
    later.due = now + kRetrySeconds;
    claimed(action, json, [&](StoreTx& tx) {
        return tx.replaceDocument(kScheduleCollection, action.id, dueActionJson(later)) == StoreCode::Ok;
    });
}

// The due count is asked of the store and so covers all servers of the database, and it reads 0
// when the store fails. The done and late totals are this scheduler's own.
std::string Scheduler::metricsText() {
    int64_t due = 0;
    QueryNode q = dueBy(ctx_.now());
    FindSpec spec;
    spec.query = &q;
    ctx_.store.read([&](StoreTx& tx) { due = tx.countDocuments(kScheduleCollection, spec).value_or(0); });
    std::string out = "# TYPE quindal_schedule_due_actions gauge\nquindal_schedule_due_actions " +
                      std::to_string(due) + "\n# TYPE quindal_schedule_done_total counter\n";
    // The bound matches the four steps handled in runOne; a new DueStep has to be counted here as
    // well.
    for (int s = 0; s < 4; ++s)
        out += std::string("quindal_schedule_done_total{step=\"") + stepName(static_cast<DueStep>(s)) +
               "\"} " + std::to_string(done_[s].load()) + "\n";
    out += "# TYPE quindal_schedule_late_total counter\nquindal_schedule_late_total " +
           std::to_string(late_.load()) + "\n";
    return out;
}

}  // namespace qserver::game
