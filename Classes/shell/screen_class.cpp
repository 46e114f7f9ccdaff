/*
 * Sorts the drawing surface into one of five size classes and sets the engine up for it.
 * chooseScreenClass only calculates: it takes a row of values from make, then adds the surface's
 * own ratio and the fit policy. applyScreenClass feeds it the director's frame size and passes the
 * result to is_tablet, the director and the file lookup.
 */
#include "shell/screen_class.h"

#include "engine/file_utils.h"
#include "engine/log.h"

// Stays false until applyScreenClass runs, so an earlier reader gets the phone answer.
bool is_tablet = false;

namespace velmorix {
namespace {

// Surface heights, in pixels, that separate the classes.
constexpr float kIpadHdMinHeight = 768;    // taller: ipadhd
constexpr float kIpadMinHeight = 640;      // taller: ipad
constexpr float kIphoneHdMinHeight = 320;  // taller: iphonehd or iphonewidehd
// Wider than this (width over height), a phone surface takes the wide design.
constexpr float kWideRatio = 1.5f;

// Derives the scale and the design ratio from the sizes: 1136 / 568 gives a scale of 2, and 568 /
// 320 a ratio of 1.775. The policy and the screen ratio set here are start values that
// chooseScreenClass overwrites.
ScreenClass make(const char* line, bool tablet, engine::Size design, engine::Size resource,
                 std::vector<std::string> dirs) {
    ScreenClass c{line,
                  tablet,
                  design,
                  resource,
                  std::move(dirs),
                  resource.width / design.width,
                  engine::ResolutionPolicy::FixedWidth,
                  design.width / design.height,
                  0};
    return c;
}

}  // namespace

// Limits are tested from the tallest down and are exclusive: 1024 x 768 is ipad, and 960 x 640 is
// iphonehd because its ratio is exactly 1.5.
ScreenClass chooseScreenClass(float width, float height) {
    // A zero height gives ratio 0 and ends in the default class, with no division by zero.
    const float ratio = height > 0 ? width / height : 0;
    ScreenClass c;
    if (height > kIpadHdMinHeight) {
        c = make("Using ipadhd", true, {480, 320}, {1920, 1536},
                 {"resources-ipadhd", "resources-ipad", "resources-iphonehd", ""});
    } else if (height > kIpadMinHeight) {
        c = make("Using ipad", true, {480, 320}, {960, 768}, {"resources-ipad", "resources-iphonehd", ""});
    } else if (height > kIphoneHdMinHeight && ratio > kWideRatio) {
        c = make("Using iphonewidehd", false, {568, 320}, {1136, 640},
                 {"resources-iphonewidehd", "resources-iphonehd", ""});
    } else if (height > kIphoneHdMinHeight) {
        c = make("Using iphonehd", false, {480, 320}, {960, 640}, {"resources-iphonehd", ""});
    } else {
        c = make("Using default", false, {480, 320}, {480, 320}, {""});
    }
    // For 1280 x 720 this is 1.78 against ipad's 1.5, so the height is fixed; 1024 x 768 gives
    // 1.33 and fixes the width.
    c.screenRatio = ratio;
    // A surface wider than the design keeps the design height and shows more width; otherwise the
    // design width fills the surface and the visible height follows.
    c.policy =
        ratio > c.designRatio ? engine::ResolutionPolicy::FixedHeight : engine::ResolutionPolicy::FixedWidth;
    return c;
}

ScreenClass applyScreenClass() {
    engine::Director* director = engine::Director::getInstance();
    const engine::Size frame = director->getFrameSize();
    ScreenClass c = chooseScreenClass(frame.width, frame.height);
    is_tablet = c.tablet;
    ENGINE_LOG("%s", c.logLine);
    ENGINE_LOG("Is tablet: %d", is_tablet ? 1 : 0);
    ENGINE_LOG("Design size: %f %f", c.designSize.width, c.designSize.height);
    ENGINE_LOG("Resource size: %f %f", c.resourceSize.width, c.resourceSize.height);

    director->setContentScaleFactor(c.contentScale);
    ENGINE_LOG("Scale factor: %f", c.contentScale);

    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setSearchPaths({});
    files->setSearchResolutionsOrder(c.directories);

    director->setDesignResolutionSize(c.designSize.width, c.designSize.height, c.policy);
    ENGINE_LOG("Design aspect ratio: %f. Screen aspect ratio: %f", c.designRatio, c.screenRatio);
    ENGINE_LOG("Resolution policy: %d", static_cast<int>(c.policy));
    return c;
}

}  // namespace velmorix
