// recorrido.h — the path of one move: the squares passed through, the last one the destination.
//
// Fixed capacity, so computing a path never touches the heap: the longest value is a bonus count of
// 20, and a path has at most one square per step. The squares are kept as their places on the board
// (one byte each) beside the board's list, so a path is small to return and cheap to write.
#pragma once

#include <cstdint>
#include <vector>

namespace quindal {

class Casilla;

class Recorrido {
public:
    // Longest path: the largest value a move can use (a bonus count of 20).
    static constexpr int kMaxCasillas = 20;

    Recorrido() = default;
    // An empty path over the board's list of squares.
    explicit Recorrido(Casilla* const* casillas) : casillas_(casillas) {}

    bool empty() const { return size_ == 0; }
    int size() const { return size_; }
    Casilla* operator[](int i) const { return casillas_[indices_[i]]; }
    // The destination; only for a non-empty path.
    Casilla* back() const { return casillas_[indices_[size_ - 1]]; }
    // The destination, or none for an empty path.
    Casilla* destino() const { return size_ > 0 ? back() : nullptr; }

    class const_iterator {
    public:
        const_iterator(const Recorrido* r, int i) : r_(r), i_(i) {}
        Casilla* operator*() const { return (*r_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const Recorrido* r_;
        int i_;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    std::vector<Casilla*> toVector() const {
        std::vector<Casilla*> out;
        for (Casilla* c : *this) out.push_back(c);
        return out;
    }

    // Empty again, over the board's list of squares.
    void reset(Casilla* const* casillas) {
        casillas_ = casillas;
        size_ = 0;
    }
    // For the path computation: the squares' places are written straight into the storage and
    // counted once at the end.
    uint8_t* buffer() { return indices_; }
    const uint8_t* indices() const { return indices_; }
    void setSize(int n) { size_ = n < 0 ? 0 : (n > kMaxCasillas ? kMaxCasillas : n); }
    // Refuses (false) a square past the capacity.
    bool push_back(int indice) {
        if (size_ >= kMaxCasillas) return false;
        indices_[size_++] = static_cast<uint8_t>(indice);
        return true;
    }

private:
    Casilla* const* casillas_ = nullptr;
    uint8_t indices_[kMaxCasillas];
    int size_ = 0;
};

}  // namespace quindal
