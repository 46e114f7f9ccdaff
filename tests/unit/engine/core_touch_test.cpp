/*
 * Checks who receives a touch or a back key press. Handlers register with the dispatcher under a
 * priority, and lower values are asked first; a targeted handler claims a touch by returning true
 * from touchBegan and then gets its moves and its end, while a standard one receives touches in
 * lists. The probes below append to a shared log, so its content and order show the path of a
 * touch. Layers register themselves when they enter a running scene, whereas the plain handlers
 * live on the stack and are added and removed by hand.
 */
#include <gtest/gtest.h>

#include "engine/touch.h"
#include "engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

// A button-like handler: claims touches inside its rectangle.
class Hit : public TouchDelegate {
public:
    // The log is borrowed and has to outlive the handler.
    Hit(std::vector<std::string>* log, std::string name, Rect area)
        : log_(log), name_(std::move(name)), area_(area) {}
    bool touchBegan(Touch* t) override {
        // Declining leaves no log entry, so a "began" in the log means that the touch was claimed.
        if (!area_.containsPoint(t->getLocation())) return false;
        log_->push_back(name_ + ":began");
        return true;
    }
    void touchMoved(Touch*) override { log_->push_back(name_ + ":moved"); }
    void touchEnded(Touch*) override { log_->push_back(name_ + ":ended"); }
    // Reached through standard registration; the separate wording tells it apart from a claimed
    // touch.
    void touchesBegan(const std::vector<Touch*>&) override { log_->push_back(name_ + ":all-began"); }

private:
    std::vector<std::string>* log_;
    std::string name_;
    Rect area_;
};

// A full-screen cover that claims every touch, as a modal block does.
class Cover : public Layer {
public:
    // Enabling touches here does not register the layer yet, since it is not running; that happens
    // on entering the scene. The pool takes over the reference from new, so the caller must add
    // the layer to a parent or retain it.
    static Cover* create(std::vector<std::string>* log) {
        auto* c = new Cover();
        c->init();
        c->log_ = log;
        c->setTouchMode(TouchMode::OneByOne);
        // Zero lies between the two constants used in the test below: handlers at
        // kMenuTouchPriority are asked before the cover, those at kControlTouchPriority after it.
        c->setTouchPriority(0);
        c->setTouchEnabled(true);
        c->autorelease();
        return c;
    }
    bool touchBegan(Touch*) override {
        log_->push_back("cover:began");
        return true;
    }

private:
    std::vector<std::string>* log_ = nullptr;
};

// Counts back key presses in an int owned by the test, so that several layers can share one
// counter.
class BackProbe : public Layer {
public:
    static BackProbe* create(int* count) {
        auto* l = new BackProbe();
        l->init();
        l->count_ = count;
        l->setBackKeyEnabled(true);
        l->autorelease();
        return l;
    }
    void keyBackClicked() override { ++*count_; }

private:
    int* count_ = nullptr;
};

}  // namespace

TEST_F(EngineTest, a_cover_keeps_the_screen_buttons_from_touches_but_alert_buttons_still_work) {
    std::vector<std::string> log;
    TouchDispatcher* d = director->getTouchDispatcher();
    Hit screenButton(&log, "screen", Rect(0, 0, 100, 100));
    Hit screenLayer(&log, "layer", Rect(0, 0, 480, 320));
    Hit alertButton(&log, "alert", Rect(200, 100, 80, 40));
    // The true makes the handler swallow what it claims. The layer below covers the same point,
    // yet the first tap leaves no entry from it.
    d->addTargetedDelegate(&screenButton, kControlTouchPriority, true);
    d->addStandardDelegate(&screenLayer, kLayerTouchPriority);

    d->tap({50, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"screen:began", "screen:ended"}));
    log.clear();
    d->tap({300, 300});  // no button there: the layer sees it
    EXPECT_EQ(log, (std::vector<std::string>{"layer:all-began"}));

    Cover* cover = Cover::create(&log);
    // The highest z puts the cover in front of its siblings; the order in which handlers are asked
    // follows from the priority it was given.
    scene->addChild(cover, 2147483647);
    d->addTargetedDelegate(&alertButton, kMenuTouchPriority, true);
    log.clear();
    d->tap({50, 50});
    // The cover logs no end, so one entry is the complete trace: neither the button nor the layer
    // behind saw the tap.
    EXPECT_EQ(log, (std::vector<std::string>{"cover:began"}));
    log.clear();
    // The point lies inside the alert's area, x 200 to 280 and y 100 to 140. The alert is asked
    // before the cover and swallows the touch, so the cover logs nothing.
    d->tap({220, 110});
    EXPECT_EQ(log, (std::vector<std::string>{"alert:began", "alert:ended"}));

    cover->removeFromParent();
    d->removeDelegate(&alertButton);
    log.clear();
    d->tap({50, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"screen:began", "screen:ended"}));
    // The handlers are about to go out of scope, so they are taken off the dispatcher first.
    d->removeDelegate(&screenButton);
    d->removeDelegate(&screenLayer);
}

TEST_F(EngineTest, moves_and_ends_go_only_to_the_handler_that_claimed_the_touch) {
    std::vector<std::string> log;
    TouchDispatcher* d = director->getTouchDispatcher();
    Hit left(&log, "left", Rect(0, 0, 100, 100));
    Hit right(&log, "right", Rect(100, 0, 100, 100));
    // Same priority and no swallowing for both, so it is the claim alone that keeps the right one
    // out of the log.
    d->addTargetedDelegate(&left, 1, false);
    d->addTargetedDelegate(&right, 1, false);
    // The 3 identifies the finger; the later calls find the claimed touch by it.
    d->touchBegan(3, {50, 50});
    d->touchMoved(3, {150, 50});  // dragged over the other one
    d->touchEnded(3, {150, 50});
    d->touchEnded(3, {150, 50});  // a stray end is ignored
    EXPECT_EQ(log, (std::vector<std::string>{"left:began", "left:moved", "left:ended"}));
    d->removeDelegate(&left);
    d->removeDelegate(&right);
}

TEST_F(EngineTest, handlers_removed_during_a_dispatch_are_not_called_afterwards) {
    std::vector<std::string> log;
    TouchDispatcher* d = director->getTouchDispatcher();
    Hit second(&log, "second", Rect(0, 0, 480, 320));
    // Removes a later handler and then itself while the dispatcher is still working through its
    // handlers.
    struct Remover : TouchDelegate {
        TouchDispatcher* d;
        TouchDelegate* victim;
        bool touchBegan(Touch*) override {
            d->removeDelegate(victim);
            d->removeDelegate(this);
            // Not claiming lets the touch go on to the next handler, which is the one that must no
            // longer be called.
            return false;
        }
    } first;
    first.d = d;
    first.victim = &second;
    // The lower priority value makes this one run first; the other way round, second would be
    // called before it was removed.
    d->addTargetedDelegate(&first, 0, false);
    d->addTargetedDelegate(&second, 1, false);
    d->tap({10, 10});
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(d->isRegistered(&first));
    EXPECT_FALSE(d->isRegistered(&second));
}

TEST_F(EngineTest, the_back_key_reaches_enabled_layers_of_the_running_scene_only) {
    int count = 0;
    BackProbe* onStage = BackProbe::create(&count);
    scene->addChild(onStage);
    BackProbe* offStage = BackProbe::create(&count);
    // Without a parent at first, so the test keeps its own reference until the end.
    offStage->retain();
    director->getBackKeyDispatcher()->dispatchBackKey();
    EXPECT_EQ(count, 1);
    onStage->setBackKeyEnabled(false);
    director->getBackKeyDispatcher()->dispatchBackKey();
    EXPECT_EQ(count, 1);

    auto* other = Scene::create();
    other->addChild(offStage);
    // Enabled again, so that its silence after the scene change can only come from having left the
    // stage.
    onStage->setBackKeyEnabled(true);
    director->replaceScene(other);
    director->tick(0.016f);
    count = 0;
    director->getBackKeyDispatcher()->dispatchBackKey();
    EXPECT_EQ(count, 1);  // offStage, now on the running scene; onStage left with its scene
    offStage->release();
}

TEST_F(EngineTest, touch_layers_register_while_running) {
    std::vector<std::string> log;
    Cover* cover = Cover::create(&log);
    TouchDispatcher* d = director->getTouchDispatcher();
    // Touches were enabled in create(), but registration follows the stage: it starts on entering
    // the scene and ends on leaving it.
    EXPECT_FALSE(d->isRegistered(cover));
    scene->addChild(cover);
    EXPECT_TRUE(d->isRegistered(cover));
    cover->removeFromParent();
    EXPECT_FALSE(d->isRegistered(cover));
}
