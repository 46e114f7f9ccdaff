#include "rules/random.h"

#include <cstdlib>

namespace quindal {

namespace {

// lrand48 draws uniformly from [0, 2^31).
constexpr long kRandRange = 2147483648L;
// The largest multiple of six within that range: draws at or above it are redrawn, so that every
// face keeps exactly the same share (one redraw in about 400 million).
constexpr long kFairLimit = kRandRange - kRandRange % kCarasDado;

}  // namespace

float RandomFloat(float a, float b) {
    const float r = static_cast<float>(lrand48()) / 2147483648.0f;
    return a + (b - a) * r;
}

int RandomDado() {
    long v = lrand48();
    while (v >= kFairLimit) v = lrand48();
    return 1 + static_cast<int>(v % kCarasDado);
}

}  // namespace quindal
