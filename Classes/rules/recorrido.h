// recorrido.h — the path of one move: the squares passed through, the last one the destination.
//
// Fixed capacity, so computing a path never touches the heap: the longest value is a bonus count of
// 20, and a path has at most one square per step.
#pragma once

#include <vector>

namespace quindal {

class Casilla;

class Recorrido {
public:
    // Longest path: the largest value a move can use (a bonus count of 20).
    static constexpr int kMaxCasillas = 20;

    // Only the first slot is set (to none), so that destino() of an empty path reads a set value;
    // the others are written before they are counted.
    Recorrido() { casillas_[0] = nullptr; }

    bool empty() const { return size_ == 0; }
    int size() const { return size_; }
    Casilla* operator[](int i) const { return casillas_[i]; }
    // The destination; only for a non-empty path.
    Casilla* back() const { return casillas_[size_ - 1]; }
    // The destination, or none for an empty path; without a branch, for loops over many paths.
    Casilla* destino() const {
        const int last = size_ - 1;
        return casillas_[last & ~(last >> kBitSigno)];
    }
    Casilla* const* begin() const { return casillas_; }
    Casilla* const* end() const { return casillas_ + size_; }

    // Refuses (false) a square past the capacity.
    bool push_back(Casilla* c) {
        if (size_ >= kMaxCasillas) return false;
        casillas_[size_++] = c;
        return true;
    }
    void clear() { size_ = 0; }
    // For the path computation: the squares are written straight into the storage and counted
    // once at the end, so that the count is not kept in memory while the path grows.
    Casilla** buffer() { return casillas_; }
    void setSize(int n) { size_ = n < 0 ? 0 : (n > kMaxCasillas ? kMaxCasillas : n); }
    std::vector<Casilla*> toVector() const { return {begin(), end()}; }

private:
    static constexpr int kBitSigno = 31;

    Casilla* casillas_[kMaxCasillas];
    int size_ = 0;
};

}  // namespace quindal
