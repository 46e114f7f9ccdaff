// ajustes.h — the player's settings: sound, music, the turn timer of local matches, the speed at
// which pieces move and the hint (the move "Difícil" would make, shown on the player's turns). Kept in the
// persistent store, so they survive restarts; applied to the audio at start-up and whenever they change.
#pragma once

#include <string>

namespace velmorix {

enum class Velocidad { Lenta = 0, Normal = 1, Rapida = 2 };

// The turn timer of local matches: its length in seconds, 0 for none; 10 unless the player chose.
constexpr int kSegundosTurnoPorDefecto = 10;

struct Ajustes {
    bool sonido = true;
    bool musica = true;
    int segundosTurno = kSegundosTurnoPorDefecto;
    Velocidad velocidad = Velocidad::Normal;
    bool pista = false;
};

// The stored settings; a missing or unknown value reads as its default.
Ajustes leerAjustes();
// Stores the settings and applies them.
void guardarAjustes(const Ajustes& ajustes);
// Sets the audio to the settings: effects on or off, the music playing or stopped.
void aplicarAjustes(const Ajustes& ajustes);

// Seconds a piece takes per square at this speed.
float segundosPorCasilla(Velocidad velocidad);
// The speed's name as the settings panel shows it ("Normal").
const char* nombreVelocidad(Velocidad velocidad);
// The next speed, cyclically.
Velocidad siguienteVelocidad(Velocidad velocidad);

// The turn timer's length as the settings panel shows it ("10 s", "No"), and the next one of 10, 20,
// 30 seconds and none, cyclically.
std::string nombreSegundosTurno(int segundos);
int siguienteSegundosTurno(int segundos);

// The background music, looped while music is on.
constexpr const char* kMusica = "musica.m4a";

}  // namespace velmorix
