/*
 * Gathers player records on color slots, a dice count and a stake, sends them to the backend as a
 * match document and acts on the answer. By hand, the path runs from onNuevaPartidaPressed through
 * drags that end in asignarColor, then onEmpezarPressed and onEmpezarConfigPressed. jugarOtraVez
 * fills the same fields from a finished match without opening the panels. Both meet in
 * createPartida, which stores replay_ so that the later callbacks know what to close. huecos_
 * holds plain pointers to records owned elsewhere, so a record must outlive its slot and any
 * retry.
 */
#include "lobby/nueva_partida_panel.h"

#include <algorithm>

#include "Velmorix.h"
#include "engine/audio.h"
#include "lobby/lobby_ui.h"
#include "nimbo_request.h"
#include "nimbo_sdk_data.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"

namespace lobby {

namespace {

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

}  // namespace

// Gives back the reference startDrag took, in case the panel goes away in the middle of a drag.
NuevaPartidaPanel::~NuevaPartidaPanel() {
    if (dragSprite_) dragSprite_->release();
}

engine::BindResult NuevaPartidaPanel::bind(const std::string& name, engine::Node* node) {
    engine::MemberMatch m(name, node);
    m.bind("nuevaPartidaPanel", panel_)
        .bind("nuevaPartidaTitle", title_)
        .bind("configPanel", configPanel_)
        .bind("coinsSlider", coinsSlider_)
        .bind("apuestaLabel", apuestaLabel_)
        .bind("unDadoMarker", unDadoMarker_)
        .bind("dosDadosMarker", dosDadosMarker_);
    // Each slot's nodes are found by the color's name plus Icon or Label, so the names in the
    // scene file have to follow kColorNames.
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const std::string color = quindal::kColorNames[c];
        m.bind((color + "Icon").c_str(), colorIcons_[c]).bind((color + "Label").c_str(), colorLabels_[c]);
    }
    return m.result();
}

void NuevaPartidaPanel::build() {
    for (engine::Node* n : {panel_, title_, configPanel_})
        if (n) n->setVisible(false);
    for (int c = 0; c < quindal::kColorCount; ++c) resetColor(c);
}

bool NuevaPartidaPanel::isShown() const {
    return panel_ && panel_->isVisible();
}

void NuevaPartidaPanel::setCreationButtonsEnabled(bool on) {
    for (const char* name : {"reloadPartidasButton", "reloadAmigosButton", "searchButton", "facebookButton",
                             "redesButton", "nuevaPartidaButton", "jugarYaButton"})
        frame_.setButtonEnabled(name, on);
    if (links.enableOthers) links.enableOthers(on);
}

void NuevaPartidaPanel::onNuevaPartidaPressed(engine::Ref* sender) {
    // Once the lobby is being left, no press may open a panel or start a request; the other
    // handlers that lead onward make the same check.
    if (frame_.leaving()) return;
    if (sender) playButtonSound();
    setCreationButtonsEnabled(false);
    if (links.showList) links.showList(false);
    if (title_) title_->setVisible(true);
    if (panel_) panel_->setVisible(true);
    frame_.tell("Arrastra tu foto y la de los otros jugadores para empezar");
}

// A null sender means a call from code, such as the one in onCancelarConfigPressed, and plays no
// sound. It undoes onNuevaPartidaPressed and also drops an unfinished drag and the chosen players,
// so the next opening starts with empty slots.
void NuevaPartidaPanel::onCancelarPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    setCreationButtonsEnabled(true);
    if (links.showList) links.showList(true);
    if (title_) title_->setVisible(false);
    if (panel_) panel_->setVisible(false);
    endDrag();
    for (int c = 0; c < quindal::kColorCount; ++c) resetColor(c);
    huecos_.fill(nullptr);
}

// Changes only what the slot shows. The caller clears huecos_ itself and must pass a color already
// known to be in range.
void NuevaPartidaPanel::resetColor(int color) {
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

void NuevaPartidaPanel::asignarColor(int color, const rapidjson::Value* record) {
    if (color < 0 || color >= quindal::kColorCount) return;
    // Whoever held this color before is replaced without a question.
    huecos_[color] = record;
    if (!record) {
        resetColor(color);
        return;
    }
    // The face shows as it is; the name keeps the color the player takes.
    if (engine::Label* label = colorLabels_[color]) {
        label->setColor(lobbyui::tinte(quindal::kColorNames[color]));
        lobbyui::setShadowedText(label, qjson::lenientText(*record, "nickname").value_or(""));
        lobbyui::adaptWidth(label, kAnchoNombreColor, 1);
    }
    if (engine::Sprite* icon = colorIcons_[color]) {
        icon->setColor(kBlanco);
        velmorix::createProfileThumbnail(icon, qjson::lenientText(*record, "uid").value_or(""));
    }
    // One color a player: the same player anywhere else leaves it.
    const std::optional<std::string> uid = qjson::lenientText(*record, "uid");
    // Compares uids as well as pointers, because two records can describe the same player. Moving
    // a player from color 0 to color 2 first fills slot 2; the loop then finds them in slot 0 and
    // empties it, while c == color protects the new place.
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (c == color || !huecos_[c]) continue;
        if (huecos_[c] == record || (uid && esDe(huecos_[c], uid))) {
            huecos_[c] = nullptr;
            resetColor(c);
        }
    }
}

// Dragging

bool NuevaPartidaPanel::startDrag(engine::Touch* touch) {
    // The settings panel opens over a panel that still counts as shown, so it is checked apart:
    // the slots must not change once they have been validated by onEmpezarPressed.
    if (!isShown() || (configPanel_ && configPanel_->isVisible()) || !links.recordAt) return false;
    const rapidjson::Value* record = links.recordAt(touch->getLocation());
    if (!record) return false;
    // Ends any earlier drag before dragSprite_ is overwritten, since otherwise its reference and
    // its place on the screen would be lost. A touch that finds no record returns before this and
    // leaves things as they are.
    endDrag();
    dragSprite_ = engine::Sprite::createWithSpriteFrameName(kDragPicture);
    if (!dragSprite_) return false;
    // This reference belongs to the panel and is balanced by endDrag or the destructor, so the
    // pointer stays valid even if the screen drops its child.
    dragSprite_->retain();
    dragSprite_->setScale(kDragScale);
    velmorix::createProfileThumbnail(dragSprite_, qjson::lenientText(*record, "uid").value_or(""));
    // Touches come in window coordinates, while the sprite's position is relative to the screen
    // node that becomes its parent.
    dragSprite_->setPosition(frame_.screen().convertToNodeSpace(touch->getLocation()));
    frame_.screen().addChild(dragSprite_, kCoverZOrder - 1);
    arrastrado_ = record;
    dragging_ = true;
    return true;
}

void NuevaPartidaPanel::moveDrag(engine::Touch* touch) {
    if (dragging_ && dragSprite_)
        dragSprite_->setPosition(frame_.screen().convertToNodeSpace(touch->getLocation()));
}

void NuevaPartidaPanel::dropDrag(engine::Touch* touch) {
    if (!dragging_) return;
    // The first icon under the finger takes the record. A drop outside the icons changes no slot,
    // and the drag ends either way.
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (lobbyui::contains(colorIcons_[c], touch->getLocation())) {
            asignarColor(c, arrastrado_);
            break;
        }
    }
    endDrag();
}

// Can be called with no drag under way; the pointer is cleared after the release, so a second call
// does nothing more.
void NuevaPartidaPanel::endDrag() {
    if (dragSprite_) {
        dragSprite_->removeFromParent();
        dragSprite_->release();
        dragSprite_ = nullptr;
    }
    arrastrado_ = nullptr;
    dragging_ = false;
}

// Settings

void NuevaPartidaPanel::onEmpezarPressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    if (sender) playButtonSound();
    const rapidjson::Value* me = frame_.cache().getMe();
    // Both checks come before anything opens, so a refusal leaves the slots as they were and the
    // player can go on dragging.
    if (ocupados(huecos_) < kMinimoJugadores) {
        frame_.tell("Son necesarios 2 jugadores como mínimo");
        return;
    }
    if (!conmigo(huecos_, uidDe(me))) {
        frame_.tell("Arrastra tu foto para jugar con tus amigos");
        return;
    }
    frame_.setActionButtonsEnabled(false);
    if (configPanel_) configPanel_->setVisible(true);
    if (coinsSlider_) {
        // With nothing to bet the slider is held at 0, and onEmpezarConfigPressed then refuses a
        // stake below the minimum.
        coinsSlider_->setMaximumAllowedValue(apuestaMaxima(me) > 0 ? 1.0f : 0.0f);
        coinsSlider_->setValue(0);
    }
    // Set after the slider has been moved, so the settings start from no stake and no dice even if
    // moving it reached onSliderCallbackCoinsChanged.
    apuesta_ = 0;
    dados_ = 0;
    muestraApuesta();
    marcaDados();
}

void NuevaPartidaPanel::unDadoPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    dados_ = 1;
    marcaDados();
}

void NuevaPartidaPanel::dosDadosPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    dados_ = 2;
    marcaDados();
}

// The chosen option is marked from under it, and the other dimmed; none chosen, both as they are.
void NuevaPartidaPanel::marcaDados() {
    if (unDadoMarker_) unDadoMarker_->setVisible(dados_ == 1);
    if (dosDadosMarker_) dosDadosMarker_->setVisible(dados_ == 2);
    // With dados_ at 1, the first button is drawn at 255 and the second at 110; with 0, both are
    // at 255.
    const std::pair<const char*, int> opciones[] = {{"unDadoButton", 1}, {"dosDadosButton", 2}};
    for (const auto& [nombre, n] : opciones)
        if (engine::ControlButton* b = frame_.button(nombre))
            if (engine::Node* bg = b->getBackgroundSprite())
                bg->setOpacity(dados_ == 0 || dados_ == n ? kOpacidadElegida : kOpacidadNoElegida);
}

void NuevaPartidaPanel::onSliderCallbackCoinsChanged(engine::Ref*) {
    if (!coinsSlider_) return;
    // The stake is worked out from the slider's position and the cached profile together, so the
    // same position can mean different stakes for different balances.
    apuesta_ = apuestaDeSlider(coinsSlider_->getValue(), frame_.cache().getMe());
    muestraApuesta();
}

// "Apuestas 20 de tus 95": the stake beside the balance it comes from.
void NuevaPartidaPanel::muestraApuesta() {
    if (!apuestaLabel_) return;
    apuestaLabel_->setString("Apuestas " + std::to_string(apuesta_) + " de tus " +
                             std::to_string(monedas(frame_.cache().getMe())));
}

void NuevaPartidaPanel::onEmpezarConfigPressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    if (sender) playButtonSound();
    const int minimo = quindal::Quindal::config().apuestaMinima;
    // 0 is the value onEmpezarPressed leaves, so the player has to pick a number of dice; there is
    // no default here.
    if (dados_ == 0) {
        frame_.tell("Selecciona el número de dados con los que quieres jugar");
        return;
    }
    if (apuesta_ < minimo) {
        frame_.tell("Necesitas apostar un mínimo de " + std::to_string(minimo) + " monedas para jugar");
        return;
    }
    createPartida(false);
}

// Leaving the settings gives up the whole match, not just the dice and stake: it goes on to
// onCancelarPressed, which closes the panel under it and empties the slots.
void NuevaPartidaPanel::onCancelarConfigPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    if (configPanel_) configPanel_->setVisible(false);
    frame_.setActionButtonsEnabled(true);
    onCancelarPressed(nullptr);
}

// The document and its answer

void NuevaPartidaPanel::jugarOtraVez(const rapidjson::Value& terminada) {
    auto prefs = terminada.FindMember("preferences");
    dados_ = prefs != terminada.MemberEnd() && prefs->value.IsObject()
                 ? static_cast<int>(qjson::lenientInt(prefs->value, "dices").value_or(0))
                 : 0;
    // A finished match with no usable dice count is replayed with one die: 2 stays 2, while 0 or 3
    // becomes 1.
    if (dados_ != 1 && dados_ != 2) dados_ = 1;
    // What the finished match played for per player, not its whole pot.
    apuesta_ = apuestaDeRevancha(terminada);
    huecos_.fill(nullptr);
    for (int c = 0; c < quindal::kColorCount; ++c) huecos_[c] = entrada(terminada, quindal::kColorNames[c]);
    // Must be set before createPartida, as the answer's callback uses it to delete the finished
    // match. Without an _id nothing is deleted.
    replayOf_ = qjson::lenientText(terminada, "_id");
    createPartida(true);
}

void NuevaPartidaPanel::createPartida(bool replay) {
    if (frame_.leaving()) return;
    // Kept in a member because the answer comes later, and because a retry has to repeat the same
    // kind of request.
    replay_ = replay;
    // The document is built anew on each call, so a retry uses the slots, dice and stake still
    // held here but takes the current date again.
    rapidjson::Document doc =
        documentoPartida(huecos_, frame_.cache().getMe(), dados_, apuesta_, NimboRequest::getCurrentDate());
    frame_.runSequence("SaveIn");
    velmorix::publishEvent("Game", "StartGame", 1);
    NimboSDKData::create(kPartidas, &doc, this,
                         NIMBO_DATA_HANDLER(NuevaPartidaPanel::onNimboCallbackCreatePartidaEnded));
}

void NuevaPartidaPanel::onNimboCallbackCreatePartidaEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    frame_.runSequence("SaveOut");
    // Nothing has been charged or deleted yet at this point, so a retry starts from the same state
    // as the first attempt.
    if (!ok || !answer || !answer->IsObject()) {
        ModalAlert::ask("Se ha producido un error creando la partida. ¿Quieres reintentarlo?",
                        &frame_.screen(), this,
                        ENGINE_CALLFUNC(NuevaPartidaPanel::onModalAlertCallbackCreatePartidaError1),
                        ENGINE_CALLFUNC(NuevaPartidaPanel::onModalAlertCallbackCreatePartidaError2));
        return;
    }
    velmorix::nb& cache = frame_.cache();
    if (const rapidjson::Value* me = cache.getMe()) {
        // Takes the stake off the cached balance and refreshes the profile: 95 coins less a stake
        // of 20 leaves 75. A replay's stake comes from the old match and may exceed the balance,
        // so 15 less 20 gives 0 rather than -5.
        cache.setMeCoins(std::max(0LL, monedas(me) - apuesta_));
        if (links.setupMyProfile) links.setupMyProfile();
    }
    if (replay_ && replayOf_)
        NimboSDKData::remove(kPartidas, *replayOf_, NimboReceiver::sharedInstance(),
                             NIMBO_BOOL_HANDLER(NimboReceiver::nimboResponse_nothing));
    // When the player moves first, the board opens at once and the match list is only marked for
    // reloading; otherwise the panels close and a notice says that another player starts.
    if (esperaMiTurno(*answer, uidDe(cache.getMe()))) {
        cache.setReloadPartidas(true);
        if (links.openTablero) links.openTablero(*answer);
        return;
    }
    if (!replay_) onCancelarConfigPressed(nullptr);
    ModalAlert::tell("Partida creada. Es turno de otro jugador", &frame_.screen(), this,
                     ENGINE_CALLFUNC(NuevaPartidaPanel::onModalAlertCallbackCreadaOk));
}

void NuevaPartidaPanel::onModalAlertCallbackCreadaOk() {
    if (frame_.leaving()) return;
    // A match made by hand only needs the list fetched again. A replay came from a finished
    // match's panel, so that one is closed too, after the reload has been marked.
    if (!replay_) {
        if (frame_.fetchPartidas) frame_.fetchPartidas();
        return;
    }
    frame_.markReload();
    frame_.closePanel();
}

void NuevaPartidaPanel::onModalAlertCallbackCreatePartidaError1() {
    createPartida(replay_);
}

void NuevaPartidaPanel::onModalAlertCallbackCreatePartidaError2() {
    // A replay never opened the new-match panels, so giving up leaves nothing to close.
    if (!replay_) onCancelarConfigPressed(nullptr);
}

}  // namespace lobby
