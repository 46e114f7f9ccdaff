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

// A picture closer than this to its place in a step does not move, in points.
constexpr float kQuieta = 0.5f;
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
    const std::optional<std::string> stored = servicios_.almacen()->getItem("version-" + partidaId());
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
    repeticion_.ponTurnos(std::move(*turnos));
    setVisibleUltimoTurno(!repeticion_.turnos().empty() && !repeticion_.animando());
}

void TableroScene::onModalAlertCallbackGetTurnos() {
    if (!cerrando_) getUltimosTurnos();
}

void TableroScene::onVerMovimientosPressed(engine::Ref*) {
    playButtonSound();
    if (!game_ || !game_->getRemote() || !tablero_ || repeticion_.turnos().empty() || repeticion_.animando())
        return;
    repeticion_.empieza(
        [this](const _Turno& t) {
            const rapidjson::Value* e = t.porOrdenador ? entrada(t.jugador) : nullptr;
            return e ? online::nombreCorto(qjson::lenientText(*e, "nickname").value_or(""), kMaxNombreTurno,
                                           kCorteNombreTurno)
                     : std::string();
        },
        game_->toPosition());
    tablero_->focusDices();
    game_->view(repeticion_.turnos().front().initialData, false, nullptr, this);
    if (repeticion_.numPasos() == 1) {
        verPaso(repeticion_.paso().data);
        return;
    }
    setVisibleUltimoTurno(false);
    ModalAlert::block(this);
    muestraPaso();
}

// Rolls the step's dice (their end shows its position), or shows a bonus count's position at once.
void TableroScene::muestraPaso() {
    muestraPlazo();
    const quindal::_Tirada& paso = repeticion_.paso();
    if (online::sonDados(paso.dice)) {
        repeticion_.tiraDados();
        tablero_->tirarDado(paso.dice);
        return;
    }
    verPaso(paso.data);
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
            quindal::Casilla* a = Repeticion::casillaCercana(*tablero_, from);
            quindal::Casilla* b = Repeticion::casillaCercana(*tablero_, to);
            std::vector<engine::Vec2> camino =
                a && b && a != b ? Repeticion::camino(*tablero_, ci, a, b) : std::vector<engine::Vec2>{};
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
    if (repeticion_.dadoEnReposo()) verPaso(repeticion_.paso().data);
}

void TableroScene::animateStep() {
    if (cerrando_ || !repeticion_.animando()) return;
    if (!repeticion_.siguiente()) {
        muestraPlazo();
        ModalAlert::unblock(this);
        setVisibleUltimoTurno(!repeticion_.turnos().empty());
        return;
    }
    muestraPaso();
}
