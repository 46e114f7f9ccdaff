// eventos_regla.h — the rule events the match screen puts into words over the board, and their texts.
#pragma once

#include <string>

enum class EventoRegla {
    TercerSeis,     // the third six sent the last moved piece home
    SinMovimiento,  // no piece can use the roll (or the count)
    Captura,        // a capture: a count of 20 follows
    Meta,           // a piece reached its goal: a count of 10 follows
    TiempoTirar,    // the turn timer ran out: the game rolls for the player
    TiempoMover,    // the turn timer ran out: the game moves the chosen piece
};

// The count after a capture, and after a piece reaches its goal.
constexpr int kCuentaCaptura = 20;
constexpr int kCuentaMeta = 10;
// The event a bonus count follows: a capture for 20, a goal for 10.
inline EventoRegla eventoDeCuenta(int cuenta) {
    return cuenta == kCuentaCaptura ? EventoRegla::Captura : EventoRegla::Meta;
}

// "¡Tercer seis! La ficha vuelve a casa", "No puedes mover", "¡Captura! Cuentas 20", "¡A meta! Cuentas 10";
// `cuenta` is the count played after a capture or a goal.
std::string textoEvento(EventoRegla evento, int cuenta = 0);
