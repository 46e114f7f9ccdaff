// The board node moving piece pictures: to their squares' drawing points, and (Game::view) to the
// positions of a position text, at once or animated.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "board/tablero.h"
#include "engine/actions.h"
#include "engine/json.h"
#include "engine/sprite.h"
#include "rules/game.h"

namespace {

// Animated replay: each piece's move, then the pause before the callback.
constexpr float kDuracionVista = 0.25f;
constexpr float kEsperaVista = 0.5f;

// A coordinate read from a position text, kept finite and within a float's range.
float coordenada(double fraction, float total) {
    const double v = fraction * total;
    if (!std::isfinite(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

}  // namespace

void Tablero::relocateCasilla(quindal::Casilla* casilla) {
    for (int k = 0; k < quindal::kSlotsCasilla; ++k) {
        quindal::Ficha* f = casilla->ficha(k);
        // A bare board's pieces have no pictures to move.
        if (f && f->getSprite()) f->getSprite()->setPosition(casilla->getPosicion(f));
    }
}

engine::Point Tablero::posicionImagen(const quindal::Ficha& ficha) const {
    return ficha.getSprite()->getPosition();
}

void Tablero::verPosicion(const quindal::Game& game, const std::string& position, bool animated,
                          engine::CallFunc callback, engine::Node* target) {
    const engine::Size size = modelo_.geometria().medidaPosiciones();
    const engine::JsonDictionary d = engine::JsonDictionary::parse(position);
    for (const auto& [color, j] : game.getJugadores()) {
        if (!j) continue;
        const std::string kx = color + ".x";
        const std::string ky = color + ".y";
        for (int i = 0; i < quindal::kFichasPorColor; ++i) {
            quindal::Ficha* f = j->datos()->ficha(i);
            engine::Sprite* s = f ? f->getSprite() : nullptr;
            if (!s) continue;
            const engine::Point p(coordenada(d.getFloatAt(kx.c_str(), i), size.width),
                                  coordenada(d.getFloatAt(ky.c_str(), i), size.height));
            if (animated) {
                s->runAction(engine::MoveTo::create(kDuracionVista, p));
            } else {
                s->setPosition(p);
            }
        }
    }
    if (!animated || !target) return;
    if (callback) {
        target->runAction(engine::Sequence::create(engine::DelayTime::create(kEsperaVista),
                                                   engine::CallFuncAction::create(target, callback)));
    }
}
