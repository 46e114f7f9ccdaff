// resultado.h — the outcome of one roll or one move: two outcome codes and the other piece concerned.
//
// Handed out autoreleased; a caller that keeps one past the current frame retains it. Results are
// made once per roll and per move, so their memory is recycled instead of asked of the heap, and
// making one is inline.
#pragma once

#include <cstddef>
#include <new>

#include "engine/log.h"
#include "engine/ref.h"
#include "rules/quindal.h"

namespace quindal {

class Ficha;

namespace detail {

// Freed results kept for reuse; main thread only, like every engine object. Under AddressSanitizer
// the heap is used directly, so that a result used after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kRecycleResultados = false;
#else
inline constexpr bool kRecycleResultados = true;
#endif

struct BloqueLibre {
    BloqueLibre* next;
};
inline BloqueLibre* gResultadosLibres = nullptr;

}  // namespace detail

class Resultado final : public engine::Ref {
public:
    Resultado() {
        const int ninguno = Quindal::config().eventoNinguno;
        evento_ = ninguno;
        evento2_ = ninguno;
        ENGINE_LOGD("***Resultado.new");
    }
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

    static void* operator new(std::size_t size) {
        using namespace detail;
        if (kRecycleResultados && size == sizeof(Resultado) && gResultadosLibres) {
            BloqueLibre* b = gResultadosLibres;
            gResultadosLibres = b->next;
            return b;
        }
        return ::operator new(size < sizeof(BloqueLibre) ? sizeof(BloqueLibre) : size);
    }
    static void operator delete(void* p, std::size_t size) {
        using namespace detail;
        if (!p) return;
        if (kRecycleResultados && size == sizeof(Resultado)) {
            auto* b = static_cast<BloqueLibre*>(p);
            b->next = gResultadosLibres;
            gResultadosLibres = b;
            return;
        }
        ::operator delete(p);
    }

private:
    int evento_ = 0;
    int evento2_ = 0;
    Ficha* ficha_ = nullptr;
};

}  // namespace quindal
