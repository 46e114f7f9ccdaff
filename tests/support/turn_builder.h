// Plays one turn of an online match through the rules' turn (the server's computer turn, with a
// random move picker) and writes the turn document the screen would send. The dice are the ones the
// server deals, asked for roll by roll with the position reached before each, or a list given up
// front, or, given none, drawn from its own seed. Plays on a board of its own thread, so it
// may run beside a server in the same process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nimbotest {

struct BuiltTurn {
    std::string body;  // the turn document, ready to send
    std::string data;  // its state text
    std::string turn;  // the color to move next
    int state = 0;
    int xp = 0;  // experience the turn earned
    bool won = false;
    bool refused = false;  // a roll was not given: the turn stops there
};

// The dice of roll `roll` of the turn, asked with `position`, the state text before that roll; empty
// when they cannot be had.
using RollSource = std::function<std::vector<int>(int roll, const std::string& position)>;

class TurnBuilder {
public:
    explicit TurnBuilder(uint64_t seed) : state_(seed) {}

    // One turn of `color` on the match whose state text is `data`, at `version`. The color must be
    // the one to move. `rolls` are the dice dealt for this version in order (empty: drawn here).
    BuiltTurn play(const std::string& gameId, const std::string& data, int64_t version,
                   const std::string& color, const std::vector<std::vector<int>>& rolls = {}, int dice = 1);
    // The same, each roll asked of `next` at the moment it is made.
    BuiltTurn play(const std::string& gameId, const std::string& data, int64_t version,
                   const std::string& color, const RollSource& next, int dice = 1);

private:
    int pick(int n);
    uint64_t state_;
};

// A turn document assembled from its parts ("tiradas" given as JSON text).
std::string turnDocument(const std::string& gameId, int64_t version, const std::string& player,
                         const std::string& turn, int state, int xp, const std::string& data,
                         const std::string& tiradas = "[]", const std::string& initialData = "");
// A resignation document.
std::string resignationDocument(const std::string& gameId, int64_t version, const std::string& player,
                                const std::string& data);

}  // namespace nimbotest
