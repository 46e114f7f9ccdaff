// match_runner.h — plays whole matches on a board model the way the match screen drives the rules:
// rolls (a player with every piece at home rolls a five on the first die), die choice, bonus counts,
// repeats after a six or doubles, the third six and the turn change, with a move picker.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/ordenador.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/random.h"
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
    int winner = quindal::kNoColor;  // colour index of the winner; kNoColor when unfinished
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
    // The computer player of a colour's seat (not owned), or none for the move picker.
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
    // Time of the choices among two or more moves made for a colour since the last reset.
    const TiemposDecision& tiempos(int color) const { return tiempos_[color]; }
    void resetTiempos() {
        for (TiemposDecision& t : tiempos_) t = TiemposDecision();
    }
    // Consistency failures found so far, one line each.
    const std::vector<std::string>& failures() const { return failures_; }

private:
    struct Choice {
        quindal::Ficha* ficha = nullptr;
        int valor = 0;
        int dado = 0;  // die index, or -1 for both together
        quindal::Casilla* destino = nullptr;
        int pasos = 0;  // squares on the path
    };

    // The legal moves of one roll: the paths of every die option for every piece, as the rules
    // computed them, and the places of the legal ones; a move is read out only when it is played.
    class Moves {
    public:
        static constexpr int kOpciones = 3;  // the first die, the second, both together
        static constexpr int kMax = kOpciones * quindal::kFichasPorColor;
        bool empty() const { return count_ == 0; }
        size_t size() const { return static_cast<size_t>(count_); }
        Choice operator[](size_t i) const {
            const int o = legal_[i] / quindal::kFichasPorColor;
            const int p = legal_[i] % quindal::kFichasPorColor;
            const quindal::Recorrido& path = paths_[o][p];
            return Choice{fichas_[p], valor_[o], dado_[o], path.destino(), path.size()};
        }

    private:
        friend class MatchRunner;
        quindal::Recorrido paths_[kOpciones][quindal::kFichasPorColor];
        int valor_[kOpciones] = {};
        int dado_[kOpciones] = {};
        quindal::Ficha* fichas_[quindal::kFichasPorColor] = {};
        uint8_t legal_[kMax] = {};
        int count_ = 0;
    };

    void roll();
    void procesar(int valor, int tipo);
    void consumeDado();
    void confirmar(const Choice& c);
    void postProcesa(int code);
    void siguienteTurno();
    bool dobles() const { return options_.dice == 2 && repiteTirada_; }
    // Legal moves for one value (or, with both dice unplayed, for every die option).
    void legalMoves(int valor, bool allOptions, Moves& out);
    // The random picker inline (one draw a move); computers, timing and the greedy picker out of line.
    int pick(const Moves& moves) {
        if (!conOrdenadores_ && options_.picker == Picker::Random)
            return rng_.below(static_cast<int>(moves.size()));
        return pickLento(moves);
    }
    int pickLento(const Moves& moves);
    int choose(const Moves& moves, quindal::ai::Ordenador* ordenador);
    int pickGreedy(const Moves& moves) const;
    int score(const Choice& c) const;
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
    quindal::Posicion inicial_;  // the match's position after init
    MatchStats stats_;
    bool over_ = false;
    // One or two values (the dice of a roll, the dice still to play, a bonus count), without the heap.
    struct Valores {
        int v[2] = {};
        int n = 0;
        size_t size() const { return static_cast<size_t>(n); }
        int operator[](size_t i) const { return v[i]; }
        int operator[](int i) const { return v[i]; }
        void uno(int a) {
            v[0] = a;
            n = 1;
        }
        void push_back(int a) { v[n++] = a; }
    };
    Valores dados_;
    Valores disponibles_;
    Valores cuenta_;
    int dadoSeleccionado_ = 0;
    bool repiteTirada_ = false;
    Moves moves_;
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

// The colours seated for a number of players: 2 red and yellow, 3 red, green and yellow, 4 all.
std::vector<int> seatsFor(int players);

}  // namespace sim
