// ordenador.h — the computer player: given a match whose player to move has a roll (or a bonus
// count) and the legal moves for it, chooses one of those moves.
//
// Three levels. "Fácil" moves at random, preferring a capture when one is there; "Normal" takes the
// move whose position the hand-tuned evaluation (evaluacion.h) likes best; "Difícil" looks one roll
// further: for each move, the next player's six possible dice and that player's best answer, with
// the evaluation at the leaves. A player sees only what a person sees: the board, the roll, the moves.
//
// Deterministic: the same seed, match and moves give the same choice. A player belongs to one thread
// at a time; it searches on a board of its own, never on the match's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rules/casilla.h"
#include "rules/ficha.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/posicion.h"
#include "rules/turno.h"

namespace quindal::ai {

enum class Nivel { Facil, Normal, Dificil };

// The level's name as players read it: "Fácil", "Normal", "Difícil".
const char* nombreNivel(Nivel n);
// A level from its name, accents and case aside ("difícil", "dificil", "DIFÍCIL"); false for none.
bool nivelDeNombre(std::string_view nombre, Nivel& out);

// The legal moves and their list are the rules core's (rules/turno.h).
using quindal::Jugada;
using quindal::jugadasLegales;
using quindal::kMaxJugadas;

// A small generator of the player's own, apart from the dice.
class Azar {
public:
    explicit Azar(uint64_t seed = 0) : state_(seed), siguiente_(mezclar()) {}
    // Each number is worked out one draw ahead, so that a pick waits for one multiplication only.
    uint64_t next() {
        const uint64_t z = siguiente_;
        siguiente_ = mezclar();
        return z;
    }
    // Uniform in [0, n) for the small n of a list of moves.
    int below(int n) { return static_cast<int>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32); }

private:
    uint64_t mezclar() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    uint64_t state_;
    uint64_t siguiente_;
};

class Ordenador {
public:
    Ordenador(Nivel nivel, uint64_t seed);
    ~Ordenador();
    Ordenador(const Ordenador&) = delete;
    Ordenador& operator=(const Ordenador&) = delete;

    Nivel nivel() const { return nivel_; }

    // The index in jugadas (n > 0, all legal for game's player to move) of the move to play; 0 when
    // n is 0. The match is read, never changed.
    int elegir(const Game& game, const Jugada* jugadas, int n);

private:
    class Busqueda;

    int elegirFacil(const Game& game, const Jugada* jugadas, int n);

    Nivel nivel_;
    Azar azar_;
    // The scratch match the evaluating levels play moves on; made on first use.
    std::unique_ptr<Busqueda> busqueda_;
};

}  // namespace quindal::ai
