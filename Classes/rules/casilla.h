// casilla.h — one square of the board and the pieces standing on it, by slot.
//
// A square refers to its pieces and a piece to its square; neither owns the other. The board owns the
// squares. Slots fill from the first free one and never move up by themselves. The drawing geometry
// (location, orientation, slot points) is arithmetic over Config's layout tables and the drawn measures
// of the square's board (casilla_geometria.cpp); pictures are moved by the board's view
// (VistaTablero), when it has one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/geometry.h"
#include "engine/ref.h"
#include "rules/config.h"

namespace quindal {

class Ficha;
class ModeloTablero;

// Slots of a square: track and corridor squares use two, a goal all four.
constexpr int kSlotsCasilla = 4;

// The track's squares as bits (bit k for the square at place k + 1 of the board's list): those
// holding a barrier and those holding two pieces, so that a walk along the track tests all its
// squares at once. The track is kept twice over (bit k + 68 too), so that the steps from any square,
// read round, are one word. Kept by the squares themselves.
struct MascarasPista {
    static constexpr int kCasillas = 68;
    // Twice the track's bits, and room to read a word from any square's byte.
    static constexpr int kBytes = 24;
    uint8_t barreras[kBytes] = {};
    uint8_t llenas[kBytes] = {};

    // Bit j: the square j steps after the square at place `desde` (0 to 68), for j below 56.
    static uint64_t pasos(const uint8_t* m, int desde) {
        const auto d = static_cast<unsigned>(desde);
        uint64_t w;
        std::memcpy(&w, m + d / 8, sizeof w);
        return w >> (d % 8);
    }
    static void marcar(uint8_t* m, int bit, bool v) {
        const int otro = bit + kCasillas;
        const uint8_t a = static_cast<uint8_t>(1u << (bit % 8));
        const uint8_t b = static_cast<uint8_t>(1u << (otro % 8));
        m[bit / 8] = static_cast<uint8_t>((m[bit / 8] & ~a) | (v ? a : 0));
        m[otro / 8] = static_cast<uint8_t>((m[otro / 8] & ~b) | (v ? b : 0));
    }
};

class Casilla final : public engine::Ref {
public:
    explicit Casilla(int numero);

    virtual int getNumero() const { return numero_; }
    virtual void setNumero(int numero);
    virtual Ficha* getFicha1() const { return fichas_[0]; }
    virtual void setFicha1(Ficha* f) { setFicha(0, f); }
    virtual Ficha* getFicha2() const { return fichas_[1]; }
    virtual void setFicha2(Ficha* f) { setFicha(1, f); }
    virtual Ficha* getFicha3() const { return fichas_[2]; }
    virtual void setFicha3(Ficha* f) { setFicha(2, f); }
    virtual Ficha* getFicha4() const { return fichas_[3]; }
    virtual void setFicha4(Ficha* f) { setFicha(3, f); }

    // Slots
    // Slot changes are inline (with refresh, in ficha.h, where a piece's color can be read): every
    // move makes a few.
    // Into the first empty slot; a full square leaves the piece out.
    inline void ponerFicha(Ficha* f);
    // Empties the first slot that holds f; the other slots keep their pieces.
    inline void quitarFicha(Ficha* f);
    void quitarFichas();
    // Slot i, 0-based (slot 1 is index 0).
    Ficha* ficha(int i) const { return fichas_[i]; }
    inline void setFicha(int i, Ficha* f);
    // Slots 1 and 2 both hold a piece: no piece may land here.
    bool llena() const { return (bloqueo_ & kLlena) != 0; }
    // What the path walk asks of a square, as one byte: kLlena and kBarrera.
    static constexpr unsigned char kLlena = 1;
    static constexpr unsigned char kBarrera = 2;
    unsigned char bloqueo() const { return bloqueo_; }

    // Kind of square
    bool isRectaFinal() const { return numero_ >= kPrimeraCasillaRecta && numero_ <= kUltimaCasillaRecta; }
    bool isInicio() const { return numero_ >= kPrimeraCasillaInicio && numero_ <= kUltimaCasillaInicio; }
    bool isFin() const { return numero_ > kUltimaCasillaInicio; }
    bool isNormal() const { return !isInicio() && !isFin(); }
    // Slots 1 and 2 hold two pieces of one color, on a track or corridor square.
    bool tieneBarrera() const { return (bloqueo_ & kBarrera) != 0; }
    // The square is in any color's list of safe squares.
    bool isSafe() const;
    // The same without the comparison lines isSafe logs, for checks.
    bool seguro() const { return seguro_; }

    // The board the square belongs to (its drawn measures place it); none for a lone square, which
    // is placed by the measures Config is built with.
    const ModeloTablero* getModelo() const { return modelo_; }
    // espejo: the byte where the board keeps a copy of bloqueo() for its walks (none: the square's
    // own).
    // pista and bit: the board's track masks and this square's bit in them (none off the track).
    void setModelo(const ModeloTablero* m, unsigned char* espejo = nullptr, MascarasPista* pista = nullptr,
                   int bit = 0) {
        if (pista_) marcarPista(false, false);
        modelo_ = m;
        espejo_ = espejo ? espejo : &bloqueo_;
        pista_ = pista;
        bitPista_ = bit;
        *espejo_ = bloqueo_;
        if (pista_) marcarPista(tieneBarrera(), llena());
    }

    // Geometry, in the board node's space
    engine::Point getLocation() const;
    // "h" (pieces side by side), "v" (one above the other) or "".
    std::string getOrientacion() const;
    engine::Point getLeftLocation() const;
    engine::Point getRightLocation() const;
    engine::Point getExtraLeftLocation() const;
    engine::Point getExtraRightLocation() const;
    // Where piece f on this square is drawn.
    engine::Point getPosicion(Ficha* f) const;
    // Moves the picture of every piece on the square to its getPosicion, through the board's view; a
    // square of a board without a view has no pictures to move.
    void relocate();

    // Every change of a slot (or of the number) recomputes the two facts the path walk asks of each
    // square, so that the walk reads them without visiting the pieces; a piece that changes color
    // calls it too.
    inline void refresh();

private:
    void logSafeTest() const;
    void marcarPista(bool barrera, bool llena) {
        MascarasPista::marcar(pista_->barreras, bitPista_, barrera);
        MascarasPista::marcar(pista_->llenas, bitPista_, llena);
    }

    int numero_ = 0;
    Ficha* fichas_[kSlotsCasilla] = {};
    const ModeloTablero* modelo_ = nullptr;
    bool seguro_ = false;
    // kLlena: slots 1 and 2 hold a piece; kBarrera: ... of one color, on a track or corridor square.
    unsigned char bloqueo_ = 0;
    // Where bloqueo_ is also written: the board's array of every square's flags, which path walks
    // read in a row instead of visiting each square.
    unsigned char* espejo_ = &bloqueo_;
    MascarasPista* pista_ = nullptr;
    int bitPista_ = 0;
};

}  // namespace quindal

// Ficha is complete wherever a square is.
#include "rules/ficha.h"
