// Move paths: which squares a piece would pass through with a value, and whether it may move at all.
//
// This is the innermost loop of the game (a screen asks it for every piece after every roll, the
// simulator a thousand times a match), so it writes into the one path it returns, reads the flags
// each square keeps of itself, and looks at the log level once per call.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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
// A path's steps fit the word of bits a walk reads, and the track is the masks' track.
static_assert(Recorrido::kMaxCasillas < 56 && MascarasPista::kCasillas == kUltimaCasillaPista);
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

// The first `count` squares appended to a path, in order.
void logAnadidas(const Casilla* const* squares, const uint8_t* out, int count) {
    for (int k = 0; k < count; ++k) ENGINE_LOGD("Añadiendo al recorrido: %d", squares[out[k]]->getNumero());
}

}  // namespace

// What a value means for the player to move, whichever piece uses it.
Game::ContextoValor Game::contexto(int valor, bool dobles) const {
    ContextoValor t;
    t.valor = valor;
    t.n = valor;
    t.d = turno_ ? turno_->datos() : nullptr;
    t.seis = preferencias_.dices == 2 ? dobles : (preferencias_.dices == 1 && valor == kSeis);
    if (t.d && (valor == kCinco || t.seis)) t.todasFuera = t.d->allFichasPlaying();
    if (t.seis && t.todasFuera && preferencias_.seis && preferencias_.dices == 1) t.n = kSeisCuentaSiete;
    return t;
}

// The quick answers (a piece at home or on its goal) come before anything the walk needs.
Recorrido Game::recorrido(Ficha* ficha, int valor, bool dobles) const {
    if (!tablero_) return Recorrido();
    Recorrido path(tablero_->casillasData());
    if (!ficha || !turno_) return path;
    ContextoValor t = contexto(valor, dobles);
    recorridoCon(ficha, t, path);
    return path;
}

// One body for the four walks (flatten: the walk is inlined into the loop). Unless the value is a
// five with a piece at home or a six with a barrier to open (or the log is on), a piece on the track
// moves by the track walk alone: the common case, taken without the questions the others need.
[[gnu::flatten]] void Game::recorridos(int valor, bool dobles, Recorrido (&out)[kFichasPorColor]) const {
    Casilla* const* casillas = tablero_ ? tablero_->casillasData() : nullptr;
    for (Recorrido& r : out) r.reset(casillas);
    if (!tablero_ || !turno_ || valor < 1 || valor > Recorrido::kMaxCasillas) return;
    ContextoValor t = contexto(valor, dobles);
    // A five once every piece is out asks nothing more; a six only whether a barrier must open.
    const bool soloPista = (valor != kCinco || t.todasFuera) &&
                           (!t.seis || !(preferencias_.unblock && t.d->tieneBarrera())) &&
                           tablero_->casillaCount() > kUltimaCasillaPista && !debugOn();
    for (int i = 0; i < kFichasPorColor; ++i) {
        Ficha* f = t.d->ficha(i);
        if (!f) continue;
        const int desde = f->numeroCasilla();
        if (soloPista) {
            // At home (there is none with a five) or on its goal a piece cannot move.
            if (desde >= kPrimeraCasillaInicio) continue;
            if (desde >= kPrimeraCasillaPista && desde <= kUltimaCasillaPista && desde != f->puntoEntrada() &&
                f->getCasilla()) {
                caminarPista(f->getColorIndex(), f->puntoEntrada(), desde, t.n, false, out[i]);
                continue;
            }
        }
        recorridoCon(f, t, out[i]);
    }
}

void Game::recorridoCon(Ficha* ficha, ContextoValor& t, Recorrido& path) const {
    const int valor = t.valor;
    if (!ficha->getCasilla() || valor < 1 || valor > Recorrido::kMaxCasillas || ficha->isFinalized()) return;
    if (ficha->isStartingPoint()) {
        if (valor == kCinco) salirDeCasa(ficha, path);
        return;
    }
    caminar(ficha, t, path);
}

// A piece at home with a five: onto the exit square of the player to move.
void Game::salirDeCasa(Ficha* ficha, Recorrido& path) const {
    const int color = turno_->datos()->getColorIndex();
    Casilla* s = tablero_->primeraCasilla(color);
    if (!s) return;
    Ficha* uno = s->ficha(0);
    Ficha* dos = s->ficha(1);
    // A full exit square still lets the piece out when it can capture there.
    if (!uno || !dos || otroColor(uno, ficha) || otroColor(dos, ficha))
        path.push_back(tablero_->indicePrimeraCasilla(color));
}

// A piece on the track or in its corridor.
void Game::caminar(Ficha* ficha, ContextoValor& t, Recorrido& path) const {
    Casilla* casilla = ficha->getCasilla();
    DatosJugador* d = t.d;
    const int color = ficha->getColorIndex();

    if (t.valor == kCinco && !t.todasFuera) {
        // The five must bring a piece out whenever one can leave.
        Casilla* s = tablero_->primeraCasilla(color);
        if (!s) return;
        Ficha* uno = s->ficha(0);
        Ficha* dos = s->ficha(1);
        if (!uno || otroColor(uno, ficha) || !dos || otroColor(dos, ficha)) return;
    }

    if (t.seis) {
        ENGINE_LOGD("Seis! Hay que abrir barreras: %d", preferencias_.unblock ? 1 : 0);
        if (preferencias_.unblock && d->tieneBarrera() && casilla != d->getBarrera1() &&
            casilla != d->getBarrera2()) {
            // Whether a barrier's piece can move is the same for every piece: asked once.
            if (t.abrirBarrera < 0) t.abrirBarrera = barrerasLibres(t.valor) ? 1 : 0;
            if (t.abrirBarrera) return;
        }
        if (t.n != t.valor) ENGINE_LOGD("Seis! Cuento siete? %d", t.n);
    }
    const int n = t.n;

    if (ficha->isRectaFinal()) {
        recorridoRecta(ficha, n, path);
        return;
    }

    if (tablero_->casillaCount() <= kUltimaCasillaPista) return;
    const int desde = ficha->numeroCasilla();
    if (desde < 0 || desde > kUltimaCasillaPista) return;
    caminarPista(color, tablero_->puntoEntrada(color), desde, n, debugOn(), path);
}

// Along the track from square `desde` (0 to 68): no piece passes or lands on a barrier, nor lands on
// a square holding two; at its entry square the piece turns into its corridor.
void Game::caminarPista(int color, int entrada, int desde, int n, bool debug, Recorrido& path) const {
    uint8_t* out = path.buffer();
    // Track squares on the path: all n, or up to and including the entry square, which is step
    // (entrada - 1 - desde) mod 68.
    int pista = n;
    if (entrada >= kPrimeraCasillaPista && entrada <= kUltimaCasillaPista) {
        int hastaEntrada = entrada - kPrimeraCasillaPista - desde;
        hastaEntrada += (hastaEntrada >> kBitSigno) & kCasillasPista;
        pista = std::min(n, hastaEntrada + 1);
    }

    // The whole walk at once: the track's masks read from the piece's square, so that bit j is
    // step j, then the path's squares copied from the track read round.
    const MascarasPista& m = tablero_->mascarasPista();
    const uint64_t pasos = (uint64_t{1} << pista) - 1;
    const uint64_t barreras = MascarasPista::pasos(m.barreras, desde) & pasos;
    const bool llena = (MascarasPista::pasos(m.llenas, desde) >> (n - 1)) & 1;
    std::memcpy(out, kPista.data() + desde, Recorrido::kMaxCasillas);
    if (barreras) {
        if (debug) logAnadidas(tablero_->casillasData(), out, std::countr_zero(barreras));
        return;
    }
    if (pista == n) {
        // The destination must have a free slot of the two.
        if (llena) {
            if (debug) logAnadidas(tablero_->casillasData(), out, n - 1);
            return;
        }
    } else if (!entrarRecta(color, pista, n, path)) {
        return;
    }
    if (debug) logAnadidas(tablero_->casillasData(), out, n);
    path.setSize(n);
}

// From the entry square or a corridor square: only the destination may be blocked by a barrier.
void Game::recorridoRecta(Ficha* ficha, int n, Recorrido& path) const {
    uint8_t* out = path.buffer();
    const unsigned char* bloqueos = tablero_->bloqueos();
    const bool debug = debugOn();
    const int color = ficha->getColorIndex();
    const int c = ficha->numeroCasilla();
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
        const int s = tablero_->indiceRectaFinal(k0 + m, color);
        if (s < 0 || (m == n - 1 && (bloqueos[s] & Casilla::kBarrera))) {
            if (debug) logAnadidas(tablero_->casillasData(), out, m);
            return;
        }
        out[m] = static_cast<uint8_t>(s);
    }
    if (debug) logAnadidas(tablero_->casillasData(), out, n);
    path.setSize(n);
}

// A track walk from square `desde` that reached its entry square after `pista` steps goes on into
// the corridor for the remaining ones; only the corridor's destination may hold a barrier. False
// (and the squares added so far logged) when the corridor cannot take them.
bool Game::entrarRecta(int color, int pista, int n, Recorrido& path) const {
    uint8_t* out = path.buffer();
    const unsigned char* bloqueos = tablero_->bloqueos();
    const int recta = n - pista;
    for (int k = 1; k <= recta; ++k) {
        const int r = tablero_->indiceRectaFinal(k, color);
        if (r < 0 || (k == recta && (bloqueos[r] & Casilla::kBarrera))) {
            if (debugOn()) logAnadidas(tablero_->casillasData(), out, pista + k - 1);
            return false;
        }
        out[pista + k - 1] = static_cast<uint8_t>(r);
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
