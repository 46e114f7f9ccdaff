// touch.h — touches, the touch dispatcher and the back key.
//
// Targeted handlers see one touch at a time, lowest priority value first (ties in the order they
// were added). A targeted handler that claims a touch (touchBegan answers true) receives its moves and
// end; if it swallows, no handler after it sees that touch at all. Standard handlers then receive the
// touches nobody swallowed, all at once. Handlers added or removed during a dispatch take effect after it.
#pragma once

#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Touch : public Ref {
public:
    static Touch* create(int id, const Vec2& location);
    int getId() const { return id_; }
    // In design space (y up), where nodes are placed.
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    void moveTo(const Vec2& location) {
        previous_ = location_;
        location_ = location;
    }

private:
    Touch() = default;
    int id_ = 0;
    Vec2 location_, previous_, start_;
};

class TouchDelegate {
public:
    virtual ~TouchDelegate() = default;
    // Targeted
    virtual bool touchBegan(Touch*) { return false; }
    virtual void touchMoved(Touch*) {}
    virtual void touchEnded(Touch*) {}
    virtual void touchCancelled(Touch*) {}
    // Standard
    virtual void touchesBegan(const std::vector<Touch*>&) {}
    virtual void touchesMoved(const std::vector<Touch*>&) {}
    virtual void touchesEnded(const std::vector<Touch*>&) {}
    virtual void touchesCancelled(const std::vector<Touch*>&) {}
};

// Priorities of the usual handlers: menus before controls before whole layers.
constexpr int kMenuTouchPriority = -128;
constexpr int kControlTouchPriority = 1;
constexpr int kLayerTouchPriority = 0;

class TouchDispatcher {
public:
    TouchDispatcher();
    ~TouchDispatcher();

    void addTargetedDelegate(TouchDelegate* d, int priority, bool swallowsTouches);
    void addStandardDelegate(TouchDelegate* d, int priority);
    void removeDelegate(TouchDelegate* d);
    void removeAllDelegates();
    void setPriority(TouchDelegate* d, int priority);
    bool isRegistered(const TouchDelegate* d) const;
    void setDispatchEvents(bool on) { enabled_ = on; }
    bool isDispatchEvents() const { return enabled_; }

    // From the platform (or a test): one finger, in design-space coordinates.
    void touchBegan(int id, const Vec2& location);
    void touchMoved(int id, const Vec2& location);
    void touchEnded(int id, const Vec2& location);
    void touchCancelled(int id, const Vec2& location);
    // A tap: began and ended at the same point.
    void tap(const Vec2& location, int id = 0);

private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    struct Handler;
    void dispatch(Phase phase, int id, const Vec2& location);
    void applyPending();
    Touch* findTouch(int id) const;

    std::vector<Handler> targeted_;
    std::vector<Handler> standard_;
    std::vector<Handler> toAdd_;
    std::vector<TouchDelegate*> toRemove_;
    std::vector<Touch*> touches_;
    bool locked_ = false;
    bool clearPending_ = false;
    bool enabled_ = true;
    unsigned long arrival_ = 0;
};

class BackKeyDelegate {
public:
    virtual ~BackKeyDelegate() = default;
    virtual void keyBackClicked() {}
};

// Delivers the platform's back key (Escape on desktop) to every registered delegate, in the order
// they registered. Layers register while they are running, so only the running scene hears it.
class BackKeyDispatcher {
public:
    void add(BackKeyDelegate* d);
    void remove(BackKeyDelegate* d);
    void dispatchBackKey();
    size_t count() const { return delegates_.size(); }

private:
    std::vector<BackKeyDelegate*> delegates_;
    std::vector<BackKeyDelegate*> removed_;
    bool locked_ = false;
};

}  // namespace engine
