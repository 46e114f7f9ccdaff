/*
 * Scales draws to a float range; the free functions use the shared object's generator.
 */
#include "rules/random.h"

#include "rules/quindal.h"

namespace quindal {

float Generador::randomFloat(float a, float b) {
    // The draw 2147483647 rounds to 2147483648 as a float, so r can reach 1.
    const float r = static_cast<float>(siguiente()) / 2147483648.0f;
    return a + (b - a) * r;
}

float RandomFloat(float a, float b) {
    return Quindal::sharedInstance()->getGenerador().randomFloat(a, b);
}

int RandomDado() {
    return Quindal::sharedInstance()->getGenerador().dado();
}

}  // namespace quindal
