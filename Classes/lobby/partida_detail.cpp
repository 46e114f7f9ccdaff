/*
 * Shows one match in detail and runs what can be done with it: open its board, replay it, delete
 * it, check its dice or load it by id. rowTouched and getPartida copy a match into selected_, and
 * the later handlers work from that copy, so it stays usable when the list is reloaded. fillDetail
 * redraws the panel from selected_ and ends with the parts that depend on the player's coins,
 * friends and the dice data. Backend answers arrive in callbacks, which first check that the lobby
 * is not being left.
 */
#include "lobby/partida_detail.h"

#include <algorithm>

#include "engine/audio.h"
#include "engine/control_button.h"
#include "lobby/dados_justos.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas.h"
#include "match/documentos_online.h"
#include "nimbo_sdk_data.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"

namespace lobby {

namespace {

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
    // A missing preferences object or reward counts as a pot of 0, which gives no text.
    auto prefs = p.FindMember("preferences");
    const long long bote = prefs != p.MemberEnd() && prefs->value.IsObject()
                               ? qjson::lenientInt(prefs->value, "reward").value_or(0)
                               : 0;
    if (bote <= 0 || terminada(p)) return "";
    for (const char* color : quindal::kColorNames) {
        if (!esDe(entrada(p, color), uid)) continue;
        // With a reward of 100, a result of 100 reads "Juegas por 100 monedas"; a result of 60
        // sets noCubre and reads "juegas por 60 de 100". The first color that belongs to the
        // player decides.
        const long long juega = online::monedasEnJuego(p, color, coins);
        *noCubre = juega < bote;
        if (!*noCubre) return "Juegas por " + std::to_string(juega) + " monedas";
        return "No cubres la apuesta: juegas por " + std::to_string(juega) + " de " + std::to_string(bote) +
               " monedas";
    }
    return "";
}

}  // namespace

// Every color has its own set of nodes, named by the color plus a suffix. A node that has not been
// bound is expected to be null, which is why the filling code tests each one.
engine::BindResult PartidaDetail::bind(const std::string& name, engine::Node* node) {
    engine::MemberMatch m(name, node);
    m.bind("partidaPanel", panel_)
        .bind("jugadoresLabel", jugadoresLabel_)
        .bind("partidaCreatorLabel", creatorLabel_)
        .bind("turnoTitleLabel", turnoTitleLabel_)
        .bind("turnoLabel", turnoLabel_)
        .bind("dadosJustosTitle", dadosJustosTitle_)
        .bind("dadosJustosLabel", dadosJustosLabel_);
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const std::string color = quindal::kColorNames[c];
        DetalleColor& d = detalle_[c];
        m.bind((color + "Foto").c_str(), d.foto)
            .bind((color + "Nickname").c_str(), d.nickname)
            .bind((color + "Location").c_str(), d.location)
            .bind((color + "Coins").c_str(), d.coins)
            .bind((color + "CoinsIcon").c_str(), d.coinsIcon)
            .bind((color + "Xp").c_str(), d.xp)
            .bind((color + "XpIcon").c_str(), d.xpIcon)
            .bind((color + "AddFriend").c_str(), d.addFriend);
    }
    return m.result();
}

void PartidaDetail::build() {
    if (panel_) panel_->setVisible(false);
}

// A match waiting for the player's move skips the detail and goes straight to the board. For any
// other, the panel is filled before its opening animation starts, so it does not appear with the
// previous match's data.
void PartidaDetail::rowTouched(const rapidjson::Value& partida) {
    // A deep copy into selected_'s own allocator, so the panel does not depend on the list's
    // record staying alive.
    selected_.CopyFrom(partida, selected_.GetAllocator());
    if (esperaMiTurno(selected_, uidDe(frame_.cache().getMe()))) {
        playButtonSound();
        if (links.openTablero) links.openTablero(selected_);
        return;
    }
    fillDetail();
    frame_.setActionButtonsEnabled(false);
    playButtonSound();
    frame_.runSequence("PartidaIn");
}

void PartidaDetail::fillDetail() {
    const rapidjson::Value& p = selected_;
    const std::optional<std::string> uid = uidDe(frame_.cache().getMe());
    setLabel(jugadoresLabel_,
             "Número de jugadores: " + std::to_string(qjson::lenientInt(p, "players").value_or(0)));
    const rapidjson::Value* creator = entrada(p, "creator");
    if (creatorLabel_) {
        creatorLabel_->setColor(
            lobbyui::tinte(creator ? qjson::lenientText(*creator, "color").value_or("") : ""));
        lobbyui::setShadowedText(creatorLabel_,
                                 creator ? qjson::lenientText(*creator, "nickname").value_or("") : "");
        lobbyui::adaptWidth(creatorLabel_, kAnchoNombreDetalle, 1);
    }
    // The same entry serves both titles: the player to move while the match goes on, the winner
    // once it is over. A finished match without that entry is shown as cancelled.
    const rapidjson::Value* turno = entradaTurno(p);
    const std::string turnColor = qjson::lenientText(p, "turn").value_or("");
    const bool acabada = terminada(p);
    setLabel(turnoTitleLabel_, acabada ? "Ganador:" : "Tiene el turno:");
    if (turnoLabel_) {
        if (turno) {
            turnoLabel_->setColor(lobbyui::tinte(turnColor));
            lobbyui::setShadowedText(turnoLabel_, qjson::lenientText(*turno, "nickname").value_or(""));
        } else {
            turnoLabel_->setColor(kBlanco);
            lobbyui::setShadowedText(turnoLabel_, acabada ? "Partida cancelada" : "");
        }
        lobbyui::adaptWidth(turnoLabel_, kAnchoNombreDetalle, 1);
    }
    // The title has to agree with onVerPressed, which makes the same terminada test to choose
    // between the board and a replay.
    if (engine::ControlButton* ver = frame_.button("verButton"))
        ver->setTitleForState(acabada ? "Jugar otra vez" : "Ver", engine::ControlState::Normal);
    // The creator may delete a finished match; a match with no turn entry, such as a cancelled
    // one, offers the button to whoever is looking.
    show(frame_.button("eliminarButton"), (esDe(creator, uid) && acabada) || !turno);
    for (int c = 0; c < quindal::kColorCount; ++c) {
        DetalleColor& d = detalle_[c];
        const rapidjson::Value* e = entrada(p, quindal::kColorNames[c]);
        // Everything is hidden first, so a color nobody plays shows nothing from the match seen
        // before. Only the name, location and photo are shown again below; the coins and xp get
        // their text but stay hidden, and setAddFriendButtons decides on the friend button.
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
            // The location starts from a scale of 0.65 and only shrinks from there, while the
            // nickname starts from 1.
            lobbyui::adaptWidth(d.location, kAnchoLocation, kEscalaLocation);
            d.location->setVisible(true);
        }
        if (d.foto) {
            // The panel is reused for one match after another, so what the last one left on the
            // photo is removed before the new face is put there.
            d.foto->removeAllChildren();
            velmorix::createProfileThumbnail(d.foto, qjson::lenientText(*e, "uid").value_or(""), e);
            d.foto->setColor(lobbyui::tinte(quindal::kColorNames[c]));
            d.foto->setVisible(true);
        }
        setLabel(d.coins, std::to_string(qjson::lenientInt(*e, "coins").value_or(0)));
        setLabel(d.xp, std::to_string(qjson::lenientInt(*e, "xp").value_or(0)));
    }
    // These come after the loop because it hides the friend buttons that setAddFriendButtons may
    // show again.
    muestraJuegasPor();
    setAddFriendButtons();
    fillDadosJustos();
}

void PartidaDetail::fillDadosJustos() {
    // The dice can be checked only once the match is over and if it carries the data for it; the
    // title, button and text appear or hide together.
    const bool justos = terminada(selected_) && tieneDadosJustos(selected_);
    show(dadosJustosTitle_, justos);
    show(frame_.button("comprobarButton"), justos);
    if (dadosJustosLabel_) {
        dadosJustosLabel_->setString(textoDadosJustos(selected_));
        lobbyui::adaptWidth(dadosJustosLabel_, kAnchoDadosJustos, 1);
        // Must follow adaptWidth, which makes the label visible; in the other order the text would
        // show for matches that have no dice to check.
        dadosJustosLabel_->setVisible(justos);
    }
}

void PartidaDetail::onComprobarPressed(engine::Ref*) {
    if (frame_.leaving() || !tieneDadosJustos(selected_)) return;
    playButtonSound();
    // The array's size is also the offset of the next page, so it has to be emptied before the
    // first request or a second check would begin partway through.
    turnosComprobar_.SetArray();
    frame_.runSequence(velmorix::kLoadingIn);
    pedirTurnosComprobar();
}

// Asks for one page of the match's turns, starting after those already gathered. The callback
// calls it again while pages come back full, and the loading animation started by
// onComprobarPressed stays on throughout.
void PartidaDetail::pedirTurnosComprobar() {
    const std::string id = qjson::lenientText(selected_, "_id").value_or("");
    // The id is placed between quotes inside the query text, so one that does not pass the check
    // sends no request. The loading animation has to be closed here, as no callback will come to
    // do it.
    if (!esIdSeguro(id)) {
        frame_.runSequence(velmorix::kLoadingOut);
        return;
    }
    NimboSDKData::search("Turnos", "{'game':'" + id + "'}", kTurnosPorPagina, "{'version':1}",
                         static_cast<int>(turnosComprobar_.Size()), this,
                         NIMBO_DATA_HANDLER(PartidaDetail::onNimboCallbackTurnosComprobarEnded));
}

void PartidaDetail::onNimboCallbackTurnosComprobarEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    // One failed page ends the whole check; the turns gathered so far are not judged on their own.
    if (!ok || !answer || !answer->IsArray()) {
        frame_.runSequence(velmorix::kLoadingOut);
        frame_.tell("Se ha producido un error cargando los turnos de la partida");
        return;
    }
    const rapidjson::SizeType leidos = answer->Size();
    // Each turn is deep-copied into turnosComprobar_'s allocator, so it does not depend on the
    // answer, and the pages add up in the order they arrive.
    for (auto& t : answer->GetArray())
        turnosComprobar_.PushBack(rapidjson::Value(t, turnosComprobar_.GetAllocator()),
                                  turnosComprobar_.GetAllocator());
    // A full page may have more behind it.
    if (leidos == static_cast<rapidjson::SizeType>(kTurnosPorPagina)) {
        pedirTurnosComprobar();
        return;
    }
    frame_.runSequence(velmorix::kLoadingOut);
    frame_.tell(comprobarDados(selected_, turnosComprobar_).mensaje);
}

void PartidaDetail::muestraJuegasPor() {
    if (!panel_) return;
    // The label is not in the scene file's bindings: it is created on the first fill and found by
    // its name on later ones, so only one is ever added to the panel.
    auto* label = dynamic_cast<engine::Label*>(panel_->getChildByName(kJuegasPor));
    if (!label) {
        label = engine::Label::create("", "Helvetica-Bold", 11);
        if (!label) return;
        label->setName(kJuegasPor);
        label->setPosition(panel_->getContentSize().width / 2, kJuegasPorY);
        panel_->addChild(label);
    }
    const rapidjson::Value* me = frame_.cache().getMe();
    bool noCubre = false;
    // A negative balance counts as 0 coins before the stake is compared with it.
    label->setString(textoJuegasPor(selected_, uidDe(me), std::max(0LL, monedas(me)), &noCubre));
    label->setColor(noCubre ? kColorNoCubre : kColorJuegasPor);
    lobbyui::adaptWidth(label, kAnchoJuegasPor, 1);
    // Set last because adaptWidth shows the label; an empty text, as for a finished match, hides
    // it.
    label->setVisible(!label->getString().empty());
}

void PartidaDetail::setAddFriendButtons() {
    // Until a match has been chosen selected_ is not an object, and there are no entries to look
    // up.
    if (!selected_.IsObject()) return;
    velmorix::nb& cache = frame_.cache();
    const std::optional<std::string> uid = uidDe(cache.getMe());
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const rapidjson::Value* e = entrada(selected_, quindal::kColorNames[c]);
        const std::optional<std::string> suyo = e ? qjson::lenientText(*e, "uid") : std::nullopt;
        // Offered for a color someone plays, unless that someone is the player or already a
        // friend.
        show(detalle_[c].addFriend, e && !esDe(e, uid) && !cache.getFriend(suyo));
    }
}

void PartidaDetail::onVerPressed(engine::Ref*) {
    if (frame_.leaving() || !selected_.IsObject()) return;
    playButtonSound();
    if (!terminada(selected_)) {
        if (links.openTablero) links.openTablero(selected_);
        return;
    }
    jugarOtraVez(selected_);
}

void PartidaDetail::jugarOtraVez(const rapidjson::Value& terminada) {
    // onVerPressed passes selected_ itself, and rapidjson does not allow copying a value onto
    // itself. Any other match is copied first, because a replay may keep pointers into the record,
    // as NuevaPartidaPanel::jugarOtraVez does, so selected_ has to stay unchanged until the
    // request is over.
    if (&terminada != &selected_) selected_.CopyFrom(terminada, selected_.GetAllocator());
    if (links.replay) links.replay(selected_);
}

void PartidaDetail::onEliminarPressed(engine::Ref*) {
    if (frame_.leaving()) return;
    playButtonSound();
    // Deletion waits for the player's yes; the other answer has no handler, so the panel simply
    // stays as it is.
    ModalAlert::ask("Si borras la partida también se borrará de tus amigos.\n¿Quieres continuar?",
                    &frame_.screen(), this, ENGINE_CALLFUNC(PartidaDetail::onModalAlertCallbackEliminarSi),
                    nullptr);
}

void PartidaDetail::onModalAlertCallbackEliminarSi() {
    if (frame_.leaving() || !selected_.IsObject()) return;
    frame_.runSequence("DeleteIn");
    NimboSDKData::remove(kPartidas, qjson::lenientText(selected_, "_id").value_or(""), this,
                         NIMBO_BOOL_HANDLER(PartidaDetail::onNimboCallbackEliminarEnded));
}

void PartidaDetail::onNimboCallbackEliminarEnded(bool ok) {
    if (frame_.leaving()) return;
    frame_.runSequence("DeleteOut");
    // On failure the panel stays open with the same selected_, so the player can try again.
    if (!ok) {
        frame_.tell("Se ha producido un error borrando la partida");
        return;
    }
    ModalAlert::tell("Se ha borrado la partida correctamente", &frame_.screen(), this,
                     ENGINE_CALLFUNC(PartidaDetail::onModalAlertCallbackEliminadaOk));
}

void PartidaDetail::onModalAlertCallbackEliminadaOk() {
    if (frame_.leaving()) return;
    // The list still holds the deleted match, so a reload is marked before the panel closes.
    frame_.markReload();
    frame_.closePanel();
}

// Opens a match known only by its id: the answer replaces selected_ and the board opens without
// passing through the detail panel.
void PartidaDetail::getPartida(const std::string& id) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingIn);
    NimboSDKData::get(kPartidas, id, this, NIMBO_DATA_HANDLER(PartidaDetail::onNimboCallbackGetPartidaEnded));
}

void PartidaDetail::onNimboCallbackGetPartidaEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    if (ok && answer && answer->IsObject()) {
        // selected_ is replaced only by a valid answer; a failed load keeps the match that was
        // there.
        selected_.CopyFrom(*answer, selected_.GetAllocator());
        if (links.openTablero) links.openTablero(selected_);
    } else {
        ModalAlert::tell("Se ha producido un error cargando la partida", &frame_.screen(), this,
                         ENGINE_CALLFUNC(PartidaDetail::onModalAlertCallbackPartidaErrorOk));
    }
    // Reached after success and failure alike; only leaving the lobby skips it.
    if (links.reloadPartidas) links.reloadPartidas();
}

void PartidaDetail::onModalAlertCallbackPartidaErrorOk() {
    if (frame_.fetchPartidas) frame_.fetchPartidas();
}

}  // namespace lobby
