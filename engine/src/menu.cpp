// menu.cpp — menu items and the menu's touch handling.
#include "engine/menu.h"

#include "engine/control.h"
#include "engine/director.h"
#include "engine/log.h"

namespace engine {
namespace {

// Shared tail of the factories: init is a callable because each class starts up through a
// different method with different arguments. On failure the object is deleted and null returned;
// on success it comes back autoreleased.
template <class T, class InitFn>
T* createWith(T* obj, InitFn init) {
    if (!init(obj)) {
        delete obj;
        return nullptr;
    }
    obj->autorelease();
    return obj;
}

// A picture by sprite frame name or file; null (the frame cache warns) when neither exists.
Sprite* pictureNamed(const std::string& name) {
    // An omitted optional picture stops here, so it causes no lookup and no warning.
    if (name.empty()) return nullptr;
    return Sprite::createWithSpriteFrameName(name);
}

}  // namespace

// MenuItem

MenuItem* MenuItem::create() {
    return createWith(new MenuItem(), [](MenuItem* m) { return m->init(); });
}

MenuItem* MenuItem::create(Ref* target, CallFuncO selector) {
    MenuItem* m = create();
    if (m) m->setTarget(target, selector);
    return m;
}

MenuItem* MenuItem::create(std::function<void(Ref*)> callback) {
    MenuItem* m = create();
    if (m) m->setCallback(std::move(callback));
    return m;
}

bool MenuItem::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void MenuItem::setTarget(Ref* target, CallFuncO selector) {
    // Held weakly: the item does not keep its target alive, and activate() checks for null before
    // calling.
    target_ = WeakRef<Ref>(target);
    selector_ = selector;
}

void MenuItem::setCallback(std::function<void(Ref*)> callback) {
    callback_ = std::move(callback);
}

void MenuItem::activate() {
    if (!enabled_) return;
    // The callback may remove this item from its menu and drop the last other reference. Holding
    // one here keeps the item, and the callback_ being executed, alive until the call returns.
    RefPtr<MenuItem> keep(this);
    // A callback wins over a target and selector; when both are set, the selector is not called.
    if (callback_) {
        callback_(this);
        return;
    }
    Ref* target = target_.get();
    if (target && selector_) (target->*selector_)(this);
}

// MenuItemSprite

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled) {
    return createWith(new MenuItemSprite(),
                      [&](MenuItemSprite* m) { return m->initWithNormalSprite(normal, selected, disabled); });
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Ref* target,
                                       CallFuncO selector) {
    MenuItemSprite* m = create(normal, selected, disabled);
    if (m) m->setTarget(target, selector);
    return m;
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                       std::function<void(Ref*)> callback) {
    MenuItemSprite* m = create(normal, selected, disabled);
    if (m) m->setCallback(std::move(callback));
    return m;
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled) {
    if (!MenuItem::init()) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
    // Setting the same picture again must stop here, or removeChild could release the very node
    // that is about to be added back.
    if (slot == image) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        // With anchor and position both at zero, the picture's corner sits on the item's origin
        // and the picture covers the same area as the touch box.
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
        addChild(image);
    }
    updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normal_, image);
    // The normal picture alone decides the item's size, and with it the area itemForTouch tests.
    // Without one the size falls back to a default Size.
    setContentSize(normal_ ? normal_->getContentSize() : Size());
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selectedImage_, image);
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image);
}

void MenuItemSprite::updateImagesVisibility() {
    // The normal picture is the fallback for each missing one. A disabled item ignores its
    // selected state: disabled and selected with no disabled picture still shows the normal one.
    Node* shown = normal_;
    if (!isEnabled() && disabled_)
        shown = disabled_;
    else if (isEnabled() && isSelected() && selectedImage_)
        shown = selectedImage_;
    for (Node* n : {normal_, selectedImage_, disabled_}) {
        if (n) n->setVisible(n == shown);
    }
}

void MenuItemSprite::selected() {
    // The base call goes first because updateImagesVisibility() reads the state back through
    // isSelected().
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// MenuItemImage

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled) {
    return createWith(new MenuItemImage(),
                      [&](MenuItemImage* m) { return m->initWithFiles(normal, selected, disabled); });
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Ref* target, CallFuncO selector) {
    MenuItemImage* m = create(normal, selected, disabled);
    if (m) m->setTarget(target, selector);
    return m;
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     std::function<void(Ref*)> callback) {
    MenuItemImage* m = create(normal, selected, "");
    if (m) m->setCallback(std::move(callback));
    return m;
}

bool MenuItemImage::initWithFiles(const std::string& normal, const std::string& selected,
                                  const std::string& disabled) {
    Sprite* n = pictureNamed(normal);
    // Just the normal picture is required. A selected or disabled name that yields nothing passes
    // on as null, and the item shows its normal picture in that state.
    if (!n) {
        ENGINE_LOGW("MenuItemImage: no normal picture \"%s\"", normal.c_str());
        return false;
    }
    return initWithNormalSprite(n, pictureNamed(selected), pictureNamed(disabled));
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) {
    setNormalImage(Sprite::createWithSpriteFrame(frame));
}
void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
    setSelectedImage(Sprite::createWithSpriteFrame(frame));
}
void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame) {
    setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

// Menu

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    return createWith(new Menu(), [&](Menu* m) { return m->initWithArray(items); });
}

bool Menu::init() {
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    // The menu is not running yet, so these setters merely store values and Layer::onEnter
    // registers once with all of them. Swallowing is requested so that a touch the menu claims is
    // not also handled by layers behind it.
    setTouchPriority(kMenuTouchPriority);
    setTouchMode(TouchMode::OneByOne);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    // Like the window's middle, where a menu's items are usually laid out around.
    Size win = Director::getInstance()->getWinSize();
    setPosition(win.width / 2, win.height / 2);
    for (MenuItem* item : items) {
        if (item) addChild(item);
    }
    return true;
}

void Menu::alignItemsVertically(float padding) {
    // Starting at minus one padding leaves n - 1 gaps for n items. Heights 40 and 60 with padding
    // 10 give 110, so y starts at 55, the items land at 35 and -25, and the column spans 55 to
    // -55.
    float height = -padding;
    for (Node* child : getChildren()) height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2;
    for (Node* child : getChildren()) {
        float h = child->getContentSize().height * child->getScaleY();
        // Subtracting half the height places the item's centre, which relies on the middle anchor
        // set in MenuItem::init().
        child->setPosition(0, y - h / 2);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally(float padding) {
    float width = -padding;
    for (Node* child : getChildren()) width += child->getContentSize().width * child->getScaleX() + padding;
    // Runs left to right around zero: widths 30 and 50 with padding 10 total 90, so x starts at
    // -45 and the centres land at -30 and 20.
    float x = -width / 2;
    for (Node* child : getChildren()) {
        float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w / 2, 0);
        x += w + padding;
    }
}

MenuItem* Menu::itemForTouch(const Touch* touch) const {
    const auto& children = getChildren();
    // Children are sorted by z: the last one is drawn on top and is hit first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        // Hidden and disabled items are passed over rather than blocking, so an enabled item
        // underneath can still be hit.
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        // Testing in the item's own space lets the unscaled content size serve as the box even
        // when the item is scaled or rotated.
        Vec2 p = item->convertTouchToNodeSpace(touch);
        const Size& s = item->getContentSize();
        if (Rect(0, 0, s.width, s.height).containsPoint(p)) return item;
    }
    return nullptr;
}

bool Menu::touchBegan(Touch* touch) {
    // One press at a time: while an item is held, a second finger is refused. Returning false
    // leaves the touch unclaimed.
    if (pressed_ || !enabled_ || !isRunning() || !isVisibleWithAncestors(this)) return false;
    MenuItem* item = itemForTouch(touch);
    if (!item) return false;
    pressed_ = item;
    // The id ties the later move, end and cancel events to this finger; those of other touches are
    // ignored.
    touchId_ = touch->getId();
    item->selected();
    return true;
}

void Menu::touchMoved(Touch* touch) {
    if (!pressed_ || touch->getId() != touchId_) return;
    // Sliding off clears the highlight but keeps the press, so sliding back restores it. Sliding
    // onto a different item does not select that one.
    if (itemForTouch(touch) == pressed_.get()) {
        if (!pressed_->isSelected()) pressed_->selected();
    } else if (pressed_->isSelected()) {
        pressed_->unselected();
    }
}

void Menu::touchEnded(Touch* touch) {
    if (!pressed_ || touch->getId() != touchId_) return;
    // The press is cleared before any item method runs, with a local reference keeping the item
    // alive. If activate() makes the menu leave the stage, onExit() then finds no press to undo.
    RefPtr<MenuItem> item = pressed_;
    pressed_.reset();
    touchId_ = -1;
    item->unselected();
    // Lifting the finger elsewhere activates nothing. This stays last because the callback may
    // destroy the menu, after which no member may be touched.
    if (itemForTouch(touch) == item.get()) item->activate();
}

void Menu::touchCancelled(Touch* touch) {
    if (!pressed_ || touch->getId() != touchId_) return;
    // A cancelled touch ends the press without activating the item.
    pressed_->unselected();
    pressed_.reset();
    touchId_ = -1;
}

void Menu::onExit() {
    // Layer::onExit() unregisters the menu, so the end of a held touch may not arrive. A press
    // left in place would make touchBegan() refuse each new touch after the menu is entered again.
    if (pressed_) pressed_->unselected();
    pressed_.reset();
    touchId_ = -1;
    Layer::onExit();
}

}  // namespace engine
