// Any text as a match's state text: load must never crash or hang, and whatever position it builds
// must stand a few turns of rolls and moves, and write itself back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/tablero.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/quindal.h"

namespace {

// Rolls played on the loaded position; the input's bytes pick the values and the pieces.
constexpr int kTurns = 8;
constexpr int kValores[] = {1, 2, 3, 4, 5, 6, 10, 20};

Tablero* board() {
    static Tablero* b = [] {
        engine::setLogLevel(engine::LogLevel::None);
        Tablero* t = Tablero::create();
        t->retain();
        return t;
    }();
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quindal::Config& config = quindal::Quindal::config();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* game = new quindal::Game();
    game->setData(text);
    game->load(board());
    (void)game->toString();
    (void)game->toPosition();
    quindal::_Preferencias prefs;
    prefs.dices = size > 0 && (data[0] & 1) ? 2 : 1;
    game->setPreferencias(prefs);
    for (int t = 0; t < kTurns && game->getTurno(); ++t) {
        const uint8_t b = size > 0 ? data[static_cast<size_t>(t) % size] : 0;
        const int valor = kValores[b % (sizeof kValores / sizeof kValores[0])];
        game->tirada({valor}, (b & 0x80) ? config.tiradaCuenta : config.tiradaDados);
        quindal::DatosJugador* d = game->getTurno()->datos();
        for (int i = 0; i < quindal::kFichasPorColor; ++i) {
            quindal::Ficha* f = d->ficha((i + b) % quindal::kFichasPorColor);
            const quindal::Recorrido path = game->recorrido(f, valor, (b & 0x40) != 0);
            if (path.empty()) continue;
            game->movimiento(f, path.back());
            break;
        }
        game->pasarTurno();
    }
    (void)game->toString();
    game->release();
    engine::PoolManager::instance().drain();
    return 0;
}
