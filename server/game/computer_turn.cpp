/*
 * Plays one whole turn for a computer player on a game rebuilt from saved data, and returns the
 * new data with the positions, experience and rolls of that turn. playComputerTurn loads the game
 * and hands it to OneTurn, which asks a RollSource for dice and a MovePicker for each choice.
 * Within OneTurn, play() runs the rolls, playRoll() spends the dice, and move() and cuenta() call
 * each other for as long as moves earn bonus counts.
 */
#include "game/computer_turn.h"

#include <memory>

#include "common/json.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"

namespace qserver::game {

namespace {

// Replaces the first die whenever allFichasHome() holds: a roll of 3 and 4 is played as 5 and 4.
constexpr int kCincoForzado = 5;
// Bonus counts, each played as a move of its own through cuenta(): 20 after eventoMatar or
// eventoMatarEnSalida, 10 after eventoCasillaFinal.
constexpr int kCuentaMatar = 20;
constexpr int kCuentaFinal = 10;
// A turn that has not ended after this many rolls is cut short (sixes cannot repeat so long).
constexpr int kMaxRolls = 50;

using quindal::ai::Jugada;
using quindal::ai::kMaxJugadas;

// Keeps references to the roll source and the picker and a pointer to the result, so all three
// must outlive it; playComputerTurn uses it as a temporary within one statement.
class OneTurn {
public:
    OneTurn(quindal::Game* g, int dice, const RollSource& next, const MovePicker& pick, PlayedTurn* out)
        : g_(g), c_(quindal::Quindal::config()), dice_(dice), next_(next), pick_(pick), out_(out) {}

    void play() {
        for (int roll = 0; roll < kMaxRolls && !won_; ++roll) {
            quindal::DatosJugador* d = g_->getTurno()->datos();
            // Taken before the dice are asked for, so the roll source sees the board as it stands
            // before this roll.
            std::string position = g_->toString();
            std::vector<int> dados = next_(roll, position);
            // A wrong number of dice refuses the roll and passes the turn. Its position is not
            // recorded, but experience from earlier rolls is still stored after the loop.
            if (static_cast<int>(dados.size()) != dice_) {
                out_->refused = true;
                g_->pasarTurno();
                break;
            }
            out_->positions.push_back(std::move(position));
            if (d->allFichasHome()) dados[0] = kCincoForzado;
            quindal::Resultado* r = g_->tirada(dados, c_.tiradaDados);
            // Set anew on each roll; it grants another roll and also feeds dobles() while this one
            // is played.
            repite_ = r->getEvento2() == c_.eventoSeis;
            if (r->getEvento2() != c_.eventoTercerSeis) playRoll(dados);
            // Tested before the turn can pass, so the winner remains the player in turn and a six
            // brings no further roll.
            if (won_) break;
            if (!repite_) {
                g_->pasarTurno();
                break;
            }
        }
        g_->setEstado(won_ ? c_.estadoTerminada : c_.estadoEspera);
        out_->xp = xp_;
        out_->won = won_;
    }

private:
    bool dobles() const { return dice_ == 2 && repite_; }

    // Picks one of the legal moves; false when there is none.
    bool choose(const Jugada* jugadas, int n, Jugada* out) {
        if (n == 0) return false;
        // An index outside the list falls back to the first move: with three moves, an answer of 5
        // plays move 0.
        int i = pick_(*g_, jugadas, n);
        *out = jugadas[i >= 0 && i < n ? i : 0];
        return true;
    }

    // A roll: with two dice the player plays either die or both added, then the other die.
    void playRoll(const std::vector<int>& dados) {
        Jugada moves[kMaxJugadas];
        // The lists are appended to one array, n being the count so far. For dice 3 and 4 they
        // hold moves of 3 (die 0), of 4 (die 1) and of 7 (die -1, both dice).
        int n = quindal::ai::jugadasLegales(*g_, dados[0], dobles(), 0, moves, 0);
        if (dados.size() == 2) {
            n = quindal::ai::jugadasLegales(*g_, dados[1], dobles(), 1, moves, n);
            n = quindal::ai::jugadasLegales(*g_, dados[0] + dados[1], dobles(), -1, moves, n);
        }
        Jugada m;
        if (!choose(moves, n, &m)) return;
        // Nothing is left to play after a win, after a move of both dice added, or with a single
        // die.
        if (!move(m) || won_ || m.dado == -1 || dados.size() == 1) return;
        int otroDado = m.dado == 0 ? 1 : 0;
        Jugada rest[kMaxJugadas];
        // Listed only now, because the first move and its bonus counts have changed the board. If
        // die 0 (a 3) went first, this lists the moves of the 4.
        int r = quindal::ai::jugadasLegales(*g_, dados[static_cast<size_t>(otroDado)], dobles(), otroDado,
                                            rest, 0);
        if (choose(rest, r, &m)) move(m);
    }

    // Makes the move and plays the bonus counts it earns; false when the match was won.
    bool move(const Jugada& m) {
        // Only this event decides what follows. A bonus move can raise one too, so 20 may earn
        // another 20 or a 10 before the second die is played.
        int e2 = g_->movimiento(m.ficha, m.destino)->getEvento2();
        if (e2 == c_.eventoMatar || e2 == c_.eventoMatarEnSalida) return cuenta(kCuentaMatar, c_.xpMatar);
        if (e2 == c_.eventoCasillaFinal) return cuenta(kCuentaFinal, c_.xpCasillaFinal);
        if (e2 == c_.eventoGanar) {
            xp_ += c_.xpGanar;
            won_ = true;
            return false;
        }
        return true;
    }

    bool cuenta(int valor, int points) {
        xp_ += points;
        // The count is given to the game as a roll of its own kind before its moves are listed.
        g_->tirada({valor}, c_.tiradaCuenta);
        Jugada moves[kMaxJugadas];
        int n = quindal::ai::jugadasLegales(*g_, valor, false, -1, moves, 0);
        Jugada m;
        // A bonus with no legal move is lost, but its experience stays and the turn goes on.
        if (!choose(moves, n, &m)) return true;
        return move(m);
    }

    quindal::Game* g_;
    const quindal::Config& c_;
    int dice_;
    const RollSource& next_;
    const MovePicker& pick_;
    PlayedTurn* out_;
    bool repite_ = false;
    int xp_ = 0;
    bool won_ = false;
};

// Gives a JSON array with one object per roll the game holds, such as {"data": "...", "dice": [3,
// 4]}.
std::string tiradasJson(const quindal::Game& g) {
    rapidjson::Document list(rapidjson::kArrayType);
    auto& a = list.GetAllocator();
    for (const quindal::_Tirada* t : g.getTiradas()) {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("data", textValue(t->data, a), a);
        rapidjson::Value dice(rapidjson::kArrayType);
        for (int d : t->dice) dice.PushBack(d, a);
        entry.AddMember("dice", dice, a);
        list.PushBack(entry, a);
    }
    return toJson(list);
}

}  // namespace

PlayedTurn playComputerTurn(const ComputerTurnInput& input, const RollSource& next, const MovePicker& pick) {
    PlayedTurn out;
    // Declared before the game and alive until the return, so it outlasts the release and the
    // drain below.
    quindal::ModeloTablero board;
    auto* g = new quindal::Game();
    g->setRemote(true);
    g->setData(input.data);
    g->load(&board);
    quindal::_Preferencias prefs;
    prefs.dices = input.dice;
    prefs.unblock = input.unblock;
    prefs.seis = input.seis;
    g->setPreferencias(prefs);
    // Taken after loading and before any roll, so it describes the start of the turn.
    out.initialData = g->toPosition();
    // If another colour is in turn, or none, nothing is played and the fields below describe the
    // game as loaded.
    if (g->getTurno() && g->getTurno()->datos()->colorName() == input.colour)
        OneTurn(g, input.dice, next, pick, &out).play();
    out.data = g->toString();
    out.turn = g->getTurno() ? g->getTurno()->datos()->colorName() : "";
    out.state = g->getEstado();
    out.tiradas = tiradasJson(*g);
    // The result holds everything it needs by this point; g must not be used after the release.
    g->release();
    engine::PoolManager::instance().drain();
    return out;
}

// The picker holds its Ordenador by shared pointer, so copies of the picker share one player,
// which lives as long as the last of them.
MovePicker levelPicker(quindal::ai::Nivel nivel, uint64_t seed) {
    auto player = std::make_shared<quindal::ai::Ordenador>(nivel, seed);
    return [player](const quindal::Game& game, const Jugada* jugadas, int n) {
        return player->elegir(game, jugadas, n);
    };
}

}  // namespace qserver::game
