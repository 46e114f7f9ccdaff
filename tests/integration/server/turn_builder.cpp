/*
 * Plays a player's whole turn with the game's own rules and writes it as the JSON document a
 * client would send. TurnBuilder::play() loads a position, lets OneTurn roll and move until the
 * turn passes or the game is won, and then reads the result back from the game. Dice and moves are
 * drawn through pick(), so the same generator state and the same position give the same turn. The
 * two document functions also work alone, for tests that need a turn or a resignation without
 * playing it.
 */
#include "turn_builder.h"

#include <functional>
#include <vector>

#include "common/json.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "rules/random.h"

namespace nimbotest {

namespace {

constexpr int kCincoForzado = 5;
// The two bonus counts that move() hands to cuenta(), for a capture and for reaching the final
// square.
constexpr int kCuentaMatar = 20;
constexpr int kCuentaFinal = 10;
// A turn that has not ended after this many rolls is cut short (sixes cannot repeat so long).
constexpr int kMaxRolls = 50;

// Returns the text as a JSON string with its quotes and escapes. The value only refers to s, which
// outlives it here.
std::string quoted(const std::string& s) {
    rapidjson::Value v(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    return qserver::toJson(v);
}

// Holds the state of a single turn: points add up in xp_, and won_ ends the rolling. Use a new
// object for each turn.
class OneTurn {
public:
    OneTurn(quindal::Game* g, std::function<int(int)> pick)
        : g_(g), c_(quindal::Quindal::config()), pick_(std::move(pick)) {}

    void play() {
        for (int rolls = 0; rolls < kMaxRolls && !won_; ++rolls) {
            quindal::DatosJugador* d = g_->getTurno()->datos();
            // With every piece at home the die is fixed at 5 and nothing is drawn. Otherwise pick_
            // gives 0 to kCarasDado - 1, and the 1 added makes it a face.
            std::vector<int> dados{d->allFichasHome() ? kCincoForzado : 1 + pick_(quindal::kCarasDado)};
            quindal::Resultado* r = g_->tirada(dados, c_.tiradaDados);
            bool repite = r->getEvento2() == c_.eventoSeis;
            // A third six moves nothing and passes the turn. An earlier six moves and rolls again.
            if (r->getEvento2() != c_.eventoTercerSeis) move(dados[0]);
            if (won_) break;
            if (!repite || r->getEvento2() == c_.eventoTercerSeis) {
                g_->pasarTurno();
                break;
            }
        }
        // A won game keeps the turn where it is, since the loop is left before pasarTurno().
        g_->setEstado(won_ ? c_.estadoTerminada : c_.estadoEspera);
    }

    int xp() const { return xp_; }
    bool won() const { return won_; }

private:
    void move(int valor) {
        quindal::DatosJugador* d = g_->getTurno()->datos();
        std::vector<std::pair<quindal::Ficha*, quindal::Casilla*>> moves;
        for (int i = 0; i < quindal::kFichasPorColor; ++i) {
            // An empty path means the piece cannot move by this value; otherwise its last square
            // is the destination.
            quindal::Recorrido path = g_->recorrido(d->ficha(i), valor, false);
            if (!path.empty()) moves.emplace_back(d->ficha(i), path.back());
        }
        // With no legal move the value is lost. Returning here also keeps pick_ from being asked
        // to choose among 0.
        if (moves.empty()) return;
        auto [ficha, destino] = moves[static_cast<size_t>(pick_(static_cast<int>(moves.size())))];
        int e2 = g_->movimiento(ficha, destino)->getEvento2();
        // move() and cuenta() call each other, so bonuses chain: a capture counts 20, and if that
        // move reaches the final square, 10 more are counted and both awards are added.
        if (e2 == c_.eventoMatar || e2 == c_.eventoMatarEnSalida) return cuenta(kCuentaMatar, c_.xpMatar);
        if (e2 == c_.eventoCasillaFinal) return cuenta(kCuentaFinal, c_.xpCasillaFinal);
        if (e2 == c_.eventoGanar) {
            xp_ += c_.xpGanar;
            won_ = true;
        }
    }

    void cuenta(int valor, int points) {
        xp_ += points;
        g_->tirada({valor}, c_.tiradaCuenta);
        move(valor);
    }

    quindal::Game* g_;
    const quindal::Config& c_;
    std::function<int(int)> pick_;
    int xp_ = 0;
    bool won_ = false;
};

// One board per thread: builders on different threads share nothing.
quindal::ModeloTablero* board() {
    thread_local quindal::ModeloTablero b;
    return &b;
}

}  // namespace

// A SplitMix64 step: state_ advances on each call and the mixed value is reduced to 0 to n - 1. n
// must be above 0.
int TurnBuilder::pick(int n) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<int>((z ^ (z >> 31)) % static_cast<uint64_t>(n));
}

BuiltTurn TurnBuilder::play(const std::string& gameId, const std::string& data, int64_t version,
                            const std::string& colour) {
    BuiltTurn out;
    auto* g = new quindal::Game();
    g->setRemote(true);
    g->setData(data);
    g->load(board());
    // Taken before any roll, so the document can carry the position the turn started from.
    std::string initial = g->toPosition();
    OneTurn turn(g, [this](int n) { return pick(n); });
    // When it is not this colour's turn nothing is played, and the result describes the loaded
    // position with 0 points.
    if (g->getTurno() && g->getTurno()->datos()->colorName() == colour) turn.play();
    out.data = g->toString();
    out.turn = g->getTurno() ? g->getTurno()->datos()->colorName() : "";
    out.state = g->getEstado();
    out.xp = turn.xp();
    out.won = turn.won();
    std::string tiradas = "[";
    for (const quindal::_Tirada* t : g->getTiradas()) {
        // A length above 1 means something already follows the opening bracket, so a comma is due.
        if (tiradas.size() > 1) tiradas += ",";
        tiradas += "{\"data\":" + quoted(t->data) + ",\"dice\":[";
        for (size_t i = 0; i < t->dice.size(); ++i) tiradas += (i ? "," : "") + std::to_string(t->dice[i]);
        tiradas += "]}";
    }
    tiradas += "]";
    // The results are copied out before this, as the game and its list of rolls may be gone
    // afterwards.
    g->release();
    engine::PoolManager::instance().drain();
    out.body = turnDocument(gameId, version, colour, out.turn, out.state, out.xp, out.data, tiradas, initial);
    return out;
}

// The strings are quoted here, but tiradas goes in as it stands and must already be a JSON array.
// An empty initialData leaves its field out.
std::string turnDocument(const std::string& gameId, int64_t version, const std::string& player, const std::string& turn,
                         int state, int xp, const std::string& data, const std::string& tiradas,
                         const std::string& initialData) {
    std::string body = "{\"version\":" + std::to_string(version) + ",\"app\":true,\"game\":" + quoted(gameId) +
                       ",\"player\":" + quoted(player) + ",\"turn\":" + quoted(turn) + ",\"state\":" + std::to_string(state) +
                       ",\"xp\":" + std::to_string(xp) + ",\"data\":" + quoted(data);
    if (!initialData.empty()) body += ",\"initial_data\":" + quoted(initialData);
    return body + ",\"tiradas\":" + tiradas + "}";
}

// The turn stays with the player who resigns, and the list of rolls is empty.
std::string resignationDocument(const std::string& gameId, int64_t version, const std::string& player,
                                const std::string& data) {
    return "{\"version\":" + std::to_string(version) + ",\"app\":true,\"game\":" + quoted(gameId) + ",\"player\":" +
           quoted(player) + ",\"turn\":" + quoted(player) + ",\"state\":1,\"type\":1,\"data\":" + quoted(data) +
           ",\"tiradas\":[]}";
}

}  // namespace nimbotest
