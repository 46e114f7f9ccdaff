// Creating matches: the new-match panel with its colour slots filled by dragging photos, the settings
// panel (dice and stake), the match document sent to the backend and its answer, and random matches.
#include <algorithm>
#include <ctime>

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas_scene.h"
#include "nimbo_request.h"
#include "nimbo_sdk_data.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/aviso.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"

namespace {

// Builds a match in steps that share huecos_ (the player on each colour), dados_ and apuesta_.
// Photos dropped on the slots fill huecos_ through asignarColor, onEmpezarPressed checks the
// players and opens the settings, and onEmpezarConfigPressed checks dice and stake before
// createPartida sends the document. huecos_ holds pointers to player records owned elsewhere, not
// copies. createPartida also serves rematches, and replay_ tells the callbacks which of the two
// they are answering. A random match skips these steps and sends a request of its own.
constexpr const char* kSinAsignar = "Sin asignar";
// The dice option not chosen is drawn faded.
constexpr uint8_t kOpacidadElegida = 255;
constexpr uint8_t kOpacidadNoElegida = 110;
constexpr float kAnchoNombreColor = 100;
constexpr const char* kDragPicture = "profile.png";
constexpr float kDragScale = 0.5f;
const engine::Color3B kBlanco{255, 255, 255};

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// The point is taken into the node's own space, so it can be compared with the unscaled content
// size wherever the node stands. The edges count as inside; a null or hidden node contains
// nothing.
bool contains(const engine::Node* node, const engine::Vec2& world) {
    if (!node || !node->isVisible()) return false;
    const engine::Vec2 p = node->convertToNodeSpace(world);
    const engine::Size s = node->getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

}  // namespace

// Switches off the lobby controls while a new match is being put together, and on again when that
// ends. Buttons that getButton does not find are skipped.
void PartidasScene::setCreationButtonsEnabled(bool on) {
    for (const char* name : {"reloadPartidasButton", "reloadAmigosButton", "searchButton", "facebookButton",
                             "redesButton", "nuevaPartidaButton", "jugarYaButton"})
        if (engine::ControlButton* b = getButton(name)) b->setEnabled(on);
    // The cast gives null both when there is no search box and when it is not a Control, and then
    // there is nothing to switch.
    if (auto* box = dynamic_cast<engine::Control*>(searchBox_)) box->setEnabled(on);
    setSwitchesEnabled(on);
}

void PartidasScene::onNuevaPartidaPressed(engine::Ref* sender) {
    if (saliendo_) return;
    // A null sender means a call from code rather than a press, so no click sounds.
    if (sender) playButtonSound();
    setCreationButtonsEnabled(false);
    // The cast gives the braced list one element type, without which the loop would not compile.
    for (engine::Node* n : {static_cast<engine::Node*>(partidasTable_), partidasTitle_, partidasSubtitle_})
        if (n) n->setVisible(false);
    if (nuevaPartidaTitle_) nuevaPartidaTitle_->setVisible(true);
    if (nuevaPartidaPanel_) nuevaPartidaPanel_->setVisible(true);
    ModalAlert::tell("Arrastra tu foto y la de los otros jugadores para empezar", this, nullptr, nullptr);
}

// Undoes onNuevaPartidaPressed and empties the slots. It also runs through
// onCancelarConfigPressed, both when the settings are cancelled and after a new match has been
// created.
void PartidasScene::onCancelarPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    setCreationButtonsEnabled(true);
    for (engine::Node* n : {static_cast<engine::Node*>(partidasTable_), partidasTitle_, partidasSubtitle_})
        if (n) n->setVisible(true);
    if (nuevaPartidaTitle_) nuevaPartidaTitle_->setVisible(false);
    if (nuevaPartidaPanel_) nuevaPartidaPanel_->setVisible(false);
    // A photo may still be under the finger when the panel closes; its sprite has to go too.
    endDrag();
    // resetColor changes what a slot shows and not who holds it, so huecos_ is cleared separately
    // below.
    for (int c = 0; c < quindal::kColorCount; ++c) resetColor(c);
    huecos_.fill(nullptr);
}

// Gives a slot back its unassigned look: white text, no face, and the icon tinted in its own
// colour. Callers must clear huecos_ themselves.
void PartidasScene::resetColor(int color) {
    if (engine::Label* label = colorLabels_[color]) {
        label->setColor(kBlanco);
        lobbyui::setShadowedText(label, kSinAsignar);
        lobbyui::adaptWidth(label, kAnchoNombreColor, 1);
    }
    if (engine::Sprite* icon = colorIcons_[color]) {
        icon->removeAllChildren();
        icon->setColor(lobbyui::tinte(quindal::kColorNames[color]));
    }
}

// Puts a player on a colour, or frees the colour when record is null. Dropping the player of
// colour 0 on colour 2 fills slot 2 and empties slot 0; whoever held slot 2 before is left without
// a colour, as the two are not swapped.
void PartidasScene::asignarColor(int color, const rapidjson::Value* record) {
    if (color < 0 || color >= quindal::kColorCount) return;
    huecos_[color] = record;
    if (!record) {
        resetColor(color);
        return;
    }
    // The face shows as it is; the name keeps the colour the player takes.
    if (engine::Label* label = colorLabels_[color]) {
        label->setColor(lobbyui::tinte(quindal::kColorNames[color]));
        lobbyui::setShadowedText(label, qjson::lenientText(*record, "nickname").value_or(""));
        lobbyui::adaptWidth(label, kAnchoNombreColor, 1);
    }
    if (engine::Sprite* icon = colorIcons_[color]) {
        // White takes off the tint that resetColor leaves on a free slot, which would otherwise
        // colour the face.
        icon->setColor(kBlanco);
        velmorix::createProfileThumbnail(icon, qjson::lenientText(*record, "uid").value_or(""));
    }
    // One colour a player: the same player anywhere else leaves it.
    const std::optional<std::string> uid = qjson::lenientText(*record, "uid");
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (c == color || !huecos_[c]) continue;
        // The same player can be held through two different records, so uids are compared as well
        // as pointers. A record without a uid can be matched by its pointer alone.
        if (huecos_[c] == record || (uid && lobby::esDe(huecos_[c], uid))) {
            huecos_[c] = nullptr;
            resetColor(c);
        }
    }
}

// Dragging

const rapidjson::Value* PartidasScene::recordAt(const engine::Vec2& world) const {
    // Row i of the friends table stands for entry i of shownList(), so both must be in the same
    // order when this runs. Rows with no cell or an empty one are skipped.
    if (amigosTable_) {
        const std::vector<const rapidjson::Value*> amigos = shownList();
        for (unsigned i = 0; i < amigos.size(); ++i) {
            engine::TableViewCell* cell = amigosTable_->cellAtIndex(i);
            if (!cell || cell->getChildren().empty()) continue;
            if (contains(amigoFoto(cell->getChildren().front()), world)) return amigos[i];
        }
    }
    // The player's own photo in the header can be dragged too, and gives the record from the
    // cache.
    if (contains(profileImage_, world)) return velmorix::nb::sharedInstance()->getMe();
    return nullptr;
}

// Claims a touch for one of two uses: a tap on the header photo, or the drag of a player's photo
// to a slot. Returning false leaves the touch to others.
bool PartidasScene::touchBegan(engine::Touch* touch) {
    if (saliendo_ || blocked_) return false;
    // The lobby hears touches before an alert over it does: an open alert keeps them all.
    for (engine::Node* child : getChildren())
        if (auto* cover = dynamic_cast<CoverLayer*>(child); cover && !cover->isClosing()) return false;
    const bool nuevaPartida = nuevaPartidaPanel_ && nuevaPartidaPanel_->isVisible();
    // The header photo opens the profile when nothing else is open.
    if (!nuevaPartida && openPanel_.empty() && !cerrandoPanel_ && inProfilePhoto(touch)) {
        tocandoPerfil_ = true;
        return true;
    }
    // Photos can be dragged while the new-match panel is open, but not once the settings cover it.
    if (!nuevaPartida || (configPanel_ && configPanel_->isVisible())) return false;
    const rapidjson::Value* record = recordAt(touch->getLocation());
    if (!record) return false;
    // Drops whatever an earlier touch was still dragging; otherwise its retained sprite would lose
    // the one pointer through which it is released.
    endDrag();
    dragSprite_ = engine::Sprite::createWithSpriteFrameName(kDragPicture);
    if (!dragSprite_) return false;
    // The scene keeps its own reference besides its parent's, so dragSprite_ stays valid until
    // endDrag releases it.
    dragSprite_->retain();
    dragSprite_->setScale(kDragScale);
    velmorix::createProfileThumbnail(dragSprite_, qjson::lenientText(*record, "uid").value_or(""));
    dragSprite_->setPosition(convertToNodeSpace(touch->getLocation()));
    // One step below the covers, so that an alert opened during the drag is drawn over the photo.
    addChild(dragSprite_, kCoverZOrder - 1);
    arrastrado_ = record;
    dragging_ = true;
    return true;
}

void PartidasScene::touchMoved(engine::Touch* touch) {
    if (dragging_ && dragSprite_) dragSprite_->setPosition(convertToNodeSpace(touch->getLocation()));
}

void PartidasScene::touchEnded(engine::Touch* touch) {
    if (tocandoPerfil_) {
        tocandoPerfil_ = false;
        // Checked again on release, since a panel may have opened or the scene begun to leave
        // while the finger was down.
        if (!saliendo_ && !blocked_ && !(nuevaPartidaPanel_ && nuevaPartidaPanel_->isVisible()) &&
            openPanel_.empty())
            openProfile();
        return;
    }
    if (!dragging_) return;
    // The first slot under the finger takes the player and the loop stops, so one drop fills one
    // colour. A drop outside the slots changes nothing.
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (contains(colorIcons_[c], touch->getLocation())) {
            asignarColor(c, arrastrado_);
            break;
        }
    }
    endDrag();
}

// A touch taken away by the system neither opens the profile nor assigns a colour.
void PartidasScene::touchCancelled(engine::Touch*) {
    tocandoPerfil_ = false;
    endDrag();
}

// Can be called with no drag under way. The scene's reference is given up after the sprite has
// left its parent, so the sprite is still alive while it is being removed.
void PartidasScene::endDrag() {
    if (dragSprite_) {
        dragSprite_->removeFromParent();
        dragSprite_->release();
        dragSprite_ = nullptr;
    }
    arrastrado_ = nullptr;
    dragging_ = false;
}

// Settings

void PartidasScene::onEmpezarPressed(engine::Ref* sender) {
    if (saliendo_) return;
    if (sender) playButtonSound();
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    // The slots are checked before the settings open: first that there are enough players, then
    // that the player is one of them.
    if (lobby::ocupados(huecos_) < lobby::kMinimoJugadores) {
        ModalAlert::tell("Son necesarios 2 jugadores como mínimo", this, nullptr, nullptr);
        return;
    }
    if (!lobby::conmigo(huecos_, lobby::uidDe(me))) {
        ModalAlert::tell("Arrastra tu foto para jugar con tus amigos", this, nullptr, nullptr);
        return;
    }
    setActionButtonsEnabled(false);
    if (configPanel_) configPanel_->setVisible(true);
    if (coinsSlider_) {
        // When apuestaMaxima gives 0 there is nothing to stake, so the slider is held at its
        // start.
        coinsSlider_->setMaximumAllowedValue(lobby::apuestaMaxima(me) > 0 ? 1.0f : 0.0f);
        coinsSlider_->setValue(0);
    }
    // Dice and stake start afresh each time the settings open. In dados_ 0 means not chosen yet,
    // which onEmpezarConfigPressed refuses.
    apuesta_ = 0;
    dados_ = 0;
    muestraApuesta();
    marcaDados();
}

void PartidasScene::unDadoPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    dados_ = 1;
    marcaDados();
}

void PartidasScene::dosDadosPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    dados_ = 2;
    marcaDados();
}

// The chosen option is marked from under it, and the other dimmed; none chosen, both as they are.
void PartidasScene::marcaDados() {
    if (unDadoMarker_) unDadoMarker_->setVisible(dados_ == 1);
    if (dosDadosMarker_) dosDadosMarker_->setVisible(dados_ == 2);
    const std::pair<const char*, int> opciones[] = {{"unDadoButton", 1}, {"dosDadosButton", 2}};
    for (const auto& [nombre, n] : opciones)
        if (engine::ControlButton* b = getButton(nombre))
            if (engine::Node* bg = b->getBackgroundSprite())
                bg->setOpacity(dados_ == 0 || dados_ == n ? kOpacidadElegida : kOpacidadNoElegida);
}

void PartidasScene::onSliderCallbackCoinsChanged(engine::Ref*) {
    if (!coinsSlider_) return;
    // The slider gives a fraction, which apuestaDeSlider turns into coins from the player's
    // record. From here on apuesta_ is what counts; the slider is not read again when the match is
    // created.
    apuesta_ = lobby::apuestaDeSlider(coinsSlider_->getValue(), velmorix::nb::sharedInstance()->getMe());
    muestraApuesta();
}

// "Apuestas 20 de tus 95": the stake beside the balance it comes from.
void PartidasScene::muestraApuesta() {
    if (!apuestaLabel_) return;
    apuestaLabel_->setString("Apuestas " + std::to_string(apuesta_) + " de tus " +
                             std::to_string(lobby::monedas(velmorix::nb::sharedInstance()->getMe())));
}

void PartidasScene::onEmpezarConfigPressed(engine::Ref* sender) {
    if (saliendo_) return;
    if (sender) playButtonSound();
    const int minimo = quindal::Quindal::config().apuestaMinima;
    // Dice are asked for first, then the stake, one message at a time. With a minimum of 10, a
    // stake of 9 is refused and 10 goes on to createPartida.
    if (dados_ == 0) {
        ModalAlert::tell("Selecciona el número de dados con los que quieres jugar", this, nullptr, nullptr);
        return;
    }
    if (apuesta_ < minimo) {
        ModalAlert::tell("Necesitas apostar un mínimo de " + std::to_string(minimo) + " monedas para jugar",
                         this, nullptr, nullptr);
        return;
    }
    createPartida(false);
}

// Closes the settings and then the new-match panel under them. The null sender keeps the click
// from sounding twice.
void PartidasScene::onCancelarConfigPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    if (configPanel_) configPanel_->setVisible(false);
    setActionButtonsEnabled(true);
    onCancelarPressed(nullptr);
}

// The document and its answer

void PartidasScene::createPartida(bool replay) {
    if (saliendo_) return;
    // Kept in a member because the answer and the alert callbacks get no argument that tells a
    // rematch from a new match.
    replay_ = replay;
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    // The document is built afresh on each call from the slots, dice and stake, so a retry needs
    // them still in place. That is why a failed creation leaves them alone until the player
    // declines to try again.
    rapidjson::Document doc =
        lobby::documentoPartida(huecos_, me, dados_, apuesta_, NimboRequest::getCurrentDate());
    runSequence("SaveIn");
    velmorix::publishEvent("Game", "StartGame", 1);
    NimboSDKData::create(lobby::kPartidas, &doc, this,
                         NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackCreatePartidaEnded));
}

void PartidasScene::onNimboCallbackCreatePartidaEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    runSequence("SaveOut");
    if (!ok || !answer || !answer->IsObject()) {
        ModalAlert::ask("Se ha producido un error creando la partida. ¿Quieres reintentarlo?", this, this,
                        ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackCreatePartidaError1),
                        ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackCreatePartidaError2));
        return;
    }
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    if (const rapidjson::Value* me = cache->getMe()) {
        // The cached balance is lowered at once so that the header shows it, and never below zero:
        // 15 coins less a stake of 20 gives 0.
        cache->setMeCoins(std::max(0LL, lobby::monedas(me) - apuesta_));
        setupMyProfile();
    }
    if (replay_) {
        // The old match is deleted only now that its rematch exists, so a failed creation loses
        // nothing. The answer goes to a shared receiver that ignores it, because this scene may be
        // gone by then.
        if (auto id = selected_.IsObject() ? qjson::lenientText(selected_, "_id") : std::nullopt)
            NimboSDKData::remove(lobby::kPartidas, *id, NimboReceiver::sharedInstance(),
                                 NIMBO_BOOL_HANDLER(NimboReceiver::nimboResponse_nothing));
    }
    // When the first turn is the player's, the board opens straight away. The cache is marked for
    // a reload first, since opening the board leaves this scene.
    if (lobby::esperaMiTurno(*answer, lobby::uidDe(cache->getMe()))) {
        cache->setReloadPartidas(true);
        openTablero(*answer);
        return;
    }
    // A rematch never opened the creation panels, so there are none to close.
    if (!replay_) onCancelarConfigPressed(nullptr);
    ModalAlert::tell("Partida creada. Es turno de otro jugador", this, this,
                     ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackCreadaOk));
}

void PartidasScene::onModalAlertCallbackCreadaOk() {
    if (saliendo_) return;
    if (!replay_) {
        getPartidas();
        return;
    }
    // The mark is set before closing, so that the list is asked for afterwards instead of while
    // the panel is moving out.
    reloadMark_ = true;
    closeDetail();
}

// Tries again as the same kind of match, with the slots, dice and stake still held.
void PartidasScene::onModalAlertCallbackCreatePartidaError1() {
    createPartida(replay_);
}

// Giving up on a new match empties its slots and closes its panels; giving up on a rematch leaves
// the detail panel as it was.
void PartidasScene::onModalAlertCallbackCreatePartidaError2() {
    if (!replay_) onCancelarConfigPressed(nullptr);
}

// Random matches

void PartidasScene::onJugarYaPressed(engine::Ref* sender) {
    // One search at a time.
    if (saliendo_ || isBuscando()) return;
    if (sender) playButtonSound();
    // No colours, dice or stake are chosen here: the request is made from the player's record and
    // the current time.
    rapidjson::Document doc = lobby::peticionAleatoria(velmorix::nb::sharedInstance()->getMe(),
                                                       NimboRequest::getCurrentDate(), std::time(nullptr));
    runSequence(velmorix::kLoadingIn);
    velmorix::publishEvent("Game", "RandomGame", 1);
    NimboSDKData::create(lobby::kPartidasAleatorias, &doc, this,
                         NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackRandomGameEnded));
}

void PartidasScene::onNimboCallbackRandomGameEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    // After a failure nothing is stored, so the button stays in place for another try.
    if (!ok) {
        ModalAlert::tell("Se ha producido un error buscando jugadores.", this, nullptr, nullptr);
        return;
    }
    // The search shows in place of the button until a match is found or it is cancelled; the notice
    // says what happens next without stopping the player.
    if (answer && answer->IsObject()) empiezaBusqueda(*answer);
    velmorix::Aviso::mostrar("¡Buscando jugadores! Te avisaremos cuando empiece la partida.");
    getPartidas();
}
