/*
 * Plays one turn on a game loaded from its state text and returns the result as text, without
 * touching the store. playComputerTurn sets the game up, playTurn drives the rules' Turno to its
 * end, and tiradasJson writes out the recorded rolls. Dice and choices come from the caller
 * through two callbacks.
 */
#include "game/computer_turn.h"

#include <memory>

#include "engine/ref.h"
#include "qjson/json.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "rules/turno.h"

using namespace qjson;

namespace qserver::game {

namespace {

// A turn that has not ended after this many rolls is cut short (sixes cannot repeat so long).
constexpr int kMaxRolls = 50;

// Plays the turn of the player to move through the rules' turn, asking next for each roll and pick
// for each choice.
void playTurn(quindal::Game* g, int dice, const RollSource& next, const MovePicker& pick, PlayedTurn* out) {
    const quindal::Config& c = quindal::Quindal::config();
    quindal::Turno turno(*g);
    while (!turno.terminado()) {
        if (turno.fase() == quindal::Turno::Fase::Tirar) {
            if (turno.tiradas() >= kMaxRolls) {
                g->pasarTurno();
                break;
            }
            // Taken before the roll but stored only once the dice are accepted, so positions has
            // exactly one entry per roll played and none for a refused one.
            std::string position = g->toString();
            const std::vector<int> dados = next(turno.tiradas(), position);
            // An empty answer lands here too. The turn passes on, and what was played before this
            // roll stands.
            if (static_cast<int>(dados.size()) != dice) {
                out->refused = true;
                g->pasarTurno();
                break;
            }
            out->positions.push_back(std::move(position));
            turno.tirar(dados.data(), dice);
        } else {
            const int n = turno.numJugadas();
            const int i = pick(*g, turno.jugadas(), n);
            // An index outside 0 to n - 1 plays the first move, so a faulty picker cannot reach
            // past the list.
            turno.jugar(i >= 0 && i < n ? i : 0);
        }
    }
    out->won = turno.fase() == quindal::Turno::Fase::Ganado;
    out->xp = turno.xp();
    g->setEstado(out->won ? c.estadoTerminada : c.estadoEspera);
}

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

// When the color is not the one to move, no callback is asked and the result is the loaded state
// written out again.
PlayedTurn playComputerTurn(const ComputerTurnInput& input, const RollSource& next, const MovePicker& pick) {
    PlayedTurn out;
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
    // Must be read before playTurn changes the game.
    out.initialData = g->toPosition();
    if (g->getTurno() && g->getTurno()->datos()->colorName() == input.color)
        playTurn(g, input.dice, next, pick, &out);
    out.data = g->toString();
    out.turn = g->getTurno() ? g->getTurno()->datos()->colorName() : "";
    out.state = g->getEstado();
    out.tiradas = tiradasJson(*g);
    // By now out holds its own copies of everything read from the game. The release comes before
    // board, which the game was loaded with, goes out of scope.
    g->release();
    engine::PoolManager::instance().drain();
    return out;
}

// Copies of the returned picker share one Ordenador through the shared pointer, so all choices of
// a turn are asked of the same player.
MovePicker levelPicker(quindal::ai::Nivel nivel, uint64_t seed) {
    auto player = std::make_shared<quindal::ai::Ordenador>(nivel, seed);
    return [player](const quindal::Game& game, const quindal::Jugada* jugadas, int n) {
        return player->elegir(game, jugadas, n);
    };
}

}  // namespace qserver::game
