// fin_online.h — what the end panel of an online match tells each player, read from the finished
// match document and its "result" (how it ended, the pot, the stakes, the win's experience, as the
// server settled them).
#pragma once

#include <rapidjson/document.h>

#include <string>

struct FinOnline {
    // "Has ganado", "Has perdido", or "¡Gana ana!" for a player who watches.
    std::string titular;
    // How it ended: "beto ha abandonado la partida", "A beto se le acabó el tiempo", …
    std::string como;
    // What this player won or lost: "+40 monedas · +5 de experiencia", "-20 monedas"; or, for a match
    // that ended before it was played, that every stake goes back.
    std::string premio;
    bool ganado = false;
    std::string ganador;  // color name
};

// The end panel's texts for the player of color `mio` ("" for none).
FinOnline finOnline(const rapidjson::Value& partida, const std::string& mio);
