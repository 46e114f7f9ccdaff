// The engine's director as the engine and screen tests set it up: reset, a frame and a design size,
// and an empty running scene on the virtual clock (nothing is drawn unless a test attaches a renderer).
#pragma once

#include "engine/director.h"
#include "engine/layer.h"

namespace qtest {

// The design size of the engine tests and of the default screen classes: a phone in landscape at 1×.
inline constexpr float kDesignWidth = 480;
inline constexpr float kDesignHeight = 320;

// A fresh director whose frame is `scale` times the design size (its content scale `scale` too),
// running a fresh empty scene, which it returns.
engine::Scene* runFreshDirector(float scale = 1,
                                engine::ResolutionPolicy policy = engine::ResolutionPolicy::ShowAll);
// Detaches any renderer and drops the director with everything its scenes hold.
void dropDirector();

}  // namespace qtest
