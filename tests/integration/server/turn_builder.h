// Plays one turn of an online match with the rules core, the way the match screen does (one die: a
// forced five with every piece at home, bonus counts of 20 and 10, repeats after a six, the third six,
// the turn change), with a random move picker, and writes the turn document the screen would send.
// Plays on a board of its own thread and draws its dice from its own seed, so it may run beside a
// server in the same process.
#pragma once

#include <cstdint>
#include <string>

namespace nimbotest {

struct BuiltTurn {
    std::string body;  // the turn document, ready to send
    std::string data;  // its state text
    std::string turn;  // the colour to move next
    int state = 0;
    int xp = 0;        // experience the turn earned
    bool won = false;
};

class TurnBuilder {
public:
    explicit TurnBuilder(uint64_t seed) : state_(seed) {}

    // One turn of `colour` on the match whose state text is `data`, at `version`. The colour must be
    // the one to move.
    BuiltTurn play(const std::string& gameId, const std::string& data, int64_t version, const std::string& colour);

private:
    int pick(int n);
    uint64_t state_;
};

// A turn document assembled from its parts ("tiradas" given as JSON text).
std::string turnDocument(const std::string& gameId, int64_t version, const std::string& player, const std::string& turn,
                         int state, int xp, const std::string& data, const std::string& tiradas = "[]",
                         const std::string& initialData = "");
// A resignation document.
std::string resignationDocument(const std::string& gameId, int64_t version, const std::string& player,
                                const std::string& data);

}  // namespace nimbotest
