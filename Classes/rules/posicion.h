// posicion.h — a match's position as a small value: where every piece stands (square and slot), each
// player's records, the match state and the player to move. Trivially copyable and comparable, so a
// search copies positions instead of matches and the server compares what two texts or two turns
// reach. Game::posicion() takes one, Game::setPosicion() puts one back on the match's board.
#pragma once

#include <cstdint>
#include <type_traits>

#include "rules/colores.h"
#include "rules/config.h"

namespace quindal {

struct Posicion {
    struct Ficha {
        uint8_t casilla = 0;  // square number, 0 off the board
        uint8_t slot = 0;     // 0-based slot on that square
        bool operator==(const Ficha&) const = default;
    };
    struct Jugador {
        bool presente = false;
        uint8_t tipo = 0;
        Ficha fichas[kFichasPorColor] = {};
        uint8_t barrera1 = 0;  // square numbers, 0 for none
        uint8_t barrera2 = 0;
        uint8_t seises = 0;
        uint8_t ultimaFichaMovida = 0;  // piece number 1 to 4, 0 for none
        int32_t ufm = 0;
        int32_t status = 0;
        bool operator==(const Jugador&) const = default;
    };

    int32_t estado = 0;
    int8_t turno = kNoColor;  // color index of the player to move
    Jugador jugadores[kColorCount] = {};

    bool operator==(const Posicion&) const = default;
};

static_assert(std::is_trivially_copyable_v<Posicion>);
static_assert(kNumCasillas <= UINT8_MAX + 1);

}  // namespace quindal
