/*
 * Creates a player's four pieces, keeps their references balanced and tells whether a piece
 * reaching its goal would win.
 */
#include "rules/datos_jugador.h"

#include "rules/quindal.h"

namespace quindal {

DatosJugador::DatosJugador(const std::string& color) {
    setColor(color);
    for (int i = 0; i < kFichasPorColor; ++i) fichas_[i] = new Ficha(i + 1, color);
    status_ = Quindal::config().jugadorActivo;
}

DatosJugador::~DatosJugador() {
    for (Ficha*& f : fichas_) {
        if (f) f->release();
        f = nullptr;
    }
}

// Keeps name and index in step; the pieces keep their own colour.
void DatosJugador::setColor(std::string color) {
    color_ = std::move(color);
    colorIndex_ = Quindal::config().colorIndex(color_);
}

void DatosJugador::setFicha(int i, Ficha* f) {
    if (fichas_[i] == f) return;
    if (f) f->retain();
    if (fichas_[i]) fichas_[i]->release();
    fichas_[i] = f;
}

// With three pieces on the goal, asking about the fourth gives true; a null or foreign piece gives
// false.
bool DatosJugador::winFicha(Ficha* f) const {
    bool found = false;
    for (Ficha* p : fichas_) {
        if (p == f) {
            found = true;
            continue;
        }
        if (!p || !p->isFinalized()) return false;
    }
    return found && f;
}

}  // namespace quindal
