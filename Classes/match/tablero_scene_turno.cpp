// The match screen's turn flow: the per-frame dispatcher over the match state, the roll, processing
// a roll or a bonus count, the move with its effects, the turn's end and the end of the match.
#include <algorithm>

#include "Velmorix.h"
#include "board/dado.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "match/movimiento_ficha.h"
#include "match/puestos.h"
#include "match/tablero_scene.h"
#include "rules/quindal.h"
#include "shell/ajustes.h"
#include "shell/contorno.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"

using quindal::Casilla;
using quindal::Ficha;

namespace {

const char* const kBotonOtraVez = "jugarOtraVezButton";

engine::Node* buscaNodo(engine::Node* root, const std::string& name) {
    if (root->getName() == name) return root;
    for (engine::Node* c : root->getChildren()) {
        if (engine::Node* n = buscaNodo(c, name)) return n;
    }
    return nullptr;
}

const char* const kEfectoMatar = "explosion2.plist";
const char* const kEfectoXp = "pickup.plist";
const char* const kSonidoMatar = "poof.m4a";
const char* const kSonidoXp = "pickup.m4a";
// The count played after a capture or a goal, shown over the die.
const char* const kFuenteCuenta = "Helvetica-Bold";
constexpr float kTamanoCuenta = 26;
constexpr float kSombraCuenta = 1.5f;
constexpr int kTagTextoCuenta = 1;
constexpr int kTagSombraCuenta = 2;
constexpr float kEscalaEfecto = 0.5f;
const char* const kTextoSinPartida = "No se ha podido recuperar la partida.";

// The corner of the turn: a frame over the colour's quarter of the board.
const char* const kEsquinaTurno = "esquinaTurno.png";
// The board picture's wooden frame, in points, which the quarter's frame stays inside.
constexpr float kBordeTablero = 8;
constexpr int kZOrderEsquina = 0;

// "Rojo" and kin, as the set-up screen names the colours, and the plural of "¡Ganan las rojas!", in
// the colour order.
const char* const kNombresColor[quindal::kColorCount] = {"Rojo", "Verde", "Amarillo", "Azul"};
const char* const kPluralesColor[quindal::kColorCount] = {"rojas", "verdes", "amarillas", "azules"};

const char* nombreColor(int color) {
    return color >= 0 && color < quindal::kColorCount ? kNombresColor[color] : "";
}

const char* pluralColor(int color) {
    return color >= 0 && color < quindal::kColorCount ? kPluralesColor[color] : "";
}

// The places on the end panel: a row each, this far apart, in points.
constexpr float kAltoPuesto = 24;
constexpr float kTamanoPuesto = 15;
constexpr float kEscalaFichaPuesto = 0.6f;
// Light colours (yellow) are darkened to this much to read on the light panel.
constexpr float kTintaClara = 150;
constexpr float kOscurecerTinta = 0.7f;

// The colour's tint, dark enough for text on the light panel.
engine::Color3B tintaSobrePanel(const std::string& color) {
    auto it = quindal::Quindal::config().coloresJugador.find(color);
    if (it == quindal::Quindal::config().coloresJugador.end()) return {70, 45, 25};
    const float luma = 0.299f * it->second.r + 0.587f * it->second.g + 0.114f * it->second.b;
    const float k = luma > kTintaClara ? kOscurecerTinta : 1.0f;
    auto dark = [k](uint8_t v) { return static_cast<uint8_t>(v * k); };
    return {dark(it->second.r), dark(it->second.g), dark(it->second.b)};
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

quindal::Turno& TableroScene::turno() {
    if (!turno_ || &turno_->game() != game_) turno_ = std::make_unique<quindal::Turno>(*game_);
    return *turno_;
}

// Dispatcher

void TableroScene::onUpdate(float) {
    if (!game_) return;
    procesaNotificacionesPendientes();
    if (!game_) return;
    const quindal::Config& c = config();
    if (game_->getEstado() != c.estadoEspera) engine::Director::getInstance()->setNeedsRedraw();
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
            servicios_.cache()->setReload(true);
            servicios_.cache()->setReloadPartidas(true);
            // The final turn; its answer shows the end panel.
            afterDelay(ENGINE_CALLFUNC(TableroScene::sendCallback));
        }
    }
}

void TableroScene::initGame() {
    if (!tablero_) return;
    game_->init(tablero_);
    turno_.reset();
    if (isLocal()) tablero_->hideDetailButtons();
}

void TableroScene::loadGame() {
    if (!tablero_) return;
    const bool local = isLocal();
    game_->load(tablero_);
    // The players were made again: the turn starts over on them.
    turno_.reset();
    // A kept local match is played on this device again: its players are local, with their timers.
    if (local) {
        for (auto& [color, j] : game_->getJugadores()) j->setTipo(config().tipoLocal);
        // Only a match kept at the start of a turn, with its players, can go on; anything else the
        // store holds is dropped and the player told, back on the menu.
        if (game_->getEstado() != config().estadoTirar || game_->getJugadores().size() < 2 ||
            !game_->getTurno()) {
            ENGINE_LOGW("TableroScene: the kept match cannot be resumed (state %d, %zu players)",
                        game_->getEstado(), game_->getJugadores().size());
            borrarPartidaLocal(*servicios_.almacen());
            game_->setEstado(config().estadoEspera);
            ModalAlert::tell(kTextoSinPartida, this, this,
                             ENGINE_CALLFUNC(TableroScene::onModalAlertCallbackSalirSi));
            return;
        }
    }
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
    // Players who want all the time they like switch the local turn timer off in the settings.
    const int segundos = velmorix::leerAjustes().segundosTurno;
    if (isLocal() && segundos == 0) return;
    // One timer at a time: a timer left over from an offer nobody could use must not fire later.
    if (tablero_->getCurrentTimer()) tablero_->stopTimer();
    tablero_->startTimer(colorTurno(), event, isLocal() ? segundos : 0);
}

void TableroScene::tirarDado() {
    // A turn that has passed gives way to the next player's; a repeat goes on in the same one.
    if (turno().terminado()) turno().empezar();
    // Every turn of a local match begins kept, so leaving or a restart loses at most this turn.
    if (isLocal())
        guardarPartidaLocal(*servicios_.almacen(), {game_->toString(), avatares_, ordenadores_.niveles()});
    mostrarCuenta(0);
    mostrarTurno();
    setVisibleMoverFichaButton(false);
    setVisibleCambiarDadoButton(false);
    setVisibleCambiarFichaButton(false);
    movimientoOfrecido_ = false;
    game_->setEstado(config().estadoEspera);
    dadosDisponibles_.clear();
    if (isLocal()) {
        if (ordenadorTira()) return;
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
    // Online the server deals the dice: the roll goes on when they arrive.
    if (!isLocal()) {
        pideDados();
        return;
    }
    tablero_->tirarDado(dadosForzados({}));
}

// The dice show the five the rules force on a player whose pieces are all at home.
std::vector<int> TableroScene::dadosForzados(std::vector<int> values) {
    if (game_ && turno().cincoForzado()) {
        if (values.empty()) values.push_back(0);
        values[0] = turno().primerDado(values[0]);
    }
    return values;
}

void TableroScene::onTirarDadoComplete(int value) {
    if (!game_) return;
    if (repeticion_.animando()) {
        onDadoReplayComplete();
        return;
    }
    dadosDisponibles_.push_back(value);
    if (static_cast<int>(dadosDisponibles_.size()) < game_->getPreferencias().dices) return;
    // Only the first roll of a visit is kept: it is the one a reopened match rolls again.
    if (!isLocal() && !turno().repite()) guardaDados();
    closeDetail();
    tirar();
}

void TableroScene::tirar(bool forzar) {
    turno().tirar(dadosDisponibles_.data(), static_cast<int>(dadosDisponibles_.size()), forzar);
    procesarTirada();
}

// What the roll did: the third six's penalty, the moves it offers, or nothing to play.
void TableroScene::procesarTirada() {
    if (!game_) return;
    const quindal::Config& c = config();
    quindal::Turno& t = turno();
    const quindal::Paso* tercero = nullptr;
    for (int i = 0; i < t.numPasos(); ++i) {
        if (t.paso(i).tipo == quindal::Paso::TercerSeis) tercero = &t.paso(i);
    }
    if (tercero) {
        // The piece flies home before the turn passes, so the player sees what the third six cost;
        // the piece it shared its square with takes the middle.
        Ficha* f = tercero->ficha;
        if (tercero->desde) colocarFichas(tercero->desde);
        if (f && f->getSprite() && f->getCasilla()) {
            anunciaEvento(EventoRegla::TercerSeis);
            fichaMuerta(f);
            ++animaciones_;
            engine::WeakRef<TableroScene> self(this);
            volar(f->getSprite(), f->getCasilla()->getPosicion(f), [self]() {
                if (TableroScene* s = self.get()) {
                    --s->animaciones_;
                    s->siguienteTurno();
                }
            });
        } else {
            siguienteTurno();
        }
        return;
    }
    if (t.fase() != quindal::Turno::Fase::Elegir) {
        anunciaEvento(EventoRegla::SinMovimiento);
        siguienteTurno();
        return;
    }
    eligeDado();
    seleccionaFichas();
    game_->setEstado(c.estadoMover);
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

void TableroScene::colocarFichas(Casilla* casilla) {
    for (Ficha* f : {casilla->getFicha1(), casilla->getFicha2()}) colocarSprite(f);
}

void TableroScene::confirmarTirada() {
    // One move at a time: a second press while the piece walks would move it again.
    if (!game_ || isAnimando()) return;
    const quindal::Config& c = config();
    setVisibleMoverFichaButton(false);
    setVisibleCambiarFichaButton(false);
    setVisibleCambiarDadoButton(false);
    quitarMarcador();
    quitarMarcasMovibles();
    if (fichaSeleccionada_ && tablero_) tablero_->disableTurno(fichaSeleccionada_);
    const bool soltada = arrastrando_;
    arrastrando_ = false;
    movimientoOfrecido_ = false;
    Ficha* f = fichaSeleccionada_;
    quindal::Turno& t = turno();
    const int jugada = t.fase() == quindal::Turno::Fase::Elegir && f ? t.buscar(f, dadoSeleccionado_) : -1;
    if (jugada < 0) {
        moverSinFicha();
        return;
    }
    // The squares to walk through, read before the rules move anything.
    const quindal::Recorrido path = game_->recorrido(f, valorTirada_, t.dobles());
    std::vector<engine::Vec2> centros;
    for (int i = 0; i < path.size(); ++i) centros.push_back(path[i]->getLocation());
    Casilla* to = t.jugada(jugada).destino;
    if (centros.empty()) centros.push_back(to->getLocation());
    t.jugar(jugada);

    Llegada llegada;
    llegada.ficha = f;
    llegada.destino = to;
    llegada.code = c.postNada;
    for (int i = 0; i < t.numPasos(); ++i) {
        const quindal::Paso& p = t.paso(i);
        llegada.xp += p.xp;
        if (p.tipo == quindal::Paso::Movimiento) {
            const quindal::Desenlace& r = p.desenlace;
            if (r.evento2 == c.eventoCompartir || r.evento2 == c.eventoBarrera) llegada.companera = r.ficha;
            // The piece left behind on the origin takes the middle of its square as soon as the mover goes.
            if ((r.evento == c.eventoAbrirBarrera || r.evento == c.eventoDejarPareja) && p.desde) {
                for (Ficha* other : {p.desde->getFicha1(), p.desde->getFicha2()}) {
                    if (other && other != f) {
                        moverSprite(other->getSprite(), p.desde->getPosicion(other));
                        break;
                    }
                }
            }
        } else if (p.tipo == quindal::Paso::Captura) {
            llegada.muerta = p.ficha;
            llegada.code = c.postCuenta20;
        } else if (p.tipo == quindal::Paso::Meta) {
            llegada.code = c.postCuenta10;
        } else if (p.tipo == quindal::Paso::Gana) {
            llegada.code = c.postFinPartida;
            // The end waits for the walk: the dispatcher learns of it in postProcesaTirada.
            game_->setEstado(c.estadoEspera);
        }
    }

    // The flow waits for the walk: it goes on from alLlegar.
    ++animaciones_;
    const engine::Vec2 final = to->getPosicion(f);
    const std::vector<engine::Vec2> pasos =
        soltada ? std::vector<engine::Vec2>{final} : pasosDelRecorrido(centros, final);
    const float segundos =
        soltada ? kSegundosAsentarse : velmorix::segundosPorCasilla(velmorix::leerAjustes().velocidad);
    engine::WeakRef<TableroScene> self(this);
    andar(f->getSprite(), pasos, segundos, [self, llegada]() {
        if (TableroScene* s = self.get()) s->alLlegar(llegada);
    });
}

void TableroScene::alLlegar(const Llegada& llegada) {
    const quindal::Config& c = config();
    Ficha* f = llegada.ficha;
    if (Ficha* other = llegada.companera)
        moverSprite(other->getSprite(), llegada.destino->getPosicion(other));
    if (f && f->getCasilla() && f->getSprite()) f->getSprite()->setPosition(f->getCasilla()->getPosicion(f));
    if (f && f->getSprite() && tablero_ &&
        (llegada.code == c.postCuenta20 || llegada.code == c.postCuenta10)) {
        premioFlotante(tablero_, llegada.code == c.postCuenta20 ? "+20" : "+10",
                       f->getSprite()->getPosition(), kZOrderPremio);
    }
    float espera = 0;
    if (Ficha* dead = llegada.muerta; dead && dead->getSprite() && dead->getCasilla()) {
        fichaMuerta(dead);
        espera = volar(dead->getSprite(), dead->getCasilla()->getPosicion(dead), nullptr);
    }
    const int code = llegada.code;
    const int xp = llegada.xp;
    if (espera <= 0) {
        --animaciones_;
        postProcesaTirada(code, xp);
        return;
    }
    // The count is played once the captured piece is home.
    engine::WeakRef<TableroScene> self(this);
    runAction(engine::Sequence::create(engine::DelayTime::create(espera),
                                       engine::CallFuncAction::create([self, code, xp]() {
                                           if (TableroScene* s = self.get()) {
                                               --s->animaciones_;
                                               s->postProcesaTirada(code, xp);
                                           }
                                       })));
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

// After the walk: the experience the move earned, then what the rules offer next: the count it
// earned, the other die, another roll or the next player.
void TableroScene::postProcesaTirada(int code, int xp) {
    const quindal::Config& c = config();
    colocarSprite(fichaSeleccionada_);
    if (xp > 0) addXP(xp);
    if (code == c.postCuenta20) {
        repiteTurno(quindal::kCuentaMatar);
    } else if (code == c.postCuenta10) {
        repiteTurno(quindal::kCuentaFinal);
    } else if (code == c.postFinPartida) {
        game_->setEstado(c.estadoTerminada);
    } else {
        seguirTurno();
    }
}

void TableroScene::seguirTurno() {
    quindal::Turno& t = turno();
    if (t.fase() == quindal::Turno::Fase::Elegir) {
        afterDelay(ENGINE_CALLFUNC(TableroScene::consumeDado));
        return;
    }
    // The turn ends on a die or a count nothing could use: the player is told.
    for (int i = 0; i < t.numPasos(); ++i) {
        if (t.paso(i).tipo == quindal::Paso::SinJugada) anunciaEvento(EventoRegla::SinMovimiento);
    }
    siguienteTurno();
}

void TableroScene::repiteTurno(int count) {
    anunciaEvento(eventoDeCuenta(count), count);
    if (tablero_) tablero_->unfocusDices();
    mostrarCuenta(count);
    afterDelay(ENGINE_CALLFUNC(TableroScene::procesarCuenta));
}

// The count is offered to the pieces that can move that far; when none can it is lost and the turn
// goes on.
void TableroScene::procesarCuenta() {
    if (!game_) return;
    quindal::Turno& t = turno();
    if (t.fase() != quindal::Turno::Fase::Elegir || t.cuenta() == 0) {
        seguirTurno();
        return;
    }
    valorTirada_ = t.cuenta();
    seleccionaFichas();
    game_->setEstado(config().estadoMover);
}

void TableroScene::siguienteTurno() {
    if (!game_) return;
    mostrarCuenta(0);
    quitarMarcasMovibles();
    game_->setEstado(config().estadoTirar);
    fichasDisponibles_.clear();
    fichaSeleccionada_ = nullptr;
    movimientoOfrecido_ = false;
}

void TableroScene::addXP(int points) {
    if (!game_ || !game_->getRemote()) return;
    engine::AudioEngine::getInstance()->playEffect(kSonidoXp);
    xpGanada_ += points;
    if (engine::ParticleSystem* effect = engine::ParticleSystem::create(kEfectoXp);
        effect && meXpIcon_ && meXpIcon_->getParent()) {
        effect->setPosition(meXpIcon_->getPosition());
        effect->resetSystem();
        effect->setScale(kEscalaEfecto);
        meXpIcon_->getParent()->addChild(effect);
        effect->runAction(
            engine::Sequence::create(engine::DelayTime::create(kDuracionEfecto),
                                     engine::CallFuncNAction::create(
                                         this, ENGINE_CALLFUNCN(TableroScene::onRemoveFromParentComplete))));
    }
    muestraXp();
}

void TableroScene::finPartida() {
    setVisibleTirarDadoButton(false);
    for (engine::Node* n :
         {static_cast<engine::Node*>(trickButton_), static_cast<engine::Node*>(ultimoTurnoButton_),
          static_cast<engine::Node*>(ultimoTurnoButtonLabel1_),
          static_cast<engine::Node*>(ultimoTurnoButtonLabel2_)}) {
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
    // Playing again is the lobby's in an online match.
    if (finPanel_ && !isLocal()) {
        if (engine::Node* otraVez = buscaNodo(finPanel_, kBotonOtraVez)) otraVez->setVisible(false);
    }
    // The end panel's sequence takes over from a loading one that has not finished.
    paraLoading();
    if (ganadorLabel_) {
        quindal::DatosJugador* d = datosTurno();
        const int color = d ? d->getColorIndex() : quindal::kNoColor;
        ganadorLabel_->setString(
            color == quindal::kNoColor ? "" : std::string("¡Ganan las ") + pluralColor(color) + "!");
        if (d) ganadorLabel_->setColor(tintaSobrePanel(d->getColor()));
    }
    mostrarPuestos();
    muestraFinOnline();
    if (isLocal()) borrarPartidaLocal(*servicios_.almacen());
    runSequence("Fin");
}

void TableroScene::onTimerComplete(int event) {
    closeDetail();
    anunciaEvento(event == config().estadoTirar ? EventoRegla::TiempoTirar : EventoRegla::TiempoMover);
    if (event == config().estadoTirar) {
        onTirarDadoPressed(nullptr);
    } else if (event == config().estadoMover) {
        onMoverFichaPressed(nullptr);
    }
}

void TableroScene::onMoveFichaComplete(engine::Node*) {
    ENGINE_LOGD("onMoveFichaComplete");
}

void TableroScene::onMatarAnimationComplete(engine::Node* node) {
    ENGINE_LOGD("onMatarAnimationComplete");
    if (node) node->removeFromParent();
}

void TableroScene::onRemoveFromParentComplete(engine::Node* node) {
    if (node) node->removeFromParent();
}

// The count being played stands over the die, which is dimmed meanwhile; 0 takes it away.
void TableroScene::mostrarCuenta(int count) {
    Dado* dado = tablero_ ? tablero_->getDado() : nullptr;
    if (count <= 0 || !dado || !dado->getParent()) {
        if (cuentaLabel_) cuentaLabel_->setVisible(false);
        return;
    }
    if (!cuentaLabel_) {
        cuentaLabel_ = engine::Node::create();
        cuentaLabel_->setName("cuenta");
        for (int sombra = 1; sombra >= 0; --sombra) {
            engine::Label* l = engine::Label::create("", kFuenteCuenta, kTamanoCuenta);
            l->setTag(sombra ? kTagSombraCuenta : kTagTextoCuenta);
            // Dark on a light edge: it reads on the white die and on the board's coloured centre alike.
            l->setColor(sombra ? engine::Color3B{255, 255, 255} : engine::Color3B{40, 25, 10});
            if (sombra) l->setPosition(kSombraCuenta, -kSombraCuenta);
            cuentaLabel_->addChild(l);
        }
        dado->getParent()->addChild(cuentaLabel_, kZOrderPremio);
    }
    const std::string text = std::to_string(count);
    for (int tag : {kTagSombraCuenta, kTagTextoCuenta}) {
        if (auto* l = dynamic_cast<engine::Label*>(cuentaLabel_->getChildByTag(tag))) l->setString(text);
    }
    cuentaLabel_->setPosition(dado->getPosition());
    cuentaLabel_->setVisible(true);
}

void TableroScene::mostrarTurno() {
    quindal::DatosJugador* d = datosTurno();
    if (!d || !isLocal()) return;
    const int color = d->getColorIndex();
    engine::Color3B tint = engine::Color3B::white();
    if (auto it = config().coloresJugador.find(d->getColor()); it != config().coloresJugador.end())
        tint = it->second;
    if (tieneTurnoLabel_) tieneTurnoLabel_->setString("Turno de");
    for (engine::Label* l : {turnoLabel_, sombraTurnoLabel_}) {
        if (l) l->setString(nombreColor(color));
    }
    if (turnoLabel_) {
        turnoLabel_->setColor(tint);
        // A colour's own name in its colour on the felt reads only outlined.
        velmorix::setOutlinedText(turnoLabel_, nombreColor(color));
    }
    engine::Sprite* board = tablero_ ? tablero_->getBoardImage() : nullptr;
    if (!board) return;
    if (!esquinaTurno_) {
        esquinaTurno_ = engine::Sprite::createWithSpriteFrameName(kEsquinaTurno);
        if (!esquinaTurno_) return;
        tablero_->addChild(esquinaTurno_, kZOrderEsquina);
    }
    // The quarter is centred on the colour's avatar, and reaches the board's outer edges.
    const auto avatars = tablero_->getPerfilAvatars();
    auto avatar = avatars.find(d->getColor());
    if (avatar == avatars.end() || !avatar->second) return;
    const engine::Size as = avatar->second->getContentSize();
    const engine::Vec2 c = tablero_->convertToNodeSpace(
        avatar->second->convertToWorldSpace(engine::Vec2(as.width / 2, as.height / 2)));
    const engine::Rect bb = board->boundingBox();
    const float side = 2 * std::min(std::min(c.x - bb.getMinX(), bb.getMaxX() - c.x),
                                    std::min(c.y - bb.getMinY(), bb.getMaxY() - c.y)) -
                       kBordeTablero;
    const float x = c.x - side / 2, y = c.y - side / 2;
    const engine::Size own = esquinaTurno_->getContentSize();
    if (own.width > 0 && own.height > 0) {
        esquinaTurno_->setScaleX(side / own.width);
        esquinaTurno_->setScaleY(side / own.height);
    }
    esquinaTurno_->setPosition(x + side / 2, y + side / 2);
    esquinaTurno_->setVisible(true);
}

// Every player's place on the end panel: its piece, "1. Rojo" in its colour, and how far it got.
void TableroScene::mostrarPuestos() {
    engine::Node* rows = finPanel_ ? finPanel_->getChildByName("puestos") : nullptr;
    if (!rows || !game_) return;
    rows->removeAllChildren();
    const quindal::Config& c = config();
    const std::vector<Puesto> lista = puestos(game_, tablero_, ganadorFin());
    const engine::Size area = rows->getContentSize();
    for (size_t i = 0; i < lista.size(); ++i) {
        const Puesto& p = lista[i];
        const float y = area.height - kAltoPuesto * (static_cast<float>(i) + 0.5f);
        if (engine::Sprite* chip = engine::Sprite::createWithSpriteFrameName("chip_" + p.color + ".png")) {
            chip->setScale(kEscalaFichaPuesto);
            chip->setPosition(8, y);
            rows->addChild(chip);
        }
        engine::Label* name = engine::Label::create(
            std::to_string(i + 1) + ". " + nombrePuesto(p.color, nombreColor(c.colorIndex(p.color))),
            "Helvetica-Bold", kTamanoPuesto);
        name->setAnchorPoint({0, 0.5f});
        name->setPosition(22, y);
        name->setColor(tintaSobrePanel(p.color));
        rows->addChild(name);
        const int whole = recorridoCompleto(tablero_, p.color) * quindal::kFichasPorColor;
        const int percent = whole > 0 ? p.progreso * 100 / whole : 0;
        engine::Label* detail =
            engine::Label::create(std::to_string(p.enMeta) + " en meta · " + std::to_string(percent) + "%",
                                  "Helvetica", kTamanoPuesto - 2);
        detail->setAnchorPoint({1, 0.5f});
        detail->setPosition(area.width, y);
        detail->setColor({70, 45, 25});
        rows->addChild(detail);
        rows->getChildren().back()->setName("puesto" + std::to_string(i + 1));
        name->setName("nombre" + std::to_string(i + 1));
    }
}
