/*
 * Checks object lifetime and the node tree: reference counts against the autorelease pool, child
 * ordering, enter and exit events, coordinate transforms and opacity. A created node starts with a
 * reference owned by the pool, and a parent adds its own while the node is attached, so raw
 * pointers in these tests stay usable after a removal until the pool is drained. The first test
 * drains the pool by hand; the others use the fixture's scene and event log.
 */
#include <gtest/gtest.h>

#include "engine/node.h"
#include "engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;
using enginetest::ProbeNode;

namespace {

// Reports its destruction through a counter owned by the test, which therefore has to outlive the
// object.
class Counted : public Ref {
public:
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override { ++*deaths_; }

private:
    int* deaths_;
};

}  // namespace

TEST(RefTest, autoreleased_objects_die_at_the_drain_unless_retained) {
    int deaths = 0;
    auto* kept = new Counted(&deaths);
    kept->autorelease();
    // The count is now 2, one of them due to be dropped by the pool. The drain takes it to 1,
    // while the second object goes from 1 to 0 and is destroyed, so deaths is 1.
    kept->retain();
    (new Counted(&deaths))->autorelease();
    EXPECT_EQ(deaths, 0);
    PoolManager::instance().drain();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    // The weak reference must not add to the count: the single release below has to destroy the
    // object and turn the weak pointer null.
    WeakRef<Counted> weak(kept);
    EXPECT_EQ(weak.get(), kept);
    kept->release();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(weak.get(), nullptr);
}

TEST_F(EngineTest, children_are_retained_while_attached_and_ordered_by_z_then_arrival) {
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    // Expected order is b, a, c: b has the lowest z, while a and c tie at 1 and keep the order in
    // which they were added. The 7 given with c is its tag.
    parent->addChild(a, 1);
    parent->addChild(b, -1);
    parent->addChild(c, 1, 7);
    ASSERT_EQ(parent->getChildrenCount(), 3u);
    EXPECT_EQ(parent->getChildren()[0], b);
    EXPECT_EQ(parent->getChildren()[1], a);
    EXPECT_EQ(parent->getChildren()[2], c);
    EXPECT_EQ(parent->getChildByTag(7), c);
    EXPECT_EQ(a->getReferenceCount(), 2u);  // the pool's and the parent's

    // Refused: a second parent, the node itself, an ancestor.
    Node* other = Node::create();
    // The refusal leaves the tree as it was: a stays with its first parent instead of moving.
    other->addChild(a);
    EXPECT_EQ(a->getParent(), parent);
    parent->addChild(parent);
    // Since a is already below parent, accepting this would close a cycle.
    a->addChild(parent);
    EXPECT_EQ(parent->getParent(), nullptr);

    // Removal drops the parent's reference; the pool's one keeps c alive for the check that
    // follows.
    parent->removeChildByTag(7);
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 2u);
}

TEST_F(EngineTest, enter_and_exit_events_reach_the_subtree_in_order) {
    auto& log = events;
    auto* outer = ProbeNode::create(&log, "outer");
    auto* inner = ProbeNode::create(&log, "inner");
    outer->addChild(inner);
    scene->addChild(outer);
    // Each phase covers the whole subtree, parent before child, before the next one starts: inner
    // has entered by the time outer gets enterDone. Leaving follows the same pattern.
    EXPECT_EQ(log,
              (std::vector<std::string>{"outer:enter", "inner:enter", "outer:enterDone", "inner:enterDone"}));
    EXPECT_TRUE(inner->isRunning());
    log.clear();
    outer->removeFromParent();
    EXPECT_EQ(log,
              (std::vector<std::string>{"outer:exitStart", "inner:exitStart", "outer:exit", "inner:exit"}));
    EXPECT_FALSE(inner->isRunning());
}

TEST_F(EngineTest, transforms_convert_between_node_and_world_space) {
    Node* parent = Node::create();
    parent->setContentSize({100, 50});
    parent->setAnchorPoint({0.5f, 0.5f});
    parent->setPosition(200, 100);
    // Scaling works around the anchor, here the centre. The 100 x 50 node covers 200 x 100 and its
    // corner lies half of that away from (200, 100).
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize({10, 10});
    // The offset is in the parent's units, so the scale of 2 turns (10, 20) into (20, 40) and the
    // child's origin lands at (120, 90).
    child->setPosition(10, 20);
    parent->addChild(child);
    scene->addChild(parent);

    // The parent's lower-left corner is at (200 - 100, 100 - 50).
    Vec2 w = child->convertToWorldSpace({0, 0});
    EXPECT_FLOAT_EQ(w.x, 100 + 20);
    EXPECT_FLOAT_EQ(w.y, 50 + 40);
    Vec2 back = child->convertToNodeSpace(w);
    EXPECT_NEAR(back.x, 0, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);

    Rect box = parent->boundingBox();
    EXPECT_EQ(box, Rect(100, 50, 200, 100));

    // 90 degrees clockwise turns +x into -y.
    Node* r = Node::create();
    r->setRotation(90);
    Vec2 p = r->nodeToParentTransform().apply({1, 0});
    // The sine and cosine of 90 degrees leave a small residue in floating point, hence the
    // tolerance.
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, -1, 1e-5);

    // Layers and scenes put their corner at their position whatever the anchor.
    Layer* layer = Layer::create();
    layer->setPosition(5, 6);
    EXPECT_EQ(layer->convertToWorldSpace({0, 0}), Vec2(5, 6));
}

TEST_F(EngineTest, opacity_cascades_only_where_asked) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(200);
    EXPECT_EQ(child->getDisplayedOpacity(), 200);
    parent->setCascadeOpacityEnabled(true);
    // Integer arithmetic: 200 * 128 is 25600, and divided by 255 that gives 100, rounded down.
    EXPECT_EQ(child->getDisplayedOpacity(), 200 * 128 / 255);
}

TEST_F(EngineTest, a_node_removed_during_its_own_event_walk_is_safe) {
    // A child that removes its parent from the scene when it enters; the walk must survive.
    struct Remover : Node {
        void onEnter() override {
            // The base call comes first, so the node has entered before it takes its parent off
            // the scene.
            Node::onEnter();
            getParent()->removeFromParent();
        }
    };
    Node* parent = Node::create();
    auto* r = new Remover();
    r->autorelease();
    // Attached before the parent joins the scene, so getParent() is set when onEnter runs.
    parent->addChild(r);
    scene->addChild(parent);
    EXPECT_EQ(parent->getParent(), nullptr);
    // One more frame gives a stale pointer left behind by the interrupted walk the chance to show
    // itself.
    ticks(1, 0.1f);
}
