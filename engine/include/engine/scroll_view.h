// scroll_view.h — a view of a larger container, dragged to scroll and cut to the view.
//
// The scroll view's content size is its view size; the container (its one child that matters) holds
// what scrolls, and its position is the content offset. Offsets run from the minimum (view and
// container tops aligned) to (0, 0) (bottoms and lefts aligned); a container smaller than the view
// stays at its top. A drag moves the container within those bounds; setContentOffset may place it
// anywhere (an animated one ends where it was asked to). Touch: a targeted handler at
// kControlTouchPriority that does not swallow, so buttons inside still work and a modal cover (priority
// 0) keeps the view from scrolling. Main thread only.
#pragma once

#include "engine/node.h"
#include "engine/touch.h"

namespace engine {

class ScrollView;

// A touch that moves further than this (points) is a drag, not a tap.
constexpr float kScrollDragThreshold = 7;
// Time of setContentOffset(offset, true), in seconds.
constexpr float kScrollAnimationDuration = 0.15f;

enum class ScrollViewDirection { None, Horizontal, Vertical, Both };

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView*) {}
    virtual void scrollViewDidZoom(ScrollView*) {}
};

class ScrollView : public Node, public TouchDelegate {
public:
    // A null container gets an empty one.
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    ~ScrollView() override;
    bool initWithViewSize(const Size& viewSize, Node* container);

    // The view; also set by setContentSize.
    void setViewSize(const Size& size);
    const Size& getViewSize() const { return getContentSize(); }
    void setContentSize(const Size& size) override;
    void setContainer(Node* container);
    Node* getContainer() const { return container_; }
    // The size of what scrolls.
    void setContainerSize(const Size& size);
    Size getContainerSize() const;

    // Offsets
    void setContentOffset(const Vec2& offset, bool animated = false);
    void setContentOffsetInDuration(const Vec2& offset, float seconds);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    // The offset brought within the bounds.
    Vec2 clampOffset(const Vec2& offset) const;
    bool isAnimating() const;

    // Behaviour
    void setDirection(ScrollViewDirection d) { direction_ = d; }
    ScrollViewDirection getDirection() const { return direction_; }
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    // Not owned; clear it before the delegate goes away.
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    ScrollViewDelegate* getDelegate() const { return delegate_; }
    // The current touch has become a drag.
    bool isTouchMoved() const { return touchMoved_; }
    bool isDragging() const { return dragging_; }

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) override;

protected:
    ScrollView() = default;
    // Called after every change of the offset, before the delegate hears of it.
    virtual void didScroll() {}
    // The touch lies within the view (edges included).
    bool isTouchInView(const Touch* touch) const;

private:
    void moveContainer(const Vec2& offset);
    void stopAnimation();
    void registerTouch();
    void unregisterTouch();

    Node* container_ = nullptr;
    ScrollViewDelegate* delegate_ = nullptr;
    ScrollViewDirection direction_ = ScrollViewDirection::Both;
    bool touchEnabled_ = true;
    bool registered_ = false;
    bool dragging_ = false;
    bool touchMoved_ = false;
    int touchId_ = -1;
    Vec2 touchStart_;
    Vec2 offsetAtTouch_;
    Vec2 animFrom_, animTo_;
    double animDuration_ = 0, animElapsed_ = 0;
};

}  // namespace engine
