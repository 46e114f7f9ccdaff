/*
 * Checks how the surface size picks a screen class and how that class is applied. The first test
 * sets a frame size, calls applyScreenClass() and compares the returned class, the state of the
 * director and file lookup, and the log against one table row. The second calls
 * chooseScreenClass() directly, with sizes on both sides of each limit.
 */
#include "shell/screen_class.h"

#include "engine/file_utils.h"
#include "screen_fixture.h"

namespace shelltest {
namespace {

using engine::ResolutionPolicy;

// One row of the table: width and height are the input, everything after them is what must come
// out. In these rows the scale is resource width over design width, such as 1920 / 480 = 4; the
// height ratio can differ, as 1536 / 320 = 4.8 does.
struct Surface {
    float width, height;
    const char* logLine;
    bool tablet;
    engine::Size design, resource;
    float scale;
    ResolutionPolicy policy;
    std::vector<std::string> directories;
    const char* policyLine;
};

// The three surfaces the table is known by, and one of each other class.
const Surface kSurfaces[] = {
    {1280,
     800,
     "Using ipadhd",
     true,
     {480, 320},
     {1920, 1536},
     4,
     ResolutionPolicy::FixedHeight,
     {"resources-ipadhd", "resources-ipad", "resources-iphonehd", ""},
     "Resolution policy: 3"},
    {800,
     480,
     "Using iphonewidehd",
     false,
     {568, 320},
     {1136, 640},
     2,
     ResolutionPolicy::FixedWidth,
     {"resources-iphonewidehd", "resources-iphonehd", ""},
     "Resolution policy: 4"},
    {480,
     320,
     "Using default",
     false,
     {480, 320},
     {480, 320},
     1,
     ResolutionPolicy::FixedWidth,
     {""},
     "Resolution policy: 4"},
    {1024,
     768,
     "Using ipad",
     true,
     {480, 320},
     {960, 768},
     2,
     ResolutionPolicy::FixedWidth,
     {"resources-ipad", "resources-iphonehd", ""},
     "Resolution policy: 4"},
    {960,
     640,
     "Using iphonehd",
     false,
     {480, 320},
     {960, 640},
     2,
     ResolutionPolicy::FixedWidth,
     {"resources-iphonehd", ""},
     "Resolution policy: 4"},
};

using ScreenClassTest = ScreenTest;

TEST_F(ScreenClassTest, the_surface_picks_design_resources_scale_and_policy) {
    for (const Surface& s : kSurfaces) {
        SCOPED_TRACE(s.logLine);
        // Without this, lines logged for an earlier surface could satisfy the checks of this one.
        lines.clear();
        engine::Director* d = engine::Director::getInstance();
        // Must come before applyScreenClass(), which takes no arguments and works from the
        // director's frame size.
        d->setFrameSize({s.width, s.height});
        velmorix::ScreenClass c = velmorix::applyScreenClass();

        EXPECT_STREQ(c.logLine, s.logLine);
        // A global set by the same call, apart from the returned class, so it has to change back
        // when a phone follows a tablet.
        EXPECT_EQ(is_tablet, s.tablet);
        EXPECT_EQ(c.designSize, s.design);
        EXPECT_EQ(c.resourceSize, s.resource);
        EXPECT_EQ(d->getContentScaleFactor(), s.scale);
        EXPECT_EQ(d->getResolutionPolicy(), s.policy);
        EXPECT_EQ(c.directories, s.directories);
        // The file lookup keeps folders with their slash.
        std::vector<std::string> folders;
        for (const auto& dirName : s.directories) folders.push_back(dirName.empty() ? "" : dirName + "/");
        EXPECT_EQ(engine::FileUtils::getInstance()->getSearchResolutionsOrder(), folders);
        EXPECT_TRUE(engine::FileUtils::getInstance()->getSearchPaths().empty());
        // The fixed side fills the surface, the other follows its ratio.
        const engine::Size visible = d->getVisibleSize();
        // With 1280 x 800 the height stays 320 and the width becomes 320 * 1280 / 800 = 512. With
        // 800 x 480 the width stays 568 and the height is 568 * 480 / 800 = 340.8, rounded up to
        // 341.
        if (s.policy == ResolutionPolicy::FixedHeight) {
            EXPECT_FLOAT_EQ(visible.height, s.design.height);
            EXPECT_FLOAT_EQ(visible.width, std::ceil(s.design.height * s.width / s.height));
        } else {
            EXPECT_FLOAT_EQ(visible.width, s.design.width);
            EXPECT_FLOAT_EQ(visible.height, std::ceil(s.design.width * s.height / s.width));
        }

        EXPECT_TRUE(logged(s.logLine));
        EXPECT_TRUE(logged(std::string("Is tablet: ") + (s.tablet ? "1" : "0")));
        // std::to_string writes a float with six decimals, so the log must show 480 as 480.000000.
        EXPECT_TRUE(
            logged("Design size: " + std::to_string(s.design.width) + " " + std::to_string(s.design.height)));
        EXPECT_TRUE(logged("Resource size: " + std::to_string(s.resource.width) + " " +
                           std::to_string(s.resource.height)));
        EXPECT_TRUE(logged("Scale factor: " + std::to_string(s.scale)));
        EXPECT_TRUE(logged(s.policyLine));
        // Only the label is looked for; the ratio itself is not compared.
        EXPECT_TRUE(logged("Design aspect ratio: "));
    }
}

// The height decides first: above 768, above 640 and above 320 each start a new class, and the
// limit itself belongs to the class below. At 640 high the ratio then separates the wide phone:
// 961 / 640 is just over 1.5, while 960 / 640 is exactly 1.5 and stays iphonehd. At 320 high even
// a ratio above 3 gives the default.
TEST_F(ScreenClassTest, class_boundaries_fall_on_the_stated_heights_and_ratio) {
    struct Case {
        float width, height;
        const char* logLine;
    };
    const Case cases[] = {
        {1000, 769, "Using ipadhd"},      {1000, 768, "Using ipad"},    {900, 641, "Using ipad"},
        {961, 640, "Using iphonewidehd"}, {960, 640, "Using iphonehd"}, {481, 321, "Using iphonehd"},
        {1000, 320, "Using default"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(velmorix::chooseScreenClass(c.width, c.height).logLine, c.logLine)
            << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace shelltest
