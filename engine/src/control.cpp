// control.cpp — state, handlers and touch registration shared by the widgets.
#include "engine/control.h"

#include <algorithm>

#include "engine/director.h"

namespace engine {

// One hidden ancestor is enough to make the answer false, even if the node's own flag is set.
bool isVisibleWithAncestors(const Node* node) {
    for (const Node* n = node; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    return true;
}

Control::~Control() {
    // Covers a control destroyed without onExit(), so that no touch is sent to it afterwards.
    unregisterTouch();
}

bool Control::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    needsLayout();
}

void Control::setSelected(bool selected) {
    selected_ = selected;
    needsLayout();
}

void Control::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    needsLayout();
}

// When several flags are set the first match wins: a control both disabled and highlighted reports
// Disabled.
ControlState Control::getState() const {
    if (!enabled_) return ControlState::Disabled;
    if (highlighted_) return ControlState::Highlighted;
    if (selected_) return ControlState::Selected;
    return ControlState::Normal;
}

void Control::setTouchEnabled(bool on) {
    if (touchEnabled_ == on) return;
    touchEnabled_ = on;
    // Outside a running scene only the flag changes; onEnter() reads it and registers then.
    if (!isRunning()) return;
    if (on) {
        registerTouch();
    } else {
        unregisterTouch();
    }
}

void Control::setTouchPriority(int priority) {
    if (touchPriority_ == priority) return;
    touchPriority_ = priority;
    // The priority is handed over at registration, so a change takes effect by leaving and joining
    // again.
    if (registered_) {
        unregisterTouch();
        registerTouch();
    }
}

bool Control::isTouchInside(const Touch* touch) const {
    // Tested in the control's own space, where its area is an upright rectangle from (0, 0)
    // however the node is turned or scaled.
    Vec2 p = convertTouchToNodeSpace(touch);
    const Size& s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

bool Control::canTakeTouches() const {
    return isRunning() && touchEnabled_ && enabled_ && isVisibleWithAncestors(this);
}

void Control::addTargetWithActionForControlEvents(Ref* target, CallFuncO action, ControlEvents events) {
    if (!target || !action || events == 0) return;
    Handler h;
    h.hasTarget = true;
    // Held weakly: the control does not keep its target alive, and a target that is gone is passed
    // over when events are sent.
    h.target = WeakRef<Ref>(target);
    h.senderAction = action;
    h.events = events;
    handlers_.push_back(std::move(h));
}

void Control::addTargetWithActionForControlEvents(Ref* target, ControlHandler action, ControlEvents events) {
    if (!target || !action || events == 0) return;
    Handler h;
    h.hasTarget = true;
    h.target = WeakRef<Ref>(target);
    h.eventAction = action;
    h.events = events;
    handlers_.push_back(std::move(h));
}

void Control::addHandlerForControlEvents(std::function<void(Ref*, ControlEvent)> fn, ControlEvents events) {
    if (!fn || events == 0) return;
    Handler h;
    h.fn = std::move(fn);
    h.events = events;
    handlers_.push_back(std::move(h));
}

void Control::removeTargetWithActionForControlEvents(Ref* target, ControlEvents events) {
    for (Handler& h : handlers_) {
        // A null target matches every handler, plain functions included. With a target given,
        // functions are left alone, as they have none.
        if (target && (!h.hasTarget || h.target.get() != target)) continue;
        // Only the named events are taken away: a handler for bits 1 and 2 that loses bit 1 stays
        // for bit 2, and is erased once no bit is left.
        h.events &= ~events;
    }
    std::erase_if(handlers_, [](const Handler& h) { return h.events == 0; });
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    // A handler may remove this control or change the list: work on a copy and keep ourselves alive.
    RefPtr<Control> keep(this);
    std::vector<Handler> handlers = handlers_;
    // Sends one event at a time from the lowest bit: for events = 5, bit 1 goes to its handlers in
    // the order they were added, then bit 4. The test for 0 ends the loop when the shift drops the
    // top bit.
    for (unsigned bit = 1; bit != 0 && bit <= events; bit <<= 1) {
        if ((events & bit) == 0) continue;
        auto event = static_cast<ControlEvent>(bit);
        for (const Handler& h : handlers) {
            if ((h.events & bit) == 0) continue;
            if (h.fn) {
                h.fn(this, event);
                continue;
            }
            // Looked up again for each call, because an earlier handler may have destroyed this
            // target.
            Ref* target = h.target.get();
            if (!target) continue;
            if (h.senderAction) (target->*h.senderAction)(this);
            if (h.eventAction) (target->*h.eventAction)(this, event);
        }
    }
}

void Control::onEnter() {
    Node::onEnter();
    if (touchEnabled_) registerTouch();
}

void Control::onExit() {
    unregisterTouch();
    Node::onExit();
}

void Control::registerTouch() {
    // Both onEnter() and setTouchEnabled() may ask, and the flag keeps the control from being
    // added twice.
    if (registered_) return;
    Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, touchPriority_, true);
    registered_ = true;
}

void Control::unregisterTouch() {
    if (!registered_) return;
    // A control may outlive the director at shutdown, so its existence is checked before
    // getInstance() is called. The flag is cleared either way.
    if (Director::exists()) Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
    registered_ = false;
}

}  // namespace engine
