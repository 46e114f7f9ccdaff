// menu.h — menus of picture items, the buttons of alerts and simple panels.
//
// A Menu is a layer with a targeted touch handler at kMenuTouchPriority (-128) that swallows the
// touches it claims, so its items work above modal covers (priority 0) and controls (1). It claims a
// touch only when it is running, enabled, shown along its ancestry, and the touch starts on an
// enabled, visible item; that item shows selected while the finger is on it and activates when the
// touch ends on it. Items are the menu's direct children. Main thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/layer.h"
#include "engine/node.h"
#include "engine/sprite.h"

namespace engine {

class MenuItem : public Node {
public:
    static MenuItem* create();
    static MenuItem* create(Ref* target, CallFuncO selector);
    static MenuItem* create(std::function<void(Ref* sender)> callback);
    bool init() override;

    // The handler: a target's member function (the target is not retained) or a function.
    void setTarget(Ref* target, CallFuncO selector);
    void setCallback(std::function<void(Ref* sender)> callback);

    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    bool isSelected() const { return selected_; }
    // Calls the handler with this item as sender, when enabled.
    virtual void activate();
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // The content rectangle in the parent's (the menu's) space.
    Rect rect() const { return boundingBox(); }

protected:
    MenuItem() = default;

private:
    WeakRef<Ref> target_;
    CallFuncO selector_ = nullptr;
    std::function<void(Ref*)> callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

// An item showing one of three nodes: normal, selected (while pressed) and disabled. A missing
// selected or disabled picture falls back to the normal one. Its size is the normal picture's.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Ref* target,
                                  CallFuncO selector);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled,
                                  std::function<void(Ref* sender)> callback);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled);

    void setNormalImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    void setSelectedImage(Node* image);
    Node* getSelectedImage() const { return selectedImage_; }
    void setDisabledImage(Node* image);
    Node* getDisabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemSprite() = default;

private:
    void replaceImage(Node*& slot, Node* image);
    void updateImagesVisibility();

    Node* normal_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabled_ = nullptr;
};

// A MenuItemSprite made from picture files (or sprite frame names); "" for a picture it lacks.
class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled = "");
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, Ref* target, CallFuncO selector);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 std::function<void(Ref* sender)> callback);
    bool initWithFiles(const std::string& normal, const std::string& selected, const std::string& disabled);

    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);

protected:
    MenuItemImage() = default;
};

class Menu : public Layer {
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;
    bool initWithArray(const std::vector<MenuItem*>& items);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Lines the items up through the menu's origin, in child order (first on top / on the left).
    void alignItemsVertically(float padding = kDefaultPadding);
    void alignItemsHorizontally(float padding = kDefaultPadding);

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;
    void onExit() override;

    // The item under a touch, topmost first; null when none.
    MenuItem* itemForTouch(const Touch* touch) const;

    // Space between aligned items, in points.
    static constexpr float kDefaultPadding = 5;

protected:
    Menu() = default;

private:
    bool enabled_ = true;
    // The item pressed at the touch's start, while the touch lasts.
    RefPtr<MenuItem> pressed_;
    int touchId_ = -1;
};

}  // namespace engine
