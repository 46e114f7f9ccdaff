// One simulated player as both game load generators play them: round after round over their matches,
// take one that is theirs to move, roll through "/run/tirada" (the server deals each roll, asked with
// the position then), build the turn with the rules core and send it; on a 200 answer the match moves
// on to where the turn left it, the opponent is owed a notification when the turn came to them or the
// match ended, a chat message goes out every `chatEvery` turns and a won match is created afresh, as
// "Jugar otra vez" does. How a request goes out (one connection, or failing over between servers) and
// what is noted of each step are the generator's: its hooks object `H` has
//
//   int send(const std::function<nimbotest::Wire()>& build, std::string* answer)  // status, 0: none
//   void answered(const StepTimes& t)  // every turn sent
//   // and, under the match's lock:
//   void refused(SharedMatch& m, int status, const std::string& answer)  // status 0: a roll was refused
//   void applied(const MatchState& before, const std::string& color, const nimbotest::BuiltTurn& t)
//   void expect(int receiver, const std::string& gameId, const char* type, const StepTimes& t)
//   void recreate(SharedMatch& m)  // after a win
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "load_support.h"
#include "support/nimbo_test_client.h"
#include "support/turn_builder.h"

namespace loadgen {

// What every player counts, summed over the players at the end.
struct PlayCounts {
    uint64_t turns = 0, refused = 0, incomplete = 0, chats = 0, finished = 0;
    std::map<std::string, uint64_t> refusals;  // "status answer" of refused rolls and turns

    void add(const PlayCounts& o) {
        turns += o.turns;
        refused += o.refused;
        incomplete += o.incomplete;
        chats += o.chats;
        finished += o.finished;
        for (const auto& [text, n] : o.refusals) refusals[text] += n;
    }
};

// When a request went out and when its answer came.
struct StepTimes {
    std::chrono::steady_clock::time_point start, answer;
};

struct PlayerSeat {
    int index = 0;  // among the players
    const Player* player = nullptr;
    std::vector<SharedMatch*> matches;
    int chatEvery = 0;
    std::chrono::milliseconds pause{0};  // thinking time after a round in which a turn was played
};

// Characters of an answer kept to tell refusals apart.
inline constexpr size_t kRefusalText = 80;

template <typename H>
void playUntil(const std::atomic<bool>& stop, const PlayerSeat& seat, const nimbotest::NimboTestClient& api,
               PlayCounts& counts, H& hooks) {
    using nimbotest::BuiltTurn;
    using Clock = std::chrono::steady_clock;
    nimbotest::TurnBuilder builder(static_cast<uint64_t>(seat.index) * 7919 + 1);
    const Player& me = *seat.player;
    while (!stop.load(std::memory_order_relaxed)) {
        bool played = false;
        for (SharedMatch* m : seat.matches) {
            MatchState s;
            std::string color;
            int opponent;
            if (!claimTurn(*m, seat.index, &s, &color, &opponent)) continue;
            played = true;
            auto rolls = [&](int k, const std::string& position) {
                std::string dealt;
                const std::string body = nimbotest::tiradaBody(s.id, k, k > 0 ? position : "");
                int status = hooks.send(
                    [&] { return api.buildBody("POST", "/run/tirada", body, "", me.token); }, &dealt);
                if (status == 200) return nimbotest::diceOf(dealt);
                ++counts.refusals["roll " + std::to_string(status) + " " + dealt.substr(0, kRefusalText)];
                return std::vector<int>();
            };
            BuiltTurn t = builder.play(s.id, s.data, s.version, color, nimbotest::RollSource(rolls));
            StepTimes times;
            int status = 0;
            std::string answer;
            if (!t.refused) {
                times.start = Clock::now();
                status = hooks.send(
                    [&] { return api.buildBody("POST", "/data/Turnos/create", t.body, "", me.token); },
                    &answer);
                times.answer = Clock::now();
                hooks.answered(times);
            }
            // The rest under the match's lock: the opponent moves only once the match stands where this
            // turn left it, its chat message sent and, after a win, a fresh match in its place.
            std::lock_guard<std::mutex> lock(m->mutex);
            m->busy = false;
            if (status != 200) {
                if (t.refused) {
                    ++counts.incomplete;
                } else {
                    ++counts.refused;
                    ++counts.refusals[std::to_string(status) + " " + answer.substr(0, kRefusalText)];
                }
                hooks.refused(*m, status, answer);
                continue;
            }
            ++counts.turns;
            hooks.applied(s, color, t);
            m->state.data = t.data;
            m->state.turn = t.turn;
            m->state.version = s.version + 1;
            // Two players: a winning turn ends the match for the opponent, any other passes them the turn.
            if (t.won || t.turn != color) hooks.expect(opponent, s.id, t.won ? "endMatch" : "newTurn", times);
            if (seat.chatEvery > 0 && counts.turns % static_cast<uint64_t>(seat.chatEvery) == 0) {
                const std::string chat = R"({"version":)" + std::to_string(s.version) +
                                         R"(,"app":"1","game":")" + s.id + R"(","player":")" + color +
                                         R"(","text":"¡buena jugada!"})";
                StepTimes sent;
                sent.start = Clock::now();
                int chatStatus = hooks.send(
                    [&] { return api.buildBody("POST", "/data/Chats/create", chat, "", me.token); }, nullptr);
                sent.answer = Clock::now();
                if (chatStatus == 200) {
                    ++counts.chats;
                    hooks.expect(opponent, s.id, "newChatMessage", sent);
                }
            }
            if (t.won) {
                ++counts.finished;
                m->state.turn.clear();
                hooks.recreate(*m);
            }
        }
        if (!played)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        else if (seat.pause.count() > 0)
            std::this_thread::sleep_for(seat.pause);
    }
}

}  // namespace loadgen
