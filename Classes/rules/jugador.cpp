/*
 * Holds one counted reference to each player's rule state from construction to destruction, and
 * gives the two kinds their type from the config.
 */
#include "rules/jugador.h"

#include "engine/log.h"
#include "rules/quindal.h"

namespace quindal {

Jugador::Jugador(const std::string& color) : datosJugador_(new DatosJugador(color)) {
    ENGINE_LOGD("Creating new player");
}

Jugador::~Jugador() {
    if (datosJugador_) datosJugador_->release();
}

void Jugador::setDatosJugador(DatosJugador* d) {
    if (d == datosJugador_) return;
    // Retaining first keeps d alive even if releasing the old state drops another reference to it.
    if (d) d->retain();
    if (datosJugador_) datosJugador_->release();
    datosJugador_ = d;
}

JugadorLocal::JugadorLocal(const std::string& color) : Jugador(color) {
    setTipo(Quindal::config().tipoLocal);
}

JugadorRemoto::JugadorRemoto(const std::string& color) : Jugador(color) {
    setTipo(Quindal::config().tipoRemoto);
}

}  // namespace quindal
