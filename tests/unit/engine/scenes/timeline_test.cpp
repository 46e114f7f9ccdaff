// Timelines of scene files on the virtual clock: exact completion, keyframe values, easing, callbacks,
// chaining and auto-play.
#include <gtest/gtest.h>

#include "engine/timeline.h"
#include "scene_fixture.h"

using namespace engine;
using scenetest::ProbeOwner;

namespace {

// Loads scene files written as JSON, puts the root on the running scene and steps the director's
// clock by hand, so a check can fall on a known moment of a timeline. load() keeps the root's
// AnimationManager in anim and makes the root its delegate; finished timelines then gather by name
// in root->completed, and a timeline's own callbacks in root->events. Tests must check the result
// of load() before they use anim. The last test needs no scene and calls the easing function
// directly.
class TimelineTest : public scenetest::SceneTest {
protected:
    // Reads the file and puts its root on the running scene.
    ProbeOwner* load(const std::string& name) {
        auto* root = dynamic_cast<ProbeOwner*>(read(name));
        // A failed read and a root of another class both end here as null, which leaves anim null
        // too.
        if (!root) return nullptr;
        scene->addChild(root);
        anim = AnimationManager::forNode(root);
        // Set before the first tick, so that an auto-played timeline, already running by now,
        // still reports its completion to the root.
        if (anim) anim->setDelegate(root);
        return root;
    }
    // Null until load() has found a ProbeOwner root.
    AnimationManager* anim = nullptr;
};

// The tracks reach one sprite in two ways, by its name "face" and by its tag as "#1". Keys and the
// callback sit on multiples of 0.25 s, so quarter-second ticks land on them exactly.
const char* const kRollScene = R"({
  "root": {"class": "Probe", "children": [
    {"class": "Sprite", "name": "face", "tag": 1, "spriteFrame": "face1.png", "member": "face"}
  ]},
  "timelines": [
    {"name": "Roll", "length": 1.0, "callbacks": [{"time": 0.5, "handler": "onHalfway"}], "tracks": [
      {"node": "face", "property": "position", "keyframes": [
        {"time": 0, "value": [0, 0]}, {"time": 1, "value": [100, 40]}]},
      {"node": "#1", "property": "opacity", "keyframes": [{"time": 0, "value": 0}, {"time": 0.5, "value": 255}]},
      {"node": "face", "property": "rotation", "keyframes": [
        {"time": 0, "value": 0, "easing": "out"}, {"time": 1, "value": 360}]},
      {"node": "face", "property": "scale", "keyframes": [{"time": 0, "value": 1}, {"time": 1, "value": [2, 3]}]},
      {"node": "face", "property": "color", "keyframes": [{"time": 0, "value": [255, 255, 255]},
                                                         {"time": 1, "value": [255, 0, 0]}]},
      {"node": "face", "property": "visible", "keyframes": [{"time": 0, "value": false}, {"time": 0.25, "value": true}]},
      {"node": "face", "property": "spriteFrame", "keyframes": [{"time": 0.75, "value": "face6.png"}]}
    ]}
  ]
})";

// A step of 0.25 s has no rounding error in binary, so four of them make exactly 1.0 s: the third
// must not complete the timeline and the fourth must.
TEST_F(TimelineTest, completes_once_with_its_name_after_exactly_its_length) {
    writePicture("face1.png", 8, 8);
    writePicture("face6.png", 12, 12);
    writeScene("Roll", kRollScene);
    ProbeOwner* root = load("Roll");
    ASSERT_NE(root, nullptr) << allLogs();
    ASSERT_NE(anim, nullptr);
    std::vector<std::string> viaCallback;
    anim->setCompletedCallback([&](const std::string& name) { viaCallback.push_back(name); });
    Sprite* face = root->face;
    SpriteFrame* six = SpriteFrameCache::instance().spriteFrameByName("face6.png");

    ASSERT_TRUE(anim->runAnimationsForSequenceNamed("Roll"));
    EXPECT_EQ(anim->getRunningSequenceName(), "Roll");
    // Time 0 applies at once.
    EXPECT_EQ(face->getOpacity(), 0);
    // The key at time 0 is false, so the sprite is hidden before any tick has run.
    EXPECT_FALSE(face->isVisible());

    ticks(2, 0.25f);  // 0.5 s
    // Halfway along a linear track from (0, 0) to (100, 40). Opacity has reached its last key at
    // 0.5 s, and visibility switched at 0.25 s.
    EXPECT_EQ(face->getPosition(), Vec2(50, 20));
    EXPECT_EQ(face->getOpacity(), 255);
    EXPECT_TRUE(face->isVisible());
    EXPECT_GT(face->getRotation(), 180);  // eased out: ahead of linear halfway
    // This track has a single key, at 0.75 s, and a picture cannot be blended, so the old frame
    // stays until then.
    EXPECT_NE(face->getSpriteFrame(), six);
    EXPECT_EQ(std::count(root->events.begin(), root->events.end(), "halfway"), 1);

    director->tick(0.25f);
    EXPECT_TRUE(root->completed.empty());
    EXPECT_EQ(face->getSpriteFrame(), six);
    director->tick(0.25f);
    EXPECT_EQ(root->completed, std::vector<std::string>{"Roll"});
    EXPECT_EQ(viaCallback, std::vector<std::string>{"Roll"});
    EXPECT_EQ(anim->getRunningSequenceName(), "");
    EXPECT_EQ(face->getPosition(), Vec2(100, 40));
    EXPECT_FLOAT_EQ(face->getRotation(), 360);
    EXPECT_EQ(face->getScaleX(), 2);
    EXPECT_EQ(face->getScaleY(), 3);
    EXPECT_EQ(face->getColor(), (Color3B{255, 0, 0}));

    // Two more seconds, twice the length of the timeline, show that neither the completion nor the
    // callback comes again.
    ticks(8, 0.25f);
    EXPECT_EQ(root->completed.size(), 1u);
    EXPECT_EQ(std::count(root->events.begin(), root->events.end(), "halfway"), 1);
}

// "In" starts by itself and leads to "Idle", which has no tracks and ends on its length alone.
// Nothing leads to "Out", so tests start it by name.
const char* const kPanelScene = R"({
  "root": {"class": "Probe", "children": [{"class": "Node", "name": "panel", "member": "panel"}]},
  "autoPlay": "In",
  "timelines": [
    {"name": "In", "length": 0.5, "next": "Idle", "tracks": [
      {"node": "panel", "property": "positionX", "keyframes": [{"time": 0, "value": 1}]},
      {"node": "panel", "property": "position", "keyframes": [{"time": 0.5, "value": [200, 0], "easing": "backOut"}]}]},
    {"name": "Idle", "length": 0.2},
    {"name": "Out", "length": 0.4, "tracks": [
      {"node": "panel", "property": "scaleX", "keyframes": [{"time": 0.4, "value": 0}]}]}
  ]
})";

TEST_F(TimelineTest, auto_play_runs_after_loading_and_chains_to_the_next) {
    writeScene("Panel", kPanelScene);
    ProbeOwner* root = load("Panel");
    ASSERT_NE(root, nullptr) << allLogs();
    // The unknown track property is dropped with a warning; the rest of the timeline stays.
    EXPECT_EQ(countLogs(LogLevel::Warning, {"\"positionX\""}), 1u) << allLogs();
    EXPECT_EQ(anim->getAutoPlaySequenceName(), "In");
    EXPECT_EQ(anim->getRunningSequenceName(), "In");

    // The panel tweens from where it stood, since its only keyframe comes later.
    ticks(2, 0.25f);
    // backOut overshoots on its way but ends at exactly 1, so the final value needs no tolerance.
    EXPECT_EQ(root->panel->getPosition(), Vec2(200, 0));
    EXPECT_EQ(root->completed, std::vector<std::string>{"In"});
    // The tick that completes "In" also starts "Idle", with no idle frame between them.
    EXPECT_EQ(anim->getRunningSequenceName(), "Idle");
    ticks(2, 0.1f);
    EXPECT_EQ(root->completed, (std::vector<std::string>{"In", "Idle"}));
    EXPECT_EQ(anim->getRunningSequenceName(), "");
}

TEST_F(TimelineTest, running_another_timeline_abandons_the_first_without_completion) {
    writeScene("Panel", kPanelScene);
    ProbeOwner* root = load("Panel");
    ASSERT_NE(root, nullptr) << allLogs();
    // Leaves "In" halfway, with 0.25 s to go. The 0.4 s run below would be long enough to finish
    // it if it were still running.
    director->tick(0.25f);
    ASSERT_TRUE(anim->runAnimationsForSequenceNamed("Out"));
    ticks(4, 0.1f);
    EXPECT_EQ(root->completed, std::vector<std::string>{"Out"});
    EXPECT_EQ(root->panel->getScaleX(), 0);

    logs.clear();
    // An unknown name is refused with false and one warning.
    EXPECT_FALSE(anim->runAnimationsForSequenceNamed("Nada"));
    EXPECT_EQ(countLogs(LogLevel::Warning, {"\"Nada\""}), 1u);
}

TEST_F(TimelineTest, a_completion_may_restart_its_own_timeline) {
    writeScene("Panel", kPanelScene);
    ProbeOwner* root = load("Panel");
    ASSERT_NE(root, nullptr) << allLogs();
    int restarts = 0;
    anim->setCompletedCallback([&](const std::string& name) {
        // The counter lets the first completion restart the timeline and stops the second:
        // restarts is 0, then 1. Without it the timeline would restart without end.
        if (name == "Out" && restarts++ < 1) anim->runAnimationsForSequenceNamed("Out");
    });
    anim->runAnimationsForSequenceNamed("Out");
    ticks(4, 0.1f);
    EXPECT_EQ(anim->getRunningSequenceName(), "Out");
    ticks(3, 0.1f);
    // Seven ticks in, the second run stands at 0.3 of 0.4 s, so the list still holds just the
    // first completion.
    EXPECT_EQ(root->completed, std::vector<std::string>{"Out"});
    director->tick(0.1f);
    EXPECT_EQ(root->completed, (std::vector<std::string>{"Out", "Out"}));
}

TEST_F(TimelineTest, a_timeline_waits_while_its_root_is_off_stage) {
    writeScene("Panel", kPanelScene);
    // load() would add the root to the scene at once, so this test reads the file itself.
    auto* root = dynamic_cast<ProbeOwner*>(read("Panel"));
    ASSERT_NE(root, nullptr) << allLogs();
    // The root has no parent yet; this reference keeps it alive through the ticks.
    RefPtr<ProbeOwner> keep(root);
    AnimationManager::forNode(root)->setDelegate(root);
    // 2.5 s, five times the length of "In", must not move it on.
    ticks(10, 0.25f);
    EXPECT_TRUE(root->completed.empty());
    scene->addChild(root);
    // The full 0.5 s is still needed, so the time spent off stage was not counted.
    ticks(2, 0.25f);
    EXPECT_EQ(root->completed, std::vector<std::string>{"In"});
}

TEST_F(TimelineTest, easing_curves_start_at_zero_and_end_at_one) {
    for (Easing e :
         {Easing::Linear, Easing::In, Easing::Out, Easing::InOut, Easing::BackIn, Easing::BackOut}) {
        EXPECT_FLOAT_EQ(applyEasing(e, kDefaultEaseRate, 0), 0);
        EXPECT_FLOAT_EQ(applyEasing(e, kDefaultEaseRate, 1), 1);
    }
    // The back curves leave the range 0 to 1 between their ends: BackIn first pulls below 0,
    // BackOut passes 1 before it settles.
    EXPECT_LT(applyEasing(Easing::BackIn, kDefaultEaseRate, 0.2f), 0);
    EXPECT_GT(applyEasing(Easing::BackOut, kDefaultEaseRate, 0.8f), 1);
}

}  // namespace
