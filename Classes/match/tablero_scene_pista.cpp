// The hint ("Pista"): on a move of the person's, the piece the "Difícil" computer would move glows,
// with its destination, and is chosen, so that one press of the piece (or of the move button) plays
// the computer's move. Worked out by the computer player on this device, from the board as the
// person sees it; in an online match nothing of it is sent.
#include "engine/actions.h"
#include "engine/sprite.h"
#include "match/tablero_scene.h"
#include "shell/ajustes.h"

namespace {

// A gold ring, larger than the ring of the movable pieces, breathing slowly, above them.
const char* const kBrillo = "marcaFicha.png";
constexpr engine::Color3B kOro{255, 200, 40};
constexpr float kEscalaBrillo = 1.5f;
constexpr float kEscalaRespira = 1.2f;
constexpr float kSegundosRespira = 0.6f;
constexpr int kZOrderBrillo = 0;

engine::Node* brillo(engine::Node* parent, const engine::Point& at, const char* name) {
    engine::Sprite* s = engine::Sprite::createWithSpriteFrameName(kBrillo);
    if (!s) return nullptr;
    s->setName(name);
    s->setColor(kOro);
    s->setPosition(at);
    s->setScale(kEscalaBrillo);
    s->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::ScaleTo::create(kSegundosRespira, kEscalaBrillo * kEscalaRespira),
                                 engine::ScaleTo::create(kSegundosRespira, kEscalaBrillo))));
    parent->addChild(s, kZOrderBrillo);
    return s;
}

}  // namespace

void TableroScene::mostrarPista() {
    quitarPista();
    if (!game_ || !tablero_ || fichasDisponibles_.empty() || !velmorix::leerAjustes().pista) return;
    // Online, only this device's player is offered moves; the check keeps it so.
    if (!isLocal() && (!datosTurno() || datosTurno()->getColor() != getMyColor())) return;
    quindal::ai::Jugada jugadas[quindal::ai::kMaxJugadas];
    const int n = jugadasOfrecidas(jugadas);
    if (n == 0) return;
    // Made afresh for every hint, so that a position always gets the same one; the match's dice are
    // not touched.
    quindal::ai::Ordenador dificil(quindal::ai::Nivel::Dificil, kSemillaPista);
    const quindal::ai::Jugada& j = jugadas[dificil.elegir(*game_, jugadas, n)];
    fichaPista_ = j.ficha;
    casillaPista_ = j.destino;
    if (fichaPista_ != fichaSeleccionada_) seleccionaFicha(fichaPista_);
    if (fichaPista_->getSprite())
        brilloFicha_ = brillo(tablero_, fichaPista_->getSprite()->getPosition(), "pistaFicha");
    brilloDestino_ = brillo(tablero_, casillaPista_->getLocation(), "pistaDestino");
}

void TableroScene::quitarPista() {
    for (engine::Node* n : {brilloFicha_, brilloDestino_}) {
        if (n) n->removeFromParent();
    }
    brilloFicha_ = brilloDestino_ = nullptr;
    fichaPista_ = nullptr;
    casillaPista_ = nullptr;
}
