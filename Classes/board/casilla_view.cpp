// The parts of squares and pieces that touch their pictures: the board view's, since they need the
// engine's sprites.
#include "engine/log.h"
#include "engine/sprite.h"
#include "rules/casilla.h"

namespace quindal {

void Casilla::relocate() {
    for (Ficha* f : fichas_) {
        // A bare board's pieces have no pictures to move.
        if (f && f->getSprite()) f->getSprite()->setPosition(getPosicion(f));
    }
}

engine::Point Ficha::getPosicion() const {
    if (!sprite_) {
        ENGINE_LOGW("*** WARNING: Unknown sprite");
        return engine::Point(0, 0);
    }
    return sprite_->getPosition();
}

}  // namespace quindal
