/*
 * Runs the loading cycle and the ways out that the account screens have in common. A request plays
 * a timeline, and the end of a timeline comes back through completedAnimationSequenceNamed, which
 * blocks or frees the input. That callback depends on this object being the animation manager's
 * delegate, a role taken in onEnter and given up when the exit transition starts. The flag
 * leaving_ ties the parts together: leaveFor raises it, and while it is up answers and back
 * presses return early.
 */
#include "shell/account_scene.h"

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "nimbo_sdk_user.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/online_session.h"
#include "shell/register_login_scene.h"
#include "shell/register_scene.h"
#include "shell/screens.h"

bool AccountScene::init() {
    if (!engine::Layer::init()) return false;
    setTouchEnabled(true);
    setBackKeyEnabled(true);
    return true;
}

void AccountScene::onSceneLoaded(engine::Node* node, engine::NodeLoader*) {
    // The background sits two levels below the root; a scene file without either level is left as
    // it is.
    if (!node || node->getChildren().empty()) return;
    engine::Node* group = node->getChildren().front();
    if (group->getChildren().empty()) return;
    engine::Node* background = group->getChildren().front();
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const engine::Size size = background->getContentSize();
    // A background without a size would cause a division by zero below. Each axis gets its own
    // scale, so proportions may change: a 480 x 320 picture in a 960 x 480 window is scaled by 2
    // and 1.5.
    if (size.width <= 0 || size.height <= 0) return;
    background->setScaleX(win.width / size.width);
    background->setScaleY(win.height / size.height);
    background->setPosition(engine::Vec2(win.width / 2, win.height / 2));
}

void AccountScene::onEnter() {
    engine::Layer::onEnter();
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) m->setDelegate(this);
}

void AccountScene::onExitTransitionDidStart() {
    // Raised here as well as in leaveFor, so a screen replaced by some other route also ignores
    // late answers.
    leaving_ = true;
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) {
        // Another object may have become the delegate meanwhile; only this screen's own
        // registration is removed.
        if (m->getDelegate() == this) m->setDelegate(nullptr);
    }
    engine::Layer::onExitTransitionDidStart();
}

// Without an animation manager nothing plays, so no completion call follows and the input state
// stays as it was.
void AccountScene::runSequence(const std::string& name) {
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this))
        m->runAnimationsForSequenceNamed(name);
}

void AccountScene::completedAnimationSequenceNamed(const std::string& name) {
    ENGINE_LOG("End: %s", name.c_str());
    if (name == velmorix::kLoadingIn) {
        ModalAlert::block(this);
        velmorix::startSpinner(loading_);
        return;
    }
    velmorix::stopSpinner(loading_);
    // A screen on its way out stays blocked.
    if (!leaving_) ModalAlert::unblock(this);
}

void AccountScene::playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

void AccountScene::keyBackClicked() {
    if (leaving_) return;
    onBackPressed(nullptr);
}

void AccountScene::onBackPressed(engine::Ref*) {
    // A second press during the change of screen would otherwise start another load.
    if (leaving_) return;
    playButtonSound();
    leaveFor("MainScene", 0);
}

void AccountScene::leaveFor(const std::string& screen, float fadeSeconds) {
    ModalAlert::block(this);
    // Raised before the load, so it already holds while loadScreen runs; a failed load takes back
    // both the flag and the block.
    leaving_ = true;
    if (velmorix::loadScreen(screen, fadeSeconds)) return;
    // The screen cannot be built: this one stays usable.
    leaving_ = false;
    ModalAlert::unblock(this);
}

void AccountScene::checkVersion() {
    // The opening timeline starts before the request, so even an immediate answer plays its
    // closing timeline second.
    runSequence(velmorix::kLoadingIn);
    velmorix::runVersionCheck(this, NIMBO_DATA_HANDLER(AccountScene::onNimboCallbackVersionEnded));
}

void AccountScene::onNimboCallbackVersionEnded(bool success, rapidjson::Document* result) {
    if (leaving_) return;
    runSequence(velmorix::kLoadingOut);
    if (velmorix::versionLetsThrough(this, success, result))
        leaveFor(velmorix::kLobbyScreen, velmorix::kScreenFadeSeconds);
}

// The profile must already be a JSON object. AddMember does not look for an existing name, so
// filling the same user twice would leave duplicate members.
void AccountScene::fillNewAccount(TNBUser& user, const std::string& accountType, const std::string& nickname,
                                  const std::optional<std::string>& email) {
    auto& a = user.getAllocator();
    rapidjson::Value& profile = user.getProfile();
    // Copies the characters into the user's allocator, because the profile outlives the strings
    // passed in.
    auto text = [&a](const std::string& s) {
        return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a);
    };
    profile.AddMember("accountType", text(accountType), a);
    profile.AddMember("nickname", text(nickname), a);
    profile.AddMember("language", text(velmorix::language()), a);
    profile.AddMember("app", text(velmorix::version()), a);
    // Without a stored identifier the member is still added, as an empty text.
    const std::string udid =
        sys::LocalStorage::sharedInstance()->getItem(velmorix::kKeyOpenUdid).value_or("");
    profile.AddMember("deviceId", text(udid), a);
    if (email) profile.AddMember("email", text(*email), a);
    rapidjson::Value notifications(rapidjson::kObjectType);
    notifications.AddMember("chat", true, a);
    notifications.AddMember("myTurn", true, a);
    notifications.AddMember("otherTurn", false, a);
    // AddMember moves the value and leaves the local one null, so the three flags have to be added
    // first.
    profile.AddMember("notifications", notifications, a);
}

void registerAccountScreens() {
    velmorix::registerScreenLoader("RegisterScene",
                                   []() -> engine::NodeLoader* { return RegisterSceneLoader::loader(); });
    velmorix::registerScreenLoader(
        "RegisterLoginScene", []() -> engine::NodeLoader* { return RegisterLoginSceneLoader::loader(); });
}
