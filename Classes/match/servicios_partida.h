// servicios_partida.h — what the match screen and its parts share with the rest of the game: the
// session cache (the player's record, friends, matches to reload) and the persistent store (the dice
// and version of a turn not yet sent, the kept local match). The screen is given the way to them when
// it is made and hands it on; nothing in the match screen reaches for them by itself. Each is asked
// for at its use: whoever owns them may replace them meanwhile (another account on the device).
#pragma once

namespace velmorix {
class nb;
}
namespace sys {
class LocalStorage;
}

struct ServiciosPartida {
    velmorix::nb* (*cache)() = nullptr;
    sys::LocalStorage* (*almacen)() = nullptr;

    // The process's own session cache and store.
    static ServiciosPartida delProceso();
};
