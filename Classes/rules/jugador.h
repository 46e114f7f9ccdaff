// jugador.h — a player and its two kinds: one who plays on this device and one who plays elsewhere.
#pragma once

#include <string>

#include "engine/ref.h"
#include "rules/datos_jugador.h"

namespace quindal {

class Jugador : public engine::Ref {
public:
    // Creates the player's rule state for the color.
    explicit Jugador(const std::string& color);
    ~Jugador() override;

    virtual DatosJugador* getDatosJugador() const { return datosJugador_; }
    // Retains the new state and releases the old one; nothing when it is the same.
    virtual void setDatosJugador(DatosJugador* d);
    virtual int getTipo() const { return tipo_; }
    virtual void setTipo(int tipo) { tipo_ = tipo; }

    // The rule state without a virtual call, for the hot paths.
    DatosJugador* datos() const { return datosJugador_; }

private:
    DatosJugador* datosJugador_ = nullptr;
    int tipo_ = 0;
};

class JugadorLocal final : public Jugador {
public:
    explicit JugadorLocal(const std::string& color);
};

class JugadorRemoto final : public Jugador {
public:
    explicit JugadorRemoto(const std::string& color);
};

}  // namespace quindal
