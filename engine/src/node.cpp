/*
 * Keeps a scene tree in which a parent holds a counted reference to each child and a child holds a
 * plain pointer back. Adding, removing and reordering keep children_ sorted by z-order, with later
 * arrivals after their equals, and visit relies on that order to draw. The enter and exit events
 * switch running_, which decides whether a child gets those events on joining or leaving and
 * whether new timers and actions start paused. Timers and actions live in the Director's scheduler
 * and action manager, keyed by node, so the destructor takes the node out of both.
 */
#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/scheduler.h"
#include "engine/touch.h"

namespace engine {
namespace {

unsigned long gArrival = 0;

// Children are walked through a retained snapshot, so a handler may add or remove nodes mid-walk.
std::vector<RefPtr<Node>> snapshot(const std::vector<Node*>& children) {
    return std::vector<RefPtr<Node>>(children.begin(), children.end());
}

Scheduler* scheduler() {
    return Director::getInstance()->getScheduler();
}
ActionManager* actions() {
    return Director::getInstance()->getActionManager();
}

}  // namespace

Node::Node() = default;

Node::~Node() {
    // Asking exists() before getInstance() lets a node destroyed after the director skip the
    // scheduler and action manager.
    if (Director::exists()) {
        scheduler()->unscheduleAllForTarget(this);
        scheduler()->unscheduleUpdate(this);
        actions()->removeAllActionsFromTarget(this);
    }
    // A child that someone else still retains outlives this node, so its back pointer is cleared.
    // That comes before the release, which may free the child.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    if (userObject_) userObject_->release();
}

Node* Node::create() {
    Node* n = new Node();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

bool Node::init() {
    return true;
}

void Node::setPosition(const Vec2& p) {
    position_ = p;
    transformChanged();
}

void Node::setAnchorPoint(const Vec2& p) {
    anchor_ = p;
    transformChanged();
}

Vec2 Node::getAnchorPointInPoints() const {
    return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
}

void Node::setContentSize(const Size& s) {
    contentSize_ = s;
    transformChanged();
}

void Node::setScale(float s) {
    scaleX_ = scaleY_ = s;
    transformChanged();
}

void Node::setScaleX(float s) {
    scaleX_ = s;
    transformChanged();
}

void Node::setScaleY(float s) {
    scaleY_ = s;
    transformChanged();
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    transformChanged();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    ignoreAnchor_ = ignore;
    transformChanged();
}

// Multiplies upward and stops at the first ancestor that doesn't cascade, so opacities from there
// up have no effect. Each division truncates: 128 under a cascading 128 gives 128 * 128 / 255 =
// 64.
uint8_t Node::getDisplayedOpacity() const {
    unsigned value = opacity_;
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) value = value * p->opacity_ / 255;
    return static_cast<uint8_t>(value);
}

void Node::setUserObject(Ref* obj) {
    if (obj == userObject_) return;
    // The new object is retained before the old one is released, in case the old one holds the
    // last reference to it.
    if (obj) obj->retain();
    if (userObject_) userObject_->release();
    userObject_ = obj;
}

// Tree

void Node::addChild(Node* child) {
    addChild(child, child ? child->zOrder_ : 0);
}

void Node::addChild(Node* child, int zOrder) {
    addChild(child, zOrder, child ? child->tag_ : kNodeTagInvalid);
}

void Node::addChild(Node* child, int zOrder, int tag) {
    if (!child) {
        ENGINE_LOGE("Node::addChild: the child is null; create it before adding it");
        return;
    }
    if (child == this) {
        ENGINE_LOGE("Node::addChild: a node cannot be its own child");
        return;
    }
    if (child->parent_) {
        ENGINE_LOGE("Node::addChild: the child already has a parent; remove it from that parent first");
        return;
    }
    // A child without a parent can still be the root of the tree this node sits in, so each
    // ancestor is compared. A cycle would make the walks up parent_ endless.
    for (const Node* p = parent_; p; p = p->parent_) {
        if (p == child) {
            ENGINE_LOGE("Node::addChild: the child is an ancestor of this node; that would make a cycle");
            return;
        }
    }
    child->retain();
    child->tag_ = tag;
    insertChild(child, zOrder);
    child->parent_ = this;
    // The list and parent_ are both set by now, so the child's handlers see a complete tree. If
    // this node isn't running, its own onEnter passes the event on later.
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

// Sets the z-order and the place in the list together; the child must not be in children_ already.
// upper_bound finds the first larger z, so equals keep their arrival order: adding 0 to -1, 0, 0,
// 2 puts it at index 3, before the 2.
void Node::insertChild(Node* child, int zOrder) {
    child->zOrder_ = zOrder;
    child->orderOfArrival_ = ++gArrival;
    auto at = std::upper_bound(children_.begin(), children_.end(), zOrder,
                               [](int z, const Node* n) { return z < n->zOrder_; });
    children_.insert(at, child);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    detachChild(child, static_cast<size_t>(it - children_.begin()), cleanup);
}

void Node::detachChild(Node* child, size_t index, bool cleanup) {
    child->retain();  // keep it alive through its exit events
    if (running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // The exit events may have moved things around; find it again.
    if (index >= children_.size() || children_[index] != child) {
        auto it = std::find(children_.begin(), children_.end(), child);
        // A handler has already removed the child, and the parent's reference went with it, so
        // only the extra one taken above is left to release.
        if (it == children_.end()) {
            child->release();
            return;
        }
        index = static_cast<size_t>(it - children_.begin());
    }
    children_.erase(children_.begin() + static_cast<long>(index));
    child->parent_ = nullptr;
    child->release();  // the parent's reference
    child->release();  // ours
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    } else {
        ENGINE_LOGD("Node::removeChildByTag: no child with tag %d", tag);
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

// Takes children from the back so that erasing shifts nothing, and tests for empty each round, so
// children added by an exit handler are removed too.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (!children_.empty()) detachChild(children_.back(), children_.size() - 1, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : children_) {
        if (child->tag_ == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : children_) {
        if (child->name_ == name) return child;
    }
    return nullptr;
}

// With a parent, the change must go through it, or its sorted list would go stale. Without one the
// number is just stored, and the one-argument addChild uses it later.
void Node::setZOrder(int z) {
    if (parent_) {
        parent_->reorderChild(this, z);
    } else {
        zOrder_ = z;
    }
}

// Reinserting gives the child a new arrival number, so even an unchanged z moves it after its
// equals. The parent's reference stays and no events are sent.
void Node::reorderChild(Node* child, int zOrder) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    insertChild(child, zOrder);
}

void Node::sortChildren() {
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->zOrder_ != b->zOrder_ ? a->zOrder_ < b->zOrder_ : a->orderOfArrival_ < b->orderOfArrival_;
    });
}

// Transforms

AffineTransform Node::nodeToParentTransform() const {
    // The offset is worked out so that the anchor lands on position_. With size 100 by 50, anchor
    // (0.5, 0.5), position (200, 100), scale 2 and no rotation it is (200 - 50 * 2, 100 - 25 * 2)
    // = (100, 50).
    float x = position_.x, y = position_.y;
    Vec2 ap = getAnchorPointInPoints();
    // Adding the anchor first puts the local origin on position_ when there is no scale or
    // rotation, while both still act about the anchor: in the case above x starts at 250 and ends
    // at 150.
    if (ignoreAnchor_) {
        x += ap.x;
        y += ap.y;
    }
    // Rotation is clockwise in degrees.
    double radians = -static_cast<double>(rotation_) * std::numbers::pi / 180.0;
    float c = rotation_ == 0 ? 1.0f : static_cast<float>(std::cos(radians));
    float s = rotation_ == 0 ? 0.0f : static_cast<float>(std::sin(radians));
    if (ap.x != 0 || ap.y != 0) {
        x += c * -ap.x * scaleX_ + -s * -ap.y * scaleY_;
        y += s * -ap.x * scaleX_ + c * -ap.y * scaleY_;
    }
    return {c * scaleX_, s * scaleX_, -s * scaleY_, c * scaleY_, x, y};
}

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    // Each parent goes on the left of concat, as in visit, so the node's own transform is applied
    // first and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform().concat(t);
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const {
    return worldToNodeTransform().apply(world);
}

Vec2 Node::convertToWorldSpace(const Vec2& local) const {
    return nodeToWorldTransform().apply(local);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& world) const {
    return convertToNodeSpace(world) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& local) const {
    return convertToWorldSpace(local + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return convertToNodeSpace(touch->getLocation());
}

Rect Node::boundingBox() const {
    return nodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// Events

void Node::onEnter() {
    // Set before the walk, so a child added by a handler meanwhile is entered by addChild. It is
    // missing from a snapshot already taken, so it isn't entered twice.
    running_ = true;
    resumeSchedulerAndActions();
    for (auto& child : snapshot(children_)) {
        // A child removed by a sibling's handler is still in the snapshot but no longer has this
        // parent, so it is passed over.
        if (child->parent_ == this) child->onEnter();
    }
}

void Node::onEnterTransitionDidFinish() {
    for (auto& child : snapshot(children_)) {
        if (child->parent_ == this) child->onEnterTransitionDidFinish();
    }
}

void Node::onExitTransitionDidStart() {
    for (auto& child : snapshot(children_)) {
        if (child->parent_ == this) child->onExitTransitionDidStart();
    }
}

void Node::onExit() {
    pauseSchedulerAndActions();
    running_ = false;
    for (auto& child : snapshot(children_)) {
        if (child->parent_ == this) child->onExit();
    }
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllSelectors();
    for (auto& child : snapshot(children_)) child->cleanup();
}

// Scheduling

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    // The last argument is the paused flag: a node that isn't running yet has its update held
    // until onEnter resumes it.
    scheduler()->scheduleUpdate(this, priority, !running_);
}

void Node::unscheduleUpdate() {
    scheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(ScheduleFunc selector, float interval) {
    schedule(selector, interval, kRepeatForever, 0);
}

void Node::schedule(ScheduleFunc selector, float interval, unsigned repeat, float delay) {
    scheduler()->schedule(selector, this, interval, repeat, delay, !running_);
}

void Node::scheduleOnce(ScheduleFunc selector, float delay) {
    schedule(selector, 0, 0, delay);
}

void Node::unschedule(ScheduleFunc selector) {
    scheduler()->unschedule(selector, this);
}

void Node::schedule(std::function<void(float)> fn, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    scheduler()->schedule(std::move(fn), this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key) {
    schedule(std::move(fn), 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    scheduler()->unschedule(key, this);
}

bool Node::isScheduled(ScheduleFunc selector) const {
    return scheduler()->isScheduled(selector, const_cast<Node*>(this));
}

bool Node::isScheduled(const std::string& key) const {
    return scheduler()->isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllSelectors() {
    scheduler()->unscheduleAllForTarget(this);
}

void Node::pauseSchedulerAndActions() {
    scheduler()->pauseTarget(this);
    actions()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    scheduler()->resumeTarget(this);
    actions()->resumeTarget(this);
}

// Actions

Action* Node::runAction(Action* action) {
    if (!action) {
        ENGINE_LOGE("Node::runAction: the action is null");
        return nullptr;
    }
    actions()->addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    actions()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    actions()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    actions()->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return actions()->getActionByTag(tag, const_cast<Node*>(this));
}

size_t Node::numberOfRunningActions() const {
    return actions()->numberOfRunningActionsInTarget(const_cast<Node*>(this));
}

// Drawing

void Node::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!visible_) return;
    AffineTransform toWorld = parentToWorld.concat(nodeToParentTransform());
    // The opacity handed down counts only if the parent cascades, and it already includes the
    // levels above that.
    uint8_t opacity = opacity_;
    if (parent_ && parent_->cascadeOpacity_)
        opacity = static_cast<uint8_t>(unsigned(opacity_) * parentOpacity / 255);
    auto kids = snapshot(children_);
    size_t i = 0;
    // The list is sorted, so negative z-orders come first and one index splits it: with children
    // at -1, 0 and 2, the order is -1, this node, 0, 2.
    for (; i < kids.size() && kids[i]->zOrder_ < 0; ++i) kids[i]->visit(renderer, toWorld, opacity);
    draw(renderer, toWorld, opacity);
    for (; i < kids.size(); ++i) kids[i]->visit(renderer, toWorld, opacity);
}

void Node::draw(Renderer*, const AffineTransform&, uint8_t) {}

}  // namespace engine
