// The match screen's selection: which die is played, which pieces can move it and which is chosen,
// the action buttons' look, and dragging the chosen piece with a finger.
#include <algorithm>
#include <cmath>

#include "engine/actions.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "match/tablero_scene.h"
#include "rules/quindal.h"
#include "shell/ajustes.h"

using quindal::Casilla;
using quindal::Ficha;

namespace {

const char* const kEfectoDestino = "target.plist";
constexpr float kEscalaDestino = 0.25f;
// Above the pieces' z of 1, so the effect is drawn over a piece that already stands on the
// destination.
constexpr int kZOrderDestino = 5;
// The ring under every piece that can move, and the mark of the chosen piece's destination; both
// below the pieces (which stand at z 1) and above the board picture.
const char* const kMarcaMovible = "marcaFicha.png";
const char* const kMarcaDestino = "marcaDestino.png";
constexpr int kZOrderMarcas = 0;
// A touch that moves less than this, in points, is a tap, not a drag.
constexpr float kToqueQuieto = 6;
// How near a tap must land to a piece or to the destination, in points (a fingertip is wider than a
// piece).
constexpr float kRadioToque = 11;

float distancia(const engine::Point& a, const engine::Point& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

// Maps a loop index from 0 to 3 to one of the four pieces of the player in turn. Without turn
// data, or with an index outside that range, the result is null, so callers test it before use.
Ficha* TableroScene::fichaTurno(int i) const {
    quindal::DatosJugador* d = datosTurno();
    if (!d) return nullptr;
    switch (i) {
        case 0:
            return d->getFicha1();
        case 1:
            return d->getFicha2();
        case 2:
            return d->getFicha3();
        case 3:
            return d->getFicha4();
        default:
            return nullptr;
    }
}

// The destination of the piece's move on offer for the chosen die, or none.
Casilla* TableroScene::destino(Ficha* f) const {
    if (!f || !turno_ || turno_->fase() != quindal::Turno::Fase::Elegir) return nullptr;
    const int i = turno_->buscar(f, dadoSeleccionado_);
    return i < 0 ? nullptr : turno_->jugada(i).destino;
}

bool TableroScene::dobles() const {
    return turno_ && turno_->dobles();
}

int TableroScene::getTipoTirada() const {
    return turno_ && turno_->cuenta() > 0 ? config().tiradaCuenta : config().tiradaDados;
}

// The rules offer a move of that die option (0 or 1 with both dice unplayed, -1 their sum).
bool TableroScene::hayJugada(int dado) const {
    if (!turno_ || turno_->fase() != quindal::Turno::Fase::Elegir) return false;
    for (int i = 0; i < turno_->numJugadas(); ++i) {
        if (turno_->jugada(i).dado == dado) return true;
    }
    return false;
}

bool TableroScene::puedoMoverConUnDado(int index) const {
    if (index < 0 || index >= static_cast<int>(dadosDisponibles_.size())) return false;
    return hayJugada(dadosDisponibles_.size() == 2 ? index : dadoSeleccionado_);
}

bool TableroScene::puedoMoverConDosDados() const {
    return game_ && game_->getPreferencias().dices == 2 && dadosDisponibles_.size() == 2 && hayJugada(-1);
}

// True while the whole roll is unplayed: the count of dice left equals the dice of the match. This
// also holds for a fresh roll of one die, which is why moverFicha checks for more than one die as
// well.
bool TableroScene::puedoCambiarDado() const {
    return game_ && static_cast<int>(dadosDisponibles_.size()) == game_->getPreferencias().dices;
}

void TableroScene::eligeDado() {
    if (dadosDisponibles_.size() < 2) {
        dadoSeleccionado_ = 0;
    } else if (puedoMoverConUnDado(0)) {
        dadoSeleccionado_ = 0;
    } else if (puedoMoverConUnDado(1)) {
        dadoSeleccionado_ = 1;
    } else if (puedoMoverConDosDados()) {
        dadoSeleccionado_ = -1;
        valorTirada_ = dadosDisponibles_[0] + dadosDisponibles_[1];
        if (tablero_) tablero_->focusDices();
    } else {
        dadoSeleccionado_ = 0;
    }
    if (dadoSeleccionado_ >= 0 && dadoSeleccionado_ < static_cast<int>(dadosDisponibles_.size())) {
        valorTirada_ = dadosDisponibles_[static_cast<size_t>(dadoSeleccionado_)];
        if (tablero_) tablero_->focusDice(dadoSeleccionado_);
    }
}

// Either node may be missing, as each is created separately in seleccionaFicha, so each is tested
// on its own. The pointers are cleared because the nodes must not be used after leaving the board.
void TableroScene::quitarMarcador() {
    if (marcaDestino_) marcaDestino_->removeFromParent();
    marcaDestino_ = nullptr;
    if (!marcadorDestino_) return;
    marcadorDestino_->stopSystem();
    marcadorDestino_->removeFromParent();
    marcadorDestino_ = nullptr;
}

// The hint goes with the rings: both show the move on offer.
void TableroScene::quitarMarcasMovibles() {
    for (engine::Node* m : marcasMovibles_) m->removeFromParent();
    marcasMovibles_.clear();
    pista_.quita();
}

// Every piece that can move stands on a ring, so the player sees the choices at a glance.
void TableroScene::marcarMovibles() {
    quitarMarcasMovibles();
    if (!tablero_) return;
    for (Ficha* f : fichasDisponibles_) {
        if (!f->getSprite()) continue;
        engine::Sprite* ring = engine::Sprite::createWithSpriteFrameName(kMarcaMovible);
        // All rings use the same frame, so if one cannot be created there is no point in trying
        // the others.
        if (!ring) return;
        ring->setPosition(f->getSprite()->getPosition());
        // The ring is a child of the board, not of the piece, so it stays on the square while the
        // piece is dragged away.
        tablero_->addChild(ring, kZOrderMarcas);
        marcasMovibles_.push_back(ring);
    }
}

// Pieces at home, or on one square, are the same choice.
int TableroScene::claveOpcion(Ficha* f) const {
    // The keys are -1 for home, the square's number elsewhere, and 0 for no piece or a piece
    // without a square.
    if (!f || !f->getCasilla()) return 0;
    return f->isStartingPoint() ? -1 : f->getCasilla()->getNumero();
}

// Counts different keys, not pieces: two pieces at home and one on square 12 give the keys -1, -1
// and 12, so two options.
int TableroScene::opcionesDistintas() const {
    std::vector<int> claves;
    for (Ficha* f : fichasDisponibles_) {
        const int k = claveOpcion(f);
        if (std::find(claves.begin(), claves.end(), k) == claves.end()) claves.push_back(k);
    }
    return static_cast<int>(claves.size());
}

void TableroScene::seleccionaFichas() {
    fichasDisponibles_.clear();
    for (int i = 0; i < quindal::kFichasPorColor; ++i) {
        Ficha* f = fichaTurno(i);
        if (f && destino(f)) fichasDisponibles_.push_back(f);
    }
    marcarMovibles();
    if (!fichasDisponibles_.empty()) {
        const int ufm = datosTurno() ? datosTurno()->getUfm() : 0;
        Ficha* chosen = fichasDisponibles_.front();
        for (Ficha* f : fichasDisponibles_) {
            if (f->getNumero() == ufm) {
                chosen = f;
                break;
            }
        }
        seleccionaFicha(chosen);
        return;
    }
    quitarMarcador();
    if (fichaSeleccionada_ && tablero_) tablero_->disableTurno(fichaSeleccionada_);
}

void TableroScene::seleccionaFicha(Ficha* ficha) {
    // The old piece loses its turn highlight before the pointer is replaced; afterwards there
    // would be no way to reach it.
    if (fichaSeleccionada_ && tablero_) tablero_->disableTurno(fichaSeleccionada_);
    fichaSeleccionada_ = ficha;
    if (tablero_) tablero_->enableTurno(ficha);
    Casilla* to = destino(ficha);
    // The old marks go before the early return, so a piece without a destination does not keep the
    // marks of the previous choice.
    quitarMarcador();
    if (!to || !tablero_) return;
    if (engine::Sprite* mark = engine::Sprite::createWithSpriteFrameName(kMarcaDestino)) {
        auto tint = config().coloresJugador.find(ficha->getColor());
        if (tint != config().coloresJugador.end()) mark->setColor(tint->second);
        mark->setPosition(to->getLocation());
        tablero_->addChild(mark, kZOrderMarcas);
        marcaDestino_ = mark;
    }
    engine::ParticleSystem* marker = engine::ParticleSystem::create(kEfectoDestino);
    if (!marker) return;
    marker->setPosition(to->getLocation());
    marker->resetSystem();
    marker->setScale(kEscalaDestino);
    tablero_->addChild(marker, kZOrderDestino);
    marcadorDestino_ = marker;
}

void TableroScene::seleccionaSiguienteFicha() {
    if (fichasDisponibles_.empty()) return;
    size_t index = 0;
    for (size_t i = 0; i < fichasDisponibles_.size(); ++i) {
        if (fichasDisponibles_[i] == fichaSeleccionada_) index = i;
    }
    // The next piece that makes another move: one more piece from home is the same move.
    const size_t n = fichasDisponibles_.size();
    const int actual = claveOpcion(fichasDisponibles_[index]);
    // Walks the list in a circle from the current piece. With keys -1, -1, 12 and the first piece
    // chosen, step 1 is skipped as the same move and step 2 picks square 12. At step n the walk is
    // back at its start, so the same piece is chosen again when no other move exists.
    for (size_t step = 1; step <= n; ++step) {
        Ficha* f = fichasDisponibles_[(index + step) % n];
        if (step == n || claveOpcion(f) != actual) {
            seleccionaFicha(f);
            return;
        }
    }
}

void TableroScene::moverFicha() {
    setVisibleTirarDadoButton(false);
    if (trickButton_) trickButton_->setVisible(false);
    setVisibleMoverFichaButton(!fichasDisponibles_.empty());
    setVisibleCambiarDadoButton(game_->getPreferencias().dices > 1 && puedoCambiarDado());
    setVisibleCambiarFichaButton(opcionesDistintas() > 1);
    movimientoOfrecido_ = !fichasDisponibles_.empty();
    game_->setEstado(config().estadoEspera);
    if (ordenadorMueve()) return;
    mostrarPista();
    quindal::Jugador* j = game_->getTurno();
    if (j && j->getTipo() == config().tipoRemoto) return;
    startTimerTurno(config().estadoMover);
}

// One die of two was played: the rules offer the other one.
void TableroScene::consumeDado() {
    if (!game_) return;
    quindal::Turno& t = turno();
    if (t.fase() != quindal::Turno::Fase::Elegir) {
        siguienteTurno();
        return;
    }
    int dados[2] = {};
    const int n = t.disponibles(dados);
    dadosDisponibles_.assign(dados, dados + n);
    dadoSeleccionado_ = t.dadoSeleccionado();
    valorTirada_ = dadosDisponibles_.front();
    if (tablero_) tablero_->focusDice(dadoSeleccionado_);
    seleccionaFichas();
    moverFicha();
}

void TableroScene::onCambiarFichaPressed(engine::Ref*) {
    playButtonSound();
    seleccionaSiguienteFicha();
}

void TableroScene::onCambiarDadoPressed(engine::Ref*) {
    playButtonSound();
    if (dadosDisponibles_.size() < 2) return;
    if (dadoSeleccionado_ == 1) {
        dadoSeleccionado_ = -1;
        valorTirada_ = dadosDisponibles_[0] + dadosDisponibles_[1];
        if (tablero_) tablero_->focusDices();
    } else {
        dadoSeleccionado_ = dadoSeleccionado_ + 1;
        valorTirada_ = dadosDisponibles_[static_cast<size_t>(dadoSeleccionado_)];
        if (tablero_) tablero_->focusDice(dadoSeleccionado_);
    }
    seleccionaFichas();
    moverFicha();
}

void TableroScene::onMoverFichaPressed(engine::Ref* sender) {
    // The touch handlers call this with a null sender, so a move made by tap or drag plays no
    // button sound.
    if (sender) playButtonSound();
    if (tablero_ && tablero_->getCurrentTimer()) tablero_->stopTimer();
    confirmarTirada();
}

// The chosen value moves nothing (a die changed to an option no piece can use). The turn goes on:
// the first option of the roll that moves a piece is played with its preselected piece; when the
// rules offer nothing, the turn ends.
void TableroScene::moverSinFicha() {
    if (!game_) return;
    quindal::Turno& t = turno();
    if (t.fase() == quindal::Turno::Fase::Elegir && t.numJugadas() > 0) {
        if (t.cuenta() == 0 && puedoCambiarDado()) eligeDado();
        seleccionaFichas();
        if (!fichaSeleccionada_ || !destino(fichaSeleccionada_)) {
            const quindal::Jugada& j = t.jugada(0);
            if (t.cuenta() == 0) dadoSeleccionado_ = j.dado;
            valorTirada_ = j.valor;
            seleccionaFichas();
        }
        if (fichaSeleccionada_ && destino(fichaSeleccionada_)) {
            confirmarTirada();
            return;
        }
    }
    ENGINE_LOGD("No piece can move %d: the turn ends", valorTirada_);
    quitarMarcador();
    quitarMarcasMovibles();
    siguienteTurno();
}

void TableroScene::onRestoredLocationEnded() {
    if (fichaSeleccionada_ && tablero_) tablero_->enableTurno(fichaSeleccionada_);
}

// Buttons

void TableroScene::setButtonLook(engine::ControlButton* button, bool on) {
    // A button that is off stays visible but faded and disabled. The opacity doubles as the record
    // of whether the action is on offer, which isOn reads back.
    if (!button) return;
    button->setVisible(true);
    button->setEnabled(on);
    if (engine::Node* bg = button->getBackgroundSprite())
        bg->setOpacity(on ? kOpacidadBotonOn : kOpacidadBotonOff);
}

void TableroScene::setVisibleTirarDadoButton(bool on) {
    setButtonLook(tirarDadoButton_, on);
}
void TableroScene::setVisibleMoverFichaButton(bool on) {
    setButtonLook(moverFichaButton_, on);
}
// A match of one die has no other die to change to: the button is not shown at all.
void TableroScene::setVisibleCambiarDadoButton(bool on) {
    setButtonLook(cambiarDadoButton_, on);
    if (!cambiarDadoButton_ || !game_) return;
    // One die has no die to change; with two, the time left of an online turn takes the button's place
    // while it is off.
    const bool plazo = game_->getRemote() && plazoLabel_ && online::plazoTurno(partida_);
    if (game_->getPreferencias().dices < 2 || (!on && plazo)) cambiarDadoButton_->setVisible(false);
    if (plazo) muestraPlazo();
}
void TableroScene::setVisibleCambiarFichaButton(bool on) {
    setButtonLook(cambiarFichaButton_, on);
}

namespace {

bool isOn(const engine::ControlButton* b) {
    return b && b->isVisible() && b->getBackgroundSprite() &&
           b->getBackgroundSprite()->getOpacity() == kOpacidadBotonOn;
}

}  // namespace

// Blocks input without touching the opacity of the four turn buttons. enableActionButtons can then
// tell which of them were on offer and leaves the faded ones disabled.
void TableroScene::disableActionButtons() {
    for (engine::ControlButton* b :
         {reloadButton_, abandonarButton_, ultimoTurnoButton_, exitButton_, chatButton_, trickButton_}) {
        if (b && b->isVisible()) b->setEnabled(false);
    }
    for (engine::ControlButton* b :
         {tirarDadoButton_, moverFichaButton_, cambiarDadoButton_, cambiarFichaButton_}) {
        if (isOn(b)) b->setEnabled(false);
    }
    if (tablero_) tablero_->disableDetailButtons();
}

void TableroScene::enableActionButtons() {
    for (engine::ControlButton* b :
         {reloadButton_, abandonarButton_, ultimoTurnoButton_, exitButton_, chatButton_}) {
        if (b && b->isVisible()) b->setEnabled(true);
    }
    for (engine::ControlButton* b :
         {tirarDadoButton_, moverFichaButton_, cambiarDadoButton_, cambiarFichaButton_}) {
        if (isOn(b)) b->setEnabled(true);
    }
    if (tablero_) tablero_->enableDetailButtons();
}

// Dragging. A drag may start whenever a move is on offer and no panel is open: the player may drag
// the chosen piece at any time it may move.

void TableroScene::touchesBegan(const std::vector<engine::Touch*>& touches) {
    if (!touches.empty()) inicioToque_ = touches.front()->getLocation();
}

// A tap on a piece that can move chooses it; a tap on the chosen piece, or on its destination, moves it.
bool TableroScene::tocarTablero(const engine::Vec2& world) {
    if (!tablero_ || !movimientoOfrecido_ || !panelAbierto_.empty() || isAnimando() || cerrando_)
        return false;
    const engine::Vec2 p = tablero_->convertToNodeSpace(world);
    // The destination is tested before the pieces, so a tap there plays the move even when another
    // movable piece stands close by.
    if (fichaSeleccionada_) {
        if (Casilla* to = destino(fichaSeleccionada_); to && distancia(p, to->getLocation()) <= kRadioToque) {
            onMoverFichaPressed(nullptr);
            return true;
        }
    }
    Ficha* nearest = nullptr;
    // Starting at the tap radius makes the search reject farther pieces by itself. With pieces 8
    // and 5 points away, the 5 wins; with the nearest at 12, nothing is chosen.
    float best = kRadioToque;
    for (Ficha* f : fichasDisponibles_) {
        if (!f->getSprite()) continue;
        const float d = distancia(p, f->getSprite()->getPosition());
        // The chosen piece wins a tie, so a tap on a pile of pieces moves rather than cycles.
        if (d < best || (d <= best && f == fichaSeleccionada_)) {
            best = d;
            nearest = f;
        }
    }
    if (!nearest) return false;
    // A piece with the same key makes the same move, so tapping a neighbour on the chosen piece's
    // square plays the move instead of switching the selection.
    if (nearest == fichaSeleccionada_ || claveOpcion(nearest) == claveOpcion(fichaSeleccionada_)) {
        onMoverFichaPressed(nullptr);
    } else {
        playButtonSound();
        seleccionaFicha(nearest);
    }
    return true;
}

void TableroScene::touchesMoved(const std::vector<engine::Touch*>& touches) {
    if (touches.empty() || !tablero_ || !fichaSeleccionada_ || !fichaSeleccionada_->getSprite()) return;
    if (!movimientoOfrecido_ || !panelAbierto_.empty()) return;
    engine::Sprite* sprite = fichaSeleccionada_->getSprite();
    const engine::Point p = tablero_->convertTouchToNodeSpace(touches.front());
    // The finger must be on the piece only to start the drag. Later moves skip this test, as a
    // fast finger can leave the sprite's box between two events.
    if (!arrastrando_ && !sprite->boundingBox().containsPoint(p)) return;
    if (!arrastrando_) {
        arrastrando_ = true;
        tablero_->disableTurno(fichaSeleccionada_);
    }
    // A move action still running would keep setting the position and fight the finger.
    sprite->stopActionByTag(kTagMoverFicha);
    sprite->setPosition(p);
}

void TableroScene::touchesEnded(const std::vector<engine::Touch*>& touches) {
    // Without touches the end point equals the start, and the second condition below keeps that
    // from counting as a tap.
    const engine::Vec2 fin = touches.empty() ? inicioToque_ : touches.front()->getLocation();
    const bool quieto = distancia(fin, inicioToque_) < kToqueQuieto;
    if (quieto && !touches.empty()) {
        // A finger that barely moved tapped: a drag it started is undone first.
        if (arrastrando_ && fichaSeleccionada_ && fichaSeleccionada_->getCasilla()) {
            arrastrando_ = false;
            colocarSprite(fichaSeleccionada_);
            onRestoredLocationEnded();
        }
        // A tap the board did not use falls through, so it can still close an open panel below.
        if (tocarTablero(fin)) return;
    }
    if (arrastrando_ && fichaSeleccionada_ && fichaSeleccionada_->getCasilla()) {
        Ficha* f = fichaSeleccionada_;
        Casilla* to = destino(f);
        const engine::Point home = f->getCasilla()->getPosicion(f);
        if (to) {
            const float d0 = distancia(f->getCasilla()->getLocation(), to->getLocation());
            const float d1 = distancia(f->getPosicion(), to->getLocation());
            // The drop counts as a move when the piece is less than half the original distance
            // from its destination: with squares 80 points apart, it must be within 40. Otherwise
            // it glides back to its place, and the callback restores the turn highlight.
            if (d1 < d0 / 2) {
                arrastrando_ = false;
                onMoverFichaPressed(nullptr);
                return;
            }
        }
        f->getSprite()->runAction(engine::Sequence::create(
            engine::MoveTo::create(static_cast<float>(config().duracionMovimiento), home),
            engine::CallFuncAction::create(this, ENGINE_CALLFUNC(TableroScene::onRestoredLocationEnded))));
        if (config().duracionMovimiento <= 0) f->getSprite()->setPosition(home);
    }
    arrastrando_ = false;
    // Lifting the finger closes an open panel, except for the two named here, which stay open.
    if (!panelAbierto_.empty() && panelAbierto_ != "Chat" && panelAbierto_ != "Fin") {
        playButtonSound();
        closeDetail();
    }
}

void TableroScene::touchesCancelled(const std::vector<engine::Touch*>& touches) {
    // A cancelled touch is settled like a lifted finger, so a dragged piece is not left hanging
    // between squares.
    touchesEnded(touches);
}

// With "Pista" on in the settings, the piece the hint chooses is the one selected, so that one press
// of the piece (or of the move button) plays the computer's move.
void TableroScene::mostrarPista() {
    pista_.quita();
    if (!game_ || !tablero_ || fichasDisponibles_.empty() || !velmorix::leerAjustes().pista) return;
    // Online, only this device's player is offered moves; the check keeps it so.
    if (!isLocal() && (!datosTurno() || datosTurno()->getColor() != getMyColor())) return;
    quindal::ai::Jugada jugadas[quindal::ai::kMaxJugadas];
    quindal::Ficha* f = pista_.elige(*game_, jugadas, jugadasOfrecidas(jugadas));
    if (!f) return;
    if (f != fichaSeleccionada_) seleccionaFicha(f);
    pista_.marca(tablero_);
}
