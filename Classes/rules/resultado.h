// resultado.h — the outcome of one roll or one move: two outcome codes and the other piece concerned.
//
// Handed out autoreleased; a caller that keeps one past the current frame retains it. Results are
// made once per roll and per move, so their memory is recycled instead of asked of the heap.
#pragma once

#include <cstddef>

#include "engine/ref.h"

namespace quindal {

class Ficha;

class Resultado final : public engine::Ref {
public:
    Resultado();
    // A new result, autoreleased.
    static Resultado* create() {
        auto* r = new Resultado();
        r->autorelease();
        return r;
    }

    // About the square the mover left.
    virtual int getEvento() const { return evento_; }
    virtual void setEvento(int e) { evento_ = e; }
    // About the destination or the roll.
    virtual int getEvento2() const { return evento2_; }
    virtual void setEvento2(int e) { evento2_ = e; }
    // The captured piece, the piece now shared with, or the piece a third six sent home.
    virtual Ficha* getFicha() const { return ficha_; }
    virtual void setFicha(Ficha* f) { ficha_ = f; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

private:
    int evento_ = 0;
    int evento2_ = 0;
    Ficha* ficha_ = nullptr;
};

}  // namespace quindal
