/*
 * Builds dialogs and touch blocks as covers laid on a layer. tell(), ask() and confirm() go
 * through showAlert(), which adds a cover, hangs a box with the text and buttons on it and
 * animates it open. A button calls back into the cover, where close() runs the closing animation;
 * its last action removes the cover and then calls the stored callback on the target. block() and
 * unblock() use a bare cover, found again by its tag.
 */
#include "shell/modal_alert.h"

#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "shell/layout.h"

namespace {

// Where the buttons sit, as fractions of the box width.
constexpr float kFirstOfTwoX = 0.27f;
constexpr float kSecondOfTwoX = 0.73f;
constexpr float kSingleButtonX = 0.5f;
// The message's text area and place, as fractions of the box.
constexpr float kMessageAreaWidth = 0.9f;
constexpr float kMessageAreaHeight = 0.55f;
constexpr float kMessageY = 0.6f;
// Stand-in sizes, in points, when a dialog picture is missing from the resources.
constexpr float kFallbackBoxWidth = 300, kFallbackBoxHeight = 180;
constexpr float kFallbackButtonWidth = 110, kFallbackButtonHeight = 40;

// The picture, or a plain panel of the same role so the alert still works without its art.
engine::Node* pictureOrPanel(const char* file, float width, float height, const engine::Color4B& color) {
    if (engine::Sprite* s = engine::Sprite::create(file)) return s;
    ENGINE_LOGW("ModalAlert: %s is missing; drawing a plain panel instead", file);
    engine::LayerColor* panel = engine::LayerColor::create(color, width, height);
    // Makes the panel's position refer to its anchor point, so callers can place it just as they
    // would the sprite.
    panel->setIgnoreAnchorPointForPosition(false);
    return panel;
}

engine::MenuItemSprite* makeButton(const std::string& text, CoverLayer* cover, engine::CallFuncO action) {
    engine::Node* normal =
        pictureOrPanel(kDialogButtonPicture, kFallbackButtonWidth, kFallbackButtonHeight, {60, 110, 60, 255});
    engine::Node* down = pictureOrPanel(kDialogButtonDownPicture, kFallbackButtonWidth, kFallbackButtonHeight,
                                        {40, 80, 40, 255});
    // The cover is the receiver of the press, not the alert's target: the alert has to close
    // before the target hears of it.
    engine::MenuItemSprite* button = engine::MenuItemSprite::create(normal, down, nullptr, cover, action);
    const engine::Size size = button->getContentSize();
    // The text area is as large as the button and is laid corner on corner with it, so the centre
    // alignment puts the text in the middle whatever the picture's size.
    engine::Label* label =
        engine::Label::create(text, kDialogFont, kDialogFontSize, size, engine::TextHAlignment::Center,
                              engine::TextVAlignment::Center);
    label->setAnchorPoint({0, 0});
    label->setPosition(0, 0);
    label->setColor(engine::Color3B::white());
    button->addChild(label);
    return button;
}

// A cover over the whole window, whatever the layer's own scale and place.
void coverWindow(CoverLayer* cover, engine::Node* layer) {
    // The cover is a child of the layer, so the window has to be expressed in the layer's own
    // space. When the layer is shown at scale 2, the cover comes out half the window's size in
    // layer units and still spans it on screen.
    const engine::Rect room = velmorix::windowInNode(layer);
    cover->setContentSize(room.size);
    cover->setPosition(room.origin);
}

}  // namespace

// CoverLayer

CoverLayer* CoverLayer::create() {
    CoverLayer* c = new CoverLayer();
    if (!c->init()) {
        delete c;
        return nullptr;
    }
    c->autorelease();
    return c;
}

CoverLayer::~CoverLayer() {
    // Balances the retain in setTarget() when the cover is destroyed with a target still set;
    // after cleanup() the pointer is already null.
    if (target_) target_->release();
}

bool CoverLayer::init() {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    // Alpha 0 leaves the cover invisible while it takes touches. A block stays that way;
    // showAlert() fades its cover in.
    if (!initWithColor({0, 0, 0, 0}, win.width, win.height)) return false;
    setTouchMode(engine::TouchMode::OneByOne);
    setTouchPriority(engine::kLayerTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

void CoverLayer::setTarget(engine::Ref* target) {
    if (target == target_) return;
    // The new target is retained before the old one is released, in case the old one holds the
    // last other reference to the new.
    if (target) target->retain();
    if (target_) target_->release();
    target_ = target;
}

void CoverLayer::registerWithTouchDispatcher() {
    // Targeted at priority 0 and swallowing (set in init): above the screen's own controls (1) and
    // layers, below the alert's menu (-128).
    engine::LayerColor::registerWithTouchDispatcher();
}

bool CoverLayer::touchBegan(engine::Touch*) {
    return true;
}

void CoverLayer::cleanup() {
    setTarget(nullptr);
    engine::LayerColor::cleanup();
}

void CoverLayer::closeAlertAndExecuteOk(engine::Ref*) {
    close(ENGINE_CALLFUNC(CoverLayer::removeFromParentAndExecuteOk));
}

void CoverLayer::closeAlertAndExecuteCancel(engine::Ref*) {
    close(ENGINE_CALLFUNC(CoverLayer::removeFromParentAndExecuteCancel));
}

void CoverLayer::close(engine::CallFunc finish) {
    // closing_ is not set back, so a cover closes once: pressing the other button during the
    // animation changes nothing and plays no second sound.
    if (closing_) return;
    closing_ = true;
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
    // The box is found by the tag showAlert() gave it. A cover without a box just fades out.
    if (engine::Node* box = getChildByTag(kDialogBoxTag)) {
        box->runAction(engine::EaseBackIn::create(engine::ScaleTo::create(kAlertAnimationSeconds, 0)));
    }
    // The box shrinks for the same time as the cover fades, so it is down to nothing when the
    // sequence reaches finish, which takes the cover off the layer.
    runAction(engine::Sequence::create(engine::FadeTo::create(kAlertAnimationSeconds, 0),
                                       engine::CallFuncAction::create(this, finish)));
}

void CoverLayer::removeFromParentAndExecuteOk() {
    removeAndExecute(okBlock_);
}

void CoverLayer::removeFromParentAndExecuteCancel() {
    removeAndExecute(cancelBlock_);
}

void CoverLayer::removeAndExecute(engine::CallFunc block) {
    // Removing the cover lets go of the target and may destroy the cover, so both are held here.
    engine::RefPtr<CoverLayer> self(this);
    engine::RefPtr<engine::Ref> target(target_);
    // The cover leaves before the callback runs, so a callback may show another alert on the same
    // layer without the old one in its way.
    removeFromParent();
    // Without a target or without a callback the alert simply closes. The callback is a member
    // function pointer, so it must belong to the target's actual class.
    if (target && block) (target.get()->*block)();
}

// ModalAlert

CoverLayer* ModalAlert::tell(const std::string& message, engine::Node* layer, engine::Ref* target,
                             engine::CallFunc onOk) {
    return showAlert(message, layer, "Ok", onOk, std::nullopt, nullptr, target);
}

CoverLayer* ModalAlert::ask(const std::string& message, engine::Node* layer, engine::Ref* target,
                            engine::CallFunc onYes, engine::CallFunc onNo) {
    return showAlert(message, layer, "Sí", onYes, std::string("No"), onNo, target);
}

CoverLayer* ModalAlert::confirm(const std::string& message, engine::Node* layer, engine::Ref* target,
                                engine::CallFunc onOk, engine::CallFunc onCancel) {
    return showAlert(message, layer, "Ok", onOk, std::string("Cancelar"), onCancel, target);
}

CoverLayer* ModalAlert::showAlert(const std::string& message, engine::Node* layer, const std::string& okText,
                                  engine::CallFunc onOk, const std::optional<std::string>& cancelText,
                                  engine::CallFunc onCancel, engine::Ref* target) {
    ENGINE_LOG("ALERT: %s %s %s", message.c_str(), okText.c_str(),
               cancelText ? cancelText->c_str() : "(null)");
    if (!layer) {
        ENGINE_LOGE("ModalAlert: no layer to show the alert on");
        return nullptr;
    }
    CoverLayer* cover = CoverLayer::create();
    cover->setTarget(target);
    cover->setOkBlock(onOk);
    cover->setCancelBlock(onCancel);
    // The cover joins the layer and gets its place before the box is positioned, because the
    // conversion to the cover's space further down depends on both.
    layer->addChild(cover, kCoverZOrder);
    coverWindow(cover, layer);
    cover->runAction(engine::FadeTo::create(kAlertAnimationSeconds, kAlertDimOpacity));

    engine::Node* box =
        pictureOrPanel(kDialogBoxPicture, kFallbackBoxWidth, kFallbackBoxHeight, {30, 30, 30, 255});
    box->setTag(kDialogBoxTag);
    // Centred on the screen's content, which the window may show with margins around it.
    const engine::Size content = layer->getContentSize();
    // The centre goes through world space because the cover's corner need not be the layer's. For
    // 480x320 content whose cover starts at (-60, 0), the centre (240, 160) in the layer becomes
    // (300, 160) in the cover.
    box->setPosition(cover->convertToNodeSpace(
        layer->convertToWorldSpace(engine::Vec2(content.width / 2, content.height / 2))));
    box->setOpacity(kDialogBoxOpacity);
    const engine::Size boxSize = box->getContentSize();

    engine::Label* text = engine::Label::create(
        message, kDialogFont, kDialogFontSize,
        engine::Size(kMessageAreaWidth * boxSize.width, kMessageAreaHeight * boxSize.height),
        engine::TextHAlignment::Center, engine::TextVAlignment::Center);
    text->setPosition(boxSize.width / 2, kMessageY * boxSize.height);
    text->setColor(engine::Color3B::white());
    box->addChild(text);

    std::vector<engine::MenuItem*> items;
    engine::MenuItemSprite* ok =
        makeButton(okText, cover, ENGINE_CALLFUNCO(CoverLayer::closeAlertAndExecuteOk));
    // Two buttons sit equally far from the middle, at 81 and 219 in a box 300 wide; a single one
    // sits at 150. Its height above the box's lower edge is one button height.
    const float okX = cancelText ? kFirstOfTwoX : kSingleButtonX;
    ok->setPosition(okX * boxSize.width, ok->getContentSize().height);
    items.push_back(ok);
    if (cancelText) {
        engine::MenuItemSprite* cancel =
            makeButton(*cancelText, cover, ENGINE_CALLFUNCO(CoverLayer::closeAlertAndExecuteCancel));
        cancel->setPosition(kSecondOfTwoX * boxSize.width, cancel->getContentSize().height);
        items.push_back(cancel);
    }
    engine::Menu* menu = engine::Menu::createWithArray(items);
    // With the menu at the box's corner, the button positions computed above count as box
    // coordinates.
    menu->setPosition(0, 0);
    box->addChild(menu);
    cover->addChild(box);

    // The box starts at nothing and grows to full size, slightly past it on the way because of the
    // easing. Its content size is untouched by this, so the layout above holds.
    box->setScale(0);
    box->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(kAlertAnimationSeconds, 1.0f)));
    return cover;
}

void ModalAlert::block(engine::Node* layer) {
    ENGINE_LOG("Blocking layer");
    if (!layer) return;
    // Blocks are not counted: however often block() was called, one unblock() frees the layer.
    if (dynamic_cast<engine::LayerColor*>(layer->getChildByTag(kBlockCoverTag))) {
        ENGINE_LOG("Resusing existing");
        return;
    }
    CoverLayer* cover = CoverLayer::create();
    cover->setTag(kBlockCoverTag);
    layer->addChild(cover, kCoverZOrder);
    coverWindow(cover, layer);
}

void ModalAlert::unblock(engine::Node* layer) {
    ENGINE_LOG("Unblocking layer");
    // Only the block's tag is looked up, so an alert open on the same layer stays. A null layer is
    // treated like one with nothing to unblock.
    engine::Node* cover = layer ? layer->getChildByTag(kBlockCoverTag) : nullptr;
    if (!cover) {
        ENGINE_LOG("Nothing to unblock");
        return;
    }
    layer->removeChild(cover);
}
