// random.h — the random numbers of the dice.
//
// Generador is the C library's 48-bit generator (the lrand48 family: the same seeding and the same
// sequence) kept in an object of its own, so that each match or thread draws from the generator it
// owns and no two threads share a state. The free functions draw from the shared game object's
// generator, which the screens use on the main thread; Quindal seeds it once per process.
#pragma once

#include <cstdint>

namespace quindal {

// Faces of a die.
constexpr int kCarasDado = 6;

class Generador {
public:
    explicit Generador(long seed = 0) { sembrar(seed); }

    // As srand48(seed): only the seed's low 32 bits count.
    void sembrar(long seed) {
        estado_ =
            ((static_cast<uint64_t>(static_cast<uint32_t>(seed)) << kBitsSemilla) | kSemillaBaja) & kMascara;
    }
    // As lrand48(): uniform in [0, 2^31).
    long siguiente() {
        estado_ = (kMultiplicador * estado_ + kIncremento) & kMascara;
        return static_cast<long>(estado_ >> kBitsDescartados);
    }
    // a + (b - a) * r, with r = siguiente() / 2^31, computed in 32-bit floats.
    float randomFloat(float a, float b);
    // One fair die: 1 to 6, each with probability 1/6. Draws at or above the largest multiple of six
    // in the range are drawn again, so that every face keeps exactly the same share (one redraw in
    // about 400 million). Inline: the simulator draws one a roll.
    int dado() {
        long v = siguiente();
        while (v >= kFairLimit) v = siguiente();
        return 1 + static_cast<int>(v % kCarasDado);
    }

private:
    static constexpr uint64_t kMultiplicador = 0x5DEECE66DULL;
    static constexpr uint64_t kIncremento = 0xB;
    static constexpr uint64_t kMascara = (uint64_t{1} << 48) - 1;
    static constexpr uint64_t kSemillaBaja = 0x330E;
    static constexpr int kBitsSemilla = 16;
    static constexpr int kBitsDescartados = 17;
    // The generator draws uniformly from [0, 2^31); the largest multiple of six within it.
    // 64 bits wide: 2^31 does not fit a 32-bit long (the browser build's).
    static constexpr int64_t kRandRange = 2147483648LL;
    static constexpr int64_t kFairLimit = kRandRange - kRandRange % kCarasDado;

    uint64_t estado_ = 0;
};

// RandomFloat and RandomDado of the shared game object's generator (main thread).
float RandomFloat(float a, float b);
int RandomDado();

}  // namespace quindal
