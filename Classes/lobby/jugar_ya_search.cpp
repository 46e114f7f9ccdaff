/*
 * Asks the server for a random match and shows the search while it lasts. The request's id in the
 * store is what says a search is on, and muestraBusqueda draws the button or the search block from
 * it, so it has to run after each change of that id. A press creates the request and its answer
 * stores the id; cancelling deletes the request, and compruebaBusqueda asks whether it still
 * exists. A 404 to either of these also ends the search here. The time shown is worked out from
 * the stored start, not counted up in memory.
 */
#include "lobby/jugar_ya_search.h"

#include <ctime>

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/label.h"
#include "engine/scheduler.h"
#include "lobby/partidas.h"
#include "nimbo_request.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "shell/aviso.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/panel.h"

namespace lobby {

namespace {

const char* const kClavePeticion = "peticionAleatoria";
const char* const kClaveDesde = "peticionAleatoriaDesde";
const char* const kNombreBloque = "buscandoBlock";
const char* const kNombreTexto = "buscandoLabel";
const char* const kNombreCancelar = "cancelarBusquedaButton";
const char* const kClaveReloj = "PartidasScene.busqueda";
constexpr int kNoEncontrado = 404;
constexpr float kTamanoTextoBusqueda = 14;
constexpr float kTamanoTextoCancelar = 13;
constexpr float kSeparacionBusqueda = 6;

}  // namespace

// Minutes are not carried into hours and seconds are padded to two digits: 65 gives "1:05" and
// 3600 gives "60:00". A negative wait, which a clock set back during the search would give, shows
// as "0:00".
std::string JugarYaSearch::textoBusqueda(long long segundos) {
    if (segundos < 0) segundos = 0;
    const long long m = segundos / 60, s = segundos % 60;
    return "Buscando jugadores… " + std::to_string(m) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

// A missing key and an empty id both come back as "", which isBuscando reads as no search.
std::string JugarYaSearch::peticionGuardada() const {
    return frame_.store().getItem(kClavePeticion).value_or("");
}

void JugarYaSearch::olvidaPeticion() {
    frame_.store().removeItem(kClavePeticion);
    frame_.store().removeItem(kClaveDesde);
}

bool JugarYaSearch::isBuscando() const {
    return !peticionGuardada().empty();
}

void JugarYaSearch::onJugarYaPressed(engine::Ref* sender) {
    // One search at a time.
    if (frame_.leaving() || isBuscando()) return;
    // Passing null starts the search without the button sound.
    if (sender) engine::AudioEngine::getInstance()->playEffect(kButtonSound);
    rapidjson::Document doc =
        peticionAleatoria(frame_.cache().getMe(), NimboRequest::getCurrentDate(), std::time(nullptr));
    frame_.runSequence(velmorix::kLoadingIn);
    velmorix::publishEvent("Game", "RandomGame", 1);
    // The id is stored only when the answer arrives, so isBuscando() is still false here; the
    // block that runSequence has just set covers the wait.
    NimboSDKData::create(kPartidasAleatorias, &doc, this,
                         NIMBO_DATA_HANDLER(JugarYaSearch::onNimboCallbackRandomGameEnded));
}

void JugarYaSearch::onNimboCallbackRandomGameEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    if (!ok) {
        frame_.tell("Se ha producido un error buscando jugadores.");
        return;
    }
    // The search shows in place of the button until a match is found or it is cancelled; the notice
    // says what happens next without stopping the player.
    if (answer && answer->IsObject()) empiezaBusqueda(*answer);
    velmorix::Aviso::mostrar("¡Buscando jugadores! Te avisaremos cuando empiece la partida.");
    if (frame_.fetchPartidas) frame_.fetchPartidas();
}

void JugarYaSearch::empiezaBusqueda(const rapidjson::Value& peticion) {
    const std::string id = qjson::lenientText(peticion, "_id").value_or("");
    // Without an id the request could be neither cancelled nor looked up later, so no search is
    // recorded and the button stays.
    if (id.empty()) return;
    frame_.store().setItem(kClavePeticion, id);
    // The start is kept as clock time in seconds, so a search taken up again on a later visit
    // shows its full wait instead of starting from zero.
    frame_.store().setItem(kClaveDesde, std::to_string(std::time(nullptr)));
    muestraBusqueda();
}

// Brings the scene into line with the store and can be called repeatedly. The block is looked up
// by name among the button's siblings and built only when a search needs it and none is there;
// after that only its visibility changes. Until the button is bound and has a parent, nothing
// happens.
void JugarYaSearch::muestraBusqueda() {
    engine::ControlButton* jugarYa = frame_.button("jugarYaButton");
    if (!jugarYa || !jugarYa->getParent()) return;
    engine::Node* bloque = jugarYa->getParent()->getChildByName(kNombreBloque);
    const bool buscando = isBuscando();
    if (!bloque && buscando) {
        bloque = engine::Node::create();
        bloque->setName(kNombreBloque);
        // Size, anchor and position are copied from the button, so the block covers the same
        // rectangle. The label is anchored at its bottom centre and sits 6 above the block's top
        // edge.
        const engine::Size js = jugarYa->getContentSize();
        bloque->setContentSize(js);
        bloque->setAnchorPoint(jugarYa->getAnchorPoint());
        bloque->setPosition(jugarYa->getPosition());
        // The time waited over "Cancelar", which takes the button's place.
        engine::Label* texto =
            engine::Label::create(textoBusqueda(0), "Helvetica-Bold", kTamanoTextoBusqueda);
        texto->setName(kNombreTexto);
        texto->setColor(engine::Color3B::white());
        texto->setAnchorPoint({0.5f, 0});
        texto->setPosition(js.width / 2, js.height + kSeparacionBusqueda);
        bloque->addChild(texto);
        // Should the cancel button outlive this object, the weak reference comes back null and the
        // press does nothing.
        engine::WeakRef<JugarYaSearch> self(this);
        engine::ControlButton* cancelar =
            velmorix::crearBoton("Cancelar", "button-red.png", js, kTamanoTextoCancelar, [self] {
                if (JugarYaSearch* s = self.get()) s->onCancelarBusquedaPressed(nullptr);
            });
        cancelar->setName(kNombreCancelar);
        cancelar->setPosition(js.width / 2, js.height / 2);
        bloque->addChild(cancelar);
        jugarYa->getParent()->addChild(bloque);
    }
    jugarYa->setVisible(!buscando);
    if (bloque) bloque->setVisible(buscando);
    engine::Layer& screen = frame_.screen();
    if (!buscando) {
        screen.unschedule(kClaveReloj);
        return;
    }
    // Drawn at once: the first tick comes a second later, and a search from an earlier visit may
    // already be minutes old.
    actualizaReloj();
    // The key tells whether the clock already runs, so repeated calls during one search do not
    // start a second one.
    if (!screen.isScheduled(kClaveReloj))
        screen.schedule([this](float) { actualizaReloj(); }, 1, engine::kRepeatForever, 0, kClaveReloj);
}

// The label is looked up on each tick instead of being kept as a pointer, so a tick that finds no
// button, block or label simply returns.
void JugarYaSearch::actualizaReloj() {
    engine::ControlButton* jugarYa = frame_.button("jugarYaButton");
    engine::Node* bloque =
        jugarYa && jugarYa->getParent() ? jugarYa->getParent()->getChildByName(kNombreBloque) : nullptr;
    auto* texto = bloque ? dynamic_cast<engine::Label*>(bloque->getChildByName(kNombreTexto)) : nullptr;
    if (!texto) return;
    const long long desde = std::atoll(frame_.store().getItem(kClaveDesde).value_or("0").c_str());
    // With a stored start of 1000 and a clock at 1075, the label reads "1:15".
    texto->setString(textoBusqueda(static_cast<long long>(std::time(nullptr)) - desde));
}

// The id stays in the store until the server answers, so a cancel that fails leaves the search and
// its button there for another try. The blocked() check keeps a second press from sending another
// delete while the first is under way.
void JugarYaSearch::onCancelarBusquedaPressed(engine::Ref*) {
    if (frame_.leaving() || frame_.blocked() || !isBuscando()) return;
    frame_.runSequence(velmorix::kLoadingIn);
    NimboSDKData::remove(kPartidasAleatorias, peticionGuardada(), this,
                         NIMBO_BOOL_HANDLER(JugarYaSearch::onNimboCallbackCancelarBusquedaEnded));
}

void JugarYaSearch::onNimboCallbackCancelarBusquedaEnded(bool ok) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    if (ok) {
        olvidaPeticion();
        muestraBusqueda();
        velmorix::Aviso::mostrar("Búsqueda cancelada", {}, velmorix::kSegundosAvisoBreve);
        return;
    }
    if (NimboSDKUser::lastRefusal().status == kNoEncontrado) {
        // Paired before the cancel arrived: the match is there.
        olvidaPeticion();
        muestraBusqueda();
        frame_.reloadPartidasWhenFree();
        return;
    }
    frame_.tell("Se ha producido un error cancelando la búsqueda");
}

void JugarYaSearch::compruebaBusqueda() {
    if (frame_.leaving() || !isBuscando()) return;
    NimboSDKData::get(kPartidasAleatorias, peticionGuardada(), this,
                      NIMBO_DATA_HANDLER(JugarYaSearch::onNimboCallbackCompruebaBusquedaEnded));
}

// A failure other than a 404 keeps the id, since it does not show that the request is gone.
void JugarYaSearch::onNimboCallbackCompruebaBusquedaEnded(bool ok, rapidjson::Document*) {
    if (frame_.leaving()) return;
    // Gone: paired into a match (or cancelled on another device).
    if (!ok && NimboSDKUser::lastRefusal().status == kNoEncontrado) olvidaPeticion();
    muestraBusqueda();
}

}  // namespace lobby
