// node.h — the scene graph node: geometry, tree, events, scheduling and actions.
//
// A node's position is where its anchor point sits in its parent's space; the anchor point is a
// fraction of the content size. Transforms: scale, then rotation (degrees, clockwise), then translation.
// Children are kept sorted by z-order, ties in the order they were added. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Action;
class Renderer;
class Touch;

class Node : public Ref {
public:
    static Node* create();
    ~Node() override;
    virtual bool init();

    // Geometry
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    virtual void setAnchorPoint(const Vec2& p);
    const Vec2& getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return contentSize_; }
    virtual void setScale(float s);
    virtual void setScaleX(float s);
    virtual void setScaleY(float s);
    // The x scale; meaningful when both are equal.
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    // Scenes and layers place their lower-left corner at their position whatever the anchor.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

    // Appearance
    virtual void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    uint8_t getOpacity() const { return opacity_; }
    virtual void setColor(const Color3B& c) { color_ = c; }
    const Color3B& getColor() const { return color_; }
    // Opacity times that of every ancestor that cascades its opacity (off by default); what is drawn.
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }

    // Identity
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    void setUserObject(Ref* obj);
    Ref* getUserObject() const { return userObject_; }

    // Tree. addChild refuses (with an error in the log) null, a node that already has a parent, and
    // the node itself; the child is retained while it is attached.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int zOrder);
    virtual void addChild(Node* child, int zOrder, int tag);
    // cleanup stops the child's actions and scheduled calls, recursively.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeAllChildrenWithCleanup(bool cleanup);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    const std::vector<Node*>& getChildren() const { return children_; }
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    int getZOrder() const { return zOrder_; }
    void setZOrder(int z);
    void reorderChild(Node* child, int zOrder);

    // Transforms
    AffineTransform nodeToParentTransform() const;
    AffineTransform parentToNodeTransform() const { return nodeToParentTransform().inverse(); }
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(const Vec2& world) const;
    Vec2 convertToWorldSpace(const Vec2& local) const;
    // The same, relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& world) const;
    Vec2 convertToWorldSpaceAR(const Vec2& local) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    // The content rectangle in the parent's space.
    Rect boundingBox() const;

    // Events. Overrides call the base first (enter) or last (exit).
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    bool isRunning() const { return running_; }
    // Stops actions and scheduled calls of this node and all its children.
    virtual void cleanup();

    // Scheduling. Calls only run while the node is running (entered and not paused).
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);
    void schedule(ScheduleFunc selector, float interval = 0);
    void schedule(ScheduleFunc selector, float interval, unsigned repeat, float delay);
    void scheduleOnce(ScheduleFunc selector, float delay);
    void unschedule(ScheduleFunc selector);
    void schedule(std::function<void(float)> fn, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(ScheduleFunc selector) const;
    bool isScheduled(const std::string& key) const;
    void unscheduleAllSelectors();
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // Actions
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t numberOfRunningActions() const;

    // Drawing. visit walks the tree in z order (negative z behind this node's own drawing).
    virtual void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity);
    virtual void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity);

protected:
    Node();
    void sortChildren();
    virtual void transformChanged() {}

private:
    void detachChild(Node* child, size_t index, bool cleanup);
    void insertChild(Node* child, int zOrder);

    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool ignoreAnchor_ = false;
    bool visible_ = true;
    uint8_t opacity_ = 255;
    bool cascadeOpacity_ = false;
    Color3B color_ = Color3B::white();
    int tag_ = -1;
    std::string name_;
    Ref* userObject_ = nullptr;
    int zOrder_ = 0;
    unsigned long orderOfArrival_ = 0;
    std::vector<Node*> children_;
    Node* parent_ = nullptr;
    bool running_ = false;
};

// A node's tag when none was set.
constexpr int kNodeTagInvalid = -1;

}  // namespace engine
