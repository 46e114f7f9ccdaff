/*
 * Fills the configuration record from compile-time tables: board topology, layout grid, drawing
 * corrections, rule numbers and code values. The constructor sets the color names first, expands
 * one compact row per color into the name-keyed maps, then copies the grid and the constants. Its
 * last step derives the color-indexed topology from those maps, so both forms agree once
 * construction ends. The index-to-name lookup ties the two forms together, which is why the names
 * must be set before the derivation runs.
 */
#include "rules/config.h"

#include <algorithm>
#include <array>

namespace quindal {

namespace {

// Side of the layout grid, in cells.
constexpr int kLado = 19;

struct ColorTopology {
    // The key of this row in the name-keyed maps. It must equal one of kColorNames: buildTopology
    // looks the lists up by those names, and a missing one would give an empty list whose at(0)
    // throws.
    const char* name;
    int primera;
    int entrada;
    int fin;
    std::array<int, kSegurosPorColor> seguros;
    int primeraRecta;
    int primeraSalida;
};

// Per color, in the color order: exit, entry, goal, safe squares, first corridor and home square.
constexpr std::array<ColorTopology, kColorCount> kTopology = {{
    {"red", 5, 68, 113, {5, 68, 12}, 69, 97},
    {"green", 22, 17, 114, {17, 22, 29}, 76, 101},
    {"yellow", 39, 34, 115, {34, 39, 46}, 83, 105},
    {"blue", 56, 51, 116, {51, 56, 63}, 90, 109},
}};

// The 19 x 19 layout grid, row 0 at the top: the square drawn in each cell, or 0.
constexpr std::array<int, kLado* kLado> kCuadricula = {
    105, 0,   106, 0,   107, 0,  108, 0,  35, 34,  33, 0,  104, 0,  103, 0,   102, 0,  101, 0,  0,   0,  0,
    0,   0,   0,   0,   36,  83, 32,  0,  0,  0,   0,  0,  0,   0,  0,   0,   0,   0,  0,   0,  0,   0,  0,
    37,  84,  31,  0,   0,   0,  0,   0,  0,  0,   0,  0,  0,   0,  0,   0,   0,   0,  0,   38, 85,  30, 0,
    0,   0,   0,   0,   0,   0,  0,   0,  0,  0,   0,  0,  0,   0,  0,   39,  86,  29, 0,   0,  0,   0,  0,
    0,   0,   0,   0,   0,   0,  0,   0,  0,  0,   0,  40, 87,  28, 0,   0,   0,   0,  0,   0,  0,   0,  0,
    0,   0,   0,   0,   0,   0,  0,   41, 88, 27,  0,  0,  0,   0,  0,   0,   0,   0,  0,   0,  0,   0,  0,
    0,   0,   0,   42,  89,  26, 0,   0,  0,  0,   0,  0,  0,   0,  50,  49,  48,  47, 46,  45, 44,  43, 0,
    115, 0,   25,  24,  23,  22, 21,  20, 19, 18,  51, 90, 91,  92, 93,  94,  95,  96, 116, 0,  114, 82, 81,
    80,  79,  78,  77,  76,  17, 52,  53, 54, 55,  56, 57, 58,  59, 0,   113, 0,   9,  10,  11, 12,  13, 14,
    15,  16,  0,   0,   0,   0,  0,   0,  0,  0,   60, 75, 8,   0,  0,   0,   0,   0,  0,   0,  0,   0,  0,
    0,   0,   0,   0,   0,   0,  61,  74, 7,  0,   0,  0,  0,   0,  0,   0,   0,   0,  0,   0,  0,   0,  0,
    0,   0,   62,  73,  6,   0,  0,   0,  0,  0,   0,  0,  0,   0,  0,   0,   0,   0,  0,   0,  0,   63, 72,
    5,   0,   0,   0,   0,   0,  0,   0,  0,  0,   0,  0,  0,   0,  0,   0,   0,   64, 71,  4,  0,   0,  0,
    0,   0,   0,   0,   0,   0,  0,   0,  0,  0,   0,  0,  0,   65, 70,  3,   0,   0,  0,   0,  0,   0,  0,
    0,   0,   0,   0,   0,   0,  0,   0,  0,  66,  69, 2,  0,   0,  0,   0,   0,   0,  0,   0,  109, 0,  110,
    0,   111, 0,   112, 0,   67, 68,  1,  0,  100, 0,  99, 0,   98, 0,   97,
};

// fy counts up from the cell's bottom edge and fx right from its left edge, so 1 is the centre and
// 0 the edge itself.
struct AjusteCasilla {
    int numero;
    double fy;
    double fx;
};

// Squares drawn off their cell's row and column correction: [fy, fx] in half cells.
constexpr std::array<AjusteCasilla, 12> kAjustesCasilla = {{
    {8, 0.0, 2.6},
    {9, -0.4, 2.1},
    {25, 2.6, 2.0},
    {26, 2.1, 2.6},
    {42, 2.1, -0.6},
    {43, 2.6, -0.1},
    {59, -0.5, -0.1},
    {60, -0.1, -0.7},
    {113, -0.4, 1.2},
    {114, 0.8, 2.5},
    {115, 2.5, 1.2},
    {116, 0.8, -0.4},
}};

// Column and row corrections in half cells; column and row 9 have none.
constexpr int kSinAjuste = 9;
// Column 0 with 1.3 on the 19-unit board: cells are 1 wide and the left edge is at -9.5, so x =
// -9.5 + 1.3 / 2 = -8.85.
constexpr std::array<double, kLado> kAjustesColumna = {1.3, 1.05, 0.8, 0.55, 0.3, 0.05, 0.0,  -0.4, -1.0, 0.0,
                                                       3.1, 2.5,  2.2, 1.8,  1.7, 1.4,  1.05, 0.85, 0.6};
constexpr std::array<double, kLado> kAjustesFila = {0.8,  1.1,  1.3,  1.5, 1.8, 2.0, 2.15, 2.5, 3.25, 0.0,
                                                    -0.9, -0.5, -0.1, 0.1, 0.4, 0.6, 0.8,  1.1, 1.3};

// colorName returns a reference, so the empty name has to be an object that outlives the call.
const std::string kNoName;

}  // namespace

Config::Config() {
    colors.red = kColorNames[kColorRed];
    colors.green = kColorNames[kColorGreen];
    colors.yellow = kColorNames[kColorYellow];
    colors.blue = kColorNames[kColorBlue];

    // One unit per cell, centred on the origin: coordinates run from -9.5 to 9.5 for a square that
    // has no board to measure by.
    tablero.size = engine::Size(19, 19);
    tablero.origin = engine::Point(0, 0);
    tablero.lado = kLado;
    for (const ColorTopology& c : kTopology) {
        tablero.primerasCasillas[c.name] = {c.primera};
        tablero.casillasFinales[c.name] = {c.fin};
        tablero.seguros[c.name] = {c.seguros.begin(), c.seguros.end()};
        std::vector<int> recta;
        // Corridor squares are numbered in a row: red has 69 to 75, green starts at 76 and blue
        // ends at 96.
        for (int k = 0; k < kCasillasRecta; ++k) recta.push_back(c.primeraRecta + k);
        tablero.rectasFinales[c.name] = recta;
        tablero.puntosEntrada[c.name] = {c.entrada};
        std::vector<int> salida;
        for (int k = 0; k < kFichasPorColor; ++k) salida.push_back(c.primeraSalida + k);
        tablero.casillasSalida[c.name] = salida;
    }
    // The order matters: getLocation reads element 0 as fy and element 1 as fx. A square listed
    // here takes neither its row's nor its column's correction.
    for (const AjusteCasilla& a : kAjustesCasilla)
        tablero.ajustesCasilla[std::to_string(a.numero)] = {a.fy, a.fx};
    for (int i = 0; i < kLado; ++i) {
        // The key is left out rather than stored as 0.0: a missing key makes getLocation use 1,
        // the cell's centre, while a stored 0 would draw the squares on the cell's edge.
        if (i == kSinAjuste) continue;
        tablero.ajustesColumna[std::to_string(i)] = {kAjustesColumna[i]};
        tablero.ajustesFila[std::to_string(i)] = {kAjustesFila[i]};
    }
    // Cell i is row i / 19, column i % 19. The lines of the initializer hold 23 values, so they
    // are not rows: square 83, sixth on the second line, is cell 28, hence row 1, column 9.
    tablero.cuadricula.assign(kCuadricula.begin(), kCuadricula.end());

    chip.size = engine::Size(13, 13);
    escalaFicha = 0.5f;
    xpMatar = 2;
    xpCasillaFinal = 1;
    xpGanar = 5;
    apuestaMinima = 0;
    apuestaMaxima = 100;
    coloresJugador = {
        {"red", {255, 0, 0}}, {"green", {134, 137, 93}}, {"yellow", {251, 255, 48}}, {"blue", {51, 0, 251}}};
    duracionMovimiento = 0;
    duracionTimer = 10;
    vertical = "v";
    horizontal = "h";

    // Apart from 0, each state is a different single bit, unlike the event codes below.
    estadoCreada = 0;
    estadoEspera = 1;
    estadoMover = 2;
    estadoReservado4 = 4;
    estadoTirar = 8;
    estadoReservado16 = 16;
    estadoTerminada = 32;
    estadoCargar = 64;
    estadoSinDatos = 128;
    // Zero is also the status a new DatosJugador starts with, so a player is active until told
    // otherwise.
    jugadorActivo = 0;
    jugadorRetirado = 1;
    tiradaCuenta = 0;
    tiradaDados = 1;
    // The evento and post codes share one run from 0 to 14 without overlap, so a value belongs to
    // one group only.
    eventoNinguno = 0;
    eventoMatar = 1;
    eventoCasillaFinal = 2;
    eventoBarrera = 3;
    eventoAbrirBarrera = 4;
    eventoSeis = 5;
    eventoTercerSeis = 6;
    eventoGanar = 7;
    eventoCompartir = 8;
    eventoDejarPareja = 9;
    eventoMatarEnSalida = 10;
    postCuenta20 = 11;
    postCuenta10 = 12;
    postFinPartida = 13;
    postNada = 14;
    tipoLocal = 2;
    tipoRemoto = 3;

    // Has to come after the color names and the tablero maps are filled, since it reads both.
    buildTopology();
}

void Config::buildTopology() {
    for (int c = 0; c < kColorCount; ++c) {
        const std::string& name = colorName(c);
        topology.primeraCasilla[c] = tablero.primerasCasillas[name].at(0);
        topology.puntoEntrada[c] = tablero.puntosEntrada[name].at(0);
        topology.casillaFinal[c] = tablero.casillasFinales[name].at(0);
        for (int k = 0; k < kCasillasRecta; ++k)
            topology.rectaFinal[c][k] = tablero.rectasFinales[name].at(k);
        for (int k = 0; k < kFichasPorColor; ++k)
            topology.casillaSalida[c][k] = tablero.casillasSalida[name].at(k);
        // The lists of the four colors merge into one array: a square safe in one color's list is
        // marked safe whatever piece stands there. Twelve squares end up marked.
        for (int s : tablero.seguros[name]) {
            if (s >= 0 && s < kNumCasillas) topology.seguro[s] = true;
        }
    }
    int order[kColorCount] = {kColorRed, kColorGreen, kColorYellow, kColorBlue};
    // Sorting by name gives 3, 1, 0, 2 (blue, green, red, yellow), the order in which a std::map
    // with these keys is walked.
    std::sort(order, order + kColorCount, [this](int a, int b) { return colorName(a) < colorName(b); });
    std::copy(order, order + kColorCount, topology.mapOrder);
}

int Config::colorIndex(const std::string& color) const {
    // The qualifier picks the free function; without it the name would find this member and call
    // itself. The match is exact, so "Red" gives kNoColor.
    return quindal::colorIndex(color);
}

const std::string& Config::colorName(int index) const {
    switch (index) {
        case kColorRed:
            return colors.red;
        case kColorGreen:
            return colors.green;
        case kColorYellow:
            return colors.yellow;
        case kColorBlue:
            return colors.blue;
        default:
            return kNoName;
    }
}

}  // namespace quindal
