/*
 * Builds modal panels and their buttons in code. abrirPanel hangs a dimming cover on the layer and
 * puts the panel, its title and its close button inside it. No pointer to an open panel is kept:
 * panelAbierto and cerrarPanel find it by name under the layer, which works because abrirPanel
 * closes an earlier panel first.
 */
#include "shell/panel.h"

#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/label.h"
#include "engine/scale9_sprite.h"
#include "shell/layout.h"
#include "shell/modal_alert.h"

namespace velmorix {
namespace {

// Just under alerts, so a question asked from a panel shows over it.
constexpr int kPanelZOrder = kCoverZOrder - 1;
const char* const kPanelPicture = "panel.png";
const char* const kCloseIcon = "icon-close.png";
const char* const kTitleFont = "Helvetica-Bold";
constexpr float kTitleSize = 18;
// The title's baseline band and the close button, from the panel's top, in points.
constexpr float kTitleFromTop = 24;
constexpr float kCloseSide = 36;
constexpr float kCloseInset = 6;
const char* const kPanelName = "panel";
// Brown, to read on the light panel.
constexpr engine::Color3B kTitleColor{70, 45, 25};

// A cover's callbacks live in std::function here, kept with the cover.
class PanelCover : public CoverLayer {
public:
    static PanelCover* create() {
        auto* c = new PanelCover();
        if (!c->init()) {
            delete c;
            return nullptr;
        }
        c->autorelease();
        return c;
    }
    // Runs at most once, since cerrarPanel moves it out of the cover.
    std::function<void()> onClose;
};

}  // namespace

engine::ControlButton* crearBoton(const std::string& title, const std::string& background, engine::Size size,
                                  float fontSize, std::function<void()> onPress, int touchPriority) {
    engine::Scale9Sprite* normal = engine::Scale9Sprite::create(background);
    // When the background picture cannot be made into a sprite, the button is made from its title
    // alone.
    engine::ControlButton* b =
        normal ? engine::ControlButton::create(engine::Label::create(title, kTitleFont, fontSize), normal)
               : engine::ControlButton::create(title, kTitleFont, fontSize);
    // Cuts the last four characters, so the picture's name must end in an extension such as
    // ".png": "button-green.png" gives "button-green-down.png". Without such a picture no pressed
    // look is set.
    const std::string down =
        background.size() > 4 ? background.substr(0, background.size() - 4) + "-down.png" : "";
    if (engine::Scale9Sprite* pressed = engine::Scale9Sprite::create(down))
        b->setBackgroundSpriteForState(pressed, engine::ControlState::Highlighted);
    b->setTitleColorForState(engine::Color3B::white(), engine::ControlState::Normal);
    b->setPreferredSize(size);
    b->setTouchPriority(touchPriority);
    b->addHandlerForControlEvents(
        [onPress = std::move(onPress)](engine::Ref*, engine::ControlEvent) {
            engine::AudioEngine::getInstance()->playEffect(kButtonSound);
            // An empty onPress is allowed; the button then only plays its sound.
            if (onPress) onPress();
        },
        engine::kControlEventTouchUpInside);
    return b;
}

engine::Node* abrirPanel(engine::Node* layer, engine::Size size, const std::string& title,
                         std::function<void()> onClose) {
    if (!layer) return nullptr;
    // Closing the earlier panel runs its onClose before the new one is built, and keeps the
    // cover's name unique in the layer.
    cerrarPanel(layer);
    PanelCover* cover = PanelCover::create();
    cover->setName(kPanelCoverName);
    cover->onClose = std::move(onClose);
    layer->addChild(cover, kPanelZOrder);
    const engine::Rect room = windowInNode(layer);
    cover->setContentSize(room.size);
    cover->setPosition(room.origin);
    cover->runAction(engine::FadeTo::create(kAlertAnimationSeconds, kAlertDimOpacity));

    engine::Node* panel = engine::Node::create();
    panel->setName(kPanelName);
    panel->setContentSize(size);
    panel->setAnchorPoint({0.5f, 0.5f});
    const engine::Size content = layer->getContentSize();
    // The panel is a child of the cover, so the layer's centre goes through world space into the
    // cover's coordinates; the cover must already be placed. With a 320 by 480 layer and an
    // unscaled cover whose lower left corner is at (-40, 0), the centre (160, 240) becomes (200,
    // 240).
    panel->setPosition(cover->convertToNodeSpace(
        layer->convertToWorldSpace(engine::Vec2(content.width / 2, content.height / 2))));
    if (engine::Scale9Sprite* back = engine::Scale9Sprite::create(kPanelPicture)) {
        back->setPreferredSize(size);
        back->setPosition(size.width / 2, size.height / 2);
        panel->addChild(back);
    }
    engine::Label* heading = engine::Label::create(title, kTitleFont, kTitleSize);
    heading->setColor(kTitleColor);
    heading->setPosition(size.width / 2, size.height - kTitleFromTop);
    heading->setName(kPanelTitleName);
    panel->addChild(heading);
    // The layer owns the button through the cover and panel, so a strong reference in the button's
    // handler would form a cycle and keep them all alive.
    engine::WeakRef<engine::Node> weakLayer(layer);
    engine::ControlButton* close = crearBoton(
        "", kCloseIcon, {kCloseSide, kCloseSide}, kTitleSize,
        [weakLayer]() {
            if (engine::Node* l = weakLayer.get()) cerrarPanel(l);
        },
        kPanelTouchPriority);
    close->setName("cerrarPanelButton");
    // On a 300 by 200 panel this gives (276, 176): half the button's side and the inset in from
    // the top right corner.
    close->setPosition(size.width - kCloseSide / 2 - kCloseInset, size.height - kCloseSide / 2 - kCloseInset);
    panel->addChild(close);
    cover->addChild(panel);
    // Starts at nothing and grows past full size before settling. The caller's content is laid out
    // in the panel's own coordinates, so it can be added at once.
    panel->setScale(0);
    panel->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(kAlertAnimationSeconds, 1.0f)));
    return panel;
}

engine::Node* panelAbierto(engine::Node* layer) {
    engine::Node* cover = layer ? layer->getChildByName(kPanelCoverName) : nullptr;
    return cover ? cover->getChildByName(kPanelName) : nullptr;
}

bool cerrarPanel(engine::Node* layer) {
    // A child with this name that is not a PanelCover counts as no open panel.
    auto* cover = layer ? dynamic_cast<PanelCover*>(layer->getChildByName(kPanelCoverName)) : nullptr;
    if (!cover) return false;
    // Removal may drop the last other reference, so this one holds the cover until onClose has
    // run.
    engine::RefPtr<PanelCover> keep(cover);
    // Taken out first and called after the removal, so onClose finds the layer without a panel and
    // may open another one.
    std::function<void()> done = std::move(cover->onClose);
    cover->removeFromParent();
    if (done) done();
    return true;
}

}  // namespace velmorix
