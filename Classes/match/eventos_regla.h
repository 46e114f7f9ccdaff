// eventos_regla.h — the rule events the match screen puts into words over the board, and their texts.
#pragma once

#include <string>

#include "rules/turno.h"

enum class EventoRegla {
    TercerSeis,     // the third six sent the last moved piece home
    SinMovimiento,  // no piece can use the roll (or the count)
    Captura,        // a capture: a count of 20 follows
    Meta,           // a piece reached its goal: a count of 10 follows
    TiempoTirar,    // the turn timer ran out: the game rolls for the player
    TiempoMover,    // the turn timer ran out: the game moves the chosen piece
};

// The event a bonus count follows: a capture for its 20, a goal for its 10 (the rules' counts).
inline EventoRegla eventoDeCuenta(int cuenta) {
    return cuenta == quindal::kCuentaMatar ? EventoRegla::Captura : EventoRegla::Meta;
}

// "¡Tercer seis! La ficha vuelve a casa", "No puedes mover", "¡Captura! Cuentas 20", "¡A meta! Cuentas 10";
// `cuenta` is the count played after a capture or a goal.
std::string textoEvento(EventoRegla evento, int cuenta = 0);
