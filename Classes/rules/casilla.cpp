#include "rules/casilla.h"

#include "engine/log.h"
#include "rules/quindal.h"

namespace quindal {

Casilla::Casilla(int numero) {
    setNumero(numero);
}

void Casilla::setNumero(int numero) {
    numero_ = numero;
    const Topology& t = Quindal::config().topology;
    seguro_ = numero >= 0 && numero < kNumCasillas && t.seguro[numero];
}

void Casilla::ponerFicha(Ficha* f) {
    for (Ficha*& slot : fichas_) {
        if (!slot) {
            slot = f;
            refresh();
            return;
        }
    }
}

void Casilla::quitarFicha(Ficha* f) {
    for (Ficha*& slot : fichas_) {
        if (slot == f) {
            slot = nullptr;
            refresh();
            return;
        }
    }
}

void Casilla::quitarFichas() {
    for (Ficha*& slot : fichas_) slot = nullptr;
    refresh();
}

void Casilla::setFicha(int i, Ficha* f) {
    fichas_[i] = f;
    refresh();
}

void Casilla::refresh() {
    llena_ = fichas_[0] && fichas_[1];
    parejaMismoColor_ = llena_ && mismoColor(fichas_[0], fichas_[1]);
}

bool Casilla::isSafe() const {
    if (engine::logEnabled(engine::LogLevel::Debug)) logSafeTest();
    return seguro_;
}

// The lists walked in the colour order, as the comparison lines tell it; the answer itself comes from
// the table built from the same lists.
void Casilla::logSafeTest() const {
    const Config& config = Quindal::config();
    for (int c = 0; c < kColorCount; ++c) {
        auto it = config.tablero.seguros.find(config.colorName(c));
        if (it == config.tablero.seguros.end()) continue;
        for (int s : it->second) {
            ENGINE_LOGD("Comparing %d vs %d", s, numero_);
            if (s == numero_) return;
        }
    }
    ENGINE_LOGD("%d is not safe", numero_);
}

}  // namespace quindal
