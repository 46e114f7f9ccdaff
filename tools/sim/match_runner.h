// match_runner.h — plays whole matches on a board model through the rules' turn (rules/turno.h),
// with a move picker or the computer players choosing among the moves each roll offers.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai/ordenador.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/random.h"
#include "rules/turno.h"
#include "sim/consistency.h"
#include "sim/torneo.h"

namespace sim {

enum class Picker { Random, Greedy };

struct SimOptions {
    int players = 4;  // 2 to 4
    int dice = 1;     // 1 or 2
    bool unblock = true;
    bool seis = true;
    bool remote = false;  // record every roll and its position text, as an online match does
    bool check = true;    // consistency check after every roll and move (cheap), in full every few steps
    Picker picker = Picker::Random;
};

// Figures of one match.
struct MatchStats {
    int winner = quindal::kNoColor;  // color index of the winner; kNoColor when unfinished
    long moves = 0;
    long rolls = 0;
    long recorridoCalls = 0;
    long captures = 0;
    long barriers = 0;
    long goals = 0;
    long thirdSixes = 0;
    std::string finalState;
};

// The move picker's generator, apart from the dice's: the computer players' own.
using PickerRandom = quindal::ai::Azar;

class MatchRunner {
public:
    // The runner owns its board, its scratch board for the round trip and its generators: runners on
    // different threads share nothing.
    MatchRunner(SimOptions options, uint64_t pickerSeed);
    ~MatchRunner();

    // Plays one match to its end (or to the roll limit) and returns its figures.
    MatchStats play();
    // Reseeds the dice and the move picker, so that a match's outcome depends on its seed alone.
    void seed(long diceSeed, uint64_t pickerSeed) {
        dados_rng_.sembrar(diceSeed);
        dadoSiguiente_ = dados_rng_.dado();
        rng_ = PickerRandom(pickerSeed);
    }
    // The computer player of a color's seat (not owned), or none for the move picker.
    // vidente: it is shown the dice to come (to measure what knowing them is worth).
    void setOrdenador(int color, quindal::ai::Ordenador* o, bool vidente = false) {
        ordenadores_[color] = o;
        videntes_[color] = vidente;
        conOrdenadores_ = false;
        for (quindal::ai::Ordenador* x : ordenadores_) conOrdenadores_ = conOrdenadores_ || x != nullptr;
    }
    // Called before every roll with the match as it stands (the trainer records its positions).
    using Observador = void (*)(void* ctx, const quindal::Game& game);
    void setObservador(Observador f, void* ctx) {
        observador_ = f;
        observadorCtx_ = ctx;
    }
    // Times every choice among two or more moves (tournaments); off, choosing costs no clock reads.
    void setMedir(bool on) { medir_ = on; }
    // Time of the choices among two or more moves made for a color since the last reset.
    const TiemposDecision& tiempos(int color) const { return tiempos_[color]; }
    void resetTiempos() {
        for (TiemposDecision& t : tiempos_) t = TiemposDecision();
    }
    // Consistency failures found so far, one line each.
    const std::vector<std::string>& failures() const { return failures_; }

private:
    void turn();
    void afterRoll(const quindal::Turno& t);
    void afterMove(const quindal::Turno& t);
    // The random picker inline (one draw a move); computers, timing and the greedy picker out of line.
    int pick(const quindal::Turno& t) {
        if (!conOrdenadores_ && options_.picker == Picker::Random) return rng_.below(t.numJugadas());
        return pickLento(t);
    }
    int pickLento(const quindal::Turno& t);
    int choose(const quindal::Turno& t, quindal::ai::Ordenador* ordenador);
    int pickGreedy(const quindal::Turno& t) const;
    int score(const quindal::Jugada& j) const;
    void check(const char* after) {
        if (options_.check) checkNow(after);
    }
    void checkNow(const char* after);
    void checkFull(const char* after);
    void report(const char* after, const std::string& error);

    quindal::ModeloTablero board_;
    quindal::ModeloTablero checkBoard_;  // a second board for the state-text round trip
    SimOptions options_;
    PickerRandom rng_;
    quindal::Generador dados_rng_;
    // The die the next draw gives, drawn one ahead (the same sequence), so that a roll does not wait
    // for the generator.
    int dadoSiguiente_ = 0;
    int dado() {
        const int d = dadoSiguiente_;
        dadoSiguiente_ = dados_rng_.dado();
        return d;
    }
    long pasos_ = 0;  // rolls and moves checked, for the full check every few
    const quindal::Config& config_;

    quindal::Game* game_ = nullptr;
    // The turn being played, kept from turn to turn.
    std::optional<quindal::Turno> turno_;
    quindal::Posicion inicial_;  // the match's position after init
    MatchStats stats_;
    bool over_ = false;
    // Squares whose barrier was broken without its record being cleared (third six, or a capture
    // on an exit square): a record pointing there is stale by the rules, not by a fault.
    std::bitset<quindal::kNumCasillas> explained_[quindal::kColorCount];
    std::vector<std::string> failures_;
    quindal::ai::Ordenador* ordenadores_[quindal::kColorCount] = {};
    bool videntes_[quindal::kColorCount] = {};
    // The dice a seer is shown: as many as a "Difícil" rollout takes.
    static constexpr int kDadosVistos = 12;
    TiemposDecision tiempos_[quindal::kColorCount];
    bool medir_ = false;
    bool conOrdenadores_ = false;
    Observador observador_ = nullptr;
    void* observadorCtx_ = nullptr;
};

// The colors seated for a number of players: 2 red and yellow, 3 red, green and yellow, 4 all.
std::vector<int> seatsFor(int players);

}  // namespace sim
