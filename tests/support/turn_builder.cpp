#include "support/turn_builder.h"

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
constexpr int kCuentaMatar = 20;
constexpr int kCuentaFinal = 10;
// A turn that has not ended after this many rolls is cut short (sixes cannot repeat so long).
constexpr int kMaxRolls = 50;

std::string quoted(const std::string& s) {
    rapidjson::Value v(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    return qserver::toJson(v);
}

class OneTurn {
public:
    OneTurn(quindal::Game* g, int dice, const RollSource& next, std::function<int(int)> pick)
        : g_(g), c_(quindal::Quindal::config()), dice_(dice), next_(next), pick_(std::move(pick)) {}

    void play() {
        for (int roll = 0; roll < kMaxRolls && !won_; ++roll) {
            quindal::DatosJugador* d = g_->getTurno()->datos();
            std::vector<int> dados = next_(roll, g_->toString());
            if (static_cast<int>(dados.size()) != dice_) {
                refused_ = true;
                g_->pasarTurno();
                break;
            }
            if (d->allFichasHome()) dados[0] = kCincoForzado;
            quindal::Resultado* r = g_->tirada(dados, c_.tiradaDados);
            repite_ = r->getEvento2() == c_.eventoSeis;
            if (r->getEvento2() != c_.eventoTercerSeis) playRoll(dados);
            if (won_) break;
            if (!repite_) {
                g_->pasarTurno();
                break;
            }
        }
        g_->setEstado(won_ ? c_.estadoTerminada : c_.estadoEspera);
    }

    int xp() const { return xp_; }
    bool won() const { return won_; }
    bool refused() const { return refused_; }

private:
    struct Move {
        quindal::Ficha* ficha;
        quindal::Casilla* destino;
        int dado;
    };

    bool dobles() const { return dice_ == 2 && repite_; }

    void movesFor(int valor, int dado, std::vector<Move>* out) {
        quindal::DatosJugador* d = g_->getTurno()->datos();
        for (int i = 0; i < quindal::kFichasPorColor; ++i) {
            quindal::Recorrido path = g_->recorrido(d->ficha(i), valor, dobles());
            if (!path.empty()) out->push_back({d->ficha(i), path.back(), dado});
        }
    }

    // A roll: with two dice the player plays either die or both added, then the other die.
    void playRoll(const std::vector<int>& dados) {
        std::vector<Move> moves;
        movesFor(dados[0], 0, &moves);
        if (dados.size() == 2) {
            movesFor(dados[1], 1, &moves);
            movesFor(dados[0] + dados[1], -1, &moves);
        }
        if (moves.empty()) return;
        Move m = moves[static_cast<size_t>(pick_(static_cast<int>(moves.size())))];
        if (!move(m) || won_ || m.dado == -1 || dados.size() == 1) return;
        int otro = dados[m.dado == 0 ? 1 : 0];
        std::vector<Move> rest;
        movesFor(otro, m.dado == 0 ? 1 : 0, &rest);
        if (!rest.empty()) move(rest[static_cast<size_t>(pick_(static_cast<int>(rest.size())))]);
    }

    // Makes the move and plays the bonus counts it earns; false when the match was won.
    bool move(const Move& m) {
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
        g_->tirada({valor}, c_.tiradaCuenta);
        std::vector<Move> moves;
        movesFor(valor, 0, &moves);
        if (moves.empty()) return true;
        return move(moves[static_cast<size_t>(pick_(static_cast<int>(moves.size())))]);
    }

    quindal::Game* g_;
    const quindal::Config& c_;
    int dice_;
    const RollSource& next_;
    std::function<int(int)> pick_;
    bool refused_ = false;
    bool repite_ = false;
    int xp_ = 0;
    bool won_ = false;
};

// One board per thread: builders on different threads share nothing.
quindal::ModeloTablero* board() {
    thread_local quindal::ModeloTablero b;
    return &b;
}

}  // namespace

int TurnBuilder::pick(int n) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<int>((z ^ (z >> 31)) % static_cast<uint64_t>(n));
}

BuiltTurn TurnBuilder::play(const std::string& gameId, const std::string& data, int64_t version,
                            const std::string& colour, const std::vector<std::vector<int>>& rolls, int dice) {
    return play(
        gameId, data, version, colour,
        [&](int roll, const std::string&) {
            if (roll < static_cast<int>(rolls.size())) return rolls[static_cast<size_t>(roll)];
            std::vector<int> dados;
            for (int i = 0; i < dice; ++i) dados.push_back(1 + pick(quindal::kCarasDado));
            return dados;
        },
        dice);
}

BuiltTurn TurnBuilder::play(const std::string& gameId, const std::string& data, int64_t version,
                            const std::string& colour, const RollSource& next, int dice) {
    BuiltTurn out;
    auto* g = new quindal::Game();
    g->setRemote(true);
    g->setData(data);
    g->load(board());
    quindal::_Preferencias prefs;
    prefs.dices = dice;
    g->setPreferencias(prefs);
    std::string initial = g->toPosition();
    OneTurn turn(g, dice, next, [this](int n) { return pick(n); });
    if (g->getTurno() && g->getTurno()->datos()->colorName() == colour) turn.play();
    out.data = g->toString();
    out.turn = g->getTurno() ? g->getTurno()->datos()->colorName() : "";
    out.state = g->getEstado();
    out.xp = turn.xp();
    out.won = turn.won();
    out.refused = turn.refused();
    std::string tiradas = "[";
    for (const quindal::_Tirada* t : g->getTiradas()) {
        if (tiradas.size() > 1) tiradas += ",";
        tiradas += "{\"data\":" + quoted(t->data) + ",\"dice\":[";
        for (size_t i = 0; i < t->dice.size(); ++i) tiradas += (i ? "," : "") + std::to_string(t->dice[i]);
        tiradas += "]}";
    }
    tiradas += "]";
    g->release();
    engine::PoolManager::instance().drain();
    out.body = turnDocument(gameId, version, colour, out.turn, out.state, out.xp, out.data, tiradas, initial);
    return out;
}

std::string turnDocument(const std::string& gameId, int64_t version, const std::string& player,
                         const std::string& turn, int state, int xp, const std::string& data,
                         const std::string& tiradas, const std::string& initialData) {
    std::string body = "{\"version\":" + std::to_string(version) +
                       ",\"app\":true,\"game\":" + quoted(gameId) + ",\"player\":" + quoted(player) +
                       ",\"turn\":" + quoted(turn) + ",\"state\":" + std::to_string(state) +
                       ",\"xp\":" + std::to_string(xp) + ",\"data\":" + quoted(data);
    if (!initialData.empty()) body += ",\"initial_data\":" + quoted(initialData);
    return body + ",\"tiradas\":" + tiradas + "}";
}

std::string resignationDocument(const std::string& gameId, int64_t version, const std::string& player,
                                const std::string& data) {
    return "{\"version\":" + std::to_string(version) + ",\"app\":true,\"game\":" + quoted(gameId) +
           ",\"player\":" + quoted(player) + ",\"turn\":" + quoted(player) +
           ",\"state\":1,\"type\":1,\"data\":" + quoted(data) + ",\"tiradas\":[]}";
}

}  // namespace nimbotest
