// Match actions: a tapped row opens the match or its detail panel; from the panel the match is seen,
// played again or deleted; notifications lead to a question or a reload; back and close session.
#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/transition.h"
#include "lobby/dados_justos.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas_scene.h"
#include "match/documentos_online.h"
#include "match/tablero_scene.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/aviso.h"
#include "shell/avisos.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"

namespace {

// Acts on selected_, the scene's own copy of one match, filled from a tapped row or from a match
// fetched by id; the detail panel, rematch, dice check and deletion all read it. closeDetail
// starts the closing of a panel and sets cerrandoPanel_, and a list reload wanted meanwhile waits
// in reloadMark_. Leaving for the board or the menu blocks input first and lifts the block if the
// next screen cannot be made. Once saliendo_ is set, late server answers and alert replies return
// without touching the scene.
constexpr float kAnchoNombreDetalle = 200;
constexpr float kAnchoNickname = 125;
constexpr float kAnchoLocation = 120;
constexpr float kEscalaLocation = 0.65f;
// The fair-dice text spans the panel between its margins.
constexpr float kAnchoDadosJustos = 360;
const engine::Color3B kBlanco{255, 255, 255};
// Across the panel on the row of the players' coins, which it leaves hidden.
const char* const kJuegasPor = "juegasPorLabel";
constexpr float kJuegasPorY = 87;
constexpr float kAnchoJuegasPor = 360;
const engine::Color3B kColorJuegasPor{70, 45, 25};
const engine::Color3B kColorNoCubre{170, 40, 30};

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

void setLabel(engine::Label* label, const std::string& text) {
    if (label) label->setString(text);
}

void show(engine::Node* n, bool on) {
    if (n) n->setVisible(on);
}

// What the player plays for in a match not yet over, "" when they are not in it or it has no stake:
// less than the pot when their coins do not cover the stake.
std::string textoJuegasPor(const rapidjson::Value& p, const std::optional<std::string>& uid, long long coins,
                           bool* noCubre) {
    *noCubre = false;
    auto prefs = p.FindMember("preferences");
    // Missing or malformed preferences count as a pot of 0, which gives no text.
    const long long bote = prefs != p.MemberEnd() && prefs->value.IsObject()
                               ? qjson::lenientInt(prefs->value, "reward").value_or(0)
                               : 0;
    if (bote <= 0 || lobby::terminada(p)) return "";
    for (const char* color : quindal::kColorNames) {
        if (!lobby::esDe(lobby::entrada(p, color), uid)) continue;
        // With a pot of 40, coins in play of 40 give "Juegas por 40 monedas", while 25 give "No
        // cubres la apuesta: juegas por 25 de 40 monedas" and set noCubre, which turns the label
        // red.
        const long long juega = online::monedasEnJuego(p, color, coins);
        *noCubre = juega < bote;
        if (!*noCubre) return "Juegas por " + std::to_string(juega) + " monedas";
        return "No cubres la apuesta: juegas por " + std::to_string(juega) + " de " + std::to_string(bote) +
               " monedas";
    }
    return "";
}

}  // namespace

// Both tables report their taps here, so the table is told apart first and friends go to their own
// handler.
void PartidasScene::cellTouched(engine::TableView* table, engine::TableViewCell* cell) {
    if (saliendo_ || !cell) return;
    if (table == amigosTable_) {
        amigoTocado(cell);
        return;
    }
    if (table != partidasTable_) return;
    const std::vector<const rapidjson::Value*> partidas = velmorix::nb::sharedInstance()->getPartidas();
    const unsigned idx = cell->getIdx();
    // The list may have changed since the row was drawn. An index past its end must stop here,
    // because the unsigned subtraction below would wrap round.
    if (partidas.empty() || idx >= partidas.size()) return;
    // Rows run against the order of the list: with 5 matches, row 0 is entry 4 and row 4 is entry
    // 0. The match is copied, so it stays valid when the list is loaded again.
    selected_.CopyFrom(*partidas[partidas.size() - 1 - idx], selected_.GetAllocator());
    // A match waiting for the player's move skips the panel and opens on the board.
    if (lobby::esperaMiTurno(selected_, lobby::uidDe(velmorix::nb::sharedInstance()->getMe()))) {
        playButtonSound();
        openTablero(selected_);
        return;
    }
    // The panel is filled before its sequence brings it in, so the previous match is not seen on
    // it.
    fillDetail();
    setActionButtonsEnabled(false);
    playButtonSound();
    runSequence("PartidaIn");
}

// Writes the panel from selected_. The same nodes serve one match after another, so whatever this
// match lacks has to be blanked or hidden as well.
void PartidasScene::fillDetail() {
    const rapidjson::Value& p = selected_;
    const std::optional<std::string> uid = lobby::uidDe(velmorix::nb::sharedInstance()->getMe());
    setLabel(jugadoresLabel_,
             "Número de jugadores: " + std::to_string(qjson::lenientInt(p, "players").value_or(0)));
    if (creatorLabel_) {
        const rapidjson::Value* creator = lobby::entrada(p, "creator");
        creatorLabel_->setColor(
            lobbyui::tinte(creator ? qjson::lenientText(*creator, "color").value_or("") : ""));
        lobbyui::setShadowedText(creatorLabel_,
                                 creator ? qjson::lenientText(*creator, "nickname").value_or("") : "");
        lobbyui::adaptWidth(creatorLabel_, kAnchoNombreDetalle, 1);
    }
    const rapidjson::Value* turno = lobby::entradaTurno(p);
    const std::string turnColor = qjson::lenientText(p, "turn").value_or("");
    const bool terminada = lobby::terminada(p);
    // In a finished match the entry on turn is the winner. With nobody on turn, a finished match
    // shows as cancelled and an unfinished one shows an empty name.
    setLabel(turnoTitleLabel_, terminada ? "Ganador:" : "Tiene el turno:");
    if (turnoLabel_) {
        if (turno) {
            turnoLabel_->setColor(lobbyui::tinte(turnColor));
            lobbyui::setShadowedText(turnoLabel_, qjson::lenientText(*turno, "nickname").value_or(""));
        } else {
            turnoLabel_->setColor(kBlanco);
            lobbyui::setShadowedText(turnoLabel_, terminada ? "Partida cancelada" : "");
        }
        lobbyui::adaptWidth(turnoLabel_, kAnchoNombreDetalle, 1);
    }
    // onVerPressed makes the same test on terminada to choose between the board and a rematch, so
    // the title and the action must change together.
    if (engine::ControlButton* ver = getButton("verButton"))
        ver->setTitleForState(terminada ? "Jugar otra vez" : "Ver", engine::ControlState::Normal);
    const rapidjson::Value* creator = lobby::entrada(p, "creator");
    // Deleting is offered to the creator once the match is over, and to anyone when nobody holds
    // the turn.
    show(getButton("eliminarButton"), (lobby::esDe(creator, uid) && terminada) || !turno);
    for (int c = 0; c < quindal::kColorCount; ++c) {
        DetalleColor& d = detalle_[c];
        const rapidjson::Value* e = lobby::entrada(p, quindal::kColorNames[c]);
        // Everything on the colour is hidden first, so a colour without a player shows nothing
        // left from the match seen before.
        for (engine::Node* n :
             {static_cast<engine::Node*>(d.nickname), static_cast<engine::Node*>(d.location),
              static_cast<engine::Node*>(d.foto), static_cast<engine::Node*>(d.coins), d.coinsIcon,
              static_cast<engine::Node*>(d.xp), d.xpIcon, d.addFriend})
            show(n, false);
        if (!e) continue;
        if (d.nickname) {
            d.nickname->setString(qjson::lenientText(*e, "nickname").value_or(""));
            lobbyui::adaptWidth(d.nickname, kAnchoNickname, 1);
            d.nickname->setVisible(true);
        }
        if (d.location) {
            d.location->setString(qjson::lenientText(*e, "location").value_or(""));
            lobbyui::adaptWidth(d.location, kAnchoLocation, kEscalaLocation);
            d.location->setVisible(true);
        }
        if (d.foto) {
            // The previous face is taken off before the new one is added, or faces would pile up
            // under the same node.
            d.foto->removeAllChildren();
            velmorix::createProfileThumbnail(d.foto, qjson::lenientText(*e, "uid").value_or(""), e);
            d.foto->setColor(lobbyui::tinte(quindal::kColorNames[c]));
            d.foto->setVisible(true);
        }
        // The coins and xp texts are filled in but stay hidden; the line about the stake takes
        // their row.
        setLabel(d.coins, std::to_string(qjson::lenientInt(*e, "coins").value_or(0)));
        setLabel(d.xp, std::to_string(qjson::lenientInt(*e, "xp").value_or(0)));
    }
    muestraJuegasPor();
    // Has to follow the loop, which has just hidden each colour's add-friend button.
    setAddFriendButtons();
    fillDadosJustos();
}

void PartidasScene::fillDadosJustos() {
    // The dice can be checked only after the end of a match, and only if it carries the data for
    // it; otherwise title, text and button are all hidden.
    const bool justos = lobby::terminada(selected_) && lobby::tieneDadosJustos(selected_);
    for (const char* n : {"dadosJustosTitle", "dadosJustosLabel"}) show(getProfileLabel(n), justos);
    show(getButton("comprobarButton"), justos);
    if (engine::Label* l = getProfileLabel("dadosJustosLabel")) {
        l->setString(lobby::textoDadosJustos(selected_));
        lobbyui::adaptWidth(l, kAnchoDadosJustos, 1);
        l->setVisible(justos);
    }
}

void PartidasScene::onComprobarPressed(engine::Ref*) {
    if (saliendo_ || !lobby::tieneDadosJustos(selected_)) return;
    playButtonSound();
    // Must start empty: its size is also the offset of the next page to ask for.
    turnosComprobar_.SetArray();
    runSequence(velmorix::kLoadingIn);
    pedirTurnosComprobar();
}

void PartidasScene::pedirTurnosComprobar() {
    const std::string id = qjson::lenientText(selected_, "_id").value_or("");
    // The id is pasted into the text of the query, so one that esIdSeguro rejects is not sent. The
    // loading sequence is already on and has to be closed here.
    if (!lobby::esIdSeguro(id)) {
        runSequence(velmorix::kLoadingOut);
        return;
    }
    // The turns gathered so far are the offset. With pages of 100, the calls start at 0, 100, 200
    // and so on, in order of version.
    NimboSDKData::search("Turnos", "{'game':'" + id + "'}", lobby::kTurnosPorPagina, "{'version':1}",
                         static_cast<int>(turnosComprobar_.Size()), this,
                         NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackTurnosComprobarEnded));
}

void PartidasScene::onNimboCallbackTurnosComprobarEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    if (!ok || !answer || !answer->IsArray()) {
        runSequence(velmorix::kLoadingOut);
        ModalAlert::tell("Se ha producido un error cargando los turnos de la partida", this, nullptr,
                         nullptr);
        return;
    }
    const rapidjson::SizeType leidos = answer->Size();
    // Each turn is copied into the allocator of turnosComprobar_, so the pages do not depend on
    // the answers they came in.
    for (auto& t : answer->GetArray())
        turnosComprobar_.PushBack(rapidjson::Value(t, turnosComprobar_.GetAllocator()),
                                  turnosComprobar_.GetAllocator());
    // A full page may have more behind it.
    if (leidos == static_cast<rapidjson::SizeType>(lobby::kTurnosPorPagina)) {
        // Asks again until a page comes back short. With pages of 100, a match of exactly 200
        // turns takes three requests, the last one empty. Loading stays on throughout.
        pedirTurnosComprobar();
        return;
    }
    runSequence(velmorix::kLoadingOut);
    // The check needs the turns of every page together, so it runs once, after the last one.
    ModalAlert::tell(lobby::comprobarDados(selected_, turnosComprobar_).mensaje, this, nullptr, nullptr);
}

void PartidasScene::muestraJuegasPor() {
    if (!partidaPanel_) return;
    // The label is made the first time it is needed and found by name from then on.
    auto* label = dynamic_cast<engine::Label*>(partidaPanel_->getChildByName(kJuegasPor));
    if (!label) {
        label = engine::Label::create("", "Helvetica-Bold", 11);
        if (!label) return;
        label->setName(kJuegasPor);
        label->setPosition(partidaPanel_->getContentSize().width / 2, kJuegasPorY);
        partidaPanel_->addChild(label);
    }
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    bool noCubre = false;
    // A negative balance counts as 0 coins.
    label->setString(
        textoJuegasPor(selected_, lobby::uidDe(me), std::max(0LL, lobby::monedas(me)), &noCubre));
    label->setColor(noCubre ? kColorNoCubre : kColorJuegasPor);
    // The width is fitted after the text is set, since it depends on it.
    lobbyui::adaptWidth(label, kAnchoJuegasPor, 1);
    label->setVisible(!label->getString().empty());
}

// Offers the button on colours held by somebody who is neither the player nor already a friend. It
// uses selected_ alone, and does nothing while no match is selected.
void PartidasScene::setAddFriendButtons() {
    if (!selected_.IsObject()) return;
    const std::optional<std::string> uid = lobby::uidDe(velmorix::nb::sharedInstance()->getMe());
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const rapidjson::Value* e = lobby::entrada(selected_, quindal::kColorNames[c]);
        const std::optional<std::string> suyo = e ? qjson::lenientText(*e, "uid") : std::nullopt;
        show(detalle_[c].addFriend,
             e && !lobby::esDe(e, uid) && !velmorix::nb::sharedInstance()->getFriend(suyo));
    }
}

void PartidasScene::onCloseDetailPressed(engine::Ref*) {
    // closeDetail empties openPanel_ as soon as closing begins, so a second tap during the
    // animation is ignored.
    if (openPanel_.empty()) return;
    playButtonSound();
    closeDetail();
}

void PartidasScene::closeDetail() {
    if (openPanel_.empty()) return;
    // The sequence has to be picked before openPanel_ is cleared, since its name decides between
    // the match panel and the profile.
    const std::string sequence = openPanel_ == "Partida" ? "PartidaOut" : "ProfileOut";
    openPanel_.clear();
    cerrandoPanel_ = true;
    runSequence(sequence);
}

// Reloads at once, or leaves a mark when a panel is still closing, so that the list is not
// replaced during the animation.
void PartidasScene::recargarPartidas() {
    if (cerrandoPanel_) {
        reloadMark_ = true;
        return;
    }
    getPartidas();
}

void PartidasScene::onVerPressed(engine::Ref*) {
    if (saliendo_ || !selected_.IsObject()) return;
    playButtonSound();
    if (!lobby::terminada(selected_)) {
        openTablero(selected_);
        return;
    }
    jugarOtraVez();
}

// The finished selected match again: its players on their colours, its dice and stake.
void PartidasScene::jugarOtraVez() {
    auto prefs = selected_.FindMember("preferences");
    dados_ = prefs != selected_.MemberEnd() && prefs->value.IsObject()
                 ? static_cast<int>(qjson::lenientInt(prefs->value, "dices").value_or(0))
                 : 0;
    // A match with no usable number of dice is played again with one: 0 or 3 becomes 1, while 1
    // and 2 stay.
    if (dados_ != 1 && dados_ != 2) dados_ = 1;
    // What the finished match played for per player, not its whole pot.
    apuesta_ = lobby::apuestaDeRevancha(selected_);
    huecos_.fill(nullptr);
    // The slots point into selected_, so it must not be replaced while the rematch is being
    // created, a retry after an error included. Colours nobody played stay null.
    for (int c = 0; c < quindal::kColorCount; ++c)
        huecos_[c] = lobby::entrada(selected_, quindal::kColorNames[c]);
    createPartida(true);
}

void PartidasScene::onEliminarPressed(engine::Ref*) {
    if (saliendo_) return;
    playButtonSound();
    ModalAlert::ask("Si borras la partida también se borrará de tus amigos.\n¿Quieres continuar?", this, this,
                    ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackEliminarSi), nullptr);
}

// The match is not deleted until the player says yes, and selected_ still names the one the
// question was about.
void PartidasScene::onModalAlertCallbackEliminarSi() {
    if (saliendo_ || !selected_.IsObject()) return;
    runSequence("DeleteIn");
    NimboSDKData::remove(lobby::kPartidas, qjson::lenientText(selected_, "_id").value_or(""), this,
                         NIMBO_BOOL_HANDLER(PartidasScene::onNimboCallbackEliminarEnded));
}

void PartidasScene::onNimboCallbackEliminarEnded(bool ok) {
    if (saliendo_) return;
    runSequence("DeleteOut");
    if (!ok) {
        ModalAlert::tell("Se ha producido un error borrando la partida", this, nullptr, nullptr);
        return;
    }
    ModalAlert::tell("Se ha borrado la partida correctamente", this, this,
                     ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackEliminadaOk));
}

void PartidasScene::onModalAlertCallbackEliminadaOk() {
    if (saliendo_) return;
    // Marks the reload first and then closes, as after creating a rematch, so the deleted match
    // leaves the list once the panel has gone.
    reloadMark_ = true;
    closeDetail();
}

// Fetches one match by id, for when there is no row to tap, as with a notification.
void PartidasScene::getPartida(const std::string& id) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingIn);
    NimboSDKData::get(lobby::kPartidas, id, this,
                      NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackGetPartidaEnded));
}

void PartidasScene::onNimboCallbackGetPartidaEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    if (ok && answer && answer->IsObject()) {
        // The answer is copied into selected_, so the board is opened from the scene's own copy,
        // as it is for a tapped row.
        selected_.CopyFrom(*answer, selected_.GetAllocator());
        openTablero(selected_);
    } else {
        ModalAlert::tell("Se ha producido un error cargando la partida", this, this,
                         ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackPartidasSi));
    }
    reloadPartidas();
}

// Notifications

void PartidasScene::didReceiveNotification(const NimboPushDictionary& payload) {
    if (blocked_ || saliendo_) return;
    engine::WeakRef<PartidasScene> self(this);
    // The work is put off to the next tick, away from the call that delivers the notification. The
    // payload is copied into the handler, and the weak reference covers a scene that has gone by
    // then.
    scheduleOnce(
        [self, payload](float) {
            if (PartidasScene* s = self.get()) s->processNotification(payload);
        },
        0, "PartidasScene.notificacion");
}

void PartidasScene::processNotification(const NimboPushDictionary& payload) {
    // A tick has passed since the first check, and the scene may have begun to leave in between.
    if (saliendo_) return;
    lastNotification_ = payload;
    // Closing comes before the reload: if a panel was open, recargarPartidas finds cerrandoPanel_
    // set and only leaves the mark; with nothing open it asks for the list at once.
    closeDetail();
    auto type = payload.find("type");
    if (type == payload.end()) return;
    // The notice on top of the screen told it and opens the match when tapped; the list shows it.
    if (type->second != "newChatMessage") recargarPartidas();
}

bool PartidasScene::abrePartida(const std::string& gameId) {
    if (saliendo_ || blocked_) return true;
    // An open panel is put away first, since the board is going to take its place.
    closeDetail();
    getPartida(gameId);
    return true;
}

// What came while the lobby was not showing, told once when it opens.
void PartidasScene::muestraAvisosPendientes() {
    const std::vector<velmorix::nb::AvisoPendiente> avisos =
        velmorix::nb::sharedInstance()->takeAvisosPendientes();
    if (avisos.empty()) return;
    if (avisos.size() == 1) {
        // The id is copied because the list of notices is gone by the time the player taps.
        const std::string id = avisos.front().gameId;
        velmorix::Aviso::mostrar(avisos.front().texto, [id] { velmorix::avisos::abrirPartida(id); });
        return;
    }
    // Several notices are summed up by kind in one message. Other kinds are not counted.
    int turnos = 0, invitaciones = 0, finales = 0;
    for (const auto& a : avisos) {
        if (a.tipo == "newTurn") ++turnos;
        if (a.tipo == "newMatch") ++invitaciones;
        if (a.tipo == "endMatch") ++finales;
    }
    std::vector<std::string> partes;
    // Adds a part only for a count above zero and picks singular or plural: 1 gives "1 turno", 2
    // gives "2 turnos".
    auto cuenta = [&partes](int n, const char* uno, const char* varios) {
        if (n > 0) partes.push_back(std::to_string(n) + " " + (n == 1 ? uno : varios));
    };
    cuenta(turnos, "turno", "turnos");
    cuenta(invitaciones, "invitación", "invitaciones");
    cuenta(finales, "partida terminada", "partidas terminadas");
    std::string texto = "Mientras no estabas: ";
    // The last part is joined with " y " and those before it with commas: 2 turns, 1 invitation
    // and 1 ended match read "2 turnos, 1 invitación y 1 partida terminada".
    for (size_t i = 0; i < partes.size(); ++i)
        texto += (i == 0 ? "" : i + 1 == partes.size() ? " y " : ", ") + partes[i];
    velmorix::Aviso::mostrar(texto);
}

// Leaving

void PartidasScene::openTablero(const rapidjson::Value& partida) {
    // Input is blocked before the board is built, so a second tap cannot open another one. If no
    // board comes out, the block is lifted and the lobby goes on as before.
    blocked_ = true;
    ModalAlert::block(this);
    engine::Scene* scene = velmorix::createScreenScene("TableroScene");
    // The board is expected as the first child of the new scene; the cast gives null if something
    // else is there.
    auto* tablero = scene && !scene->getChildren().empty()
                        ? dynamic_cast<TableroScene*>(scene->getChildren().front())
                        : nullptr;
    if (!tablero) {
        blocked_ = false;
        ModalAlert::unblock(this);
        return;
    }
    quindal::Quindal::sharedInstance()->setLastScene("PartidasScene");
    // The match is handed over before the scenes change, while the document that partida refers to
    // is still alive.
    tablero->createRemoteGame(partida);
    // Set once nothing more can fail; from here on, answers still on their way are ignored.
    saliendo_ = true;
    leave();
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(velmorix::kScreenFadeSeconds, scene));
}

// Here saliendo_ is set before the screen is loaded, so when loading fails it has to be taken back
// along with the block; otherwise the lobby would ignore its buttons.
void PartidasScene::goToMenu() {
    blocked_ = true;
    ModalAlert::block(this);
    saliendo_ = true;
    leave();
    if (velmorix::loadScreen("MainScene", velmorix::kScreenFadeSeconds)) return;
    saliendo_ = false;
    blocked_ = false;
    ModalAlert::unblock(this);
}

// The device's back key takes the same path as the button on screen, click included.
void PartidasScene::keyBackClicked() {
    onBackPressed(nullptr);
}

void PartidasScene::onBackPressed(engine::Ref*) {
    if (saliendo_) return;
    playButtonSound();
    goToMenu();
}

void PartidasScene::onExitPressed(engine::Ref*) {
    if (saliendo_) return;
    playButtonSound();
    ModalAlert::ask("¿Deseas cerrar la sesión\ny salir?", this, this,
                    ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackCerrarSesionSi), nullptr);
}

void PartidasScene::onModalAlertCallbackCerrarSesionSi() {
    if (saliendo_) return;
    NimboSDKFacebook* facebook = NimboSDKFacebook::sharedFacebook();
    // The Facebook session is closed only when there is a token, and before the account itself is
    // logged out.
    if (facebook->getAccessToken()) facebook->closeSessionAndClearTokenInformation();
    runSequence(velmorix::kLoadingIn);
    NimboSDKUser::logoutUser(this, NIMBO_BOOL_HANDLER(PartidasScene::onNimboCallbackLogoutEnded));
}

// The result is not looked at: the account is forgotten on the device even when the server could
// not be told. That happens before goToMenu, so the menu opens without a player.
void PartidasScene::onNimboCallbackLogoutEnded(bool) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    velmorix::forgetStoredAccount(false);
    velmorix::nb::sharedInstance()->removeMe();
    goToMenu();
}
