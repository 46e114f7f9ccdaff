#include "rules/random.h"

#include "rules/quindal.h"

namespace quindal {

namespace {

// The generator draws uniformly from [0, 2^31).
constexpr long kRandRange = 2147483648L;
// The largest multiple of six within that range: draws at or above it are redrawn, so that every
// face keeps exactly the same share (one redraw in about 400 million).
constexpr long kFairLimit = kRandRange - kRandRange % kCarasDado;

}  // namespace

float Generador::randomFloat(float a, float b) {
    const float r = static_cast<float>(siguiente()) / 2147483648.0f;
    return a + (b - a) * r;
}

int Generador::dado() {
    long v = siguiente();
    while (v >= kFairLimit) v = siguiente();
    return 1 + static_cast<int>(v % kCarasDado);
}

float RandomFloat(float a, float b) {
    return Quindal::sharedInstance()->getGenerador().randomFloat(a, b);
}

int RandomDado() {
    return Quindal::sharedInstance()->getGenerador().dado();
}

}  // namespace quindal
