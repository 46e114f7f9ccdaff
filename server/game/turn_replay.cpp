/*
 * Checks a turn by looking for a legal way to play it: the rules are run on the dealt dice from
 * the state before, and the moves on offer are tried until one run reaches the claimed state.
 * replayTurn keeps a stack of choice lists, and a Run plays the turn from its start along one of
 * them. A run that finishes ends the search, one that fails is dropped, and one that meets an open
 * choice is replaced by a longer list per option. With `stopAtRoll` set, the same search instead
 * checks the position at which a further roll is asked for.
 */
#include "game/turn_replay.h"

#include <unordered_set>

#include "engine/ref.h"
#include "game/rules_gate.h"
#include "game/state_text.h"
#include "rules/game.h"
#include "rules/jugador.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "rules/turno.h"

namespace qserver::game {

namespace {

using quindal::Ficha;

std::string diceText(const std::vector<int>& dice) {
    std::string s = "[";
    for (size_t i = 0; i < dice.size(); ++i) s += (i ? "," : "") + std::to_string(dice[i]);
    return s + "]";
}

// The board the replays of this thread play on; each run leaves it when its match is released.
quindal::ModeloTablero* replayBoard() {
    // One board per thread keeps parallel replays apart. On one thread a Run must be destroyed
    // before the next one loads its match, which the loop in replayTurn ensures.
    thread_local quindal::ModeloTablero board;
    return &board;
}

// One run of the turn (rules/turno.h) along a list of choices; where the list ends at a real choice
// the run stops and names how many options there were.
class Run {
public:
    // Branch is not a verdict: it tells replayTurn that the list was too short and that options()
    // and key() are set.
    enum class End { Running, Finished, Branch, Failed };

    Run(const ReplayInput& in, const MatchState& claimed, const std::vector<int>& choices)
        : in_(in), claimed_(claimed), choices_(choices), c_(quindal::Quindal::config()) {}
    ~Run() {
        if (game_) game_->release();
    }

    End go() {
        game_ = new quindal::Game();
        game_->setData(in_.before);
        game_->load(replayBoard());
        quindal::_Preferencias prefs;
        prefs.dices = in_.dice;
        prefs.unblock = in_.unblock;
        prefs.seis = in_.seis;
        game_->setPreferencias(prefs);
        // Guards the rest of the run, which plays the dice for whoever the loaded state says is to
        // move.
        if (!game_->getTurno() || game_->getTurno()->datos()->getColorIndex() != in_.mover)
            return fail("the match's state cannot be played");
        quindal::Turno turno(*game_);
        while (!stopped()) {
            if (turno.fase() == quindal::Turno::Fase::Tirar) {
                roll(turno);
            } else if (turno.fase() == quindal::Turno::Fase::Elegir) {
                play(turno);
            } else {
                // The state must be set before finish(), which compares the whole text, "estado"
                // included, with the claim. finish() stops the run on each of its paths, so the
                // loop ends here.
                if (turno.fase() == quindal::Turno::Fase::Terminado) game_->setEstado(c_.estadoEspera);
                finish(turno);
            }
        }
        return end_;
    }

    int options() const { return options_; }
    const std::string& key() const { return key_; }
    const std::string& why() const { return why_; }
    // Entries of "tiradas" matched so far, by which replayTurn ranks failures. The private
    // overload with a color and a square measures a piece's way instead.
    size_t progress() const { return entry_; }
    const std::string& data() const { return data_; }
    int xp() const { return xp_; }
    bool won() const { return won_; }
    int rolls() const { return rolls_; }
    const std::vector<std::vector<int>>& played() const { return played_; }
    int seises() const { return seises_; }
    int ultimaFicha() const { return ultimaFicha_; }

private:
    bool stopped() const { return end_ != End::Running; }
    // In this mode "tiradas" is not read, `entry_` stays 0, and the claim is compared by position
    // instead of by text.
    bool checkpointOnly() const { return in_.stopAtRoll > 0; }

    // Whether the board holds `position` (pieces and records).
    bool atPosition(const MatchState& position) const {
        MatchState here;
        std::string why;
        return parseStateText(game_->toString(), &here, &why) && samePosition(here, position);
    }

    End fail(std::string why) {
        // The first reason stands; a later call does not replace it.
        if (!stopped()) {
            end_ = End::Failed;
            why_ = std::move(why);
        }
        return end_;
    }

    // The next dealt roll, with the entry of "tiradas" it must match.
    void roll(quindal::Turno& turno) {
        const int roll = turno.tiradas();
        // `roll` counts the rolls already thrown, so checkpoints[0] is the position required
        // before roll 1, the second of the turn. A mismatch rules out this line of play only;
        // another list may still pass.
        if (roll >= 1 && static_cast<size_t>(roll) <= in_.checkpoints.size() &&
            !atPosition(in_.checkpoints[static_cast<size_t>(roll - 1)])) {
            fail("the moves before roll " + std::to_string(roll) + " are not those it was asked for after");
            return;
        }
        // With stopAtRoll = 2, rolls 0 and 1 are played and the run ends where roll 2 would be
        // thrown. This has to come before the test against `dealt`, which need not hold that roll
        // yet.
        if (in_.stopAtRoll > 0 && roll == in_.stopAtRoll) {
            if (!atPosition(claimed_)) {
                fail("no legal play of the rolls dealt reaches that position");
                return;
            }
            data_ = game_->toString();
            const quindal::DatosJugador* d = game_->getTurno()->datos();
            seises_ = d->getSeises();
            ultimaFicha_ = d->getUltimaFichaMovida() ? d->getUltimaFichaMovida()->getNumero() : 0;
            end_ = End::Finished;
            return;
        }
        if (roll >= static_cast<int>(in_.dealt.size())) {
            fail("roll " + std::to_string(roll) + " of this turn was not dealt: ask for it first");
            return;
        }
        const std::vector<int>& dealt = in_.dealt[static_cast<size_t>(roll)];
        // tirar gets a bare pointer and the count `in_.dice`, so a shorter roll would be read past
        // its end.
        if (static_cast<int>(dealt.size()) != in_.dice) {
            fail("roll " + std::to_string(roll) + " was not dealt with the match's dice");
            return;
        }
        turno.tirar(dealt.data(), in_.dice);
        rolls_ = turno.tiradas();
        const quindal::Paso& t = turno.paso(0);
        // Taken from the step the rules report and not from `dealt`, so "tiradas" must show the
        // dice as the rules played them.
        const std::vector<int> dados(t.valores, t.valores + t.numValores);
        played_.push_back(dados);
        if (checkpointOnly()) {
            // Asking for a roll: the dealt dice are what is played, the entries are not read.
        } else if (entry_ >= in_.tiradas.size()) {
            fail("the turn is not over: roll " + std::to_string(roll) + " " + diceText(dados) +
                 " comes next");
            return;
        } else if (in_.tiradas[entry_] != dados) {
            fail("\"tiradas\" entry " + std::to_string(entry_) + " must be " + diceText(dados) +
                 ", the dice dealt");
            return;
        } else {
            ++entry_;
        }
        pasos(turno);
    }

    // A choice among the moves on offer, then the counts the move earned.
    void play(quindal::Turno& turno) {
        const int n = turno.numJugadas();
        const int pick = choose(turno, n);
        if (pick < 0) return;
        turno.jugar(pick);
        pasos(turno);
    }

    // What the last roll or move produced: the counts it earned are entries of "tiradas" too.
    void pasos(const quindal::Turno& turno) {
        // Counts take their place in "tiradas" between the rolls: if a move after the roll [2,5]
        // earns a count v, the entries run [2,5], [v], and then the next roll. Experience and the
        // win are gathered in both modes.
        for (int i = 0; i < turno.numPasos() && !stopped(); ++i) {
            const quindal::Paso& p = turno.paso(i);
            xp_ += p.xp;
            if (p.tipo == quindal::Paso::Gana) won_ = true;
            if (p.tipo != quindal::Paso::Cuenta20 && p.tipo != quindal::Paso::Cuenta10) continue;
            const int valor = p.valores[0];
            played_.push_back({valor});
            if (checkpointOnly()) continue;  // the count is implied by the move
            if (entry_ >= in_.tiradas.size() || in_.tiradas[entry_] != std::vector<int>{valor}) {
                fail("\"tiradas\" entry " + std::to_string(entry_) + " must be the count of " +
                     std::to_string(valor) +
                     (valor == quindal::kCuentaMatar ? " a capture earns" : " a goal earns"));
                return;
            }
            ++entry_;
        }
    }

    void finish(const quindal::Turno&) {
        if (stopped()) return;
        if (checkpointOnly()) {
            fail("the turn ends before roll " + std::to_string(in_.stopAtRoll) + ": nobody reads ahead");
            return;
        }
        if (entry_ != in_.tiradas.size()) {
            fail("\"tiradas\" go on after the turn has ended (entry " + std::to_string(entry_) + ")");
            return;
        }
        data_ = game_->toString();
        // Compared as text, so a claim with the same position but other spacing or member order is
        // refused; it has to be written as the rules core writes it.
        if (data_ != in_.claimed) {
            fail("\"data\" is not the state these rolls reach by legal moves");
            return;
        }
        end_ = End::Finished;
    }

    // How far a piece of `color` on `square` has come: 0 at home, then along the track from the exit
    // square, the corridor and the goal. Within a turn it only grows for the mover's pieces.
    int progress(int color, int square) const {
        const quindal::Topology& t = c_.topology;
        for (int k = 0; k < quindal::kFichasPorColor; ++k)
            if (square == t.casillaSalida[color][k]) return 0;
        // Adding the track length before the remainder keeps the distance positive across the
        // wrap. On a track of 68 with first square 5 and entry at 68, `track` is (68 - 5 + 68) %
        // 68 + 1 = 64, so the corridor starts at 65; square 10 gives 6.
        const int track = (t.puntoEntrada[color] - t.primeraCasilla[color] + quindal::kUltimaCasillaPista) %
                              quindal::kUltimaCasillaPista +
                          1;
        for (int k = 0; k < quindal::kCasillasRecta; ++k)
            if (square == t.rectaFinal[color][k]) return track + 1 + k;
        if (square == t.casillaFinal[color]) return track + 1 + quindal::kCasillasRecta;
        return (square - t.primeraCasilla[color] + quindal::kUltimaCasillaPista) %
                   quindal::kUltimaCasillaPista +
               1;
    }

    // Whether the claimed state can still be reached from here: the mover's pieces never go back (but
    // for the one a third six sends home), and the others' pieces only ever go home, to stay there.
    bool reachable() const {
        // Pieces are compared by their index, not as a set. A mover's piece at progress 20 rules
        // out a claim that has it at 15, but not one that has it at home. Another color's piece
        // must be on the same square or at home in the claim, and one already at home must still
        // be there.
        for (int c = 0; c < quindal::kColorCount; ++c) {
            quindal::Jugador* j = game_->jugador(c);
            if (!j) continue;
            const auto& end = claimed_.players[static_cast<size_t>(c)];
            for (int i = 0; i < quindal::kFichasPorColor; ++i) {
                Ficha* f = j->datos()->ficha(i);
                int now = f->getCasilla() ? f->getCasilla()->getNumero() : 0;
                int then = end.squares[static_cast<size_t>(i)];
                bool homeThen = claimed_.onHome(c, then);
                if (c == in_.mover) {
                    if (!homeThen && progress(c, now) > progress(c, then)) return false;
                } else if (claimed_.onHome(c, now) ? !homeThen : (now != then && !homeThen)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The option taken at a real choice; -1 when the choice list ends here (the run stops).
    int choose(const quindal::Turno& turno, int n) {
        // A single move uses up no entry of the list, so lists hold real choices only. The pruning
        // test comes after the list is spent, since the earlier choices were already followed by a
        // shorter run.
        if (n == 1) return 0;
        if (cursor_ < choices_.size()) return choices_[cursor_++];
        if (in_.prune && !reachable()) {
            fail("\"data\" is not the state these rolls reach by legal moves");
            return -1;
        }
        end_ = End::Branch;
        options_ = n;
        key_ = signature(turno);
        return -1;
    }

    // Everything the rest of the turn depends on: the position with the order of pieces on their
    // squares, the mover's sixes and last piece, and where the turn stands.
    std::string signature(const quindal::Turno& turno) const {
        // Two runs with the same key would go on alike, so replayTurn expands just the first. The
        // state text does not tell which of two pieces on a square comes first, hence the digit
        // per piece: 0 for the first on its square, 1 otherwise. Whatever else can change the rest
        // of the turn must be part of the key.
        std::string s = game_->toString();
        for (int c = 0; c < quindal::kColorCount; ++c) {
            quindal::Jugador* j = game_->jugador(c);
            if (!j) continue;
            for (int i = 0; i < quindal::kFichasPorColor; ++i) {
                Ficha* f = j->datos()->ficha(i);
                s += f->getCasilla() && f->getCasilla()->ficha(0) == f ? '0' : '1';
            }
        }
        const quindal::DatosJugador* d = game_->getTurno()->datos();
        Ficha* u = d->getUltimaFichaMovida();
        int disponibles[2] = {};
        const int n = turno.disponibles(disponibles);
        s += "|" + std::to_string(d->getSeises()) + "|" + std::to_string(u ? u->getNumero() : 0) + "|" +
             std::to_string(turno.cuenta()) + "|" + std::to_string(entry_) + "|" +
             std::to_string(turno.tiradas()) + "|" +
             diceText(std::vector<int>(disponibles, disponibles + n)) + "|" +
             std::to_string(turno.dadoSeleccionado()) + "|" + (turno.repite() ? "r" : "");
        return s;
    }

    // Held by reference: the input, the claim and the choice list must outlive the Run.
    const ReplayInput& in_;
    const MatchState& claimed_;
    const std::vector<int>& choices_;
    const quindal::Config& c_;
    quindal::Game* game_ = nullptr;
    size_t cursor_ = 0;
    End end_ = End::Running;
    int options_ = 0;
    std::string key_;
    std::string why_;

    size_t entry_ = 0;
    int rolls_ = 0;
    std::vector<std::vector<int>> played_;
    int seises_ = 0;
    int ultimaFicha_ = 0;
    int xp_ = 0;
    bool won_ = false;
    std::string data_;
};

}  // namespace

// "estado" and "turno" are left out, so a position in the middle of a turn can match a claim that
// differs in those.
bool samePosition(const MatchState& a, const MatchState& b) {
    return a.players == b.players;
}

ReplayResult replayTurn(const ReplayInput& input) {
    ReplayResult out;
    if (input.tiradas.size() > kMaxTiradas) {
        out.refusal = "\"tiradas\" holds more entries than a turn can";
        return out;
    }
    MatchState claimed;
    std::string why;
    if (!parseStateText(input.claimed, &claimed, &why)) {
        out.refusal = "\"data\": " + why;
        return out;
    }
    // The search starts from one empty list. If that run stops at three options, [2], [1] and [0]
    // are pushed, so [0] is played next and its own branches are finished before [1] is tried.
    // Each run starts over from the state before the turn, so nothing has to be undone.
    std::vector<std::vector<int>> pending{{}};
    std::unordered_set<std::string> seen;
    size_t bestProgress = 0;
    for (int runs = 0; !pending.empty(); ++runs) {
        // Bounds the work when the choices multiply; this reason replaces one left by an earlier
        // failed run.
        if (runs == kMaxReplayRuns) {
            out.refusal = "the turn has too many ways to be played to be checked";
            break;
        }
        std::vector<int> choices = std::move(pending.back());
        pending.pop_back();
        out.runs = runs + 1;
        Run run(input, claimed, choices);
        Run::End end = run.go();
        engine::PoolManager::instance().drain();
        if (end == Run::End::Finished) {
            out.ok = true;
            out.refusal.clear();
            out.data = run.data();
            out.xp = run.xp();
            out.won = run.won();
            out.rolls = run.rolls();
            out.tiradas = run.played();
            out.seises = run.seises();
            out.ultimaFicha = run.ultimaFicha();
            break;
        }
        if (end == Run::End::Failed) {
            // The reason kept is that of the run that matched the most entries, the first one on a
            // tie, as it is the most telling for the sender. With `stopAtRoll` the progress stays
            // 0, so the first failure's reason stands.
            if (out.refusal.empty() || run.progress() > bestProgress) {
                out.refusal = run.why();
                bestProgress = run.progress();
            }
            continue;
        }
        if (!seen.insert(run.key()).second) continue;
        for (int o = run.options() - 1; o >= 0; --o) {
            std::vector<int> next = choices;
            next.push_back(o);
            pending.push_back(std::move(next));
        }
    }
    // The last Run is destroyed after the drain inside the loop, so the pool is emptied once more
    // for whatever its release left there.
    engine::PoolManager::instance().drain();
    return out;
}

}  // namespace qserver::game
