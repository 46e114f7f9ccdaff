// ordenadores.h — the computer players of a local match: a level per colour and one player for each,
// and the step of the turn the one to move waits for during its pause, so that a late call does
// nothing. The screen plays their steps as a person's (tablero_scene_ordenador.cpp).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ai/ordenador.h"
#include "rules/colores.h"
#include "rules/random.h"

class Ordenadores {
public:
    enum class Paso { Ninguno, Tirar, Elegir, Mover };

    // The colours (names) played by the computer at those levels, the others by people; each player
    // is seeded from the dice's generator, so a match seeded for a test plays the same every time.
    void pon(const std::map<std::string, quindal::ai::Nivel>& niveles, quindal::Generador& dados);
    const std::map<std::string, quindal::ai::Nivel>& niveles() const { return niveles_; }
    // The player of a colour index; none for a person.
    quindal::ai::Ordenador* de(int color) const;

    // The step now waited for, and whether it is the one a finished pause meant.
    void espera(Paso paso) { paso_ = paso; }
    bool esperando(Paso paso) const { return paso_ == paso; }

private:
    std::map<std::string, quindal::ai::Nivel> niveles_;
    std::unique_ptr<quindal::ai::Ordenador> jugadores_[quindal::kColorCount];
    Paso paso_ = Paso::Ninguno;
};
