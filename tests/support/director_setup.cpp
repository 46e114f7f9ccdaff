/*
 * Replaces the process-wide director with a new one sized from a scale factor, and later detaches
 * its renderer before resetting it.
 */
#include "support/director_setup.h"

namespace qtest {

engine::Scene* runFreshDirector(float scale, engine::ResolutionPolicy policy) {
    engine::Director::reset();
    engine::Director* director = engine::Director::getInstance();
    // Scale 2 gives a 960 by 640 frame over the same 480 by 320 design.
    director->setFrameSize({kDesignWidth * scale, kDesignHeight * scale});
    director->setContentScaleFactor(scale);
    director->setDesignResolutionSize(kDesignWidth, kDesignHeight, policy);
    engine::Scene* scene = engine::Scene::create();
    director->runWithScene(scene);
    return scene;
}

void dropDirector() {
    if (engine::Director::exists()) engine::Director::getInstance()->setRenderer(nullptr);
    engine::Director::reset();
}

}  // namespace qtest
