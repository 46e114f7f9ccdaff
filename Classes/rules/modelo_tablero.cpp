/*
 * Creates the squares, holds one reference to each, and resolves the configured square numbers
 * into the per-colour tables that the lookups read. Construction and setCasillas both end in
 * buildTopology, which also hands the squares pointers into this object's own storage. The squares
 * therefore point back here until releaseCasillas unlinks them.
 */
#include "rules/modelo_tablero.h"

#include "rules/quindal.h"

namespace quindal {

ModeloTablero::ModeloTablero() : vida_(std::make_shared<const ModeloTablero*>(this)) {
    const Config& config = Quindal::config();
    geometria_.size = config.tablero.size;
    geometria_.origin = config.tablero.origin;
    geometria_.chip = config.chip.size;
    geometria_.escalaFicha = config.escalaFicha;
    casillas_.reserve(kNumCasillas);
    for (int n = 0; n < kNumCasillas; ++n) casillas_.push_back(new Casilla(n));
    buildTopology();
}

ModeloTablero::~ModeloTablero() {
    // Expires the pointers given out by vida() before any square is released, so their holders
    // already see the board as gone.
    vida_.reset();
    releaseCasillas();
}

void ModeloTablero::releaseCasillas() {
    for (Casilla* c : casillas_) {
        // A square since linked to another board keeps that link.
        if (c->getModelo() == this) c->setModelo(nullptr);
        c->release();
    }
    casillas_.clear();
}

void ModeloTablero::setCasillas(std::vector<Casilla*> casillas) {
    // Retained before the old list is released, so a square present in both lists survives the
    // swap.
    for (Casilla* c : casillas) c->retain();
    releaseCasillas();
    casillas_ = std::move(casillas);
    buildTopology();
}

void ModeloTablero::buildTopology() {
    // Sized before the loop because each square keeps a pointer to its own byte; resizing later
    // would leave those pointers dangling.
    bloqueos_.assign(casillas_.size(), 0);
    pista_ = MascarasPista();
    for (size_t i = 0; i < casillas_.size(); ++i) {
        // Place 1 gets track offset 0 and place 68 gets 67; squares off the track get no masks.
        const bool enPista = i >= kPrimeraCasillaPista && i <= kUltimaCasillaPista;
        casillas_[i]->setModelo(this, &bloqueos_[i], enPista ? &pista_ : nullptr,
                                static_cast<int>(i) - kPrimeraCasillaPista);
    }
    const Topology& t = Quindal::config().topology;
    // A square's place, when the list has it.
    const auto indice = [this](int n) { return n >= 0 && n < casillaCount() ? n : -1; };
    for (int c = 0; c < kColorCount; ++c) {
        exit_[c] = getCasilla(t.primeraCasilla[c]);
        exitIndice_[c] = indice(t.primeraCasilla[c]);
        // Entry 0 stays empty so that k indexes directly: k = 1 reads rectaFinal[c][0], and k = 8
        // is the goal.
        rectaIndice_[c][0] = -1;
        for (int k = 1; k <= kCasillasRecta; ++k) rectaIndice_[c][k] = indice(t.rectaFinal[c][k - 1]);
        rectaIndice_[c][kCasillasRecta + 1] = indice(t.casillaFinal[c]);
        entrada_[c] = t.puntoEntrada[c];
        recta_[c][0] = nullptr;
        for (int k = 1; k <= kCasillasRecta; ++k) recta_[c][k] = getCasilla(t.rectaFinal[c][k - 1]);
        recta_[c][kCasillasRecta + 1] = getCasilla(t.casillaFinal[c]);
        for (int i = 0; i < kFichasPorColor; ++i) salida_[c][i] = getCasilla(t.casillaSalida[c][i]);
    }
}

void ModeloTablero::quitarFichas() {
    for (size_t n = 1; n < casillas_.size(); ++n) casillas_[n]->quitarFichas();
}

// The index overload checks the range, so an index outside the colours gives null here and 0 in
// puntoEntrada.
Casilla* ModeloTablero::primeraCasilla(std::string color) const {
    return primeraCasilla(colorIndex(color));
}

int ModeloTablero::puntoEntrada(std::string color) const {
    return puntoEntrada(colorIndex(color));
}

Casilla* ModeloTablero::casillaRectaFinal(int k, std::string color) const {
    return casillaRectaFinal(k, colorIndex(color));
}

Casilla* ModeloTablero::casillaSalidaLibre(std::string color) const {
    return casillaSalidaLibre(colorIndex(color));
}

}  // namespace quindal
