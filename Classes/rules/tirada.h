// tirada.h — one roll recorded during an online turn, with the position after it was played.
#pragma once

#include <string>
#include <vector>

namespace quindal {

// The game's documents name this record `_Tirada`; the leading underscore and capital is a form C++
// reserves, kept on purpose (no standard header uses the name).
struct _Tirada {
    // One or two dice, or the single count of a bonus.
    std::vector<int> dice;
    // The position text after the roll was played; empty until a later roll, move or turn change.
    std::string data;
};

}  // namespace quindal
