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
    refresh();
}

void Casilla::quitarFichas() {
    for (Ficha*& slot : fichas_) slot = nullptr;
    refresh();
}

bool Casilla::isSafe() const {
    if (engine::logEnabled(engine::LogLevel::Debug)) logSafeTest();
    return seguro_;
}

// The lists walked in the color order, as the comparison lines tell it; the answer itself comes from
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
