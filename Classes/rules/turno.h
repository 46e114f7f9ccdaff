// turno.h — one turn of the player to move, as a small state machine over a match: roll, the legal
// moves it offers, play one, and the steps that produced (the roll, the move, a capture and its count
// of 20, a goal and its count of 10, the third six, the repeat, the pass, the win) with the experience
// each earns.
//
// Every player of the game goes through it: the match screen shows and animates its steps, the
// simulator, the computer players and the server pick among its moves. It calls Game's tirar, mover
// and pasarTurno in the order a turn needs them and never sets the match state, but for the win
// (estadoTerminada): what state a turn leaves between players is the caller's. A turn is a small
// value: copied together with the match's position (Game::posicion) it can be tried and put back, as
// a search does. Nothing on the way allocates.
#pragma once

#include <cstdint>
#include <new>

#include "rules/casilla.h"
#include "rules/ficha.h"
#include "rules/game.h"
#include "rules/jugador.h"
#include "rules/posicion.h"

namespace quindal {

// The first die of a player with every piece at home always shows five.
constexpr int kCincoForzado = 5;
// The bonus counts after a capture and after a piece reaches its goal.
constexpr int kCuentaMatar = 20;
constexpr int kCuentaFinal = 10;

// One legal move: a piece of the player to move, the value it uses, the die it comes from (0 or 1,
// -1 for both dice together or a bonus count) and the destination, the last square of its path.
// Plain (no member initialisers), so that lists of them cost nothing until written.
struct Jugada {
    Ficha* ficha;
    int valor;
    int dado;
    Casilla* destino;
};

// Moves one offer holds at most: every die option (first, second, both) for every piece.
constexpr int kMaxJugadas = 3 * kFichasPorColor;

// The legal moves of the player to move for one value (dado names the die it comes from), appended
// to out from index n, in piece order; answers the new count. A piece whose path is empty is left out.
int jugadasLegales(const Game& game, int valor, bool dobles, int dado, Jugada* out, int n);

// The value a player plays with a die showing dado as the roll's first: the forced five when every
// piece of the player is at home.
inline int primerDado(const DatosJugador* jugador, int dado) {
    return jugador && jugador->allFichasHome() ? kCincoForzado : dado;
}
// The same from a recorded position, without a match: the player's pieces as a Posicion holds them
// (a player not in the match has none at home).
inline int primerDado(const Posicion::Jugador& jugador, int dado) {
    for (const Posicion::Ficha& f : jugador.fichas)
        if (f.casilla < kPrimeraCasillaInicio || f.casilla > kUltimaCasillaInicio) return dado;
    return kCincoForzado;
}
// The bonus count a move's outcome earns: 20 for a capture, 10 for a piece reaching its goal, else 0.
int cuentaGanada(const Desenlace& d);

// What happened, in order. Plain, as Jugada; every step made has all its fields written.
struct Paso {
    enum Tipo : uint8_t {
        Tirada,      // valores: the dice as played; forzado: the first was forced to five
        Movimiento,  // ficha from desde to hasta; desenlace: the rules' outcome
        Captura,     // ficha: the captured piece, now at home
        Cuenta20,    // valores[0]: the count now offered
        Meta,        // ficha: the piece that reached its goal
        Cuenta10,
        TercerSeis,  // ficha: the piece sent home (none when nobody had moved), desde: where it stood
        Repite,      // the same player rolls again
        Pasa,        // the turn went to the next player
        Gana,        // ficha: the last piece of the winner on its goal
        SinJugada,   // nothing on offer could be played (the roll, the other die, a count): it is lost
    };
    Tipo tipo;
    int valores[2];
    int numValores;
    Ficha* ficha;
    Casilla* desde;
    Casilla* hasta;
    Desenlace desenlace;
    int xp;  // the experience this step earns (capture, goal, win)
    bool forzado;
};

class Turno {
public:
    enum class Fase : uint8_t {
        Tirar,      // the player to move rolls (the first roll or a repeat)
        Elegir,     // one of jugadas() is to be played
        Terminado,  // the turn has passed to the next player
        Ganado,     // the player to move has won; the match is over
    };

    // The turn of the player to move of game, which must outlive it.
    explicit Turno(Game& game);
    // The turn of whoever moves now, from its start (a turn object kept for the next player).
    void empezar();
    // The same turn taken up again before its roll `tirada` (1 or 2), which a six (or doubles) earned.
    void reanudar(int tirada);

    Fase fase() const { return fase_; }
    bool terminado() const { return fase_ == Fase::Terminado || fase_ == Fase::Ganado; }
    Game& game() const { return *game_; }

    // Rolling
    // Whether the next roll's first die is forced to five (a die drawn for it would be thrown away).
    bool cincoForzado() const { return primerDado(0) == kCincoForzado; }
    // The value the next roll's first die plays as when it shows dado (the forced five, or dado).
    int primerDado(int dado) const {
        const Jugador* j = game_->getTurno();
        return j ? quindal::primerDado(j->datos(), dado) : dado;
    }
    // Plays a roll of n dice (the match's number); the first becomes five when every piece of the
    // player is at home, unless forzar is false (the dice-choice panel's roll, played as chosen).
    // Only in Fase::Tirar.
    void tirar(const int* dados, int n, bool forzar = true);
    void tirar(int dado) { tirar(&dado, 1); }
    // A roll whose first die is the forced five (cincoForzado()): no die is drawn for it; segundo is
    // the second die of a two-dice match (0 with one die).
    void tirarForzado(int segundo = 0) {
        const int d[2] = {kCincoForzado, segundo};
        tirar(d, segundo ? 2 : 1);
    }
    void tirar(int a, int b) {
        const int d[2] = {a, b};
        tirar(d, 2);
    }

    // The offer (Fase::Elegir): with both dice unplayed every move of the first die, then of the
    // second, then of their sum; otherwise the moves of the remaining die or of the bonus count.
    int numJugadas() const { return numJugadas_; }
    const Jugada* jugadas() const { return jugadas_; }
    const Jugada& jugada(int i) const { return jugadas_[i]; }
    // The index of the move of that piece with that die option in the offer (-1 for none).
    int buscar(const Ficha* ficha, int dado) const;
    // Plays move i of the offer. Only in Fase::Elegir.
    void jugar(int i);

    // The steps of the last tirar or jugar, in order.
    int numPasos() const { return numPasos_; }
    const Paso& paso(int i) const { return pasos_[i]; }
    const Paso* pasos() const { return pasos_; }

    // Where the turn stands
    // The experience earned this turn so far.
    int xp() const { return xp_; }
    // Dice rolls made this turn.
    int tiradas() const { return tiradas_; }
    // The last dice roll earned another (a six with one die, equal dice with two).
    bool repite() const { return repite_; }
    // The doubles flag every path of this turn is computed with: two dice and a repeat earned.
    bool dobles() const;
    // The dice of the roll not played yet (one or two), into out; answers how many.
    int disponibles(int* out) const {
        for (int i = 0; i < numDisponibles_; ++i) out[i] = disponibles_[i];
        return numDisponibles_;
    }
    // The die of the roll being played: 0 or 1, or -1 for both together.
    int dadoSeleccionado() const { return dadoSeleccionado_; }
    // The bonus count on offer, or 0 when the offer is the dice's.
    int cuenta() const { return cuenta_; }
    // Path computations made (one per piece per value offered), for figures.
    long recorridos() const { return recorridos_; }

private:
    static constexpr int kMaxPasos = 16;
    static constexpr int kOpciones = 3;  // first die, second die, both together

    // Made in place, every field at once; the longest call (a move, its capture, the count lost, the
    // other die lost, the pass) makes six steps.
    Paso& anadir(Paso::Tipo tipo, Ficha* ficha = nullptr, int xp = 0) {
        Paso* p = &pasos_[numPasos_ < kMaxPasos ? numPasos_++ : kMaxPasos - 1];
        return *new (p) Paso{tipo, {0, 0}, 0, ficha, nullptr, nullptr, Desenlace(), xp, false};
    }
    void ofrecer(int valor, int dado);
    void contar(int valor, Paso::Tipo tipo);
    void despuesDeMover();
    void consumeDado();
    void sinJugada();
    void siguienteTurno();

    Game* game_;
    const Config* config_;
    Fase fase_ = Fase::Tirar;
    int disponibles_[2] = {};
    int numDisponibles_ = 0;
    int dadoSeleccionado_ = 0;
    int cuenta_ = 0;
    bool repite_ = false;
    int tiradas_ = 0;
    int xp_ = 0;
    long recorridos_ = 0;
    Jugada jugadas_[kMaxJugadas];
    int numJugadas_ = 0;
    Paso pasos_[kMaxPasos];
    int numPasos_ = 0;
};

}  // namespace quindal
