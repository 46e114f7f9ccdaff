// datos_jugador.h — a player's rule state: its pieces, barrier records, sixes and last moved piece.
#pragma once

#include <string>

#include "engine/ref.h"
#include "rules/ficha.h"

namespace quindal {

class DatosJugador final : public engine::Ref {
public:
    // Four new pieces of the color, numbered 1 to 4; no barriers, no sixes, active.
    explicit DatosJugador(const std::string& color);
    ~DatosJugador() override;

    virtual std::string getColor() const { return color_; }
    virtual void setColor(std::string color);
    // The pieces are owned: a setter retains the new piece and releases the old one.
    virtual Ficha* getFicha1() const { return fichas_[0]; }
    virtual void setFicha1(Ficha* f) { setFicha(0, f); }
    virtual Ficha* getFicha2() const { return fichas_[1]; }
    virtual void setFicha2(Ficha* f) { setFicha(1, f); }
    virtual Ficha* getFicha3() const { return fichas_[2]; }
    virtual void setFicha3(Ficha* f) { setFicha(2, f); }
    virtual Ficha* getFicha4() const { return fichas_[3]; }
    virtual void setFicha4(Ficha* f) { setFicha(3, f); }
    virtual Casilla* getBarrera1() const { return barrera1_; }
    virtual void setBarrera1(Casilla* c) { barrera1_ = c; }
    virtual Casilla* getBarrera2() const { return barrera2_; }
    virtual void setBarrera2(Casilla* c) { barrera2_ = c; }
    virtual int getSeises() const { return seises_; }
    virtual void setSeises(int n) { seises_ = n; }
    virtual Ficha* getUltimaFichaMovida() const { return ultimaFichaMovida_; }
    virtual void setUltimaFichaMovida(Ficha* f) { ultimaFichaMovida_ = f; }
    virtual int getUfm() const { return ufm_; }
    virtual void setUfm(int n) { ufm_ = n; }
    virtual int getStatus() const { return status_; }
    virtual void setStatus(int s) { status_ = s; }

    // Piece i, 0-based, without a virtual call.
    Ficha* ficha(int i) const { return fichas_[i]; }
    int getColorIndex() const { return colorIndex_; }
    const std::string& colorName() const { return color_; }

    // True when f is one of the four and the other three stand on a goal: asked before f's move to
    // the goal is applied, it means this move wins.
    bool winFicha(Ficha* f) const;
    bool tieneBarrera() const { return barrera1_ || barrera2_; }
    // None of the four pieces stands on a home square.
    bool allFichasPlaying() const {
        for (Ficha* f : fichas_) {
            if (f && f->isStartingPoint()) return false;
        }
        return true;
    }
    bool allFichasHome() const {
        for (Ficha* f : fichas_) {
            if (!f || !f->isStartingPoint()) return false;
        }
        return true;
    }
    // f stands on a square whose number is recorded as one of the player's barriers.
    bool estaEnBarrera(Ficha* f) const {
        if (!tieneBarrera() || !f || !f->getCasilla()) return false;
        const int n = f->getCasilla()->getNumero();
        return (barrera1_ && barrera1_->getNumero() == n) || (barrera2_ && barrera2_->getNumero() == n);
    }

private:
    void setFicha(int i, Ficha* f);

    std::string color_;
    Ficha* fichas_[kFichasPorColor] = {};
    Casilla* barrera1_ = nullptr;
    Casilla* barrera2_ = nullptr;
    int seises_ = 0;
    Ficha* ultimaFichaMovida_ = nullptr;
    int ufm_ = 0;
    int status_ = 0;
    int colorIndex_ = kNoColor;
};

}  // namespace quindal
