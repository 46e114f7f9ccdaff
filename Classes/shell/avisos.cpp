/*
 * Turns a push payload into what the player sees and what the shared nb cache remembers. alRecibir
 * updates the matches awaiting a move and the badge, shows a notice, and records news for the
 * lobby when the screen on show does not list matches. A tap on the notice leads to abrirPartida,
 * which tries that screen first and otherwise leaves the match id in nb and loads the lobby.
 */
#include "shell/avisos.h"

#include "Velmorix.h"
#include "engine/director.h"
#include "shell/aviso.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/push_delegate.h"
#include "shell/screens.h"

namespace velmorix::avisos {

namespace {

// A missing key reads as empty text, so callers only test for empty.
std::string valor(const NimboPushDictionary& p, const char* key) {
    auto it = p.find(key);
    return it != p.end() ? it->second : std::string();
}

engine::Node* pantalla() {
    if (!engine::Director::exists()) return nullptr;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    return scene && !scene->getChildren().empty() ? scene->getChildren().front() : nullptr;
}

}  // namespace

// The payload's own alert text comes first. A type without a text here, such as "otherTurn", gives
// an empty string: the count still changes but no notice appears.
std::string texto(const NimboPushDictionary& payload) {
    const std::string alert = valor(payload, "alert");
    if (!alert.empty()) return alert;
    const std::string tipo = valor(payload, "type");
    if (tipo == "newTurn") return "¡Te toca tirar!";
    if (tipo == "newMatch") return "Tienes una partida nueva";
    if (tipo == "endMatch") return "Una partida ha terminado";
    if (tipo == "newChatMessage") return "Tienes un mensaje nuevo";
    return "";
}

void actualizaContador() {
    setBadgeNumber(nb::sharedInstance()->esperandoCount());
}

void turnoEnviado(const std::string& gameId) {
    nb::sharedInstance()->removeEsperando(gameId);
    actualizaContador();
}

void alRecibir(const NimboPushDictionary& payload, PushDelegate* screen) {
    const std::string tipo = valor(payload, "type");
    const std::string id = valor(payload, "gameId");
    nb* cache = nb::sharedInstance();
    if (!id.empty()) {
        if (tipo == "newTurn") cache->addEsperando(id);
        if (tipo == "endMatch" || tipo == "otherTurn") cache->removeEsperando(id);
        // A match that ended moved the players' experience and coins: the profile is read again.
        if (tipo == "endMatch") cache->setReload(true);
        actualizaContador();
    }
    const std::string t = texto(payload);
    if (t.empty()) return;
    // The id is captured by value because the tap comes after the payload may be gone. Without an
    // id, a tap just closes the notice.
    Aviso::mostrar(
        t, id.empty() ? std::function<void()>() : [id] { abrirPartida(id); });
    if (!screen || !screen->muestraPartidas()) {
        if (tipo == "newTurn" || tipo == "newMatch" || tipo == "endMatch")
            cache->addAvisoPendiente({tipo, id, t});
        // The lobby fetches its list again when it opens.
        cache->setReloadPartidas(true);
    }
}

void abrirPartida(const std::string& gameId) {
    engine::Node* screen = pantalla();
    if (auto* d = dynamic_cast<PushDelegate*>(screen); d && d->abrePartida(gameId)) return;
    if (!nb::sharedInstance()->getMe()) return;
    // The id is stored before the lobby loads, so it is there when that screen starts.
    nb::sharedInstance()->setPartidaPedida(gameId);
    if (screen) ModalAlert::block(screen);
    loadScreen("PartidasScene", kScreenFadeSeconds);
}

}  // namespace velmorix::avisos
