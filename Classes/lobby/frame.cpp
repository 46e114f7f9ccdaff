/*
 * Holds the state that the parts of the lobby share: buttons by name, the input block, the loading
 * animations and the open panel. A loading animation blocks input as runSequence starts it;
 * loadingSequenceEnded, told of its end, turns the spinner and lifts the block unless the lobby is
 * leaving. A panel passes from panelOpened through closePanel to panelClosed, and a reload asked
 * for while it closes is kept as a mark that panelClosed turns into a fetch.
 */
#include "lobby/frame.h"

#include "engine/timeline.h"
#include "shell/modal_alert.h"
#include "shell/online_session.h"

namespace lobby {

namespace {

bool isLoadingIn(const std::string& name) {
    return name == velmorix::kLoadingIn || name == "SaveIn" || name == "DeleteIn";
}

bool isLoadingOut(const std::string& name) {
    return name == velmorix::kLoadingOut || name == "SaveOut" || name == "DeleteOut";
}

}  // namespace

// Null or a node of another class fails the cast, so nothing is kept and the caller gets false.
// Binding a name again replaces the earlier pointer.
bool Frame::bindButton(const std::string& name, engine::Node* node) {
    auto* button = dynamic_cast<engine::ControlButton*>(node);
    if (!button) return false;
    buttons_[name] = button;
    return true;
}

engine::ControlButton* Frame::button(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void Frame::setButtonEnabled(const char* name, bool on) const {
    if (engine::ControlButton* b = button(name)) b->setEnabled(on);
}

void Frame::setButtonVisible(const char* name, bool on) const {
    if (engine::ControlButton* b = button(name)) b->setVisible(on);
}

void Frame::tell(const std::string& text) const {
    ModalAlert::tell(text, &screen_, nullptr, nullptr);
}

void Frame::block() {
    blocked_ = true;
    ModalAlert::block(&screen_);
}

void Frame::unblock() {
    blocked_ = false;
    ModalAlert::unblock(&screen_);
}

void Frame::runSequence(const std::string& name) {
    // Input is blocked from the request's start: an answer quicker than the opening animation would
    // stop it before its end, and with it the block.
    if (isLoadingIn(name)) block();
    if (engine::AnimationManager* m = root_ ? engine::AnimationManager::forNode(root_) : nullptr)
        m->runAnimationsForSequenceNamed(name);
}

bool Frame::loadingSequenceEnded(const std::string& name) {
    if (isLoadingIn(name)) {
        block();
        velmorix::startSpinner(loading_);
        return true;
    }
    if (!isLoadingOut(name)) return false;
    velmorix::stopSpinner(loading_);
    // A lobby on its way to another screen stays blocked.
    if (!leaving_) unblock();
    return true;
}

void Frame::panelOpened(const char* name) {
    openPanel_ = name;
    // Opening the match panel drops a reload mark left from before; opening the profile keeps it.
    if (openPanel_ == kPanelPartida) reloadMark_ = false;
}

void Frame::closePanel() {
    if (openPanel_.empty()) return;
    const std::string sequence = openPanel_ == kPanelPartida ? "PartidaOut" : "ProfileOut";
    // Cleared as soon as closing starts, so a second call returns at the guard above, while
    // closing_ keeps panelFree() false until panelClosed.
    openPanel_.clear();
    closing_ = true;
    runSequence(sequence);
}

void Frame::panelClosed() {
    closing_ = false;
    setActionButtonsEnabled(true);
    if (!reloadMark_) return;
    // Several reloads asked for during one closing share this mark and end in a single fetch.
    reloadMark_ = false;
    if (fetchPartidas) fetchPartidas();
}

void Frame::reloadPartidasWhenFree() {
    if (closing_) {
        reloadMark_ = true;
        return;
    }
    if (fetchPartidas) fetchPartidas();
}

void Frame::setActionButtonsEnabled(bool on) {
    for (const char* name : {"reloadPartidasButton", "reloadAmigosButton", "searchButton", "facebookButton",
                             "redesButton", "exitButton", "backButton", "jugarYaButton", "nuevaPartidaButton",
                             "empezarButton", "cancelarButton"})
        setButtonEnabled(name, on);
    if (onActionButtons) onActionButtons(on);
}

}  // namespace lobby
