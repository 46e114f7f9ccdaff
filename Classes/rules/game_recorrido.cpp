// Move paths: which squares a piece would pass through with a value, and whether it may move at all.
//
// This is the innermost loop of the game (a screen asks it for every piece after every roll, the
// simulator a thousand times a match), so it writes into the one path it returns, reads the flags
// each square keeps of itself, and looks at the log level once per call.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "engine/log.h"
#include "rules/game.h"
#include "rules/quindal.h"

namespace quindal {

namespace {

// The five that brings a piece out, and the die face that repeats the turn.
constexpr int kCinco = 5;
constexpr int kSeis = 6;
// A six counts this many once all four pieces are out (one die, option `seis`).
constexpr int kSeisCuentaSiete = 7;
// Squares of the track, walked round.
constexpr int kCasillasPista = kUltimaCasillaPista - kPrimeraCasillaPista + 1;
// The longest walk of one die: a six that counts seven.
constexpr int kPasosDado = kSeisCuentaSiete;
// A walk keeps each square's flags (Casilla::bloqueo) in two bits per step.
constexpr int kBitsPaso = 2;
constexpr uint64_t kBarreras = 0xAAAAAAAAAAAAAAAAULL;  // the kBarrera bit of every step
static_assert(Casilla::kBarrera == 2 && Casilla::kLlena == 1 && kBitsPaso * Recorrido::kMaxCasillas <= 64);
constexpr int kBitSigno = 31;

// Step j of a walk from square `desde` (0 to 68) stands on square kPista[desde + j]: the track read
// round, written out far enough for the longest path.
constexpr std::array<unsigned char, kCasillasPista + Recorrido::kMaxCasillas> kPista = [] {
    std::array<unsigned char, kCasillasPista + Recorrido::kMaxCasillas> t{};
    for (size_t k = 0; k < t.size(); ++k) t[k] = static_cast<unsigned char>(k % kCasillasPista + 1);
    return t;
}();

bool otroColor(const Ficha* a, const Ficha* b) {
    return a && !mismoColor(a, b);
}

bool debugOn() {
    return engine::logEnabled(engine::LogLevel::Debug);
}

// The squares appended to a path, in order: `pista` of them track squares walked from square
// `desde` (named by their place on the board), the rest corridor squares (named by their number).
void logAnadidas(const Casilla* const* squares, int count, int desde = 0, int pista = 0) {
    for (int k = 0; k < count; ++k) {
        const int numero =
            k < pista ? (desde + k) % kCasillasPista + kPrimeraCasillaPista : squares[k]->getNumero();
        ENGINE_LOGD("Añadiendo al recorrido: %d", numero);
    }
}

}  // namespace

// The quick answers (a piece at home or on its goal) come before anything the walk needs.
Recorrido Game::recorrido(Ficha* ficha, int valor, bool dobles) const {
    Recorrido path;
    if (!ficha || !turno_ || !tablero_) return path;
    Casilla* casilla = ficha->getCasilla();
    if (!casilla || valor < 1 || valor > Recorrido::kMaxCasillas || casilla->isFin()) return path;
    if (casilla->isInicio()) {
        if (valor == kCinco) salirDeCasa(ficha, path);
        return path;
    }
    caminar(ficha, valor, dobles, path);
    return path;
}

// A piece at home with a five: onto the exit square of the player to move.
void Game::salirDeCasa(Ficha* ficha, Recorrido& path) const {
    Casilla* s = tablero_->primeraCasilla(turno_->datos()->getColorIndex());
    if (!s) return;
    Ficha* uno = s->ficha(0);
    Ficha* dos = s->ficha(1);
    // A full exit square still lets the piece out when it can capture there.
    if (!uno || !dos || otroColor(uno, ficha) || otroColor(dos, ficha)) path.push_back(s);
}

// A piece on the track or in its corridor.
void Game::caminar(Ficha* ficha, int valor, bool dobles, Recorrido& path) const {
    Casilla* casilla = ficha->getCasilla();
    DatosJugador* d = turno_->datos();
    const int color = ficha->getColorIndex();
    int n = valor;

    if (n == kCinco && !d->allFichasPlaying()) {
        // The five must bring a piece out whenever one can leave.
        Casilla* s = tablero_->primeraCasilla(color);
        if (!s) return;
        Ficha* uno = s->ficha(0);
        Ficha* dos = s->ficha(1);
        if (!uno || otroColor(uno, ficha) || !dos || otroColor(dos, ficha)) return;
    }

    const bool seis = preferencias_.dices == 2 ? dobles : (preferencias_.dices == 1 && n == kSeis);
    if (seis) {
        ENGINE_LOGD("Seis! Hay que abrir barreras: %d", preferencias_.unblock ? 1 : 0);
        if (preferencias_.unblock && d->tieneBarrera() && casilla != d->getBarrera1() &&
            casilla != d->getBarrera2() && barrerasLibres(valor)) {
            return;
        }
        if (d->allFichasPlaying() && preferencias_.seis && preferencias_.dices == 1) {
            n = kSeisCuentaSiete;
            ENGINE_LOGD("Seis! Cuento siete? %d", n);
        }
    }

    if (ficha->isRectaFinal()) {
        recorridoRecta(ficha, n, path);
        return;
    }

    // Along the track: no piece passes or lands on a barrier, nor lands on a square holding two; at
    // its entry square the piece turns into its corridor.
    Casilla** out = path.buffer();
    Casilla* const* squares = tablero_->casillasData();
    const unsigned char* bloqueos = tablero_->bloqueos();
    if (tablero_->casillaCount() <= kUltimaCasillaPista) return;
    const int entrada = tablero_->puntoEntrada(color);
    const int desde = casilla->getNumero();
    if (desde < 0 || desde > kUltimaCasillaPista) return;

    // Track squares on the path: all n, or up to and including the entry square, which is step
    // (entrada - 1 - desde) mod 68.
    int pista = n;
    if (entrada >= kPrimeraCasillaPista && entrada <= kUltimaCasillaPista) {
        int hastaEntrada = entrada - kPrimeraCasillaPista - desde;
        hastaEntrada += (hastaEntrada >> kBitSigno) & kCasillasPista;
        pista = std::min(n, hastaEntrada + 1);
    }

    // The walk is straight: every square is written and its flags gathered, two bits a step; the
    // verdict comes after. A die's value (up to seven) walks a fixed seven squares, the ones past
    // the path masked out, so that neither the walk's end nor the wrap is a branch to guess.
    uint64_t flags = 0;
    const unsigned char* indice = kPista.data() + desde;
    if (n <= kPasosDado) {
        for (int j = 0; j < kPasosDado; ++j) {
            out[j] = squares[indice[j]];
            flags |= static_cast<uint64_t>(bloqueos[indice[j]]) << (kBitsPaso * j);
        }
    } else {
        for (int j = 0; j < pista; ++j) {
            out[j] = squares[indice[j]];
            flags |= static_cast<uint64_t>(bloqueos[indice[j]]) << (kBitsPaso * j);
        }
    }
    flags &= (uint64_t{1} << (kBitsPaso * pista)) - 1;
    const bool debug = debugOn();
    if (const uint64_t barreras = flags & kBarreras) {
        if (debug) logAnadidas(out, std::countr_zero(barreras) / kBitsPaso, desde, pista);
        return;
    }
    if (pista == n) {
        // The destination must have a free slot of the two.
        if ((flags >> (kBitsPaso * (n - 1))) & Casilla::kLlena) {
            if (debug) logAnadidas(out, n - 1, desde, pista);
            return;
        }
    } else if (!entrarRecta(color, desde, pista, n, path)) {
        return;
    }
    if (debug) logAnadidas(out, n, desde, pista);
    path.setSize(n);
}

// From the entry square or a corridor square: only the destination may be blocked by a barrier.
void Game::recorridoRecta(Ficha* ficha, int n, Recorrido& path) const {
    Casilla** out = path.buffer();
    const bool debug = debugOn();
    const int color = ficha->getColorIndex();
    const int c = ficha->getCasilla()->getNumero();
    if (debug) ENGINE_LOGD("Recta final: %d", c);
    // k0: the corridor step (1 to 7, 8 the goal) of the path's first square.
    int k0 = 1;
    if (c != tablero_->puntoEntrada(color)) {
        if (color == kNoColor) return;
        const int first = config_->topology.rectaFinal[color][0];
        const int last = config_->topology.rectaFinal[color][kCasillasRecta - 1];
        if (debug) ENGINE_LOGD("Begin: %d, last: %d. Target2=%d", first, last, c + n);
        if (c + n > last + 1) {
            if (debug) ENGINE_LOGD("Nos hemos pasado: %d", c + n);
            return;
        }
        k0 = c - first + 2;
    }
    for (int m = 0; m < n; ++m) {
        Casilla* s = tablero_->casillaRectaFinal(k0 + m, color);
        if (!s || (m == n - 1 && s->tieneBarrera())) {
            if (debug) logAnadidas(out, m);
            return;
        }
        out[m] = s;
    }
    if (debug) logAnadidas(out, n);
    path.setSize(n);
}

// A track walk from square `desde` that reached its entry square after `pista` steps goes on into
// the corridor for the remaining ones; only the corridor's destination may hold a barrier. False
// (and the squares added so far logged) when the corridor cannot take them.
bool Game::entrarRecta(int color, int desde, int pista, int n, Recorrido& path) const {
    Casilla** out = path.buffer();
    const int recta = n - pista;
    for (int k = 1; k <= recta; ++k) {
        Casilla* r = tablero_->casillaRectaFinal(k, color);
        if (!r || (k == recta && r->tieneBarrera())) {
            if (debugOn()) logAnadidas(out, pista + k - 1, desde, pista);
            return false;
        }
        out[pista + k - 1] = r;
    }
    return true;
}

bool Game::barrerasLibres(int valor) const {
    if (!turno_) return false;
    DatosJugador* d = turno_->datos();
    if (Casilla* b = d->getBarrera1(); b && b->ficha(0)) {
        if (!recorrido(b->ficha(0), valor, false).empty()) return true;
    }
    if (Casilla* b = d->getBarrera2(); b && b->ficha(0)) return !recorrido(b->ficha(0), valor, false).empty();
    return false;
}

}  // namespace quindal
