// config.h — board topology, layout tables, rule constants and code values of the game.
//
// One record for the whole process, reached through Quindal::config() (or the shared object's
// getConfig()), built on first use from any thread and never changed afterwards: the drawn sizes of a
// loaded board belong to that board (ModeloTablero::Geometria). Beside the name-keyed tables it keeps
// the same topology indexed by color, for the hot paths.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"
#include "rules/colores.h"

namespace quindal {

// Square numbering: 0 unused, then track, corridors, home squares and goals.
constexpr int kNumCasillas = 117;
constexpr int kPrimeraCasillaPista = 1;
constexpr int kUltimaCasillaPista = 68;
constexpr int kPrimeraCasillaRecta = 69;
constexpr int kUltimaCasillaRecta = 96;
constexpr int kPrimeraCasillaInicio = 97;
constexpr int kUltimaCasillaInicio = 112;
constexpr int kPrimeraCasillaFin = 113;
constexpr int kUltimaCasillaFin = 116;

constexpr int kFichasPorColor = 4;
constexpr int kCasillasRecta = 7;  // corridor squares per color; the goal is the eighth step
constexpr int kSegurosPorColor = 3;

struct _Colors {
    std::string red;
    std::string green;
    std::string yellow;
    std::string blue;
};

struct _Tablero {
    engine::Size size;
    engine::Point origin;
    int lado = 0;
    std::map<std::string, std::vector<int>> primerasCasillas;
    std::map<std::string, std::vector<int>> casillasFinales;
    std::map<std::string, std::vector<int>> seguros;
    std::map<std::string, std::vector<int>> rectasFinales;
    std::map<std::string, std::vector<int>> puntosEntrada;
    std::map<std::string, std::vector<int>> casillasSalida;
    std::map<std::string, std::vector<double>> ajustesCasilla;
    std::map<std::string, std::vector<double>> ajustesColumna;
    std::map<std::string, std::vector<double>> ajustesFila;
    std::vector<int> cuadricula;
};

struct _Chip {
    engine::Size size;
};

// The topology tables above, indexed by color index and square number; built from them once.
struct Topology {
    int primeraCasilla[kColorCount] = {};
    int puntoEntrada[kColorCount] = {};
    int casillaFinal[kColorCount] = {};
    int rectaFinal[kColorCount][kCasillasRecta] = {};
    int casillaSalida[kColorCount][kFichasPorColor] = {};
    bool seguro[kNumCasillas] = {};
    // Color indices in byte-wise name order ("blue", "green", "red", "yellow"), the order of the
    // name-keyed maps.
    int mapOrder[kColorCount] = {};
};

class Config : public engine::Ref {
public:
    Config();

    _Colors colors;
    _Tablero tablero;
    _Chip chip;
    float escalaFicha = 0;
    int xpMatar = 0;
    int xpCasillaFinal = 0;
    int xpGanar = 0;
    int apuestaMinima = 0;
    int apuestaMaxima = 0;
    std::map<std::string, engine::Color3B> coloresJugador;
    int duracionMovimiento = 0;
    int duracionTimer = 0;
    std::string vertical;
    std::string horizontal;

    // Match states
    int estadoCreada = 0;
    int estadoEspera = 0;
    int estadoMover = 0;
    int estadoReservado4 = 0;
    int estadoTirar = 0;
    int estadoReservado16 = 0;
    int estadoTerminada = 0;
    int estadoCargar = 0;
    int estadoSinDatos = 0;
    // Player status
    int jugadorActivo = 0;
    int jugadorRetirado = 0;
    // Roll types
    int tiradaCuenta = 0;
    int tiradaDados = 0;
    // Outcome codes
    int eventoNinguno = 0;
    int eventoMatar = 0;
    int eventoCasillaFinal = 0;
    int eventoBarrera = 0;
    int eventoAbrirBarrera = 0;
    int eventoSeis = 0;
    int eventoTercerSeis = 0;
    int eventoGanar = 0;
    int eventoCompartir = 0;
    int eventoDejarPareja = 0;
    int eventoMatarEnSalida = 0;
    int postCuenta20 = 0;
    int postCuenta10 = 0;
    int postFinPartida = 0;
    int postNada = 0;
    // Player types
    int tipoLocal = 0;
    int tipoRemoto = 0;

    // Indexed topology (not part of the record's text form; derived from `tablero`).
    Topology topology;

    // The index of a color name in the color order, or kNoColor.
    int colorIndex(const std::string& color) const;
    // The name of a color index; "" for an index out of range.
    const std::string& colorName(int index) const;

private:
    void buildTopology();
};

}  // namespace quindal
