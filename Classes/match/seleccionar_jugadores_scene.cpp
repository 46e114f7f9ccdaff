/*
 * Runs the set-up of a local match: four slots, one per colour, where people pick avatars and may
 * hand a colour to the computer at a chosen level. Pressing a slot records which one is being
 * filled, turns the buttons off and opens the avatar picker; a touch on a free avatar fills the
 * slot and closes it. The buttons come back when the closing animation reports its end. The map of
 * chosen avatars decides who takes part: what is visible, whether play is allowed and what the
 * match receives are all derived from it.
 */
#include "match/seleccionar_jugadores_scene.h"

#include <cstdio>
#include <iterator>

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/transition.h"
#include "match/tablero_scene.h"
#include "rules/quindal.h"
#include "shell/layout.h"
#include "shell/modal_alert.h"
#include "shell/panel.h"

namespace {

const char* const kPictureEmptyPlayer = "emptyplayer.png";
// The player buttons under each slot: their pictures, size, title size and gap below the slot.
const char* const kFondoPersona = "button-blue-small.png";
const char* const kFondoOrdenador = "button-orange-small.png";
const char* const kFondoNivel = "button-green-small.png";
constexpr engine::Size kTamanoBotonJugador = {88, 22};
constexpr float kTextoBotonJugador = 12;
constexpr float kSeparacionBotones = 3;
constexpr quindal::ai::Nivel kNiveles[] = {quindal::ai::Nivel::Facil, quindal::ai::Nivel::Normal,
                                           quindal::ai::Nivel::Dificil};

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

}  // namespace

// The caller gets an autoreleased scene, or null when `init` fails, and must retain it or add it
// to a parent to keep it.
SeleccionarJugadoresScene* SeleccionarJugadoresScene::create() {
    auto* s = new SeleccionarJugadoresScene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

// Slot buttons are numbered from 1 in the scene's names and from 0 in the fields, so "j1Button" is
// slot 0.
engine::BindResult SeleccionarJugadoresScene::bindSceneMember(engine::Ref*, const std::string& name,
                                                              engine::Node* node) {
    engine::BindResult r = engine::MemberMatch(name, node)
                               .bind("jugarButton", jugarButton_)
                               .bind("j1Button", jButtons_[0])
                               .bind("j2Button", jButtons_[1])
                               .bind("j3Button", jButtons_[2])
                               .bind("j4Button", jButtons_[3])
                               .bind("r1Button", rButtons_[0])
                               .bind("r2Button", rButtons_[1])
                               .bind("r3Button", rButtons_[2])
                               .bind("r4Button", rButtons_[3])
                               .bind("homeButton", homeButton_)
                               .bind("avatarLayer", avatarLayer_)
                               .bind("avatarContainer", avatarContainer_)
                               .bind("nuevoJuegoContainer", nuevoJuegoContainer_)
                               .result();
    if (r == engine::BindResult::Unknown)
        ENGINE_LOGW("SeleccionarJugadoresScene: unknown member %s", name.c_str());
    return r;
}

engine::SceneHandler SeleccionarJugadoresScene::resolveSceneHandler(engine::Ref*, const std::string& name) {
    using S = SeleccionarJugadoresScene;
    // Handlers hold the scene weakly, so one that is called after the scene has gone does nothing.
    engine::WeakRef<S> self(this);
    const struct {
        const char* prefix;
        void (S::*action)(int);
    } slots[] = {{"onJugador", &S::onJugadorPressed}, {"onRemovePlayer", &S::onRemovePlayerPressed}};
    for (const auto& s : slots) {
        for (int i = 0; i < 4; ++i) {
            char handler[32];
            // Slot handlers are matched by building their names: "onJugador" with i = 2 gives
            // "onJugador3Pressed", which calls the action with slot 2.
            std::snprintf(handler, sizeof handler, "%s%dPressed", s.prefix, i + 1);
            if (name != handler) continue;
            // Copied out because `s` refers to a table local to this call, while the handler is
            // called after it has ended.
            auto action = s.action;
            return [self, action, i](engine::Ref*) {
                if (S* scene = self.get()) (scene->*action)(i);
            };
        }
    }
    engine::SceneHandler h = engine::HandlerMatch(name, this)
                                 .bind("onCloseAvatarPressed", ENGINE_CALLFUNCO(S::onCloseAvatarPressed))
                                 .bind("onPlayPressed", ENGINE_CALLFUNCO(S::onPlayPressed))
                                 .bind("onBackPressed", ENGINE_CALLFUNCO(S::onBackPressed))
                                 .result();
    if (!h) ENGINE_LOGW("SeleccionarJugadoresScene: unknown handler %s", name.c_str());
    return h;
}

// Starts from an empty set-up. The avatars are cleared before the player buttons are made and play
// is checked, because both read that map: the new buttons start hidden and play starts disabled.
void SeleccionarJugadoresScene::onSceneLoaded(engine::Node*, engine::NodeLoader*) {
    velmorix::fillWindowWithBackgrounds(this);
    velmorix::fitToWindow(nuevoJuegoContainer_);
    if (nuevoJuegoContainer_) velmorix::fillWindowWidth(nuevoJuegoContainer_->getChildByName("cabecera"));
    avatars_.clear();
    setTouchEnabled(true);
    setBackKeyEnabled(true);
    for (engine::ControlButton* r : rButtons_) {
        if (r) r->setVisible(false);
    }
    if (avatarLayer_) avatarLayer_->setVisible(false);
    crearBotonesJugador();
    canPlay();
}

// Two buttons under each slot, in the slot's parent: "Persona"/"Ordenador", then the level.
void SeleccionarJugadoresScene::crearBotonesJugador() {
    engine::WeakRef<SeleccionarJugadoresScene> self(this);
    for (int i = 0; i < 4; ++i) {
        engine::ControlButton* slot = jButtons_[i];
        if (!slot || !slot->getParent()) continue;
        tipoButtons_[i] = velmorix::crearBoton(kTextoPersona, kFondoPersona, kTamanoBotonJugador,
                                               kTextoBotonJugador, [self, i] {
                                                   if (auto* s = self.get()) s->onTipoPressed(i);
                                               });
        nivelButtons_[i] = velmorix::crearBoton(quindal::ai::nombreNivel(nivel_[i]), kFondoNivel,
                                                kTamanoBotonJugador, kTextoBotonJugador, [self, i] {
                                                    if (auto* s = self.get()) s->onNivelPressed(i);
                                                });
        const engine::Point p = slot->getPosition();
        // Offsets go down from the slot's position, using its height as scaled. For a slot 80 high
        // at scale 1, `below` is 43: the first button covers 43 to 65 under that point and the
        // second 68 to 90, with the gap of 3 between them.
        const float below = slot->getContentSize().height * slot->getScaleY() / 2 + kSeparacionBotones;
        tipoButtons_[i]->setPosition(p.x, p.y - below - kTamanoBotonJugador.height / 2);
        nivelButtons_[i]->setPosition(p.x,
                                      p.y - below - kSeparacionBotones - kTamanoBotonJugador.height * 1.5f);
        slot->getParent()->addChild(tipoButtons_[i]);
        slot->getParent()->addChild(nivelButtons_[i]);
        mostrarJugador(i);
    }
}

// Brings a slot's two buttons in line with the set-up, and must be called after a change to its
// avatar, type or level. Without an avatar both are hidden; the level also needs the slot to be
// the computer's.
void SeleccionarJugadoresScene::mostrarJugador(int slot) {
    const bool elegido = avatars_.count(quindal::Quindal::config().colorName(slot)) > 0;
    if (engine::ControlButton* t = tipoButtons_[slot]) {
        t->setVisible(elegido);
        t->setTitleForState(ordenador_[slot] ? kTextoOrdenador : kTextoPersona, engine::ControlState::Normal);
        engine::Scale9Sprite* fondo =
            engine::Scale9Sprite::create(ordenador_[slot] ? kFondoOrdenador : kFondoPersona);
        if (fondo) t->setBackgroundSpriteForState(fondo, engine::ControlState::Normal);
        // Set again after the background changes, so that the button keeps its size with either
        // picture.
        t->setPreferredSize(kTamanoBotonJugador);
    }
    if (engine::ControlButton* n = nivelButtons_[slot]) {
        n->setVisible(elegido && ordenador_[slot]);
        n->setTitleForState(quindal::ai::nombreNivel(nivel_[slot]), engine::ControlState::Normal);
    }
}

void SeleccionarJugadoresScene::onTipoPressed(int slot) {
    if (slot < 0 || slot >= 4) return;
    // The level is left alone, so switching to a person and back finds the same one.
    ordenador_[slot] = !ordenador_[slot];
    mostrarJugador(slot);
}

void SeleccionarJugadoresScene::onNivelPressed(int slot) {
    if (slot < 0 || slot >= 4) return;
    const int n = static_cast<int>(std::size(kNiveles));
    for (int k = 0; k < n; ++k) {
        if (kNiveles[k] == nivel_[slot]) {
            // Goes round the list: after the last level, index 2, (2 + 1) % 3 gives the first
            // again.
            nivel_[slot] = kNiveles[(k + 1) % n];
            break;
        }
    }
    mostrarJugador(slot);
}

std::map<std::string, quindal::ai::Nivel> SeleccionarJugadoresScene::getOrdenadores() const {
    std::map<std::string, quindal::ai::Nivel> out;
    for (int i = 0; i < 4; ++i) {
        const std::string& color = quindal::Quindal::config().colorName(i);
        // Both conditions are needed: removing a player leaves the slot's computer mark set, and a
        // colour without an avatar does not play.
        if (ordenador_[i] && avatars_.count(color)) out[color] = nivel_[i];
    }
    return out;
}

void SeleccionarJugadoresScene::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    // As delegate the scene is told when a sequence ends, which `enableButtons` depends on after
    // the picker closes.
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) m->setDelegate(this);
    velmorix::publishEvent("LoadScene", "SeleccionarJugadoresScene", 1);
    velmorix::showFullScreenBanner();
}

void SeleccionarJugadoresScene::onExitTransitionDidStart() {
    saliendo_ = true;
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) {
        // The delegate is cleared just when it is still this scene, so one set by someone else
        // stays.
        if (m->getDelegate() == this) m->setDelegate(nullptr);
    }
    Layer::onExitTransitionDidStart();
}

void SeleccionarJugadoresScene::runSequence(const std::string& name) {
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this))
        m->runAnimationsForSequenceNamed(name);
}

void SeleccionarJugadoresScene::completedAnimationSequenceNamed(const std::string& name) {
    // The end of "AvatarsIn" is ignored on purpose of the flow: the buttons stay off for as long
    // as the picker is open.
    if (name == "AvatarsOut") enableButtons();
}

engine::ControlButton* SeleccionarJugadoresScene::getSlotButton(int slot) const {
    return slot >= 0 && slot < 4 ? jButtons_[slot] : nullptr;
}

engine::ControlButton* SeleccionarJugadoresScene::getRemoveButton(int slot) const {
    return slot >= 0 && slot < 4 ? rButtons_[slot] : nullptr;
}

void SeleccionarJugadoresScene::setSlotPicture(engine::ControlButton* slot, const std::string& frameName) {
    if (!slot) return;
    // The old picture goes first, found by its tag, so pictures do not pile up. If the new frame
    // cannot be made the slot is left without one.
    slot->removeChildByTag(kTagAvatarSlot);
    engine::Sprite* picture = engine::Sprite::createWithSpriteFrameName(frameName);
    if (!picture) return;
    picture->setTag(kTagAvatarSlot);
    picture->setPosition(slot->getContentSize().width / 2, slot->getContentSize().height / 2);
    slot->addChild(picture, 1);
}

void SeleccionarJugadoresScene::onJugadorPressed(int slot) {
    if (slot < 0 || slot >= 4) return;
    playButtonSound();
    // The colour, slot button and remove button are remembered here for the touch that picks an
    // avatar. The colour must be set before the taken avatars are marked, since that check leaves
    // out the current colour.
    current_ = quindal::Quindal::config().colorName(slot);
    player_ = jButtons_[slot];
    r_ = rButtons_[slot];
    disableButtons();
    marcarAvataresOcupados();
    runSequence("AvatarsIn");
}

// An avatar another color has is shown dimmed in the picker and cannot be chosen again.
bool SeleccionarJugadoresScene::avatarOcupado(const std::string& avatar) const {
    for (const auto& [color, taken] : avatars_) {
        // The current colour's own avatar does not count as taken, so it can be picked again.
        if (taken == avatar && color != current_) return true;
    }
    return false;
}

void SeleccionarJugadoresScene::marcarAvataresOcupados() {
    if (!avatarContainer_) return;
    const std::vector<engine::Node*>& children = avatarContainer_->getChildren();
    for (int i = kPrimerAvatarHijo;
         i < kPrimerAvatarHijo + kNumAvatares && i < static_cast<int>(children.size()); ++i) {
        // The avatar number is the child's index less one: child 18 stands for "avatars17".
        // `touchesEnded` uses the same rule, and the two must agree.
        const bool taken = avatarOcupado("avatars" + std::to_string(i - 1));
        // Free avatars are set back to full opacity, because one dimmed earlier may have been
        // released since.
        children[static_cast<size_t>(i)]->setOpacity(taken ? kOpacidadAvatarOcupado : 255);
    }
}

void SeleccionarJugadoresScene::onRemovePlayerPressed(int slot) {
    if (slot < 0 || slot >= 4) return;
    playButtonSound();
    setSlotPicture(jButtons_[slot], kPictureEmptyPlayer);
    if (rButtons_[slot]) rButtons_[slot]->setVisible(false);
    // Erased before the two calls below, which read the map. It also frees the avatar for the
    // other colours; the slot's type and level are kept for the next player put there.
    avatars_.erase(quindal::Quindal::config().colorName(slot));
    mostrarJugador(slot);
    canPlay();
}

// Closing without a choice changes nothing in the set-up, and the buttons return when the sequence
// ends.
void SeleccionarJugadoresScene::onCloseAvatarPressed(engine::Ref*) {
    playButtonSound();
    runSequence("AvatarsOut");
}

// Play needs at least `kMinJugadores` colours with an avatar, whether people or the computer play
// them. The button's background is dimmed along with it.
void SeleccionarJugadoresScene::canPlay() {
    int players = 0;
    for (int c = 0; c < quindal::kColorCount; ++c)
        players += avatars_.count(quindal::Quindal::config().colorName(c));
    ENGINE_LOGD("Players: %d", players);
    if (!jugarButton_) return;
    const bool on = players >= kMinJugadores;
    jugarButton_->setEnabled(on);
    if (engine::Node* bg = jugarButton_->getBackgroundSprite()) bg->setOpacity(on ? 255 : 100);
}

void SeleccionarJugadoresScene::enableButtons() {
    for (engine::ControlButton* b : jButtons_) {
        if (b) b->setEnabled(true);
    }
    for (engine::ControlButton* b : rButtons_) {
        if (b) b->setEnabled(true);
    }
    for (int i = 0; i < 4; ++i) {
        for (engine::ControlButton* b : {tipoButtons_[i], nivelButtons_[i]}) {
            if (b) b->setEnabled(true);
        }
    }
    if (homeButton_) homeButton_->setEnabled(true);
    // The play button is left to this check, since it depends on the number of players and not on
    // the picker alone.
    canPlay();
}

void SeleccionarJugadoresScene::disableButtons() {
    for (engine::ControlButton* b : jButtons_) {
        if (b) b->setEnabled(false);
    }
    for (engine::ControlButton* b : rButtons_) {
        if (b) b->setEnabled(false);
    }
    for (int i = 0; i < 4; ++i) {
        for (engine::ControlButton* b : {tipoButtons_[i], nivelButtons_[i]}) {
            if (b) b->setEnabled(false);
        }
    }
    if (homeButton_) homeButton_->setEnabled(false);
    if (jugarButton_) jugarButton_->setEnabled(false);
}

void SeleccionarJugadoresScene::touchesEnded(const std::vector<engine::Touch*>& touches) {
    // Touches count only while the picker is visible and a slot has been chosen for it.
    if (touches.empty() || !avatarLayer_ || !avatarLayer_->isVisible() || !avatarContainer_ || !player_)
        return;
    // The children's boxes are in the container's space, so the touch is converted to it before
    // they are compared.
    const engine::Point p = avatarContainer_->convertTouchToNodeSpace(touches.front());
    const std::vector<engine::Node*>& children = avatarContainer_->getChildren();
    for (int i = kPrimerAvatarHijo;
         i < kPrimerAvatarHijo + kNumAvatares && i < static_cast<int>(children.size()); ++i) {
        if (!children[static_cast<size_t>(i)]->boundingBox().containsPoint(p)) continue;
        const std::string avatar = "avatars" + std::to_string(i - 1);
        // A taken avatar ends the touch with nothing changed, and the picker stays open for
        // another try.
        if (avatarOcupado(avatar)) return;
        playButtonSound();
        setSlotPicture(player_, avatar + ".png");
        if (r_) r_->setVisible(true);
        // Replaces the colour's earlier avatar if it had one, which becomes free for the others.
        avatars_[current_] = avatar;
        for (int s = 0; s < 4; ++s) {
            // The slot's index is not kept, so it is found again from its button. This comes after
            // the avatar is stored, or the player buttons would stay hidden.
            if (jButtons_[s] == player_) mostrarJugador(s);
        }
        runSequence("AvatarsOut");
        canPlay();
        return;
    }
}

void SeleccionarJugadoresScene::onPlayPressed(engine::Ref*) {
    playButtonSound();
    quindal::Quindal::sharedInstance()->setLastScene("SeleccionarJugadoresScene");
    engine::Scene* scene = velmorix::createScreenScene("TableroScene");
    // The match screen is expected as the first child of the new scene; an empty scene or another
    // type gives null and the player stays here.
    auto* match = scene && !scene->getChildren().empty()
                      ? dynamic_cast<TableroScene*>(scene->getChildren().front())
                      : nullptr;
    if (!match) {
        ENGINE_LOGE("SeleccionarJugadoresScene: the match screen cannot be built");
        return;
    }
    // Input is blocked once the match screen is known to exist; done earlier, a failure would
    // leave this screen blocked.
    ModalAlert::block(this);
    // The game is created before the scenes are swapped, so the match screen already has its
    // players when it enters.
    match->createLocalGame(avatars_, getOrdenadores());
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(velmorix::kScreenFadeSeconds, scene));
}

void SeleccionarJugadoresScene::onBackPressed(engine::Ref*) {
    playButtonSound();
    ModalAlert::block(this);
    velmorix::loadScreen("MainScene", velmorix::kScreenFadeSeconds);
}

void SeleccionarJugadoresScene::keyBackClicked() {
    // Once the exit transition has begun the back key is ignored, so it cannot start a second
    // change of screen.
    if (saliendo_) return;
    playButtonSound();
    ModalAlert::block(this);
    onBackPressed(nullptr);
}
