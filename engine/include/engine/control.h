// control.h — the base of the touch widgets (button, switch, slider, edit box): state, events and
// touch registration.
//
// A control registers as a targeted, swallowing touch handler at kControlTouchPriority while it is
// running, so a modal cover (a layer at priority 0 that claims every touch) keeps it from seeing
// touches while a menu (-128) above the cover still works. A control takes a touch only when it is
// enabled and it and every ancestor are visible. Handlers are named by event; targets are not retained
// (a handler whose target is gone is skipped). Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/node.h"
#include "engine/touch.h"

namespace engine {

// Events a control sends; handlers subscribe to a bit mask of them.
enum ControlEvent : unsigned {
    kControlEventTouchDown = 1u << 0,         // a touch began inside
    kControlEventTouchDragInside = 1u << 1,   // a claimed touch moved while inside
    kControlEventTouchDragOutside = 1u << 2,  // a claimed touch moved while outside
    kControlEventTouchDragEnter = 1u << 3,    // a claimed touch came back inside
    kControlEventTouchDragExit = 1u << 4,     // a claimed touch left
    kControlEventTouchUpInside = 1u << 5,     // released inside: the usual "pressed"
    kControlEventTouchUpOutside = 1u << 6,    // released outside
    kControlEventTouchCancel = 1u << 7,       // the platform cancelled the touch
    kControlEventValueChanged = 1u << 8,      // a switch or slider changed its value by touch
};
using ControlEvents = unsigned;

enum class ControlState { Normal, Highlighted, Disabled, Selected };

// A handler on a target: the sender only, or the sender and the event.
using ControlHandler = void (Ref::*)(Ref* sender, ControlEvent event);

// True when the node and all its ancestors are visible.
bool isVisibleWithAncestors(const Node* node);

class Control : public Node, public TouchDelegate {
public:
    ~Control() override;
    bool init() override;

    // State
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    virtual void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    // Disabled wins over highlighted, highlighted over selected.
    ControlState getState() const;

    // Touch
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority_; }
    // The touch lies within the content rectangle (edges included).
    virtual bool isTouchInside(const Touch* touch) const;
    // Running, touch enabled, enabled, and shown along the whole ancestry.
    bool canTakeTouches() const;

    // Handlers
    void addTargetWithActionForControlEvents(Ref* target, CallFuncO action, ControlEvents events);
    void addTargetWithActionForControlEvents(Ref* target, ControlHandler action, ControlEvents events);
    void addHandlerForControlEvents(std::function<void(Ref* sender, ControlEvent event)> fn,
                                    ControlEvents events);
    // Forgets the target's handlers for these events (all of them with a null target).
    void removeTargetWithActionForControlEvents(Ref* target, ControlEvents events);
    // Calls every handler subscribed to each event in the mask, in the order they were added.
    void sendActionsForControlEvents(ControlEvents events);

    void onEnter() override;
    void onExit() override;

protected:
    Control() = default;
    // The look follows the state; called after every state change.
    virtual void needsLayout() {}

private:
    struct Handler {
        bool hasTarget = false;
        WeakRef<Ref> target;
        CallFuncO senderAction = nullptr;
        ControlHandler eventAction = nullptr;
        std::function<void(Ref*, ControlEvent)> fn;
        ControlEvents events = 0;
    };
    void registerTouch();
    void unregisterTouch();

    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool touchEnabled_ = true;
    bool registered_ = false;
    int touchPriority_ = kControlTouchPriority;
    std::vector<Handler> handlers_;
};

}  // namespace engine

// Turn a derived class's (sender, event) member function into a ControlHandler.
#define ENGINE_CONTROLHANDLER(f) static_cast<::engine::ControlHandler>(&f)
