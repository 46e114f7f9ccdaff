/*
 * Drives the engine with a virtual clock: time moves only by the step passed to a tick, so the
 * tests can name the exact frame on which something happens. They cover timers and their
 * cancelling, work posted to the main thread, scene changes and fades, the fit of the design
 * resolution to the frame, and the skipping of idle frames. Timer callbacks mostly write into
 * locals of the test, which must therefore outlive the timers. Requests such as replacing a scene
 * take effect within the following tick, never at the call.
 */
#include <gtest/gtest.h>

#include "engine/actions.h"
#include "engine/main_queue.h"
#include "engine/scheduler.h"
#include "engine/software_renderer.h"
#include "engine/transition.h"
#include "engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;
using enginetest::ProbeNode;

namespace {

// Counts entries equal to the whole string, so "p:tock" does not match a longer entry that
// contains it.
int countOf(const std::vector<std::string>& log, const std::string& what) {
    return static_cast<int>(std::count(log.begin(), log.end(), what));
}

}  // namespace

TEST_F(EngineTest, delayed_calls_fire_on_the_exact_frame_of_the_virtual_clock) {
    struct Case {
        float delay;
        float dt;
        int expectedFrame;  // 1-based tick on which the call fires
    };
    // A call fires on the first tick at which the summed time reaches its delay. For 0.3 at steps
    // of 0.25 the sum is 0.25 after one tick and 0.5 after two, so it fires on frame 2. A zero
    // delay still waits for the first tick.
    const Case cases[] = {
        {0.5f, 0.1f, 5}, {1.0f, 0.25f, 4}, {0.3f, 0.25f, 2}, {0.0f, 0.016f, 1}, {10.0f, 0.5f, 20}};
    for (const Case& c : cases) {
        Node* n = Node::create();
        scene->addChild(n);
        // The callback reads frame by reference, so firedAt gets the loop's value at the time of
        // the call; -1 stands for never.
        int fired = 0, frame = 0, firedAt = -1;
        n->scheduleOnce(
            [&](float) {
                ++fired;
                firedAt = frame;
            },
            c.delay, "once");
        // Three ticks beyond the expected one would expose a call that fires late or twice.
        for (frame = 1; frame <= c.expectedFrame + 3; ++frame) director->tick(c.dt);
        EXPECT_EQ(fired, 1) << "delay " << c.delay;
        EXPECT_EQ(firedAt, c.expectedFrame) << "delay " << c.delay << " dt " << c.dt;
        // The callback refers to locals of this iteration, so the node and its timers leave the
        // scene before those go out of scope.
        n->removeFromParent();
    }
}

TEST_F(EngineTest, a_zero_delay_call_never_runs_inside_the_call_that_scheduled_it) {
    Node* n = Node::create();
    scene->addChild(n);
    std::vector<int> order;
    // Scheduled from inside a running timer: it must wait for the next frame.
    n->scheduleOnce(
        [&](float) {
            order.push_back(1);
            // A different key keeps this timer apart from the one that is running.
            n->scheduleOnce([&](float) { order.push_back(2); }, 0, "inner");
            // Checked right after scheduling, still inside the outer call, so an immediate call of
            // the inner function would be seen here.
            EXPECT_EQ(order.size(), 1u);
        },
        0, "outer");
    EXPECT_TRUE(order.empty());
    director->tick(0.016f);
    EXPECT_EQ(order, std::vector<int>{1});
    director->tick(0.016f);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(EngineTest, repeating_calls_updates_and_cancelling) {
    auto& log = events;
    auto* n = ProbeNode::create(&log, "p");
    scene->addChild(n);
    // The 2 counts repeats after the first call. The ten ticks below span 2.5 s, long enough for
    // five calls at this interval, so a count of three shows that the limit holds.
    n->schedule(ENGINE_SCHEDULE(ProbeNode::tock), 0.5f, 2, 0.0f);  // three calls in all
    n->scheduleUpdate();
    ticks(10, 0.25f);
    EXPECT_EQ(countOf(log, "p:tock"), 3);
    EXPECT_EQ(countOf(log, "p:update"), 10);

    int fired = 0;
    // The step equals the interval, so three ticks must give three calls, without one lost to
    // rounding.
    n->schedule([&](float) { ++fired; }, 0.1f, kRepeatForever, 0, "forever");
    ticks(3, 0.1f);
    EXPECT_EQ(fired, 3);
    n->unschedule("forever");
    EXPECT_FALSE(n->isScheduled("forever"));
    ticks(3, 0.1f);
    EXPECT_EQ(fired, 3);
}

TEST_F(EngineTest, a_node_off_stage_is_paused_and_cleanup_cancels_its_calls) {
    Node* n = Node::create();
    // The node has no parent during its first ticks, so the test holds a reference of its own,
    // given back at the end.
    n->retain();
    int fired = 0;
    n->scheduleOnce([&](float) { ++fired; }, 0.1f, "k");
    ticks(3, 0.1f);
    EXPECT_EQ(fired, 0);  // not running yet
    scene->addChild(n);
    // The 0.3 s spent off stage do not count and do not cancel the call either; it fires once the
    // node is running.
    ticks(2, 0.1f);
    EXPECT_EQ(fired, 1);

    n->scheduleOnce([&](float) { ++fired; }, 0.1f, "k2");
    n->removeFromParent();  // with cleanup
    // Back on stage, a surviving timer would run out within these three ticks; fired staying at 1
    // shows that the removal cancelled it.
    scene->addChild(n);
    ticks(3, 0.1f);
    EXPECT_EQ(fired, 1);
    n->release();
}

TEST_F(EngineTest, a_node_destroyed_with_pending_calls_is_never_called) {
    int fired = 0;
    {
        Node* n = Node::create();
        scene->addChild(n);
        n->scheduleOnce([&](float) { ++fired; }, 0.1f, "k");
        // The scene's reference goes here, and nothing in the test retains the node. The timer
        // alone must neither keep it alive nor be called after its death.
        n->removeFromParentAndCleanup(false);  // keeps its timers, but is about to die
    }
    ticks(3, 0.1f);
    EXPECT_EQ(fired, 0);
}

TEST_F(EngineTest, work_posted_for_the_main_thread_runs_at_the_start_of_the_next_frame) {
    int ran = 0;
    runOnMainThread([&] { ++ran; });
    // Posting from the main thread itself still defers the work; it is not run on the spot.
    EXPECT_EQ(ran, 0);
    director->tick(0.016f);
    EXPECT_EQ(ran, 1);
}

TEST(DirectorTest, design_resolution_policies_fit_the_frame) {
    struct Case {
        Size frame;
        Size design;
        ResolutionPolicy policy;
        Size expectedWin;
        float scale;
    };
    // The fixed side sets the scale for both axes and the other side follows. In the first row 800
    // / 320 is 2.5 and 1280 / 2.5 is 512. In the second, 800 / 568 is about 1.408 and 480 divided
    // by that is about 340.8, rounded to 341.
    const Case cases[] = {
        // A 1280 x 800 tablet with the 480 x 320 design fills its height.
        {{1280, 800}, {480, 320}, ResolutionPolicy::FixedHeight, {512, 320}, 2.5f},
        // An 800 x 480 phone with the 568 x 320 design fills its width.
        {{800, 480}, {568, 320}, ResolutionPolicy::FixedWidth, {568, 341}, 800.0f / 568},
        {{480, 320}, {480, 320}, ResolutionPolicy::FixedWidth, {480, 320}, 1},
        {{960, 640}, {480, 320}, ResolutionPolicy::FixedHeight, {480, 320}, 2},
    };
    for (const Case& c : cases) {
        // Each row starts from a new director, so no size or policy carries over from the previous
        // one.
        Director::reset();
        Director* d = Director::getInstance();
        d->setFrameSize(c.frame);
        d->setDesignResolutionSize(c.design.width, c.design.height, c.policy);
        EXPECT_EQ(d->getWinSize(), c.expectedWin) << c.frame.width << "x" << c.frame.height;
        EXPECT_EQ(d->getVisibleSize(), c.expectedWin);
        EXPECT_FLOAT_EQ(d->getViewScaleX(), c.scale);
        EXPECT_FLOAT_EQ(d->getViewScaleY(), c.scale);
        // The window's top-left pixel is the design space's top-left corner (within the rounding of
        // the followed side to whole points).
        Vec2 gl = d->convertToGL({0, 0});
        EXPECT_NEAR(gl.x, 0, 0.5);
        EXPECT_NEAR(gl.y, c.expectedWin.height, 0.5);
    }
    // There is no fixture here to clean up, so the last row's director is dropped for the tests
    // that follow.
    Director::reset();
}

TEST_F(EngineTest, replace_scene_swaps_at_the_end_of_the_frame_with_exit_before_enter) {
    auto& log = events;
    auto* a = Scene::create();
    a->addChild(ProbeNode::create(&log, "a"));
    // Only noted for now: the fixture's scene keeps running until the tick finishes.
    director->replaceScene(a);
    EXPECT_EQ(director->getRunningScene(), scene);
    director->tick(0.016f);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:enterDone"}));

    auto* b = Scene::create();
    b->addChild(ProbeNode::create(&log, "b"));
    log.clear();
    director->replaceScene(b);
    director->tick(0.016f);
    // The old scene has left completely before the new one gets its first event, so the two never
    // run at once.
    EXPECT_EQ(log, (std::vector<std::string>{"a:exitStart", "a:exit", "b:enter", "b:enterDone"}));
}

TEST_F(EngineTest, a_fade_replaces_the_scene_after_its_length) {
    auto& log = events;
    auto* old = Scene::create();
    old->addChild(ProbeNode::create(&log, "old"));
    director->replaceScene(old);
    director->tick(0.016f);
    log.clear();

    auto* next = Scene::create();
    next->addChild(ProbeNode::create(&log, "new"));
    auto* fade = TransitionFade::create(1.0f, next);
    ASSERT_NE(fade, nullptr);
    director->replaceScene(fade);
    director->tick(0.25f);  // the fade takes over at the end of this frame
    EXPECT_EQ(director->getRunningScene(), fade);
    // During the fade both scenes are half way through their change: the old one has begun to
    // exit, the new one has entered, and exit and enterDone wait for the end.
    EXPECT_EQ(log, (std::vector<std::string>{"old:exitStart", "new:enter"}));
    // Touches are switched off for the length of the fade and must come back with the new scene.
    EXPECT_FALSE(director->getTouchDispatcher()->isDispatchEvents());
    // The tick that installed the fade does not count towards its length. These two make 0.5 s of
    // 1.0, where the cover is fully opaque; two more complete it.
    ticks(2, 0.25f);
    EXPECT_EQ(fade->getCoverOpacity(), 255);  // half way
    director->tick(0.25f);
    EXPECT_EQ(director->getRunningScene(), fade);
    director->tick(0.25f);  // 1.0 s of fade
    EXPECT_EQ(director->getRunningScene(), next);
    EXPECT_EQ(log, (std::vector<std::string>{"old:exitStart", "new:enter", "old:exit", "new:enterDone"}));
    EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
}

TEST_F(EngineTest, stopped_animation_freezes_time_until_restarted) {
    Node* n = Node::create();
    scene->addChild(n);
    int fired = 0;
    n->scheduleOnce([&](float) { ++fired; }, 0.2f, "k");
    director->stopAnimation();
    // These ticks add up to 0.5 s, more than the 0.2 s delay, so a clock that still ran would fire
    // the call. After the restart the full delay has yet to pass.
    ticks(5, 0.1f);
    EXPECT_EQ(fired, 0);
    director->startAnimation();
    ticks(2, 0.1f);
    EXPECT_EQ(fired, 1);
}

TEST_F(EngineTest, a_scheduled_function_keeps_its_own_state_between_calls) {
    Node* n = Node::create();
    scene->addChild(n);
    std::vector<int> seen;
    // The count lives inside the closure. Seeing 1, 2, 3 requires the scheduler to call the same
    // stored function each time; calling a fresh copy would give 1 every time. An interval of 0
    // means once per frame.
    n->schedule([&seen, count = 0](float) mutable { seen.push_back(++count); }, 0, kRepeatForever, 0,
                "count");
    ticks(3, 0.1f);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// An idle screen is drawn a couple of times and then no more; whatever runs (an action, a timer, a
// request to redraw) is drawn on its frame, every frame while it runs.
TEST_F(EngineTest, with_idle_skipping_only_frames_in_which_something_ran_are_drawn) {
    // Lives on the stack, so the director must let go of it before the test returns, as the last
    // line does.
    SoftwareRenderer renderer(0.05f);
    director->setRenderer(&renderer);
    director->setSkipsIdleFrames(true);
    const float dt = 1.0f / 60;
    // Runs the given number of ticks and returns how many of them were drawn, as the difference of
    // the director's running counter.
    auto drawnOver = [&](int frames) {
        const uint64_t before = director->getDrawnFrameCount();
        for (int i = 0; i < frames; ++i) director->tick(dt);
        return director->getDrawnFrameCount() - before;
    };
    // A few frames are allowed for the screen to settle after the setup; the second batch must
    // then draw none.
    EXPECT_LE(drawnOver(60), 3u) << "a second of an idle screen";
    EXPECT_EQ(drawnOver(60), 0u);

    Node* n = Node::create();
    scene->addChild(n);
    n->runAction(MoveBy::create(0.5f, {10, 0}));
    // Half a second is 30 frames at this step; one is left as slack at the edge of the movement.
    EXPECT_GE(drawnOver(30), 29u) << "every frame of the movement";
    EXPECT_LE(drawnOver(60), 3u) << "then it settles";

    n->scheduleOnce([](float) {}, 0.5f, "later");
    // The callback does nothing, yet its frame counts as activity. The 29 or so frames spent
    // waiting for it do not.
    EXPECT_EQ(drawnOver(60), 1u + 2u) << "the frame of the timer, then the settling ones";

    // A quiet per-frame dispatcher does not keep the screen drawing; the redraw it asks for does.
    struct Dispatcher : Node {
        bool change = false;
        void dispatch(float) {
            if (change) Director::getInstance()->setNeedsRedraw();
        }
    };
    auto* dispatcher = new Dispatcher();
    dispatcher->init();
    dispatcher->autorelease();
    scene->addChild(dispatcher);
    dispatcher->schedule(ENGINE_SCHEDULE(Dispatcher::dispatch), 0);
    EXPECT_GE(drawnOver(60), 59u) << "an ordinary per-frame call is activity";
    // The mark belongs to this function on this target; the timer keeps running but its calls no
    // longer count as activity.
    director->getScheduler()->setQuiet(ENGINE_SCHEDULE(Dispatcher::dispatch), dispatcher, true);
    EXPECT_LE(drawnOver(60), 3u) << "a quiet one is not";
    // The timer is still quiet, so the ten frames below are drawn because dispatch() requests each
    // of them.
    dispatcher->change = true;
    EXPECT_GE(drawnOver(10), 10u) << "unless it asks";
    dispatcher->removeFromParent();

    director->setNeedsRedraw();
    EXPECT_GE(drawnOver(1), 1u);

    // With skipping off, a tick is a drawn frame whether or not anything happened.
    director->setSkipsIdleFrames(false);
    EXPECT_EQ(drawnOver(10), 10u);
    director->setRenderer(nullptr);
}
