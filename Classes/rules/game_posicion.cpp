// A match's position as a value (posicion / setPosicion) and the check that the match and its board
// agree (errorConsistencia, and its cheap form for what the last roll or move changed).
#include <string>

#include "rules/game.h"
#include "rules/quindal.h"

namespace quindal {

namespace {

// Pieces a track or corridor square may hold; a goal holds all four of its color.
constexpr int kMaxEnPista = 2;

// Zero stands for no square in a Posicion, and setPosicion reads it back that way, so square 0
// itself can't be recorded. The cast keeps eight bits, so a square number above 255 would come
// back as another square.
uint8_t numeroDe(const Casilla* c) {
    return c ? static_cast<uint8_t>(c->getNumero()) : 0;
}

std::string where(const Casilla* c) {
    return "square " + std::to_string(c ? c->getNumero() : -1);
}

// The color that owns a corridor, home or goal square; kNoColor for track squares.
int dueno(int n) {
    // Corridors lie one after another in color index order, kCasillasRecta squares each, so the
    // whole division gives the color.
    if (n >= kPrimeraCasillaRecta && n <= kUltimaCasillaRecta)
        return (n - kPrimeraCasillaRecta) / kCasillasRecta;
    // Each color has one home square per piece. With four pieces, the sixth home square has offset
    // 5, and 5 / 4 gives color index 1.
    if (n >= kPrimeraCasillaInicio && n <= kUltimaCasillaInicio)
        return (n - kPrimeraCasillaInicio) / kFichasPorColor;
    if (n >= kPrimeraCasillaFin && n <= kUltimaCasillaFin) return n - kPrimeraCasillaFin;
    return kNoColor;
}

}  // namespace

Posicion Game::posicion() const {
    Posicion p;
    p.estado = estado_;
    // setPosicion takes a value outside the color indices as nobody's turn.
    p.turno = static_cast<int8_t>(turno_ ? turno_->datos()->getColorIndex() : kNoColor);
    for (int c = 0; c < kColorCount; ++c) {
        const Jugador* j = porColor_[c];
        if (!j) continue;
        Posicion::Jugador& pj = p.jugadores[c];
        const DatosJugador* d = j->datos();
        pj.presente = true;
        pj.tipo = static_cast<uint8_t>(j->getTipo());
        for (int i = 0; i < kFichasPorColor; ++i) {
            const Ficha* f = d->ficha(i);
            const Casilla* s = f ? f->getCasilla() : nullptr;
            if (!s) continue;
            pj.fichas[i].casilla = numeroDe(s);
            for (int k = 0; k < kSlotsCasilla; ++k) {
                // The slot is kept because mover treats slots differently: it looks for the
                // occupant in slot 0 first, and the order can decide which piece is captured or
                // reported.
                if (s->ficha(k) == f) pj.fichas[i].slot = static_cast<uint8_t>(k);
            }
        }
        pj.barrera1 = numeroDe(d->getBarrera1());
        pj.barrera2 = numeroDe(d->getBarrera2());
        pj.seises = static_cast<uint8_t>(d->getSeises());
        // Piece numbers start at 1, which leaves 0 free to mean that no piece was moved last.
        pj.ultimaFichaMovida =
            static_cast<uint8_t>(d->getUltimaFichaMovida() ? d->getUltimaFichaMovida()->getNumero() : 0);
        // Kept apart from ultimaFichaMovida: mover sets both, but pasarTurno clears only the
        // piece, so one can't be worked out from the other.
        pj.ufm = d->getUfm();
        pj.status = d->getStatus();
    }
    return p;
}

bool Game::setPosicion(const Posicion& p) {
    if (!tablero_) return false;
    for (int c = 0; c < kColorCount; ++c) {
        // Runs for every color before anything is touched, so a refusal leaves the match as it
        // was.
        if ((porColor_[c] != nullptr) != p.jugadores[c].presente) return false;
    }
    // Every piece off its square first, so that each can then take its own slot.
    for (Jugador* j : porColor_) {
        if (!j) continue;
        for (int i = 0; i < kFichasPorColor; ++i) {
            Ficha* f = j->datos()->ficha(i);
            if (f && f->getCasilla()) f->getCasilla()->quitarFicha(f);
        }
    }
    for (int c = 0; c < kColorCount; ++c) {
        Jugador* j = porColor_[c];
        if (!j) continue;
        const Posicion::Jugador& pj = p.jugadores[c];
        DatosJugador* d = j->datos();
        for (int i = 0; i < kFichasPorColor; ++i) {
            Ficha* f = d->ficha(i);
            if (!f) continue;
            Casilla* s = pj.fichas[i].casilla ? tablero_->getCasilla(pj.fichas[i].casilla) : nullptr;
            f->setCasilla(s);
            // Written straight into the recorded slot. ponerFicha would take the first free one,
            // and a piece standing alone in slot 1 would come back in slot 0.
            if (s && pj.fichas[i].slot < kSlotsCasilla) s->setFicha(pj.fichas[i].slot, f);
        }
        j->setTipo(pj.tipo);
        // Barriers are restored from the record, not worked out from the pairs on the board.
        d->setBarrera1(pj.barrera1 ? tablero_->getCasilla(pj.barrera1) : nullptr);
        d->setBarrera2(pj.barrera2 ? tablero_->getCasilla(pj.barrera2) : nullptr);
        d->setSeises(pj.seises);
        const int u = pj.ultimaFichaMovida;
        // Piece number u sits at index u - 1, so 3 gives ficha(2); 0 or a number past the last
        // piece gives none.
        d->setUltimaFichaMovida(u >= 1 && u <= kFichasPorColor ? d->ficha(u - 1) : nullptr);
        d->setUfm(pj.ufm);
        d->setStatus(pj.status);
    }
    estado_ = p.estado;
    turno_ = p.turno >= 0 && p.turno < kColorCount ? porColor_[p.turno] : nullptr;
    // The squares listed belong to the move played before this position, and the next check must
    // not take them for its changes.
    numCambiadas_ = 0;
    // In a debug build an inconsistent position is still accepted and the function returns true;
    // it only turns off the assertion for later rolls and moves.
    QUINDAL_DEBUG_COMPROBABLE(*this);
    return true;
}

// The piece stands on a square of this match's board that lists it exactly once.
std::string Game::errorFicha(const Ficha* f) const {
    const Casilla* s = f->getCasilla();
    // Comparing the pointer, not just the number, also catches a square of the same number on
    // another board.
    if (!s || !tablero_ || tablero_->getCasilla(s->getNumero()) != s)
        return f->colorName() + " piece off the board";
    int listed = 0;
    for (int k = 0; k < kSlotsCasilla; ++k) listed += s->ficha(k) == f ? 1 : 0;
    if (listed != 1) return f->colorName() + " piece not listed once on its " + where(s);
    return "";
}

std::string Game::errorCasilla(const Casilla* c) const {
    int count = 0;
    for (int s = 0; s < kSlotsCasilla; ++s) {
        const Ficha* f = c->ficha(s);
        if (!f) continue;
        ++count;
        const int n = f->getNumero();
        const Jugador* j = jugador(f->getColorIndex());
        // The range test comes first because n - 1 is used as an index.
        if (!j || n < 1 || n > kFichasPorColor || j->datos()->ficha(n - 1) != f)
            return where(c) + " holds a piece of no player";
        if (f->getCasilla() != c) return where(c) + " holds a piece that names another square";
        for (int t = s + 1; t < kSlotsCasilla; ++t) {
            if (c->ficha(t) == f) return where(c) + " holds a piece twice";
        }
        const int owner = dueno(c->getNumero());
        if (owner != kNoColor && f->getColorIndex() != owner) return where(c) + " holds a foreign piece";
        if (!c->isFin() && s >= kMaxEnPista) return where(c) + " uses slot " + std::to_string(s + 1);
    }
    if (c->getNumero() == 0 && count > 0) return "square 0 holds a piece";
    if (c->isInicio() && count > 1) return where(c) + " (home) holds " + std::to_string(count);
    if (c->isInicio() && count == 1 && !c->ficha(0)) return where(c) + " (home) uses a slot after the first";
    const Ficha* a = c->ficha(0);
    const Ficha* b = c->ficha(1);
    // Matches mover, which lets two colors share only a safe square or the arriving piece's own
    // exit square.
    if (!c->isFin() && a && b && !mismoColor(a, b) && !c->seguro())
        return where(c) + " is shared by two colors but is not safe";
    return "";
}

// Goes from pieces to squares, then from squares to pieces, so a link broken on either side shows.
// The first problem found is returned.
std::string Game::errorConsistencia() const {
    if (!tablero_) return "no board";
    int players = 0;
    for (const Jugador* j : porColor_) {
        if (!j) continue;
        ++players;
        const DatosJugador* d = j->datos();
        for (int i = 0; i < kFichasPorColor; ++i) {
            const Ficha* f = d->ficha(i);
            if (!f) return d->colorName() + " lacks piece " + std::to_string(i + 1);
            std::string e = errorFicha(f);
            if (!e.empty()) return e;
        }
    }
    int onSquares = 0;
    for (int n = 0; n < tablero_->casillaCount(); ++n) {
        const Casilla* c = tablero_->getCasilla(n);
        std::string e = errorCasilla(c);
        if (!e.empty()) return e;
        for (int s = 0; s < kSlotsCasilla; ++s) onSquares += c->ficha(s) ? 1 : 0;
    }
    // Two seated players, for example, must add up to 8 listed pieces.
    if (onSquares != players * kFichasPorColor)
        return "pieces on squares: " + std::to_string(onSquares) + " of " +
               std::to_string(players * kFichasPorColor);
    // Compares pointers, so a player object that no longer holds its color's seat fails even if
    // the color is taken.
    if (turno_ && jugador(turno_->datos()->getColorIndex()) != turno_)
        return "the player to move is not seated";
    return "";
}

// A leftover entry on a square outside the changed list goes unnoticed here; only
// errorConsistencia visits every square.
std::string Game::errorConsistenciaUltimoCambio() const {
    if (!tablero_) return "no board";
    for (int i = 0; i < numCambiadas_; ++i) {
        std::string e = errorCasilla(cambiadas_[i]);
        if (!e.empty()) return e;
    }
    // Every piece still names a square that lists it: a move that forgot one side shows here.
    for (const Jugador* j : porColor_) {
        if (!j) continue;
        for (int i = 0; i < kFichasPorColor; ++i) {
            const Ficha* f = j->datos()->ficha(i);
            if (!f) return j->datos()->colorName() + " lacks piece " + std::to_string(i + 1);
            std::string e = errorFicha(f);
            if (!e.empty()) return e;
        }
    }
    if (turno_ && jugador(turno_->datos()->getColorIndex()) != turno_)
        return "the player to move is not seated";
    return "";
}

}  // namespace quindal
