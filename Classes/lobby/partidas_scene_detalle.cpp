// Match actions: a tapped row opens the match or its detail panel; from the panel the match is seen,
// played again or deleted; notifications lead to a question or a reload; back and close session.
#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/transition.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas_scene.h"
#include "match/tablero_scene.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"
#include "rules/quindal.h"
#include "shell/aviso.h"
#include "shell/avisos.h"
#include "shell/lenient.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"

namespace {

constexpr float kAnchoNombreDetalle = 200;
constexpr float kAnchoNickname = 125;
constexpr float kAnchoLocation = 120;
constexpr float kEscalaLocation = 0.65f;
const engine::Color3B kBlanco{255, 255, 255};

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

void setLabel(engine::Label* label, const std::string& text) {
    if (label) label->setString(text);
}

void show(engine::Node* n, bool on) {
    if (n) n->setVisible(on);
}

}  // namespace

void PartidasScene::cellTouched(engine::TableView* table, engine::TableViewCell* cell) {
    if (saliendo_ || !cell) return;
    if (table == amigosTable_) {
        amigoTocado(cell);
        return;
    }
    if (table != partidasTable_) return;
    const std::vector<const rapidjson::Value*> partidas = velmorix::nb::sharedInstance()->getPartidas();
    const unsigned idx = cell->getIdx();
    if (partidas.empty() || idx >= partidas.size()) return;
    selected_.CopyFrom(*partidas[partidas.size() - 1 - idx], selected_.GetAllocator());
    if (lobby::esperaMiTurno(selected_, lobby::uidDe(velmorix::nb::sharedInstance()->getMe()))) {
        playButtonSound();
        openTablero(selected_);
        return;
    }
    fillDetail();
    setActionButtonsEnabled(false);
    playButtonSound();
    runSequence("PartidaIn");
}

void PartidasScene::fillDetail() {
    const rapidjson::Value& p = selected_;
    const std::optional<std::string> uid = lobby::uidDe(velmorix::nb::sharedInstance()->getMe());
    setLabel(jugadoresLabel_, "Número de jugadores: " + std::to_string(velmorix::memberInt(p, "players")));
    if (creatorLabel_) {
        const rapidjson::Value* creator = lobby::entrada(p, "creator");
        creatorLabel_->setString(creator ? velmorix::memberText(*creator, "nickname").value_or("") : "");
        creatorLabel_->setColor(
            lobbyui::tinte(creator ? velmorix::memberText(*creator, "color").value_or("") : ""));
        lobbyui::adaptWidth(creatorLabel_, kAnchoNombreDetalle, 1);
    }
    const rapidjson::Value* turno = lobby::entradaTurno(p);
    const std::string turnColor = velmorix::memberText(p, "turn").value_or("");
    const bool terminada = lobby::terminada(p);
    setLabel(turnoTitleLabel_, terminada ? "Ganador:" : "Tiene el turno:");
    if (turnoLabel_) {
        if (turno) {
            turnoLabel_->setString(velmorix::memberText(*turno, "nickname").value_or(""));
            turnoLabel_->setColor(lobbyui::tinte(turnColor));
        } else {
            turnoLabel_->setString(terminada ? "Partida cancelada" : "");
            turnoLabel_->setColor(kBlanco);
        }
        lobbyui::adaptWidth(turnoLabel_, kAnchoNombreDetalle, 1);
    }
    if (engine::ControlButton* ver = getButton("verButton"))
        ver->setTitleForState(terminada ? "Jugar otra vez" : "Ver", engine::ControlState::Normal);
    const rapidjson::Value* creator = lobby::entrada(p, "creator");
    show(getButton("eliminarButton"), (lobby::esDe(creator, uid) && terminada) || !turno);
    for (int c = 0; c < quindal::kColorCount; ++c) {
        DetalleColor& d = detalle_[c];
        const rapidjson::Value* e = lobby::entrada(p, quindal::kColorNames[c]);
        for (engine::Node* n :
             {static_cast<engine::Node*>(d.nickname), static_cast<engine::Node*>(d.location),
              static_cast<engine::Node*>(d.foto), static_cast<engine::Node*>(d.coins), d.coinsIcon,
              static_cast<engine::Node*>(d.xp), d.xpIcon, d.addFriend})
            show(n, false);
        if (!e) continue;
        if (d.nickname) {
            d.nickname->setString(velmorix::memberText(*e, "nickname").value_or(""));
            lobbyui::adaptWidth(d.nickname, kAnchoNickname, 1);
            d.nickname->setVisible(true);
        }
        if (d.location) {
            d.location->setString(velmorix::memberText(*e, "location").value_or(""));
            lobbyui::adaptWidth(d.location, kAnchoLocation, kEscalaLocation);
            d.location->setVisible(true);
        }
        if (d.foto) {
            d.foto->removeAllChildren();
            velmorix::createProfileThumbnail(d.foto, velmorix::memberText(*e, "uid").value_or(""));
            d.foto->setColor(lobbyui::tinte(quindal::kColorNames[c]));
            d.foto->setVisible(true);
        }
        setLabel(d.coins, std::to_string(velmorix::memberInt(*e, "coins")));
        setLabel(d.xp, std::to_string(velmorix::memberInt(*e, "xp")));
    }
    setAddFriendButtons();
}

void PartidasScene::setAddFriendButtons() {
    if (!selected_.IsObject()) return;
    const std::optional<std::string> uid = lobby::uidDe(velmorix::nb::sharedInstance()->getMe());
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const rapidjson::Value* e = lobby::entrada(selected_, quindal::kColorNames[c]);
        const std::optional<std::string> suyo = e ? velmorix::memberText(*e, "uid") : std::nullopt;
        show(detalle_[c].addFriend,
             e && !lobby::esDe(e, uid) && !velmorix::nb::sharedInstance()->getFriend(suyo));
    }
}

void PartidasScene::onCloseDetailPressed(engine::Ref*) {
    if (openPanel_.empty()) return;
    playButtonSound();
    closeDetail();
}

void PartidasScene::closeDetail() {
    if (openPanel_.empty()) return;
    const std::string sequence = openPanel_ == "Partida" ? "PartidaOut" : "ProfileOut";
    openPanel_.clear();
    cerrandoPanel_ = true;
    runSequence(sequence);
}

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
                 ? static_cast<int>(velmorix::memberInt(prefs->value, "dices"))
                 : 0;
    if (dados_ != 1 && dados_ != 2) dados_ = 1;
    // What the finished match played for per player, not its whole pot.
    apuesta_ = lobby::apuestaDeRevancha(selected_);
    huecos_.fill(nullptr);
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

void PartidasScene::onModalAlertCallbackEliminarSi() {
    if (saliendo_ || !selected_.IsObject()) return;
    runSequence("DeleteIn");
    NimboSDKData::remove(lobby::kPartidas, velmorix::memberText(selected_, "_id").value_or(""), this,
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
    reloadMark_ = true;
    closeDetail();
}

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
    scheduleOnce(
        [self, payload](float) {
            if (PartidasScene* s = self.get()) s->processNotification(payload);
        },
        0, "PartidasScene.notificacion");
}

void PartidasScene::processNotification(const NimboPushDictionary& payload) {
    if (saliendo_) return;
    lastNotification_ = payload;
    closeDetail();
    auto type = payload.find("type");
    if (type == payload.end()) return;
    // The notice on top of the screen told it and opens the match when tapped; the list shows it.
    if (type->second != "newChatMessage") recargarPartidas();
}

bool PartidasScene::abrePartida(const std::string& gameId) {
    if (saliendo_ || blocked_) return true;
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
        const std::string id = avisos.front().gameId;
        velmorix::Aviso::mostrar(avisos.front().texto, [id] { velmorix::avisos::abrirPartida(id); });
        return;
    }
    int turnos = 0, invitaciones = 0, finales = 0;
    for (const auto& a : avisos) {
        if (a.tipo == "newTurn") ++turnos;
        if (a.tipo == "newMatch") ++invitaciones;
        if (a.tipo == "endMatch") ++finales;
    }
    std::vector<std::string> partes;
    auto cuenta = [&partes](int n, const char* uno, const char* varios) {
        if (n > 0) partes.push_back(std::to_string(n) + " " + (n == 1 ? uno : varios));
    };
    cuenta(turnos, "turno", "turnos");
    cuenta(invitaciones, "invitación", "invitaciones");
    cuenta(finales, "partida terminada", "partidas terminadas");
    std::string texto = "Mientras no estabas: ";
    for (size_t i = 0; i < partes.size(); ++i)
        texto += (i == 0 ? "" : i + 1 == partes.size() ? " y " : ", ") + partes[i];
    velmorix::Aviso::mostrar(texto);
}

// Leaving

void PartidasScene::openTablero(const rapidjson::Value& partida) {
    blocked_ = true;
    ModalAlert::block(this);
    engine::Scene* scene = velmorix::createScreenScene("TableroScene");
    auto* tablero = scene && !scene->getChildren().empty()
                        ? dynamic_cast<TableroScene*>(scene->getChildren().front())
                        : nullptr;
    if (!tablero) {
        blocked_ = false;
        ModalAlert::unblock(this);
        return;
    }
    quindal::Quindal::sharedInstance()->setLastScene("PartidasScene");
    tablero->createRemoteGame(partida);
    saliendo_ = true;
    leave();
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(velmorix::kScreenFadeSeconds, scene));
}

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
    if (facebook->getAccessToken()) facebook->closeSessionAndClearTokenInformation();
    runSequence(velmorix::kLoadingIn);
    NimboSDKUser::logoutUser(this, NIMBO_BOOL_HANDLER(PartidasScene::onNimboCallbackLogoutEnded));
}

void PartidasScene::onNimboCallbackLogoutEnded(bool) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    velmorix::forgetStoredAccount(false);
    velmorix::nb::sharedInstance()->removeMe();
    goToMenu();
}
