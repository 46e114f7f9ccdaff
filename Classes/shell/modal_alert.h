// modal_alert.h — messages, yes/no questions and input blocks over a screen.
//
// Both rest on CoverLayer: a full-window color layer, transparent at first, that claims every touch
// reaching it (targeted, priority 0, swallowing), so nothing below it sees a touch while the alert's
// own menu (priority -128) still works. A block is a bare cover tagged kBlockCoverTag; an alert is a
// cover that dims the screen and carries a dialog box (kDialogBoxTag) with the message and its buttons.
// Main thread only; all timing runs on the engine's actions.
#pragma once

#include <optional>
#include <string>

#include "engine/layer.h"
#include "engine/ref.h"

// The tag of a block's cover on its layer, and of an alert's dialog box inside its cover.
constexpr int kBlockCoverTag = 12345;
constexpr int kDialogBoxTag = 1234;
// Covers go above everything else on their layer.
constexpr int kCoverZOrder = 2147483647;
// How far an alert dims the screen, and how long it takes to open or close.
constexpr uint8_t kAlertDimOpacity = 80;
constexpr float kAlertAnimationSeconds = 0.25f;
// Opaque, so nothing of the screen shows through the message.
constexpr uint8_t kDialogBoxOpacity = 255;

// Dialog resources.
constexpr const char* kDialogBoxPicture = "dialogBox.png";
constexpr const char* kDialogButtonPicture = "dialogButton.png";
constexpr const char* kDialogButtonDownPicture = "dialogButton-down.png";
constexpr const char* kDialogFont = "Helvetica-Bold";
constexpr float kDialogFontSize = 24;
constexpr const char* kButtonSound = "button.m4a";

class CoverLayer : public engine::LayerColor {
public:
    static CoverLayer* create();
    ~CoverLayer() override;
    bool init() override;

    // The target is retained while set.
    virtual engine::Ref* getTarget() const { return target_; }
    virtual void setTarget(engine::Ref* target);
    virtual engine::CallFunc getOkBlock() const { return okBlock_; }
    virtual void setOkBlock(engine::CallFunc block) { okBlock_ = block; }
    virtual engine::CallFunc getCancelBlock() const { return cancelBlock_; }
    virtual void setCancelBlock(engine::CallFunc block) { cancelBlock_ = block; }

    void registerWithTouchDispatcher() override;
    // Claims every touch, so none reaches what lies below.
    bool touchBegan(engine::Touch* touch) override;
    // Also lets go of the target, so a screen that leaves with an alert open is not kept alive by it.
    void cleanup() override;

    // The buttons' actions: close the alert, then call the matching block.
    void closeAlertAndExecuteOk(engine::Ref* sender);
    void closeAlertAndExecuteCancel(engine::Ref* sender);
    // The last step of closing.
    void removeFromParentAndExecuteOk();
    void removeFromParentAndExecuteCancel();

    bool isClosing() const { return closing_; }

protected:
    CoverLayer() = default;

private:
    void close(engine::CallFunc finish);
    void removeAndExecute(engine::CallFunc block);

    engine::Ref* target_ = nullptr;
    engine::CallFunc okBlock_ = nullptr;
    engine::CallFunc cancelBlock_ = nullptr;
    // A second press while the alert closes would run a second callback.
    bool closing_ = false;
};

class ModalAlert {
public:
    // One button, "Ok".
    static CoverLayer* tell(const std::string& message, engine::Node* layer, engine::Ref* target,
                            engine::CallFunc onOk);
    // "Sí" on the left, "No" on the right.
    static CoverLayer* ask(const std::string& message, engine::Node* layer, engine::Ref* target,
                           engine::CallFunc onYes, engine::CallFunc onNo);
    // "Ok" on the left, "Cancelar" on the right.
    static CoverLayer* confirm(const std::string& message, engine::Node* layer, engine::Ref* target,
                               engine::CallFunc onOk, engine::CallFunc onCancel);
    // The general form; no second button without cancelText. Any callback may be null. Returns the
    // alert's cover (owned by the layer), or null when there is no layer.
    static CoverLayer* showAlert(const std::string& message, engine::Node* layer, const std::string& okText,
                                 engine::CallFunc onOk, const std::optional<std::string>& cancelText,
                                 engine::CallFunc onCancel, engine::Ref* target);

    // Covers the layer so that it takes no touches; blocking twice leaves one cover.
    static void block(engine::Node* layer);
    static void unblock(engine::Node* layer);
};
