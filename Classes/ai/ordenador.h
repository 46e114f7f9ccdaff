// ordenador.h — the computer player: given a match whose player to move has a roll (or a bonus
// count) and the legal moves for it, chooses one of those moves.
//
// Three levels. "Fácil" moves at random, preferring a capture when one is there; "Normal" takes the
// move whose position the hand-tuned evaluation (evaluacion.h) likes best; "Difícil" plays each move,
// with the ways of playing the bonus counts it earns, on for two rounds of turns through the rules'
// turn machine (turno.h) over a few dozen dice sequences, the others moving as "Normal" would and
// itself by the learned evaluation (red.h), which also judges where they end. A player sees only what a
// person sees: the board, the roll, the moves.
//
// Deterministic: the same seed, match and moves give the same choice. A player belongs to one thread
// at a time; it searches on a board of its own, never on the match's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/red.h"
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

// How "Difícil" searches: the network that judges positions, and on how many dice sequences
// (rondas) it plays each move on for how many rounds of turns (vueltas). With no rondas it takes
// the move whose position the network likes best, as the self-play trainer does.
struct Busca {
    const Red* red = &Red::dificil();
    int rondas = 48;
    int vueltas = 2;
    // After a move that earns a bonus count, how many ways of playing the count (the network's
    // favourites) are played on, the move being worth its best.
    int cuentas = 3;
};

class Ordenador {
public:
    Ordenador(Nivel nivel, uint64_t seed, const Busca& busca = Busca());
    ~Ordenador();
    Ordenador(const Ordenador&) = delete;
    Ordenador& operator=(const Ordenador&) = delete;

    Nivel nivel() const { return nivel_; }

    // The index in jugadas (n > 0, all legal for game's player to move) of the move to play; 0 when
    // n is 0. The match is read, never changed.
    int elegir(const Game& game, const Jugada* jugadas, int n);
    // The move "Difícil" would choose if it knew the dice to come (dados, in the order they will be
    // rolled): one rollout on them in place of its guesses. For measuring what knowing the luck is
    // worth (quindal-sim --bots vidente,...), never for play.
    int elegirConDados(const Game& game, const Jugada* jugadas, int n, const uint8_t* dados, int numDados);

private:
    class Busqueda;

    int elegirFacil(const Game& game, const Jugada* jugadas, int n);
    // The evaluating levels: "Normal" on the move alone, "Difícil" with rondas dice sequences of
    // porRonda dice each (none: the network's worth right after the move).
    int elegirBuscando(const Game& game, const Jugada* jugadas, int n, const uint8_t* dados, int rondas,
                       int porRonda);

    Nivel nivel_;
    Azar azar_;
    Busca busca_;
    // The scratch match the evaluating levels play moves on; made on first use.
    std::unique_ptr<Busqueda> busqueda_;
    // The dice sequences of one "Difícil" decision.
    std::vector<uint8_t> dados_;
};

}  // namespace quindal::ai
