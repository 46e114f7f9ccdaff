// ficha.h — one piece: its color, its number within the color, its square and its picture.
#pragma once

#include <string>

#include "engine/geometry.h"
#include "engine/ref.h"
#include "rules/casilla.h"

namespace engine {
class Sprite;
}

namespace quindal {

class Ficha final : public engine::Ref {
public:
    Ficha(int numero, const std::string& color);

    virtual std::string getColor() const { return color_; }
    virtual void setColor(std::string color);
    virtual Casilla* getCasilla() const { return casilla_; }
    virtual void setCasilla(Casilla* c) {
        casilla_ = c;
        numeroCasilla_ = c ? c->getNumero() : 0;
    }
    virtual int getNumero() const { return numero_; }
    virtual void setNumero(int numero) { numero_ = numero; }
    // The piece's picture on the board; not owned.
    virtual engine::Sprite* getSprite() const { return sprite_; }
    virtual void setSprite(engine::Sprite* s) { sprite_ = s; }

    // The color as an index in the color order (kNoColor for an unknown name), and as a name
    // without a copy.
    int getColorIndex() const { return colorIndex_; }
    const std::string& colorName() const { return color_; }

    // Where the piece stands; each needs the piece to stand on a square.
    // Read from the square's number kept with the piece (squares never change number), so that the
    // path walk does not visit the square for it.
    int numeroCasilla() const { return numeroCasilla_; }
    // (A piece on no square keeps number 0, which is neither a goal nor a home square.)
    bool isFinalized() const { return numeroCasilla_ > kUltimaCasillaInicio; }
    bool isStartingPoint() const {
        return static_cast<unsigned>(numeroCasilla_ - kPrimeraCasillaInicio) <=
               static_cast<unsigned>(kUltimaCasillaInicio - kPrimeraCasillaInicio);
    }
    // The color's entry square into its corridor (0 for an unknown color).
    int puntoEntrada() const { return entrada_; }
    // On a corridor square, or on its color's entry square.
    bool isRectaFinal() const {
        return casilla_ &&
               ((numeroCasilla_ >= kPrimeraCasillaRecta && numeroCasilla_ <= kUltimaCasillaRecta) ||
                numeroCasilla_ == entrada_);
    }

    // "roja", "verde", "amarilla", "azul", or "???".
    std::string getColorSP() const;
    // The position of the picture, read by the view of the piece's board; (0, 0) with a warning when
    // there is no picture (or no view to read it).
    engine::Point getPosicion() const;

private:
    std::string color_;
    Casilla* casilla_ = nullptr;
    int numeroCasilla_ = 0;
    int numero_ = 0;
    engine::Sprite* sprite_ = nullptr;
    int colorIndex_ = kNoColor;
    int entrada_ = 0;  // the color's entry square, 0 for an unknown color
};

// Two pieces of one color; names are compared only when neither is one of the four colors.
inline bool mismoColor(const Ficha* a, const Ficha* b) {
    if (a->getColorIndex() != b->getColorIndex()) return false;
    return a->getColorIndex() != kNoColor || a->colorName() == b->colorName();
}

// Casilla's slot changes, here where a piece is complete; casilla.h includes this header, so every
// user of a square has them.
[[gnu::always_inline]] inline void Casilla::refresh() {
    const bool llena = fichas_[0] && fichas_[1];
    const bool barrera = llena && isNormal() && mismoColor(fichas_[0], fichas_[1]);
    const auto b = static_cast<unsigned char>((llena ? kLlena : 0) | (barrera ? kBarrera : 0));
    // Most slot changes leave both facts as they were.
    if (b == bloqueo_) return;
    bloqueo_ = b;
    *espejo_ = b;
    if (pista_) marcarPista(barrera, llena);
}

[[gnu::always_inline]] inline void Casilla::ponerFicha(Ficha* f) {
    for (Ficha*& slot : fichas_) {
        if (!slot) {
            slot = f;
            refresh();
            return;
        }
    }
}

[[gnu::always_inline]] inline void Casilla::quitarFicha(Ficha* f) {
    for (Ficha*& slot : fichas_) {
        if (slot == f) {
            slot = nullptr;
            refresh();
            return;
        }
    }
}

[[gnu::always_inline]] inline void Casilla::setFicha(int i, Ficha* f) {
    fichas_[i] = f;
    refresh();
}

}  // namespace quindal
