// random.h — the random numbers of the dice, over the C library's 48-bit generator.
//
// The shared game object seeds the generator once per process (Quindal::sharedInstance); tests and
// the simulator reseed it with srand48 to repeat a run.
#pragma once

namespace quindal {

// Faces of a die.
constexpr int kCarasDado = 6;

// a + (b - a) * r, with r = lrand48() / 2^31, computed in 32-bit floats.
float RandomFloat(float a, float b);

// One fair die: 1 to 6, each with probability 1/6, drawn from lrand48.
int RandomDado();

}  // namespace quindal
