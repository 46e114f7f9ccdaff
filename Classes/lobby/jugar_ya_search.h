// jugar_ya_search.h — "Jugar ya": a random-match request sent to the backend, and while the server
// looks for opponents, in place of the button, the time waited and "Cancelar", which deletes the
// request on the server (a deleted request is never paired). The request's id is kept in the store, so
// the search shows again on the next visit until it ends: the request is gone once it has been paired
// (or cancelled elsewhere).
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "engine/ref.h"
#include "lobby/frame.h"

namespace lobby {

class JugarYaSearch : public engine::Ref {
public:
    explicit JugarYaSearch(Frame& frame) : frame_(frame) {}

    // "Buscando jugadores… m:ss" for the seconds waited.
    static std::string textoBusqueda(long long segundos);

    void onJugarYaPressed(engine::Ref* sender);
    void onNimboCallbackRandomGameEnded(bool ok, rapidjson::Document* answer);
    bool isBuscando() const;
    // The button or the search in its place, as the store says.
    void muestraBusqueda();
    void onCancelarBusquedaPressed(engine::Ref* sender);
    void onNimboCallbackCancelarBusquedaEnded(bool ok);
    // Whether the request is still on the server, once the list has loaded.
    void compruebaBusqueda();
    void onNimboCallbackCompruebaBusquedaEnded(bool ok, rapidjson::Document* answer);

private:
    std::string peticionGuardada() const;
    void olvidaPeticion();
    void empiezaBusqueda(const rapidjson::Value& peticion);
    void actualizaReloj();

    Frame& frame_;
};

}  // namespace lobby
