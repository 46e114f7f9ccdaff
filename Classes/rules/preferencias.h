// preferencias.h — the match options, named as the keys of the match document's "preferences".
#pragma once

namespace quindal {

struct _Preferencias {
    // A six (doubles with two dice) obliges the player to open a barrier that can move.
    bool unblock = true;
    // With one die, a six counts seven once all four pieces are out of home.
    bool seis = true;
    // Number of dice, 1 or 2.
    int dices = 1;
};

}  // namespace quindal
