// modelo_tablero.h — the board without a picture: the 117 squares with their slots, the topology
// lookups, and the drawn measures its view (the board node) gives it when it loads.
//
// A plain object: the server, the simulator and the tests own one per match or thread; the board
// node owns the one it draws. It owns its squares and must outlive every match played on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "rules/casilla.h"

namespace quindal {

class VistaTablero;

class ModeloTablero {
public:
    // Where the board and its pieces are drawn: the board picture's drawn size and centre, the
    // drawn piece size and scale, and the picture's own (unscaled) size that position texts are
    // relative to. A board without a picture keeps the values Config is built with.
    struct Geometria {
        engine::Size size;
        engine::Point origin;
        engine::Size chip;
        float escalaFicha = 0;
        // Zero when the board has no picture: positions are then relative to `size`.
        engine::Size imagen;
        // The size position texts are relative to.
        engine::Size medidaPosiciones() const {
            return imagen.width != 0 || imagen.height != 0 ? imagen : size;
        }
    };

    // The squares Casilla(0) to Casilla(116), empty.
    ModeloTablero();
    ~ModeloTablero();
    ModeloTablero(const ModeloTablero&) = delete;
    ModeloTablero& operator=(const ModeloTablero&) = delete;

    // Squares
    // A copy of the list of squares, index = square number.
    std::vector<Casilla*> getCasillas() const { return casillas_; }
    // Takes the squares (retained) in place of the current ones.
    void setCasillas(std::vector<Casilla*> casillas);
    Casilla* getCasilla(int numero) const {
        return static_cast<size_t>(numero) < casillas_.size() ? casillas_[static_cast<size_t>(numero)]
                                                              : nullptr;
    }
    // The squares as an array of casillaCount() entries, for walks that check bounds once.
    Casilla* const* casillasData() const { return casillas_.data(); }
    int casillaCount() const { return static_cast<int>(casillas_.size()); }
    // Casilla::bloqueo() of every square, index = place in the list, kept by the squares themselves.
    const unsigned char* bloqueos() const { return bloqueos_.data(); }
    // The same facts of the track's squares as bits (places 1 to 68 of the list).
    const MascarasPista& mascarasPista() const { return pista_; }
    // Empties the slots of squares 1 to 116.
    void quitarFichas();

    // Topology by color name
    Casilla* primeraCasilla(std::string color) const;
    int puntoEntrada(std::string color) const;
    // k = 1..7 the k-th corridor square, 8 the goal, anything else none.
    Casilla* casillaRectaFinal(int k, std::string color) const;
    // The first home square of the color whose first slot is empty, or none.
    Casilla* casillaSalidaLibre(std::string color) const;

    // The same by color index, for the hot paths (no copies, no name comparisons).
    Casilla* primeraCasilla(int color) const { return validColor(color) ? exit_[color] : nullptr; }
    int puntoEntrada(int color) const { return validColor(color) ? entrada_[color] : 0; }
    Casilla* casillaRectaFinal(int k, int color) const {
        if (!validColor(color) || k < 1 || k > kCasillasRecta + 1) return nullptr;
        return recta_[color][k];
    }
    // The places in the list of the exit square and of the k-th corridor square (8 the goal), for
    // paths; -1 for none.
    int indicePrimeraCasilla(int color) const { return validColor(color) ? exitIndice_[color] : -1; }
    int indiceRectaFinal(int k, int color) const {
        if (!validColor(color) || k < 1 || k > kCasillasRecta + 1) return -1;
        return rectaIndice_[color][k];
    }
    Casilla* casillaSalidaLibre(int color) const {
        if (!validColor(color)) return nullptr;
        for (Casilla* c : salida_[color]) {
            if (c && !c->ficha(0)) return c;
        }
        return nullptr;
    }

    // Drawn measures
    const Geometria& geometria() const { return geometria_; }
    void setGeometria(const Geometria& g) { geometria_ = g; }

    // The view that draws this board (not owned), or none: squares and pieces reach their pictures
    // through it.
    VistaTablero* getVista() const { return vista_; }
    void setVista(VistaTablero* v) { vista_ = v; }

    // Turns null when this board is destroyed: a match that outlives it leaves its squares alone.
    std::weak_ptr<const ModeloTablero*> vida() const { return vida_; }

private:
    static bool validColor(int color) { return color >= 0 && color < kColorCount; }
    void releaseCasillas();
    void buildTopology();

    std::vector<Casilla*> casillas_;
    std::vector<unsigned char> bloqueos_;
    MascarasPista pista_;
    Geometria geometria_;
    VistaTablero* vista_ = nullptr;
    std::shared_ptr<const ModeloTablero*> vida_;
    // Topology resolved to squares by color index; recta_[c][k] for k = 1..8 (8 the goal).
    Casilla* exit_[kColorCount] = {};
    int exitIndice_[kColorCount] = {};
    int rectaIndice_[kColorCount][kCasillasRecta + 2] = {};
    int entrada_[kColorCount] = {};
    Casilla* recta_[kColorCount][kCasillasRecta + 2] = {};
    Casilla* salida_[kColorCount][kFichasPorColor] = {};
};

}  // namespace quindal
