/*
 * Runs the main menu, from binding its scene file to the fade into another screen or the exit from
 * the game. Loading fills the members by name and resolves the button handlers; onSceneLoaded then
 * lays out the screen and hides the parts that start out of sight. Once the enter transition
 * finishes, the menu attaches itself to the animations, goes online, counts the visit for the
 * rating question and refreshes the badge. The handlers share saliendo_, set when the exit
 * transition starts, and ModalAlert's block, which holds off input while the screen is busy or
 * changing.
 */
#include "menu/main_scene.h"

#include <cstdlib>

#include "Velmorix.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/transition.h"
#include "match/partida_guardada.h"
#include "match/tablero_scene.h"
#include "menu/paneles_menu.h"
#include "rules/quindal.h"
#include "shell/app_delegate.h"
#include "shell/insignia.h"
#include "shell/layout.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/panel.h"

namespace {

// The button that resumes a kept local match: its size and letters, and how far above the local play
// button it stands, in the design's points.
constexpr engine::Size kTamanoContinuar{200, 34};
constexpr float kLetraContinuar = 15;
constexpr float kAlturaSobreLocal = 45;
// Answers that open another application wait this long, so the alert has closed.
constexpr float kEsperaSalida = 0.1f;

// Keys in local storage: "loads" keeps the visit count as decimal text, "rated" becomes "true"
// once the player agrees to rate or to help improve the game.
const char* const kKeyLoads = "loads";
const char* const kKeyRated = "rated";

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

}  // namespace

// Returns null when init fails. Otherwise the scene is autoreleased, so a caller that wants to
// keep it must retain it or add it to a parent.
MainScene* MainScene::create() {
    auto* s = new MainScene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

// Only the base layer is set up here. The scene file's nodes are not bound yet, so work that needs
// them waits for onSceneLoaded.
bool MainScene::init() {
    return engine::Layer::init();
}

// Matches a node's name in the scene file to the member that will point at it. The strings must
// equal the names in that file; a name outside this list is logged and reported as Unknown. The
// continue button is absent because mostrarContinuar builds it in code.
engine::BindResult MainScene::bindSceneMember(engine::Ref*, const std::string& name, engine::Node* node) {
    engine::BindResult r = engine::MemberMatch(name, node)
                               .bind("sessionLabel", sessionLabel_)
                               .bind("partidasButton", partidasButton_)
                               .bind("tableroButton", tableroButton_)
                               .bind("logrosButton", logrosButton_)
                               .bind("redesButton", redesButton_)
                               .bind("personalizarButton", personalizarButton_)
                               .bind("settingsButton", settingsButton_)
                               .bind("rateButton", rateButton_)
                               .bind("closeSessionButton", closeSessionButton_)
                               .bind("loading", loading_)
                               .bind("ranking", ranking_)
                               .bind("posicionLabel", posicionLabel_)
                               .bind("tablaContainer", tablaContainer_)
                               .result();
    if (r == engine::BindResult::Unknown) ENGINE_LOGW("MainScene: unknown member %s", name.c_str());
    return r;
}

// Matches handler names from the scene file to methods. The trailing colon is part of the name,
// and "onExitPressed" is the one entry without it, so adding or dropping a colon breaks the match.
// An unmatched name is logged and yields an empty handler.
engine::SceneHandler MainScene::resolveSceneHandler(engine::Ref*, const std::string& name) {
    using M = MainScene;
    engine::SceneHandler h = engine::HandlerMatch(name, this)
                                 .bind("onPartidasPressed:", ENGINE_CALLFUNCO(M::onPartidasPressed))
                                 .bind("onTableroPressed:", ENGINE_CALLFUNCO(M::onTableroPressed))
                                 .bind("onGameCenterPressed:", ENGINE_CALLFUNCO(M::onGameCenterPressed))
                                 .bind("onCloseRankingPressed:", ENGINE_CALLFUNCO(M::onCloseRankingPressed))
                                 .bind("onRedesSocialesPressed:", ENGINE_CALLFUNCO(M::onRedesSocialesPressed))
                                 .bind("onRatePressed:", ENGINE_CALLFUNCO(M::onRatePressed))
                                 .bind("onMoreGamesPressed:", ENGINE_CALLFUNCO(M::onMoreGamesPressed))
                                 .bind("onExitPressed", ENGINE_CALLFUNCO(M::onExitPressed))
                                 .bind("onPersonalizarPressed:", ENGINE_CALLFUNCO(M::onPersonalizarPressed))
                                 .bind("onSettingsPressed:", ENGINE_CALLFUNCO(M::onSettingsPressed))
                                 .bind("onInfoPressed:", ENGINE_CALLFUNCO(M::onInfoPressed))
                                 .result();
    if (!h) ENGINE_LOGW("MainScene: unknown handler %s", name.c_str());
    return h;
}

// Runs after binding, since the layout and the hiding below use the bound members. Each of the
// three nodes is checked first because a scene without it leaves the pointer null.
void MainScene::onSceneLoaded(engine::Node* node, engine::NodeLoader*) {
    layOut(node);
    setBackKeyEnabled(true);
    if (sessionLabel_) sessionLabel_->setVisible(false);
    if (ranking_) ranking_->setVisible(false);
    if (loading_) loading_->setVisible(false);
    readRankingRowSize();
}

// The design keeps its proportions and is centred; only the background stretches to the window.
void MainScene::layOut(engine::Node* root) {
    // The continue button comes after the fit because it takes its place from the local play
    // button's position.
    velmorix::fitToWindow(root ? root : this);
    mostrarContinuar();
}

// A local match left in play is offered again, above the local play button.
void MainScene::mostrarContinuar() {
    // Needs both the play button, as anchor, and a readable kept match; without either,
    // continuarButton_ stays null.
    if (!tableroButton_ || !leerPartidaLocal()) return;
    // The button's callback holds a weak reference, so a press arriving after the menu is gone
    // does nothing.
    engine::WeakRef<MainScene> self(this);
    continuarButton_ = velmorix::crearBoton("Continuar partida", "button-orange.png", kTamanoContinuar,
                                            kLetraContinuar, [self]() {
                                                if (MainScene* s = self.get()) s->onContinuarPressed(nullptr);
                                            });
    continuarButton_->setName("continuarButton");
    const engine::Vec2 at = tableroButton_->getPosition();
    continuarButton_->setPosition(at.x, at.y + kAlturaSobreLocal);
    // Added to the play button's own parent, so that both positions are in the same coordinates: a
    // play button at y 200 puts this one at y 245.
    tableroButton_->getParent()->addChild(continuarButton_);
}

// Reads the kept match again instead of trusting the one seen at layout, as it may have gone
// since. A press during the exit transition is ignored.
void MainScene::onContinuarPressed(engine::Ref*) {
    const std::optional<PartidaGuardada> partida = leerPartidaLocal();
    if (!partida || saliendo_) return;
    engine::Scene* scene = velmorix::createScreenScene("TableroScene");
    // The board must be the first child of the new scene. If the scene is missing, empty or of
    // another type, the method returns before blocking input, so the menu stays usable.
    auto* match = scene && !scene->getChildren().empty()
                      ? dynamic_cast<TableroScene*>(scene->getChildren().front())
                      : nullptr;
    if (!match) return;
    ModalAlert::block(this);
    // The player selection screen is recorded as the last scene although this path skips it,
    // matching the route a new local match takes through onTableroPressed.
    quindal::Quindal::sharedInstance()->setLastScene("SeleccionarJugadoresScene");
    // The match is loaded into the board before the scene is swapped in, so the fade already leads
    // to the resumed game.
    match->resumeLocalGame(*partida);
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(velmorix::kScreenFadeSeconds, scene));
}

void MainScene::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) m->setDelegate(this);
    // This count lives in the app delegate and is separate from the stored "loads" count that
    // rateIfNeeded keeps.
    if (AppDelegate* app = AppDelegate::sharedApplication()) app->setScreenLoads(app->getScreenLoads() + 1);
    velmorix::showFullScreenBanner();
    velmorix::publishEvent("LoadScene", "MainScene", 1);
    enterOnline();
    rateIfNeeded();
    muestraInsignia();
}

void MainScene::onExitTransitionDidStart() {
    // Set before anything else, so that an animation ending during the exit does not unblock
    // input.
    saliendo_ = true;
    leaveOnline();
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) {
        // Another object may have become the delegate meanwhile; only the menu's own registration
        // is removed.
        if (m->getDelegate() == this) m->setDelegate(nullptr);
    }
    Layer::onExitTransitionDidStart();
}

void MainScene::runSequence(const std::string& name) {
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this))
        m->runAnimationsForSequenceNamed(name);
}

// The end of the loading-in sequence blocks input and starts the spinner. The end of any other
// sequence, "RankingOut" included, stops the spinner and gives input back unless the menu is
// leaving.
void MainScene::completedAnimationSequenceNamed(const std::string& name) {
    if (name == velmorix::kLoadingIn) {
        ModalAlert::block(this);
        velmorix::startSpinner(loading_);
        return;
    }
    velmorix::stopSpinner(loading_);
    // A menu on its way to another screen stays blocked.
    if (!saliendo_) ModalAlert::unblock(this);
}

void MainScene::didReceiveNotification(const NimboPushDictionary&) {
    // The notice on top of the screen told it; the count on "Jugar online" follows.
    engine::WeakRef<MainScene> self(this);
    // A delay of 0 puts the badge update off to the scheduler instead of doing it inside the
    // notification call; the weak reference covers a menu destroyed in between.
    scheduleOnce(
        [self](float) {
            if (MainScene* s = self.get()) s->muestraInsignia();
        },
        0, "notification");
}

// The matches awaiting the player, on "Jugar online".
void MainScene::muestraInsignia() {
    velmorix::ponInsignia(partidasButton_, velmorix::nb::sharedInstance()->esperandoCount());
}

// Runs one of the menu's own methods after a delay, as an action on this node. The cast to the
// engine's callback type is valid because the target passed with it is this same MainScene.
void MainScene::later(float seconds, void (MainScene::*call)()) {
    runAction(
        engine::Sequence::create(engine::DelayTime::create(seconds),
                                 engine::CallFuncAction::create(this, static_cast<engine::CallFunc>(call))));
}

// Local play

void MainScene::onTableroPressed(engine::Ref*) {
    playButtonSound();
    ModalAlert::block(this);
    // Input is blocked before loading so a second press cannot start another load. On success the
    // block stays through the fade; on failure it is lifted at once.
    if (!velmorix::loadScreen("SeleccionarJugadoresScene", velmorix::kScreenFadeSeconds))
        ModalAlert::unblock(this);
}

void MainScene::onCloseRankingPressed(engine::Ref*) {
    playButtonSound();
    setActionButtonsEnabled(true);
    runSequence("RankingOut");
}

// Covers five buttons; settings, close session, personalise and continue keep their state. Unbound
// ones are skipped.
void MainScene::setActionButtonsEnabled(bool on) {
    for (engine::ControlButton* b :
         {partidasButton_, tableroButton_, redesButton_, rateButton_, logrosButton_}) {
        if (b) b->setEnabled(on);
    }
}

void MainScene::onRedesSocialesPressed(engine::Ref*) {
    playButtonSound();
    // Native sharing is used on Android and on iOS 6 or later; elsewhere a message is shown
    // instead.
    if (velmorix::IsAndroid() || velmorix::IsIOS6orGreater()) {
        velmorix::nativeShare();
        return;
    }
    ModalAlert::tell("¡Conéctate con Facebook y comparte el Quindál con tus amigos!", this, nullptr, nullptr);
}

void MainScene::onRatePressed(engine::Ref*) {
    playButtonSound();
    askRating();
}

void MainScene::onMoreGamesPressed(engine::Ref*) {
    playButtonSound();
    AppDelegate* app = AppDelegate::sharedApplication();
    if (!app) return;
    const std::string& url =
        velmorix::IsAndroid() ? app->getSettings().developerPageAndroid : app->getSettings().developerPageIos;
    // An empty address in the settings makes the button do nothing beyond its sound.
    if (!url.empty()) velmorix::openURL(url);
}

void MainScene::onPersonalizarPressed(engine::Ref*) {}

void MainScene::onSettingsPressed(engine::Ref*) {
    playButtonSound();
    abrirAjustes(this);
}

void MainScene::onInfoPressed(engine::Ref*) {
    playButtonSound();
    abrirComoJugar(this);
}

// Leaving the game

void MainScene::keyBackClicked() {
    // Once the menu is leaving, the back key is ignored, so no question opens over the transition.
    if (saliendo_) return;
    // The back key closes an open panel first.
    if (velmorix::cerrarPanel(this)) return;
    preguntarSalir();
}

void MainScene::preguntarSalir() {
    // Only the yes answer has a callback; it waits kEsperaSalida and then exits.
    ModalAlert::ask("¿Seguro que deseas salir del juego?", this, this,
                    static_cast<engine::CallFunc>(&MainScene::onModalAlertCallbackSalirSi), nullptr);
}

void MainScene::onModalAlertCallbackSalirSi() {
    later(kEsperaSalida, &MainScene::exitApp);
}

void MainScene::exitApp() {
    // The namespace is required: a plain exitApp() here would call this method again without end.
    velmorix::exitApp();
}

// Rating

void MainScene::rateIfNeeded() {
    // A missing or non-numeric count reads as 0, so the first visit stores 1. With "9" stored,
    // this visit becomes 10, and 10 % 10 is 0, so the question appears; the next chance is at 20.
    // The count is written before the checks, so it keeps growing after "rated" is set.
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    const std::optional<std::string> stored = store->getItem(kKeyLoads);
    const long loads = (stored ? std::strtol(stored->c_str(), nullptr, 10) : 0) + 1;
    store->setItem(kKeyLoads, std::to_string(loads));
    if (store->isItemEqual(kKeyRated, "true") || loads % kVisitasEntreValoraciones != 0) return;
    askRating();
}

// First of two questions. A yes leads to the request to rate, a no to the request for help. The
// event names record both answers in order: "SN" is yes to enjoying the game, then no to rating
// it.
void MainScene::askRating() {
    ModalAlert::ask("¿Te lo estás pasando bien?", this, this,
                    static_cast<engine::CallFunc>(&MainScene::onModalAlertCallbackBienSi),
                    static_cast<engine::CallFunc>(&MainScene::onModalAlertCallbackBienNo));
}

void MainScene::onModalAlertCallbackBienSi() {
    ModalAlert::ask("¡Estupendo!\n¿Quieres valorar el juego?", this, this,
                    static_cast<engine::CallFunc>(&MainScene::onModalAlertCallbackValorarSi),
                    static_cast<engine::CallFunc>(&MainScene::onModalAlertCallbackValorarNo));
}

void MainScene::onModalAlertCallbackBienNo() {
    ModalAlert::ask("¡Oh!\n¿Nos ayudas a mejorar el juego?", this, this,
                    static_cast<engine::CallFunc>(&MainScene::onModalAlertCallbackMejorarSi),
                    static_cast<engine::CallFunc>(&MainScene::onModalAlertCallbackMejorarNo));
}

void MainScene::onModalAlertCallbackValorarSi() {
    velmorix::publishEvent("Rate", "SS", 1);
    // Marked as soon as the player agrees, before the store page opens, so the periodic question
    // stops whatever happens there. The rate button still asks.
    sys::LocalStorage::sharedInstance()->setItem(kKeyRated, "true");
    later(kEsperaSalida, &MainScene::openRate);
}

// "rated" is left unset on a refusal, so the question returns at a later multiple of ten visits.
void MainScene::onModalAlertCallbackValorarNo() {
    velmorix::publishEvent("Rate", "SN", 1);
}

void MainScene::onModalAlertCallbackMejorarSi() {
    velmorix::publishEvent("Rate", "NS", 1);
    sys::LocalStorage::sharedInstance()->setItem(kKeyRated, "true");
    later(kEsperaSalida, &MainScene::openSupportMail);
}

void MainScene::onModalAlertCallbackMejorarNo() {
    velmorix::publishEvent("Rate", "NN", 1);
}

void MainScene::openRate() {
    velmorix::rate();
}

void MainScene::openSupportMail() {
    AppDelegate* app = AppDelegate::sharedApplication();
    // Without an app delegate or a support address nothing opens, though the answer has already
    // been recorded.
    if (app && !app->getSettings().supportMail.empty())
        velmorix::openURL("mailto:" + app->getSettings().supportMail);
}
