// The hint's choice and its glows on the board.
#include "match/pista.h"

#include "engine/actions.h"
#include "engine/sprite.h"

namespace {

// A gold ring, larger than the ring of the movable pieces, breathing slowly, above them.
const char* const kBrillo = "marcaFicha.png";
constexpr engine::Color3B kOro{255, 200, 40};
constexpr float kEscalaBrillo = 1.5f;
constexpr float kEscalaRespira = 1.2f;
constexpr float kSegundosRespira = 0.6f;
constexpr int kZOrderBrillo = 0;

// Gives null when the picture cannot be made, and the hint then goes without that glow.
engine::Node* brillo(engine::Node* parent, const engine::Point& at, const char* name) {
    engine::Sprite* s = engine::Sprite::createWithSpriteFrameName(kBrillo);
    if (!s) return nullptr;
    s->setName(name);
    s->setColor(kOro);
    s->setPosition(at);
    s->setScale(kEscalaBrillo);
    // The ring grows from 1.5 to 1.5 * 1.2 = 1.8 and back, 0.6 seconds each way, so a breath takes
    // 1.2 seconds.
    s->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::ScaleTo::create(kSegundosRespira, kEscalaBrillo * kEscalaRespira),
                                 engine::ScaleTo::create(kSegundosRespira, kEscalaBrillo))));
    parent->addChild(s, kZOrderBrillo);
    return s;
}

}  // namespace

quindal::Ficha* Pista::elige(const quindal::Game& game, const quindal::ai::Jugada* jugadas, int n) {
    // The hint before is cleared first, so a call with no moves leaves none on the board.
    quita();
    if (n <= 0) return nullptr;
    quindal::ai::Ordenador dificil(quindal::ai::Nivel::Dificil, kSemilla);
    const quindal::ai::Jugada& j = jugadas[dificil.elegir(game, jugadas, n)];
    // Both pointers are borrowed from the chosen move; the hint does not own them.
    ficha_ = j.ficha;
    destino_ = j.destino;
    return ficha_;
}

void Pista::marca(engine::Node* tablero) {
    // Needs a choice made by `elige`; before that, or after `quita`, nothing is drawn.
    if (!tablero || !ficha_ || !destino_) return;
    if (ficha_->getSprite()) brilloFicha_ = brillo(tablero, ficha_->getSprite()->getPosition(), "pistaFicha");
    brilloDestino_ = brillo(tablero, destino_->getLocation(), "pistaDestino");
}

void Pista::quita() {
    for (engine::Node* n : {brilloFicha_, brilloDestino_}) {
        if (n) n->removeFromParent();
    }
    // The fields are cleared with the removal, so they cannot point at glows that the board has
    // let go.
    brilloFicha_ = brilloDestino_ = nullptr;
    ficha_ = nullptr;
    destino_ = nullptr;
}
