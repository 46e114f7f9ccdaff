// repeticion.h — the replay of the turns the other players played since this player's last: the
// turns read back, and while a replay runs its steps (each roll, then the position now) with the one
// on show and how many of its dice have come to rest. The screen rolls the dice and walks the pieces
// (tablero_scene_historial.cpp); this part keeps the count and finds the ways the pieces walk.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/tablero.h"
#include "match/documentos_online.h"

class Repeticion {
public:
    // The turns read back when a match loads; none once another match is loaded.
    const std::vector<_Turno>& turnos() const { return turnos_; }
    void ponTurnos(std::vector<_Turno> turnos) { turnos_ = std::move(turnos); }

    // Starts the replay: every roll of the turns read, then a closing step that shows `ahora` (the
    // position as it stands). porOrdenador names, for a turn, whom the server played it for ("" for
    // a player's own turn). The first step is the one on show.
    void empieza(const std::function<std::string(const _Turno&)>& porOrdenador, const std::string& ahora);
    bool animando() const { return animando_; }
    // The step on show, and whom the server played it for ("" outside a replay or for a player's own).
    int pasoActual() const { return pasoActual_; }
    int numPasos() const { return static_cast<int>(pasos_.size()); }
    const quindal::_Tirada& paso() const { return pasos_[static_cast<size_t>(pasoActual_)]; }
    std::string porOrdenador() const;
    // The step's dice begin to roll; one came to rest: true when it was the step's last.
    void tiraDados() { dadosTerminados_ = 0; }
    bool dadoEnReposo();
    // On to the next step; false (and the replay over) after the last.
    bool siguiente();

    // The square whose centre lies nearest to a point of the board.
    static quindal::Casilla* casillaCercana(const Tablero& tablero, const engine::Vec2& p);
    // The square centres a piece of the colour walks from one square to another, the first left out;
    // empty when the second cannot be reached going forward.
    static std::vector<engine::Vec2> camino(const Tablero& tablero, int color, quindal::Casilla* desde,
                                            quindal::Casilla* hasta);

private:
    std::vector<_Turno> turnos_;
    std::vector<quindal::_Tirada> pasos_;
    std::vector<std::string> porOrdenador_;
    bool animando_ = false;
    int pasoActual_ = 0;
    int dadosTerminados_ = 0;
};
