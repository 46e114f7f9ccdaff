// The match screen's turn flow: the per-frame dispatcher over the match state, the roll, processing
// a roll or a bonus count, the move with its effects, the turn's end and the end of the match.
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "match/tablero_scene.h"
#include "rules/quindal.h"
#include "Velmorix.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"

using quindal::Casilla;
using quindal::Ficha;

namespace {

const char* const kEfectoMatar = "explosion2.plist";
const char* const kEfectoXp = "pickup.plist";
const char* const kSonidoMatar = "poof.m4a";
const char* const kSonidoXp = "pickup.m4a";
constexpr float kEscalaEfecto = 0.5f;
// The die that is forced when every piece of the player is at home.
constexpr int kDadoSalida = 5;

// "¡Ganan las rojas!" and kin, for the end panel.
const char* pluralColor(int color) {
    switch (color) {
        case quindal::kColorRed:
            return "rojas";
        case quindal::kColorGreen:
            return "verdes";
        case quindal::kColorYellow:
            return "amarillas";
        case quindal::kColorBlue:
            return "azules";
        default:
            return "";
    }
}

}  // namespace

quindal::DatosJugador* TableroScene::datosTurno() const {
    quindal::Jugador* j = game_ ? game_->getTurno() : nullptr;
    return j ? j->getDatosJugador() : nullptr;
}

std::string TableroScene::colorTurno() const {
    quindal::DatosJugador* d = datosTurno();
    return d ? d->getColor() : std::string();
}

void TableroScene::retainResultado(quindal::Resultado* r) {
    if (r) r->retain();
    releaseResultado();
    resultadoActual_ = r;
}

void TableroScene::releaseResultado() {
    if (resultadoActual_) resultadoActual_->release();
    resultadoActual_ = nullptr;
}

// Dispatcher

void TableroScene::onUpdate(float) {
    if (!game_) return;
    procesaNotificacionesPendientes();
    if (!game_) return;
    const quindal::Config& c = config();
    if (game_->getEstado() == c.estadoCargar) {
        loadGame();
    } else if (game_->getEstado() == c.estadoCreada) {
        initGame();
    } else if (game_->getEstado() == c.estadoMover) {
        moverFicha();
    } else if (game_->getEstado() == c.estadoTirar) {
        tirarDado();
    } else if (game_->getEstado() == c.estadoTerminada) {
        if (isLocal()) {
            finPartida();
        } else if (!finProcesado_) {
            velmorix::publishEvent("Game", "EndGame", 1);
            finProcesado_ = true;
            // Nothing more to press while the final turn is on its way to the end panel.
            setVisibleTirarDadoButton(false);
            setVisibleMoverFichaButton(false);
            setVisibleCambiarDadoButton(false);
            setVisibleCambiarFichaButton(false);
            velmorix::nb::sharedInstance()->setReload(true);
            velmorix::nb::sharedInstance()->setReloadPartidas(true);
            // The final turn; its answer shows the end panel.
            afterDelay(ENGINE_CALLFUNC(TableroScene::sendCallback));
        }
    }
}

void TableroScene::initGame() {
    if (!tablero_) return;
    game_->init(tablero_);
    if (isLocal()) tablero_->hideDetailButtons();
}

void TableroScene::loadGame() {
    if (!tablero_) return;
    game_->load(tablero_);
    if (game_->getPreferencias().dices == 2) {
        tablero_->dosDado();
    } else {
        tablero_->unDado();
    }
    if (isLocal()) {
        tablero_->hideDetailButtons();
        return;
    }
    loadGameRemoto();
}

void TableroScene::startTimerTurno(int event) {
    if (!tablero_) return;
    // One timer at a time: a timer left over from an offer nobody could use must not fire later.
    if (tablero_->getCurrentTimer()) tablero_->stopTimer();
    tablero_->startTimer(colorTurno(), event);
}

void TableroScene::tirarDado() {
    setVisibleMoverFichaButton(false);
    setVisibleCambiarDadoButton(false);
    setVisibleCambiarFichaButton(false);
    movimientoOfrecido_ = false;
    game_->setEstado(config().estadoEspera);
    dadosDisponibles_.clear();
    if (isLocal()) {
        setVisibleTirarDadoButton(true);
        startTimerTurno(config().estadoTirar);
        return;
    }
    setVisibleTirarDadoButton(false);
    if (trickButton_) trickButton_->setVisible(false);
    muestraTurno();
    if (esMiTurno()) {
        setVisibleTirarDadoButton(true);
        setVisibleNodes({reloadButton_, reloadButtonLabel_}, false);
    } else if (turnoMioAlCargar_) {
        // This device's player has just finished the turn it loaded: it leaves the device.
        afterDelay(ENGINE_CALLFUNC(TableroScene::sendCallback));
    }
}

void TableroScene::onTirarDadoPressed(engine::Ref*) {
    if (!game_ || !tablero_) return;
    playButtonSound();
    if (tablero_->getCurrentTimer()) tablero_->stopTimer();
    for (engine::Node* n : {static_cast<engine::Node*>(ultimoTurnoButton_),
                            static_cast<engine::Node*>(ultimoTurnoButtonLabel1_),
                            static_cast<engine::Node*>(ultimoTurnoButtonLabel2_)}) {
        if (n) n->setVisible(false);
    }
    setVisibleTirarDadoButton(false);
    if (trickButton_) trickButton_->setVisible(false);
    setVisibleMoverFichaButton(false);
    setVisibleCambiarDadoButton(false);
    setVisibleCambiarFichaButton(false);
    game_->setEstado(config().estadoEspera);
    tablero_->focusDices();
    std::vector<int> values;
    // The dice kept for this match come back, so leaving before the turn was sent changes nothing.
    if (!isLocal() && !repiteTirada_) values = dadosOnline();
    quindal::DatosJugador* d = datosTurno();
    if (d && d->allFichasHome()) {
        if (values.empty()) values.push_back(kDadoSalida);
        values[0] = kDadoSalida;
    }
    tablero_->tirarDado(values);
}

void TableroScene::onTirarDadoComplete(int value) {
    if (!game_) return;
    if (animando_) {
        onDadoReplayComplete();
        return;
    }
    dadosDisponibles_.push_back(value);
    if (static_cast<int>(dadosDisponibles_.size()) < game_->getPreferencias().dices) return;
    eligeDado();
    tipoTirada_ = config().tiradaDados;
    // Only the first roll of a visit is kept: it is the one a reopened match rolls again.
    if (!isLocal() && !repiteTirada_) guardaDados();
    closeDetail();
    procesarTirada();
}

void TableroScene::procesarTirada() {
    if (!game_) return;
    const quindal::Config& c = config();
    const std::vector<int> values = tipoTirada_ == c.tiradaCuenta ? std::vector<int>{valorTirada_} : dadosDisponibles_;
    retainResultado(game_->tirada(values, tipoTirada_));
    quindal::Resultado* r = resultadoActual_;
    if (tipoTirada_ == c.tiradaDados) repiteTirada_ = r && r->getEvento2() == c.eventoSeis;
    if (r && r->getEvento2() == c.eventoTercerSeis) {
        if (Ficha* f = r->getFicha()) {
            fichaMuerta(f);
            colocarSprite(f);
        }
        siguienteTurno();
    } else {
        seleccionaFichas();
        if (!fichasDisponibles_.empty()) {
            game_->setEstado(c.estadoMover);
        } else if (static_cast<int>(dadosDisponibles_.size()) == 2) {
            consumeDado();
        } else {
            siguienteTurno();
        }
    }
    releaseResultado();
}

void TableroScene::moverSprite(engine::Sprite* sprite, const engine::Point& to) {
    if (!sprite) return;
    sprite->stopActionByTag(kTagMoverFicha);
    const float seconds = static_cast<float>(config().duracionMovimiento);
    // With no movement time the piece jumps at once, so the picture and the rules never disagree.
    if (seconds <= 0) sprite->setPosition(to);
    engine::Action* move = engine::Sequence::create(
        engine::MoveTo::create(seconds, to),
        engine::CallFuncNAction::create(this, ENGINE_CALLFUNCN(TableroScene::onMoveFichaComplete)));
    move->setTag(kTagMoverFicha);
    sprite->runAction(move);
}

void TableroScene::colocarSprite(Ficha* f) {
    if (!f || !f->getCasilla()) return;
    moverSprite(f->getSprite(), f->getCasilla()->getPosicion(f));
}

void TableroScene::confirmarTirada() {
    if (!game_) return;
    const quindal::Config& c = config();
    quitarMarcador();
    if (fichaSeleccionada_ && tablero_) tablero_->disableTurno(fichaSeleccionada_);
    arrastrando_ = false;
    movimientoOfrecido_ = false;
    Ficha* f = fichaSeleccionada_;
    Casilla* to = destino(f);
    if (!f || !to) {
        moverSinFicha();
        return;
    }
    Casilla* from = f->getCasilla();
    retainResultado(game_->movimiento(f, to));
    quindal::Resultado* r = resultadoActual_;
    const int ev = r ? r->getEvento() : c.eventoNinguno;
    const int ev2 = r ? r->getEvento2() : c.eventoNinguno;
    if (ev2 == c.eventoCompartir || ev2 == c.eventoBarrera) {
        if (Ficha* other = r->getFicha()) moverSprite(other->getSprite(), to->getPosicion(other));
    }
    if (ev2 == c.eventoMatar || ev2 == c.eventoMatarEnSalida) {
        if (Ficha* dead = r->getFicha()) {
            fichaMuerta(dead);
            colocarSprite(dead);
        }
    }
    if ((ev == c.eventoAbrirBarrera || ev == c.eventoDejarPareja) && from) {
        for (Ficha* other : {from->getFicha1(), from->getFicha2()}) {
            if (other && other != f) {
                moverSprite(other->getSprite(), from->getPosicion(other));
                break;
            }
        }
    }
    int code = c.postNada;
    if (ev2 == c.eventoMatarEnSalida || ev2 == c.eventoMatar) {
        code = c.postCuenta20;
    } else if (ev2 == c.eventoCasillaFinal) {
        code = c.postCuenta10;
    } else if (ev2 == c.eventoGanar) {
        code = c.postFinPartida;
    }
    postProcesaTirada(code);
    releaseResultado();
}

void TableroScene::fichaMuerta(Ficha* ficha) {
    if (!ficha || !tablero_) return;
    if (isLocal() || (ficha->getColor() == getMyColor() && !getMyColor().empty()))
        engine::AudioEngine::getInstance()->playEffect(kSonidoMatar);
    engine::ParticleSystem* effect = engine::ParticleSystem::create(kEfectoMatar);
    if (!effect) return;
    effect->setScale(kEscalaEfecto);
    effect->setPosition(ficha->getPosicion());
    tablero_->addChild(effect, 20);
    effect->resetSystem();
    effect->runAction(engine::Sequence::create(
        engine::DelayTime::create(kDuracionEfecto),
        engine::CallFuncNAction::create(this, ENGINE_CALLFUNCN(TableroScene::onMatarAnimationComplete))));
}

void TableroScene::postProcesaTirada(int code) {
    const quindal::Config& c = config();
    colocarSprite(fichaSeleccionada_);
    if (code == c.postCuenta20) {
        addXP(c.xpMatar);
        repiteTurno(20);
    } else if (code == c.postCuenta10) {
        addXP(c.xpCasillaFinal);
        repiteTurno(10);
    } else if (code == c.postFinPartida) {
        addXP(c.xpGanar);
        game_->setEstado(c.estadoTerminada);
    } else if (dadosDisponibles_.size() == 1 || dadoSeleccionado_ == -1) {
        siguienteTurno();
    } else {
        afterDelay(ENGINE_CALLFUNC(TableroScene::consumeDado));
    }
}

void TableroScene::repiteTurno(int count) {
    valorTirada_ = count;
    tipoTirada_ = config().tiradaCuenta;
    if (tablero_) tablero_->unfocusDices();
    afterDelay(ENGINE_CALLFUNC(TableroScene::procesarTirada));
}

void TableroScene::siguienteTurno() {
    if (!game_) return;
    if (!repiteTirada_) game_->pasarTurno();
    game_->setEstado(config().estadoTirar);
    fichasDisponibles_.clear();
    fichaSeleccionada_ = nullptr;
    movimientoOfrecido_ = false;
}

void TableroScene::addXP(int points) {
    if (!game_ || !game_->getRemote()) return;
    engine::AudioEngine::getInstance()->playEffect(kSonidoXp);
    xpGanada_ += points;
    if (engine::ParticleSystem* effect = engine::ParticleSystem::create(kEfectoXp); effect && meXpIcon_ &&
                                                                                   meXpIcon_->getParent()) {
        effect->setPosition(meXpIcon_->getPosition());
        effect->resetSystem();
        effect->setScale(kEscalaEfecto);
        meXpIcon_->getParent()->addChild(effect);
        effect->runAction(engine::Sequence::create(
            engine::DelayTime::create(kDuracionEfecto),
            engine::CallFuncNAction::create(this, ENGINE_CALLFUNCN(TableroScene::onRemoveFromParentComplete))));
    }
    muestraXp();
}

void TableroScene::finPartida() {
    setVisibleTirarDadoButton(false);
    for (engine::Node* n :
         {static_cast<engine::Node*>(trickButton_), static_cast<engine::Node*>(ultimoTurnoButton_),
          static_cast<engine::Node*>(ultimoTurnoButtonLabel1_), static_cast<engine::Node*>(ultimoTurnoButtonLabel2_)}) {
        if (n) n->setVisible(false);
    }
    setVisibleMoverFichaButton(false);
    setVisibleCambiarDadoButton(false);
    setVisibleCambiarFichaButton(false);
    movimientoOfrecido_ = false;
    if (tablero_ && tablero_->getCurrentTimer()) tablero_->stopTimer();
    ModalAlert::unblock(this);
    if (tablero_) tablero_->disableDetailButtons();
    disableActionButtons();
    game_->setEstado(config().estadoEspera);
    panelAbierto_ = "Fin";
    // The end panel's sequence takes over from a loading one that has not finished.
    paraLoading();
    if (ganadorLabel_) {
        quindal::DatosJugador* d = datosTurno();
        const int color = d ? d->getColorIndex() : quindal::kNoColor;
        ganadorLabel_->setString(color == quindal::kNoColor ? "" : std::string("¡Ganan las ") + pluralColor(color) + "!");
    }
    runSequence("Fin");
}

void TableroScene::onTimerComplete(int event) {
    closeDetail();
    if (event == config().estadoTirar) {
        onTirarDadoPressed(nullptr);
    } else if (event == config().estadoMover) {
        onMoverFichaPressed(nullptr);
    }
}

void TableroScene::onMoveFichaComplete(engine::Node*) { ENGINE_LOGD("onMoveFichaComplete"); }

void TableroScene::onMatarAnimationComplete(engine::Node* node) {
    ENGINE_LOGD("onMatarAnimationComplete");
    if (node) node->removeFromParent();
}

void TableroScene::onRemoveFromParentComplete(engine::Node* node) {
    if (node) node->removeFromParent();
}
