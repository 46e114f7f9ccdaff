// resultado.h — the outcome of one roll or one move: two outcome codes and the other piece concerned.
//
// Handed out autoreleased (into the calling thread's pool); a caller that keeps one past the current
// frame retains it. Results are made once per roll and per move, so their memory is recycled instead
// of asked of the heap, and making one is inline.
#pragma once

#include <cstddef>
#include <new>

#include "engine/log.h"
#include "engine/ref.h"
#include "rules/quindal.h"

namespace quindal {

class Ficha;

namespace detail {

// Freed results kept for reuse, one list per thread (a result freed on another thread than the one
// that made it joins the freeing thread's list). Under AddressSanitizer
// the heap is used directly, so that a result used after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kRecycleResultados = false;
#else
inline constexpr bool kRecycleResultados = true;
#endif

struct BloqueLibre {
    BloqueLibre* next;
};
// The list's head is a plain pointer (reached on every result made or freed); the holder, made with a
// thread's first result, gives the blocks back to the heap when the thread ends.
[[gnu::tls_model("initial-exec")]] inline thread_local BloqueLibre* gResultadosLibres = nullptr;
struct ListaLibre {
    ListaLibre() = default;
    ListaLibre(const ListaLibre&) = delete;
    ListaLibre& operator=(const ListaLibre&) = delete;
    ~ListaLibre() {
        while (gResultadosLibres) {
            BloqueLibre* next = gResultadosLibres->next;
            ::operator delete(gResultadosLibres);
            gResultadosLibres = next;
        }
    }
};
// Registers the thread's holder, once per thread.
inline void registrarListaLibre() {
    [[gnu::tls_model("initial-exec")]] static thread_local bool registrada = false;
    if (registrada) return;
    registrada = true;
    static thread_local ListaLibre holder;
}

}  // namespace detail

// The outcome as a plain value (Game::tirar, Game::mover): the same two codes and piece.
struct Desenlace {
    int evento = 0;
    int evento2 = 0;
    Ficha* ficha = nullptr;
};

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
    // A new result holding the outcome, autoreleased.
    static Resultado* create(const Desenlace& d) {
        Resultado* r = create();
        r->evento_ = d.evento;
        r->evento2_ = d.evento2;
        r->ficha_ = d.ficha;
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
        // Before the first result is autoreleased, so that at the thread's end the pool is drained
        // into the list before the list is freed.
        if (kRecycleResultados) registrarListaLibre();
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
