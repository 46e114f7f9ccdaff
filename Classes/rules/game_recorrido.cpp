// Move paths: which squares a piece would pass through with a value, and whether it may move at all.
#include "board/tablero.h"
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

bool otroColor(const Ficha* a, const Ficha* b) {
    return a && !mismoColor(a, b);
}

// The walk asks once whether debug lines are on, not once per square.
#define RECORRIDO_LOGD(on, ...)           \
    do {                                  \
        if (on) ENGINE_LOGD(__VA_ARGS__); \
    } while (0)

}  // namespace

Recorrido Game::recorrido(Ficha* ficha, int valor, bool dobles) const {
    Recorrido path;
    if (!ficha || !ficha->getCasilla() || !turno_ || !tablero_) return path;
    if (valor < 1 || valor > Recorrido::kMaxCasillas) return path;
    Casilla* casilla = ficha->getCasilla();
    DatosJugador* d = turno_->datos();
    const int color = ficha->getColorIndex();
    int n = valor;

    if (casilla->isInicio() && valor != kCinco) return path;
    if (casilla->isFin()) return path;

    if (n == kCinco) {
        if (casilla->isInicio()) {
            Casilla* s = tablero_->primeraCasilla(d->getColorIndex());
            if (!s) return path;
            Ficha* uno = s->ficha(0);
            Ficha* dos = s->ficha(1);
            // A full exit square still lets the piece out when it can capture there.
            if (!uno || !dos || otroColor(uno, ficha) || otroColor(dos, ficha)) path.push_back(s);
            return path;
        }
        if (!d->allFichasPlaying()) {
            // The five must bring a piece out whenever one can leave.
            Casilla* s = tablero_->primeraCasilla(color);
            if (!s) return path;
            Ficha* uno = s->ficha(0);
            Ficha* dos = s->ficha(1);
            if (!uno || otroColor(uno, ficha) || !dos || otroColor(dos, ficha)) return path;
        }
    }

    const bool seis = preferencias_.dices == 2 ? dobles : (preferencias_.dices == 1 && n == kSeis);
    if (seis) {
        ENGINE_LOGD("Seis! Hay que abrir barreras: %d", preferencias_.unblock ? 1 : 0);
        if (preferencias_.unblock && d->tieneBarrera() && casilla != d->getBarrera1() &&
            casilla != d->getBarrera2() && barrerasLibres(valor)) {
            return path;
        }
        if (d->allFichasPlaying() && preferencias_.seis && preferencias_.dices == 1) {
            n = kSeisCuentaSiete;
            ENGINE_LOGD("Seis! Cuento siete? %d", n);
        }
    }

    if (ficha->isRectaFinal()) return recorridoRecta(ficha, n);
    return recorridoPista(ficha, n);
}

// From the entry square or a corridor square: only the destination may be blocked by a barrier.
// Squares are written straight into the path and counted at the end; a failure returns it empty.
Recorrido Game::recorridoRecta(Ficha* ficha, int n) const {
    Recorrido path;
    Casilla** out = path.buffer();
    const bool debug = engine::logEnabled(engine::LogLevel::Debug);
    const int color = ficha->getColorIndex();
    const int c = ficha->getCasilla()->getNumero();
    RECORRIDO_LOGD(debug, "Recta final: %d", c);
    if (c == tablero_->puntoEntrada(color)) {
        for (int k = 1; k <= n; ++k) {
            Casilla* s = tablero_->casillaRectaFinal(k, color);
            if (!s || (k == n && s->tieneBarrera())) return path;
            out[k - 1] = s;
            RECORRIDO_LOGD(debug, "Añadiendo al recorrido: %d", s->getNumero());
        }
        path.setSize(n);
        return path;
    }
    if (color == kNoColor) return path;
    const int first = config_->topology.rectaFinal[color][0];
    const int last = config_->topology.rectaFinal[color][kCasillasRecta - 1];
    RECORRIDO_LOGD(debug, "Begin: %d, last: %d. Target2=%d", first, last, c + n);
    if (c + n > last + 1) {
        RECORRIDO_LOGD(debug, "Nos hemos pasado: %d", c + n);
        return path;
    }
    for (int m = 0; m < n; ++m) {
        Casilla* s = tablero_->casillaRectaFinal(c + m - first + 2, color);
        if (!s || (m == n - 1 && s->tieneBarrera())) return path;
        out[m] = s;
        RECORRIDO_LOGD(debug, "Añadiendo al recorrido: %d", s->getNumero());
    }
    path.setSize(n);
    return path;
}

// Along the track: no piece passes or lands on a barrier, nor lands on a square holding two; at its
// entry square the piece turns into its corridor.
Recorrido Game::recorridoPista(Ficha* ficha, int n) const {
    Recorrido path;
    Casilla** out = path.buffer();
    Casilla* const* squares = tablero_->casillasData();
    if (tablero_->casillaCount() <= kUltimaCasillaPista) return path;
    const bool debug = engine::logEnabled(engine::LogLevel::Debug);
    const int color = ficha->getColorIndex();
    const int entrada = tablero_->puntoEntrada(color);
    int i = ficha->getCasilla()->getNumero() + 1;
    if (i > kUltimaCasillaPista + 1) return path;
    for (int j = 0; j < n; ++j) {
        if (i == kUltimaCasillaPista + 1) i = kPrimeraCasillaPista;
        Casilla* s = squares[i];
        if (s->tieneBarrera()) return path;
        if (j == n - 1 && s->llena()) return path;
        out[j] = s;
        RECORRIDO_LOGD(debug, "Añadiendo al recorrido: %d", i);
        if (i == entrada) {
            for (int k = j + 1; k < n; ++k) {
                Casilla* r = tablero_->casillaRectaFinal(k - j, color);
                if (!r || (k == n - 1 && r->tieneBarrera())) return path;
                out[k] = r;
                RECORRIDO_LOGD(debug, "Añadiendo al recorrido: %d", r->getNumero());
            }
            path.setSize(n);
            return path;
        }
        ++i;
    }
    path.setSize(n);
    return path;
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
