// The match screen's move history replay: the other players' turns since this device's last one are
// fetched when a match loads, and the last-turn button replays them on the board, rolling their dice
// and showing the position after each roll, with input blocked while it runs.
#include <cmath>

#include "engine/actions.h"
#include "engine/json.h"
#include "engine/log.h"
#include "match/movimiento_ficha.h"
#include "match/tablero_scene.h"
#include "nimbo_sdk_data.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/ajustes.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"

namespace {

const char* const kTextoErrorTurnos =
    "Se ha producido un error cargando las últimas tiradas. ¿Quieres reintentarlo?";
// The closing step of a replay carries this single die value.
constexpr int kDadoCierre = 0;

// A picture closer than this to its place in a step does not move, in points.
constexpr float kQuieta = 0.5f;
// The longest way a piece can walk in one step: a bonus of 20 plus a sum of two dice, and more.
constexpr int kMaxPasosCamino = 80;
// The pause after a step's pieces have arrived, as the position viewer makes it, in seconds.
constexpr float kEsperaPaso = 0.5f;
// A piece with no way found goes straight to its place in this long.
constexpr float kDuracionDirecta = 0.25f;

float coordenada(double fraction, float total) {
    const double v = fraction * total;
    return std::isfinite(v) && std::fabs(v) < 1e7 ? static_cast<float>(v) : 0.0f;
}

}  // namespace

void TableroScene::getUltimosTurnos() {
    const std::optional<std::string> stored =
        sys::LocalStorage::sharedInstance()->getItem("version-" + partidaId());
    const long long v = stored ? std::atoll(stored->c_str()) : 0;
    runSequence("LoadingIn");
    NimboSDKData::search("Turnos", online::consultaTurnos(partidaId(), getMyColor(), v), 0, "{'version':1}",
                         0, this, NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackSearchTurnosEnded));
}

void TableroScene::onNimboCallbackSearchTurnosEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_) return;
    runSequence("LoadingOut");
    std::optional<std::vector<_Turno>> turnos = ok && answer ? online::leeTurnos(*answer) : std::nullopt;
    if (!turnos) {
        setVisibleUltimoTurno(false);
        ModalAlert::ask(kTextoErrorTurnos, this, this,
                        ENGINE_CALLFUNC(TableroScene::onModalAlertCallbackGetTurnos),
                        ENGINE_CALLFUNC(TableroScene::nothing));
        return;
    }
    ultimosTurnos_ = std::move(*turnos);
    setVisibleUltimoTurno(!ultimosTurnos_.empty() && !animando_);
}

void TableroScene::onModalAlertCallbackGetTurnos() {
    if (!cerrando_) getUltimosTurnos();
}

void TableroScene::onVerMovimientosPressed(engine::Ref*) {
    playButtonSound();
    if (!game_ || !game_->getRemote() || !tablero_ || ultimosTurnos_.empty() || animando_) return;
    pasosAnimacion_.clear();
    pasoPorOrdenador_.clear();
    for (const _Turno& t : ultimosTurnos_) {
        const rapidjson::Value* e = t.porOrdenador ? entrada(t.jugador) : nullptr;
        const std::string por = e ? online::nombreCorto(qjson::lenientText(*e, "nickname").value_or(""),
                                                        kMaxNombreTurno, kCorteNombreTurno)
                                  : "";
        for (const quindal::_Tirada& tirada : t.tiradas) {
            pasosAnimacion_.push_back(tirada);
            pasoPorOrdenador_.push_back(por);
        }
    }
    pasosAnimacion_.push_back(quindal::_Tirada{{kDadoCierre}, game_->toPosition()});
    pasoPorOrdenador_.push_back("");
    tablero_->focusDices();
    animando_ = true;
    pasoActual_ = 0;
    dadosTerminados_ = 0;
    game_->view(ultimosTurnos_.front().initialData, false, nullptr, this);
    if (pasosAnimacion_.size() == 1) {
        verPaso(pasosAnimacion_.front().data);
        return;
    }
    setVisibleUltimoTurno(false);
    ModalAlert::block(this);
    muestraPaso();
}

// Rolls the step's dice (their end shows its position), or shows a bonus count's position at once.
void TableroScene::muestraPaso() {
    muestraPlazo();
    const quindal::_Tirada& paso = pasosAnimacion_[static_cast<size_t>(pasoActual_)];
    if (online::sonDados(paso.dice)) {
        dadosTerminados_ = 0;
        tablero_->tirarDado(paso.dice);
        return;
    }
    verPaso(paso.data);
}

// The square whose centre lies nearest to a point of the board.
quindal::Casilla* TableroScene::casillaCercana(const engine::Vec2& p) const {
    quindal::Casilla* best = nullptr;
    float bestD = 0;
    for (int n = 1; n < tablero_->casillaCount(); ++n) {
        quindal::Casilla* c = tablero_->getCasilla(n);
        if (!c) continue;
        const engine::Point l = c->getLocation();
        const float d = std::hypot(l.x - p.x, l.y - p.y);
        if (!best || d < bestD) best = c, bestD = d;
    }
    return best;
}

// The squares a piece of the colour walks from one square to another, the first left out; empty
// when the second cannot be reached going forward.
std::vector<engine::Vec2> TableroScene::caminoReplay(int color, quindal::Casilla* desde,
                                                     quindal::Casilla* hasta) const {
    std::vector<engine::Vec2> centros;
    quindal::Casilla* c = desde;
    for (int i = 0; i < kMaxPasosCamino && c && c != hasta; ++i) {
        const int n = c->getNumero();
        quindal::Casilla* next = nullptr;
        if (c->isInicio()) {
            next = tablero_->primeraCasilla(color);
        } else if (n == tablero_->puntoEntrada(color)) {
            next = tablero_->casillaRectaFinal(1, color);
        } else if (c->isRectaFinal()) {
            for (int k = 1; k <= quindal::kCasillasRecta; ++k) {
                if (tablero_->casillaRectaFinal(k, color) == c)
                    next = tablero_->casillaRectaFinal(k + 1, color);
            }
        } else if (c->isNormal()) {
            next = tablero_->getCasilla(n % quindal::kUltimaCasillaPista + 1);
        }
        c = next;
        if (c) centros.push_back(c->getLocation());
    }
    return c == hasta ? centros : std::vector<engine::Vec2>{};
}

// Shows a step's position the way moves are seen in play: each piece that moves walks its way square
// by square, a piece sent home flies there; then the next step.
void TableroScene::verPaso(const std::string& position) {
    engine::Sprite* imagen = tablero_->getBoardImage();
    const engine::Size size = imagen ? imagen->getContentSize() : config().tablero.size;
    const engine::JsonDictionary d = engine::JsonDictionary::parse(position);
    const float segundos = velmorix::segundosPorCasilla(velmorix::leerAjustes().velocidad);
    float duracion = 0;
    for (const auto& [color, j] : game_->getJugadores()) {
        if (!j) continue;
        const std::string kx = color + ".x";
        const std::string ky = color + ".y";
        const int ci = config().colorIndex(color);
        quindal::DatosJugador* datos = j->getDatosJugador();
        for (quindal::Ficha* f :
             {datos->getFicha1(), datos->getFicha2(), datos->getFicha3(), datos->getFicha4()}) {
            engine::Sprite* s = f ? f->getSprite() : nullptr;
            if (!s) continue;
            const int i = f->getNumero() - 1;
            const engine::Vec2 to(coordenada(d.getFloatAt(kx.c_str(), i), size.width),
                                  coordenada(d.getFloatAt(ky.c_str(), i), size.height));
            const engine::Vec2 from = s->getPosition();
            if (std::hypot(to.x - from.x, to.y - from.y) < kQuieta) continue;
            quindal::Casilla* a = casillaCercana(from);
            quindal::Casilla* b = casillaCercana(to);
            std::vector<engine::Vec2> camino =
                a && b && a != b ? caminoReplay(ci, a, b) : std::vector<engine::Vec2>{};
            float t = 0;
            if (b && b->isInicio() && a && !a->isInicio()) {
                t = volar(s, to, nullptr);
            } else if (!camino.empty()) {
                t = andar(s, pasosDelRecorrido(camino, to), segundos, nullptr);
            } else {
                s->stopActionByTag(kTagMoverFicha);
                engine::Action* move = engine::MoveTo::create(kDuracionDirecta, to);
                move->setTag(kTagMoverFicha);
                s->runAction(move);
                t = kDuracionDirecta;
            }
            duracion = std::max(duracion, t);
        }
    }
    runAction(engine::Sequence::create(
        engine::DelayTime::create(duracion + kEsperaPaso),
        engine::CallFuncAction::create(this, ENGINE_CALLFUNC(TableroScene::animateStep))));
}

void TableroScene::onDadoReplayComplete() {
    if (pasoActual_ < 0 || static_cast<size_t>(pasoActual_) >= pasosAnimacion_.size()) return;
    const quindal::_Tirada& paso = pasosAnimacion_[static_cast<size_t>(pasoActual_)];
    ++dadosTerminados_;
    if (dadosTerminados_ == static_cast<int>(paso.dice.size())) verPaso(paso.data);
}

void TableroScene::animateStep() {
    if (cerrando_ || !animando_) return;
    ++pasoActual_;
    if (static_cast<size_t>(pasoActual_) >= pasosAnimacion_.size()) {
        animando_ = false;
        pasoActual_ = 0;
        dadosTerminados_ = 0;
        pasosAnimacion_.clear();
        pasoPorOrdenador_.clear();
        muestraPlazo();
        ModalAlert::unblock(this);
        setVisibleUltimoTurno(!ultimosTurnos_.empty());
        return;
    }
    muestraPaso();
}
