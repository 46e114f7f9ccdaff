// pista.h — the hint ("Pista"): on a move of the person's, the piece the "Difícil" computer would
// move glows, with its destination. Worked out by the computer player on this device, from the board
// as the person sees it; in an online match nothing of it is sent.
#pragma once

#include <cstdint>

#include "ai/ordenador.h"
#include "engine/node.h"
#include "rules/casilla.h"
#include "rules/ficha.h"
#include "rules/game.h"

class Pista {
public:
    // The hint's computer player is made afresh with this seed for every hint, so that a position
    // always gets the same one and the match's dice are not touched.
    static constexpr uint64_t kSemilla = 1;

    // Chooses among the n moves on offer (none when n is 0): the piece the screen then selects.
    quindal::Ficha* elige(const quindal::Game& game, const quindal::ai::Jugada* jugadas, int n);
    // The chosen piece's picture and its destination glow, on the board.
    void marca(engine::Node* tablero);
    // No hint: the glows removed.
    void quita();

    quindal::Ficha* ficha() const { return ficha_; }
    quindal::Casilla* destino() const { return destino_; }
    engine::Node* brilloFicha() const { return brilloFicha_; }
    engine::Node* brilloDestino() const { return brilloDestino_; }

private:
    quindal::Ficha* ficha_ = nullptr;
    quindal::Casilla* destino_ = nullptr;
    engine::Node* brilloFicha_ = nullptr;
    engine::Node* brilloDestino_ = nullptr;
};
