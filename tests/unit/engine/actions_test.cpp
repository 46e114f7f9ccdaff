// Concrete actions on the virtual clock: each lands on the frame its duration says, groups end
// several children in one frame in order, repeats run exactly n times, and stopping or removing a
// node mid-way never fires what is left.
#include "engine/actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/layer.h"
#include "engine/progress_timer.h"
#include "engine/sprite.h"

namespace engine {
namespace {

// A frame of 1/60 s: not exact in binary, so sums of it show rounding faults.
constexpr float kFrame60 = 1.0f / 60;

// Counts the calls it receives; a target for member-function calls.
class Probe : public Ref {
public:
    // The probe is autoreleased, so it lasts only while something retains it; the fixture does so
    // through a RefPtr.
    static Probe* create() {
        auto* p = new Probe();
        p->autorelease();
        return p;
    }
    void hit() {
        ++calls;
        if (sink) ++*sink;
    }
    void hitNode(Node* node) {
        ++calls;
        nodes.push_back(node);
    }
    // What an alert's last step does: take its own node away, then call back.
    void removeAndHit(Node* node) {
        node->removeFromParent();
        ++calls;
    }
    int calls = 0;
    // Also counted here, for a probe that may be gone when the test looks.
    int* sink = nullptr;
    std::vector<Node*> nodes;
};

class ActionsTest : public ::testing::Test {
protected:
    // The director is reset first so that a test starts without scenes or actions left by another.
    // scene_ and node_ are plain pointers that rely on the running scene to keep the nodes alive.
    void SetUp() override {
        Director::reset();
        scene_ = Scene::create();
        Director::getInstance()->runWithScene(scene_);
        node_ = Node::create();
        scene_->addChild(node_);
        probe_ = Probe::create();
    }
    void TearDown() override {
        probe_.reset();
        Director::reset();
    }
    static void tick(float dt, int times = 1) {
        for (int i = 0; i < times; ++i) Director::getInstance()->tick(dt);
    }
    // Each call makes a new action, but all of them add to the same calls_, so a test that loops
    // over cases must set it back to zero.
    CallFuncAction* count() {
        return CallFuncAction::create([this] { ++calls_; });
    }

    Scene* scene_ = nullptr;
    Node* node_ = nullptr;
    RefPtr<Probe> probe_;
    int calls_ = 0;
};

// Quarter seconds are exact in binary, so four of them make exactly 1 s and the move must end on
// the fourth tick, with no rounding to excuse a late one.
TEST_F(ActionsTest, move_to_arrives_on_the_frame_its_duration_ends_and_is_then_gone) {
    node_->runAction(MoveTo::create(1, Vec2(100, 40)));
    EXPECT_EQ(node_->getPosition(), Vec2(0, 0)) << "nothing moves inside runAction";
    tick(0.25f, 3);
    EXPECT_FLOAT_EQ(node_->getPositionX(), 75);
    EXPECT_EQ(node_->numberOfRunningActions(), 1u);
    tick(0.25f);
    EXPECT_EQ(node_->getPosition(), Vec2(100, 40));
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);
}

// Each action runs 0.5 s with dt 0.1: not at its end on the 4th frame, exactly there on the 5th.
struct EndStateCase {
    const char* name;
    std::function<void(Node*)> prepare;
    std::function<FiniteTimeAction*()> make;
    std::function<void(Node*)> expectEnd;
};

// End states are compared with ==, so the last frame must set the final value itself and not leave
// a sum of small steps. RotateTo from 350 to 10 must finish at 10, although it passes through 360
// on its way.
TEST_F(ActionsTest, interval_actions_reach_their_exact_end_state_on_the_last_frame) {
    const std::vector<EndStateCase> cases = {
        {"MoveBy", [](Node* n) { n->setPosition(0.1f, 0.7f); },
         [] { return MoveBy::create(0.5f, Vec2(0.2f, -0.4f)); },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0.1f + 0.2f, 0.7f - 0.4f)); }},
        {"ScaleTo x y", [](Node*) {}, [] { return ScaleTo::create(0.5f, 0.3f, 1.7f); },
         [](Node* n) {
             EXPECT_EQ(n->getScaleX(), 0.3f);
             EXPECT_EQ(n->getScaleY(), 1.7f);
         }},
        {"ScaleBy", [](Node* n) { n->setScale(2); }, [] { return ScaleBy::create(0.5f, 1.5f); },
         [](Node* n) { EXPECT_EQ(n->getScaleY(), 3.0f); }},
        {"FadeTo", [](Node*) {}, [] { return FadeTo::create(0.5f, 80); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 80); }},
        {"FadeOut", [](Node*) {}, [] { return FadeOut::create(0.5f); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        {"FadeIn", [](Node* n) { n->setOpacity(0); }, [] { return FadeIn::create(0.5f); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        {"RotateBy", [](Node* n) { n->setRotation(30); }, [] { return RotateBy::create(0.5f, -90); },
         [](Node* n) { EXPECT_EQ(n->getRotation(), -60.0f); }},
        {"RotateTo the short way", [](Node* n) { n->setRotation(350); },
         [] { return RotateTo::create(0.5f, 10); }, [](Node* n) { EXPECT_EQ(n->getRotation(), 10.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case keeps the scale, opacity or rotation left by one action out of
        // the next.
        Node* n = Node::create();
        scene_->addChild(n);
        c.prepare(n);
        n->runAction(c.make());
        // Four frames reach 0.4 s, so the action must still be running. The fifth has to end it
        // even though 0.1 is not exact in binary.
        tick(0.1f, 4);
        EXPECT_EQ(n->numberOfRunningActions(), 1u);
        tick(0.1f);
        c.expectEnd(n);
        EXPECT_EQ(n->numberOfRunningActions(), 0u);
    }
}

// From 350 to 10 the short way is +20 degrees, which gives 360 at half time. The long way, -340,
// would give 180.
TEST_F(ActionsTest, rotate_to_turns_through_the_shorter_arc) {
    node_->setRotation(350);
    node_->runAction(RotateTo::create(1, 10));
    tick(0.5f);
    EXPECT_FLOAT_EQ(node_->getRotation(), 360);
}

// A call at the end of `make()` fires on frame `frame` (1-based) of dt, and only once.
struct CallFrameCase {
    const char* name;
    float dt;
    int frame;
    std::function<FiniteTimeAction*(CallFuncAction* call)> make;
};

// Durations add up through nesting: 0.1 + 0 + 0.2 makes 0.3 s, frame 3 at dt 0.1. A spawn takes
// its longest child, 0.4 s, so frame 4. The 10 s delay needs 600 frames of 1/60, where rounding in
// the summed time could otherwise shift the call by one frame.
TEST_F(ActionsTest, a_call_after_a_group_fires_on_the_frame_the_clock_reaches_it_and_once) {
    const std::vector<CallFrameCase> cases = {
        {"delay 0.5, dt 0.1", 0.1f, 5,
         [](auto* call) { return Sequence::create(DelayTime::create(0.5f), call); }},
        {"delay 0.5, dt 0.25", 0.25f, 2,
         [](auto* call) { return Sequence::create(DelayTime::create(0.5f), call); }},
        {"delay 10, dt 1/60", kFrame60, 600,
         [](auto* call) { return Sequence::create(DelayTime::create(10), call); }},
        {"delay 0", 0.1f, 1, [](auto* call) { return Sequence::create(DelayTime::create(0), call); }},
        {"the call alone", 0.1f, 1, [](auto* call) { return call; }},
        {"nested sequences", 0.1f, 3,
         [](auto* call) {
             return Sequence::create(Sequence::create(DelayTime::create(0.1f), DelayTime::create(0)),
                                     Sequence::create(DelayTime::create(0.2f), call));
         }},
        {"repeat of a delay", 0.1f, 3,
         [](auto* call) { return Sequence::create(Repeat::create(DelayTime::create(0.1f), 3), call); }},
        {"eased move", 0.1f, 3,
         [](auto* call) {
             return Sequence::create(EaseOut::create(MoveBy::create(0.3f, Vec2(5, 0)), 2), call);
         }},
        {"spawn lasts as its longest", 0.1f, 4,
         [](auto* call) {
             return Sequence::create(Spawn::create(DelayTime::create(0.2f), DelayTime::create(0.4f)), call);
         }},
        {"back-eased scale, dt 1/60", kFrame60, 15,
         [](auto* call) { return Sequence::create(EaseBackOut::create(ScaleTo::create(0.25f, 1)), call); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls_ = 0;
        node_->runAction(c.make(count()));
        EXPECT_EQ(calls_, 0) << "nothing runs inside runAction";
        // For a call due on frame 1 this ticks zero times, and the next check then only repeats
        // that nothing has run yet.
        tick(c.dt, c.frame - 1);
        EXPECT_EQ(calls_, 0);
        tick(c.dt);
        EXPECT_EQ(calls_, 1);
        // Five more frames would reveal a call that fires again after its sequence has ended.
        tick(c.dt, 5);
        EXPECT_EQ(calls_, 1);
        node_->stopAllActions();
    }
}

// An action started by a handler waits for the next frame, even with nothing to delay. Otherwise a
// handler that starts itself again with a zero delay could keep one frame going for ever.
TEST_F(ActionsTest, a_delay_of_zero_started_inside_a_frame_runs_on_a_later_frame) {
    int seenInHandler = -1;
    int seenAfterFrame = -1;
    node_->runAction(CallFuncAction::create([&] {
        node_->runAction(Sequence::create(DelayTime::create(0), count()));
        // The count is stored here and checked after both ticks, to tell a call made inside the
        // handler from one made later in the same frame.
        seenInHandler = calls_;
    }));
    tick(0.1f);
    seenAfterFrame = calls_;
    tick(0.1f);
    EXPECT_EQ(seenInHandler, 0);
    EXPECT_EQ(seenAfterFrame, 0);
    EXPECT_EQ(calls_, 1);
}

// The children end at 0, 0.2, 0.5 and 1.0 s. The 0.6 s frame crosses a, b and c, and each logs the
// x it sees: b must see 10, so the move before it is brought to its end before the call runs.
TEST_F(ActionsTest, one_frame_crossing_several_children_runs_them_in_order) {
    std::vector<std::string> log;
    auto mark = [&](const char* name) {
        return CallFuncNAction::create([&log, name](Node* n) {
            log.push_back(std::string(name) + "@" + std::to_string(int(n->getPositionX())));
        });
    };
    node_->runAction(Sequence::create(mark("a"), MoveBy::create(0.2f, Vec2(10, 0)), mark("b"),
                                      DelayTime::create(0.3f), mark("c"), MoveBy::create(0.5f, Vec2(10, 0)),
                                      mark("d")));
    tick(0.6f);
    EXPECT_EQ(log, (std::vector<std::string>{"a@0", "b@10", "c@10"}));
    // 0.1 s of the frame is left over for the last move and is not lost: 10 + 10 * 0.1 / 0.5 = 12.
    EXPECT_FLOAT_EQ(node_->getPositionX(), 12) << "the last move is 0.1 s into its 0.5 s";
    tick(0.4f);
    EXPECT_EQ(log.back(), "d@20");
    EXPECT_EQ(node_->getPositionX(), 20);
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);
}

// Position along MoveTo(1 s, x 0 → 100) eased, at t = 0.25, 0.5, 0.75, 1 (ticks of 0.25 s).
struct EaseCase {
    const char* name;
    std::function<ActionInterval*(ActionInterval*)> wrap;
    float at[4];
};

// EaseIn raises the time to the rate, 0.25 squared being 0.0625, and EaseOut takes the root,
// giving 0.5. EaseInOut 2 at 0.25 is half of 0.5 squared, 0.125. The back curves mirror each
// other: EaseBackOut at 0.25 is 1 - 0.18259, the value of EaseBackIn at 0.75.
TEST_F(ActionsTest, ease_curves_follow_their_formulas) {
    const std::vector<EaseCase> cases = {
        {"EaseIn 2", [](auto* a) { return EaseIn::create(a, 2); }, {0.0625f, 0.25f, 0.5625f, 1}},
        {"EaseOut 2", [](auto* a) { return EaseOut::create(a, 2); }, {0.5f, 0.707107f, 0.866025f, 1}},
        {"EaseInOut 2", [](auto* a) { return EaseInOut::create(a, 2); }, {0.125f, 0.5f, 0.875f, 1}},
        {"EaseInOut 3", [](auto* a) { return EaseInOut::create(a, 3); }, {0.0625f, 0.5f, 0.9375f, 1}},
        {"EaseBackIn dips below 0",
         [](auto* a) { return EaseBackIn::create(a); },
         {-0.0641366f, -0.0876975f, 0.182590f, 1}},
        {"EaseBackOut overshoots 1",
         [](auto* a) { return EaseBackOut::create(a); },
         {0.817410f, 1.0876975f, 1.0641366f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // MoveTo starts from where the node is, so without this the second case would begin at 100
        // and not move at all.
        node_->setPosition(0, 0);
        node_->runAction(c.wrap(MoveTo::create(1, Vec2(100, 0))));
        for (int i = 0; i < 3; ++i) {
            tick(0.25f);
            EXPECT_NEAR(node_->getPositionX() / 100, c.at[i], 1e-5) << "at t = " << 0.25 * (i + 1);
        }
        tick(0.25f);
        // The curve points allow an error of 1e-5, but the last one must be exact, whatever the
        // curve's formula rounds to.
        EXPECT_EQ(node_->getPositionX(), 100) << "lands exactly on the end";
        EXPECT_EQ(node_->numberOfRunningActions(), 0u);
    }
}

// The peak is taken over all 15 frames, since the overshoot lies in the middle of the run and is
// gone by its last frame.
TEST_F(ActionsTest, an_alert_box_pops_past_full_size_and_shrinks_back_to_exactly_zero) {
    node_->setScale(0);
    node_->runAction(EaseBackOut::create(ScaleTo::create(0.25f, 1)));
    float highest = 0;
    for (int i = 0; i < 15; ++i) {
        tick(kFrame60);
        highest = std::max(highest, node_->getScale());
    }
    EXPECT_GT(highest, 1.05f);
    EXPECT_EQ(node_->getScale(), 1.0f);

    node_->runAction(EaseBackIn::create(ScaleTo::create(0.25f, 0)));
    // The search for the peak starts again from zero, or the overshoot of the first half would
    // satisfy the check below.
    highest = 0;
    for (int i = 0; i < 15; ++i) {
        tick(kFrame60);
        highest = std::max(highest, node_->getScale());
    }
    // EaseBackIn first runs below 0. With progress at -0.0877, a scale going from 1 to 0 stands at
    // 1.0877.
    EXPECT_GT(highest, 1.0f) << "winds up before shrinking";
    EXPECT_EQ(node_->getScale(), 0.0f);
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);
}

// Repeat(Sequence(Delay period, call), times) with frames of dt: the call count after each frame.
struct RepeatCase {
    unsigned times;
    float period;
    float dt;
    std::vector<int> countsPerFrame;
};

// With a period of 0.3 s and frames of 0.5 s, the calls fall at 0.3, 0.6 and 0.9 s, so the frames
// show 1 and then 3. A period of zero runs all five calls in the first frame, and zero repetitions
// end without a call.
TEST_F(ActionsTest, repeat_runs_exactly_n_times_even_when_a_frame_spans_repetitions) {
    const std::vector<RepeatCase> cases = {
        {3, 0.3f, 0.5f, {1, 3, 3}}, {4, 0.25f, 0.25f, {1, 2, 3, 4, 4}},
        {2, 0.1f, 1.0f, {2, 2}},    {5, 0.0f, 0.1f, {5, 5}},
        {0, 0.1f, 0.1f, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.times << " x " << c.period << " s, dt " << c.dt);
        calls_ = 0;
        node_->runAction(Repeat::create(Sequence::create(DelayTime::create(c.period), count()), c.times));
        std::vector<int> seen;
        for (size_t i = 0; i < c.countsPerFrame.size(); ++i) {
            tick(c.dt);
            seen.push_back(calls_);
        }
        EXPECT_EQ(seen, c.countsPerFrame);
        EXPECT_EQ(node_->numberOfRunningActions(), 0u);
    }
}

// Each 0.5 s frame spans two moves of 0.25 s. Every repetition takes its start afresh, giving 20
// and then 40; a start kept from the first run would leave x at 10.
TEST_F(ActionsTest, repeat_restarts_a_relative_move_from_where_the_last_one_ended) {
    node_->runAction(Repeat::create(MoveBy::create(0.25f, Vec2(10, 0)), 4));
    tick(0.5f);
    EXPECT_EQ(node_->getPositionX(), 20);
    tick(0.5f);
    EXPECT_EQ(node_->getPositionX(), 40);
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);
}

// 100 frames of 0.1 s are 10 s, which is 40 periods of 0.25 s. This holds only if the time left
// over in a frame is carried on; restarting at the frame's end would stretch the period to 0.3 s
// and give 33 calls.
TEST_F(ActionsTest, repeat_forever_keeps_its_period_until_stopped) {
    node_->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.25f), count())));
    tick(0.1f, 100);
    EXPECT_EQ(calls_, 40);
    Node* other = Node::create();
    scene_->addChild(other);
    int otherCalls = 0;
    other->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.1f), CallFuncAction::create([&] { ++otherCalls; }))));
    tick(0.35f, 2);
    EXPECT_EQ(otherCalls, 7) << "a frame longer than the period runs every repetition it crosses";
    node_->stopAllActions();
    // Read after the stop, because the first loop also ran during the two long frames above and
    // raised calls_ further.
    const int before = calls_;
    tick(0.25f, 4);
    EXPECT_EQ(calls_, before);
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);
}

// The three ways to stop share one test, since each must leave the pending call unmade.
struct StopCase {
    const char* name;
    std::function<void(Node*)> stop;
};

TEST_F(ActionsTest, a_stopped_sequence_never_makes_its_call) {
    constexpr int kTag = 7;
    const std::vector<StopCase> cases = {
        {"stopActionByTag", [](Node* n) { n->stopActionByTag(kTag); }},
        {"stopAllActions", [](Node* n) { n->stopAllActions(); }},
        {"removed with cleanup", [](Node* n) { n->removeFromParent(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The RefPtr keeps the node alive after the case that removes it, so it can still be asked
        // for its action below.
        RefPtr<Node> n = Node::create();
        scene_->addChild(n.get());
        Action* seq = Sequence::create(DelayTime::create(0.5f),
                                       CallFuncAction::create(probe_.get(), ENGINE_CALLFUNC(Probe::hit)));
        seq->setTag(kTag);
        n->runAction(seq);
        tick(0.25f);
        c.stop(n.get());
        // A further second runs well past the 0.5 s at which the call was due. The probe's count
        // is shared by the cases and must still be zero after each.
        tick(0.25f, 4);
        EXPECT_EQ(probe_->calls, 0);
        EXPECT_EQ(n->getActionByTag(kTag), nullptr);
    }
}

// The callback stops the very action that is running it, so the group has to notice this when the
// callback returns and before it starts the next child.
TEST_F(ActionsTest, a_call_that_stops_its_own_action_ends_the_rest_of_that_frame) {
    node_->runAction(Sequence::create(CallFuncAction::create([this] { node_->stopAllActions(); }), count()));
    tick(0.1f);
    EXPECT_EQ(calls_, 0) << "the call after stopAllActions did not run";

    constexpr int kTag = 3;
    Action* forever =
        RepeatForever::create(Sequence::create(DelayTime::create(0.1f), CallFuncAction::create([this] {
                                                   ++calls_;
                                                   node_->stopActionByTag(kTag);
                                               })));
    forever->setTag(kTag);
    node_->runAction(forever);
    // A frame of 0.35 s would cross three repetitions of 0.1 s; the stop in the first must cancel
    // the other two in the same frame.
    tick(0.35f);
    EXPECT_EQ(calls_, 1) << "one repetition, then stopped by tag";
    EXPECT_EQ(node_->numberOfRunningActions(), 0u);
}

// Removing the node also stops its actions while one of them is still making the call. node_ must
// not be used after that, so the test looks at it only through the weak reference.
TEST_F(ActionsTest, a_call_that_removes_its_node_mid_sequence_ends_the_sequence_safely) {
    WeakRef<Node> weak(node_);
    node_->runAction(Sequence::create(
        DelayTime::create(0.1f), CallFuncNAction::create(probe_.get(), ENGINE_CALLFUNCN(Probe::removeAndHit)),
        count(), MoveBy::create(0.5f, Vec2(10, 0))));
    tick(0.1f);
    EXPECT_EQ(probe_->calls, 1);
    EXPECT_EQ(calls_, 0) << "nothing after the removal runs";
    // Ten more frames pass the end of the move, and leave time for the references held during the
    // removal to be let go.
    tick(0.1f, 10);
    EXPECT_FALSE(weak) << "the node was freed with its actions";
    EXPECT_EQ(calls_, 0);
}

TEST_F(ActionsTest, fade_to_80_dims_the_cover_and_fade_out_then_call_removes_it) {
    LayerColor* cover = LayerColor::create(Color4B{0, 0, 0, 0});
    // The largest 32-bit order value puts the cover above its siblings.
    scene_->addChild(cover, 2147483647);
    cover->setOpacity(0);
    cover->runAction(FadeTo::create(0.25f, 80));
    // 0.25 s is 15 frames of 1/60. After 14 the fade is at about 75 of 80, so it must be partly
    // done but not complete.
    tick(kFrame60, 14);
    EXPECT_LT(cover->getOpacity(), 80);
    EXPECT_GT(cover->getOpacity(), 0);
    tick(kFrame60);
    EXPECT_EQ(cover->getOpacity(), 80);

    cover->runAction(
        Sequence::create(FadeTo::create(0.25f, 0),
                         CallFuncNAction::create(probe_.get(), ENGINE_CALLFUNCN(Probe::removeAndHit))));
    tick(kFrame60, 14);
    EXPECT_EQ(probe_->calls, 0);
    // The two children are node_ and the cover, which leaves one after the removal. The cover
    // itself is not read again, as it may be freed.
    EXPECT_EQ(scene_->getChildrenCount(), 2u);
    tick(kFrame60);
    EXPECT_EQ(probe_->calls, 1);
    EXPECT_EQ(scene_->getChildrenCount(), 1u) << "the cover is gone when the callback runs";
}

// The probe is made with new and not autoreleased, so the test holds the only reference until the
// call action takes its own. After the release, the pending call alone keeps it alive.
TEST_F(ActionsTest, a_call_keeps_its_target_alive_until_the_action_is_gone) {
    int hits = 0;
    auto* probe = new Probe();
    // The hits are counted outside the probe, which may be gone by the time they are checked.
    probe->sink = &hits;
    WeakRef<Probe> weak(probe);
    node_->runAction(Sequence::create(DelayTime::create(0.2f),
                                      CallFuncAction::create(probe, ENGINE_CALLFUNC(Probe::hit))));
    probe->release();
    tick(0.1f);
    ASSERT_TRUE(weak) << "retained by the pending call";
    tick(0.1f);
    EXPECT_EQ(hits, 1);
    tick(0.1f);
    EXPECT_FALSE(weak) << "released with the finished action";
}

TEST_F(ActionsTest, call_with_node_passes_the_node_that_runs_it) {
    node_->runAction(CallFuncNAction::create(probe_.get(), ENGINE_CALLFUNCN(Probe::hitNode)));
    tick(0.1f);
    EXPECT_EQ(probe_->nodes, std::vector<Node*>{node_});
}

TEST_F(ActionsTest, visibility_actions_in_a_sequence) {
    node_->runAction(Sequence::create(Hide::create(), DelayTime::create(0.15f), ToggleVisibility::create(),
                                      DelayTime::create(0.1f), ToggleVisibility::create(),
                                      DelayTime::create(0.1f), Show::create()));
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i) {
        tick(0.1f);
        seen.push_back(node_->isVisible());
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
}

TEST_F(ActionsTest, remove_self_takes_the_node_out_at_the_end_of_a_sequence) {
    WeakRef<Node> weak(node_);
    node_->runAction(Sequence::create(DelayTime::create(0.2f), RemoveSelf::create()));
    tick(0.1f);
    EXPECT_EQ(scene_->getChildrenCount(), 1u);
    tick(0.1f);
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    // The node has left the scene on the frame before; its release is checked one frame later,
    // when the finished sequence no longer holds on to it.
    tick(0.1f);
    EXPECT_FALSE(weak);
}

// 10 s at 1/60 are 600 frames: 300 bring the percentage to 50, and after 599 it must still be
// above 0 with no call made. The last frame both sets 0 and makes the call.
TEST_F(ActionsTest, the_turn_timer_counts_down_100_to_0_and_calls_back_at_10_seconds) {
    ProgressTimer* timer = ProgressTimer::create(Sprite::create());
    ASSERT_NE(timer, nullptr);
    timer->setType(ProgressTimerType::Radial);
    scene_->addChild(timer);
    timer->runAction(
        Sequence::create(ProgressFromTo::create(10, 100, 0),
                         CallFuncNAction::create(probe_.get(), ENGINE_CALLFUNCN(Probe::hitNode))));
    tick(kFrame60, 300);
    EXPECT_NEAR(timer->getPercentage(), 50, 0.01);
    tick(kFrame60, 299);
    EXPECT_EQ(probe_->calls, 0);
    EXPECT_GT(timer->getPercentage(), 0);
    tick(kFrame60);
    EXPECT_EQ(probe_->nodes, std::vector<Node*>{timer});
    EXPECT_EQ(timer->getPercentage(), 0);
}

TEST_F(ActionsTest, progress_to_starts_from_the_current_percentage_and_stays_in_range) {
    // A timer can be made without a sprite and still keeps a percentage.
    ProgressTimer* timer = ProgressTimer::create(nullptr);
    scene_->addChild(timer);
    timer->setPercentage(40);
    timer->runAction(ProgressTo::create(1, 140));
    tick(0.25f);
    // A quarter of the way from 40 to 140 is 65. The limit applies to the value being set and not
    // to the goal: a goal cut to 100 first would give 55 here.
    EXPECT_FLOAT_EQ(timer->getPercentage(), 65);
    tick(0.25f, 3);
    EXPECT_EQ(timer->getPercentage(), kProgressMax);
}

TEST_F(ActionsTest, progress_on_a_plain_node_changes_nothing_and_still_ends) {
    node_->runAction(Sequence::create(ProgressFromTo::create(0.2f, 0, 100), count()));
    tick(0.1f, 2);
    EXPECT_EQ(calls_, 1);
}

TEST_F(ActionsTest, progress_timer_takes_its_content_size_from_its_sprite) {
    Sprite* sprite = Sprite::createWithTexture(Texture2D::create("progress_test", 64, 32));
    ASSERT_NE(sprite, nullptr);
    ProgressTimer* timer = ProgressTimer::create(sprite);
    EXPECT_EQ(timer->getContentSize(), sprite->getContentSize());
    // Without this, two empty sizes would also count as equal.
    EXPECT_GT(timer->getContentSize().width, 0);
    EXPECT_EQ(timer->getSprite(), sprite);
}

// One null child makes the whole group null, instead of a group with a gap in it, so a caller has
// to check the result before running it. The cast gives the null an action's type.
TEST_F(ActionsTest, groups_refuse_null_actions) {
    EXPECT_EQ(Sequence::create(DelayTime::create(1), static_cast<FiniteTimeAction*>(nullptr)), nullptr);
    EXPECT_EQ(Spawn::create({DelayTime::create(1), nullptr}), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(EaseBackOut::create(nullptr), nullptr);
}

}  // namespace
}  // namespace engine
