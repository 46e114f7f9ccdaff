// "Jugar ya" while the server looks for opponents: in place of the button, the time waited and
// "Cancelar", which deletes the request on the server (a deleted request is never paired). The
// request's id is kept in the store, so the search shows again on the next visit until it ends: the
// request is gone once it has been paired (or cancelled elsewhere).
#include <ctime>

#include "engine/label.h"
#include "engine/scheduler.h"
#include "lobby/partidas.h"
#include "lobby/partidas_scene.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "shell/aviso.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/online_session.h"
#include "shell/panel.h"

namespace {

// Two stored strings hold the whole state of the search: the request's id and the second at which
// it was stored. A non-empty id means that a search is on, and muestraBusqueda derives everything
// on screen from that, the one-second clock included. So the code that starts or ends a search
// changes the store first and then calls muestraBusqueda. The cancel and the check both ask the
// server about the stored id, and both take a 404 as the end of the search.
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

// A missing key reads as "", so isBuscando needs a single test for both no entry and an empty one.
std::string peticionGuardada() {
    return sys::LocalStorage::sharedInstance()->getItem(kClavePeticion).value_or("");
}

// Both keys go together, so that no start time is left behind without its request.
void olvidaPeticion() {
    sys::LocalStorage::sharedInstance()->removeItem(kClavePeticion);
    sys::LocalStorage::sharedInstance()->removeItem(kClaveDesde);
}

}  // namespace

// Minutes are not split into hours and seconds are padded to two digits: 65 gives "1:05" and 3725
// gives "62:05".
std::string PartidasScene::textoBusqueda(long long segundos) {
    // The device clock may have been set back since the search began, which makes the difference
    // negative; it then shows 0:00.
    if (segundos < 0) segundos = 0;
    const long long m = segundos / 60, s = segundos % 60;
    return "Buscando jugadores… " + std::to_string(m) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

bool PartidasScene::isBuscando() const {
    return !peticionGuardada().empty();
}

// An answer without an "_id" starts nothing, since without the id the request could be neither
// checked nor cancelled later.
void PartidasScene::empiezaBusqueda(const rapidjson::Value& peticion) {
    const std::string id = qjson::lenientText(peticion, "_id").value_or("");
    if (id.empty()) return;
    sys::LocalStorage::sharedInstance()->setItem(kClavePeticion, id);
    sys::LocalStorage::sharedInstance()->setItem(kClaveDesde, std::to_string(std::time(nullptr)));
    muestraBusqueda();
}

// Brings the display in line with the store and can be called at any time, whether or not
// something changed. The block is found by name beside the button, so it is built once and
// afterwards only shown or hidden.
void PartidasScene::muestraBusqueda() {
    engine::ControlButton* jugarYa = getButton("jugarYaButton");
    if (!jugarYa || !jugarYa->getParent()) return;
    engine::Node* bloque = jugarYa->getParent()->getChildByName(kNombreBloque);
    const bool buscando = isBuscando();
    if (!bloque && buscando) {
        bloque = engine::Node::create();
        bloque->setName(kNombreBloque);
        const engine::Size js = jugarYa->getContentSize();
        // The block copies the button's size, anchor and position, so its children can be placed
        // as if inside the button.
        bloque->setContentSize(js);
        bloque->setAnchorPoint(jugarYa->getAnchorPoint());
        bloque->setPosition(jugarYa->getPosition());
        // The time waited over "Cancelar", which takes the button's place.
        engine::Label* texto =
            engine::Label::create(textoBusqueda(0), "Helvetica-Bold", kTamanoTextoBusqueda);
        texto->setName(kNombreTexto);
        texto->setColor(engine::Color3B::white());
        texto->setAnchorPoint({0.5f, 0});
        // Anchored at its bottom edge, the text sits 6 units above the button's top: over a button
        // 40 high it starts at 46.
        texto->setPosition(js.width / 2, js.height + kSeparacionBusqueda);
        bloque->addChild(texto);
        // The press handler holds a weak reference, so a press that comes once the scene is gone
        // does nothing.
        engine::WeakRef<PartidasScene> self(this);
        engine::ControlButton* cancelar =
            velmorix::crearBoton("Cancelar", "button-red.png", js, kTamanoTextoCancelar, [self] {
                if (PartidasScene* s = self.get()) s->onCancelarBusquedaPressed(nullptr);
            });
        cancelar->setName(kNombreCancelar);
        cancelar->setPosition(js.width / 2, js.height / 2);
        bloque->addChild(cancelar);
        jugarYa->getParent()->addChild(bloque);
    }
    jugarYa->setVisible(!buscando);
    if (bloque) bloque->setVisible(buscando);
    if (!buscando) {
        unschedule(kClaveReloj);
        return;
    }
    actualizaReloj();
    // Later calls find the clock already running under its key and leave it alone instead of
    // scheduling it again.
    if (!isScheduled(kClaveReloj))
        schedule([this](float) { actualizaReloj(); }, 1, engine::kRepeatForever, 0, kClaveReloj);
}

// Looks the label up by name on each tick and keeps no pointer to it, so a tick that finds no
// block or no text just returns.
void PartidasScene::actualizaReloj() {
    engine::ControlButton* jugarYa = getButton("jugarYaButton");
    engine::Node* bloque =
        jugarYa && jugarYa->getParent() ? jugarYa->getParent()->getChildByName(kNombreBloque) : nullptr;
    auto* texto = bloque ? dynamic_cast<engine::Label*>(bloque->getChildByName(kNombreTexto)) : nullptr;
    if (!texto) return;
    const long long desde =
        std::atoll(sys::LocalStorage::sharedInstance()->getItem(kClaveDesde).value_or("0").c_str());
    // The time is worked out from the stored start rather than counted in ticks, so it stays right
    // after the lobby has been closed and opened again.
    texto->setString(textoBusqueda(static_cast<long long>(std::time(nullptr)) - desde));
}

void PartidasScene::onCancelarBusquedaPressed(engine::Ref*) {
    if (saliendo_ || blocked_ || !isBuscando()) return;
    runSequence(velmorix::kLoadingIn);
    // The store is left as it is until the server answers, so a cancel that fails keeps the search
    // on screen and can be pressed again.
    NimboSDKData::remove(lobby::kPartidasAleatorias, peticionGuardada(), this,
                         NIMBO_BOOL_HANDLER(PartidasScene::onNimboCallbackCancelarBusquedaEnded));
}

void PartidasScene::onNimboCallbackCancelarBusquedaEnded(bool ok) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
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
        recargarPartidas();
        return;
    }
    ModalAlert::tell("Se ha producido un error cancelando la búsqueda", this, nullptr, nullptr);
}

void PartidasScene::compruebaBusqueda() {
    if (saliendo_ || !isBuscando()) return;
    NimboSDKData::get(lobby::kPartidasAleatorias, peticionGuardada(), this,
                      NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackCompruebaBusquedaEnded));
}

// Only a 404 ends the search. After another failure, such as a lost connection, the request may
// still be waiting, so its id is kept and the search goes on showing.
void PartidasScene::onNimboCallbackCompruebaBusquedaEnded(bool ok, rapidjson::Document*) {
    if (saliendo_) return;
    // Gone: paired into a match (or cancelled on another device).
    if (!ok && NimboSDKUser::lastRefusal().status == kNoEncontrado) olvidaPeticion();
    muestraBusqueda();
}
