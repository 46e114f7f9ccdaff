// Where squares and the pieces on them are drawn: the layout grid of Config, corrected per square,
// row and column, over the drawn size and centre of the square's board (its view sets them when it
// loads). Pure arithmetic: moving the pictures is the board view's.
#include <string>

#include "engine/log.h"
#include "rules/casilla.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "rules/vista_tablero.h"

namespace quindal {

namespace {

// Rows of the horizontal arms and the centre row: their squares stack pieces vertically.
constexpr int kPrimeraFilaVertical = 8;
constexpr int kUltimaFilaVertical = 10;
// Goals whose pieces stand side by side; the other two stack them.
constexpr int kFinRojo = 113;
constexpr int kFinAmarillo = 115;
constexpr int kFinVerde = 114;
constexpr int kFinAzul = 116;

// The first element of a correction list, or the default when the key has none.
double ajuste(const std::map<std::string, std::vector<double>>& table, int key, size_t index, double def) {
    auto it = table.find(std::to_string(key));
    if (it == table.end() || it->second.size() <= index) return def;
    return it->second[index];
}

// The measures of the square's board, or those Config is built with for a lone square.
ModeloTablero::Geometria medidas(const Casilla& c) {
    if (const ModeloTablero* m = c.getModelo()) return m->geometria();
    const Config& config = Quindal::config();
    ModeloTablero::Geometria g;
    g.size = config.tablero.size;
    g.origin = config.tablero.origin;
    g.chip = config.chip.size;
    g.escalaFicha = config.escalaFicha;
    return g;
}

}  // namespace

engine::Point Casilla::getLocation() const {
    const _Tablero& t = Quindal::config().tablero;
    const ModeloTablero::Geometria g = medidas(*this);
    const int n = t.lado;
    if (n <= 0) return engine::Point(0, 0);
    const double cellW = g.size.width / n;
    const double cellH = g.size.height / n;
    const double left = g.origin.x - g.size.width / 2;
    const double bottom = g.origin.y - g.size.height / 2;
    const bool propio = t.ajustesCasilla.count(std::to_string(numero_)) > 0;

    engine::Point p(0, 0);
    for (size_t i = 0; i < t.cuadricula.size(); ++i) {
        if (t.cuadricula[i] != numero_) continue;
        const int row = static_cast<int>(i) / n;
        const int col = static_cast<int>(i) % n;
        double fy = 1;
        double fx = 1;
        if (propio) {
            fy = ajuste(t.ajustesCasilla, numero_, 0, fy);
            fx = ajuste(t.ajustesCasilla, numero_, 1, fx);
        } else {
            fy = ajuste(t.ajustesFila, row, 0, fy);
            fx = ajuste(t.ajustesColumna, col, 0, fx);
        }
        p.x = static_cast<float>(col * cellW + left + fx * cellW / 2);
        p.y = static_cast<float>((n - row - 1) * cellH + bottom + fy * cellH / 2);
    }
    return p;
}

std::string Casilla::getOrientacion() const {
    const Config& config = Quindal::config();
    if (numero_ > kUltimaCasillaInicio) {
        if (numero_ == kFinRojo || numero_ == kFinAmarillo) return config.horizontal;
        if (numero_ == kFinVerde || numero_ == kFinAzul) return config.vertical;
        return "";
    }
    const int n = config.tablero.lado;
    if (n <= 0) return "";
    const std::vector<int>& grid = config.tablero.cuadricula;
    for (size_t i = 0; i < grid.size(); ++i) {
        if (grid[i] != numero_) continue;
        const int row = static_cast<int>(i) / n;
        return row >= kPrimeraFilaVertical && row <= kUltimaFilaVertical ? config.vertical
                                                                         : config.horizontal;
    }
    return "";
}

namespace {

// A slot point `steps` half pieces beside the centre: left (negative) or right, turned for "v".
engine::Point slotPoint(const Casilla& c, float steps) {
    const Config& config = Quindal::config();
    const engine::Point p = c.getLocation();
    const engine::Size chip = medidas(c).chip;
    if (c.getOrientacion() == config.horizontal) return engine::Point(p.x + steps * chip.width / 2, p.y);
    return engine::Point(p.x, p.y - steps * chip.height / 2);
}

}  // namespace

engine::Point Casilla::getLeftLocation() const {
    return slotPoint(*this, -1);
}
engine::Point Casilla::getRightLocation() const {
    return slotPoint(*this, 1);
}
engine::Point Casilla::getExtraLeftLocation() const {
    return slotPoint(*this, -3);
}
engine::Point Casilla::getExtraRightLocation() const {
    return slotPoint(*this, 3);
}

engine::Point Casilla::getPosicion(Ficha* f) const {
    if (isInicio()) return getLocation();
    if (isFin()) {
        if (f && fichas_[0] == f) return getExtraLeftLocation();
        if (f && fichas_[1] == f) return getLeftLocation();
        if (f && fichas_[2] == f) return getRightLocation();
        if (f && fichas_[3] == f) return getExtraRightLocation();
        ENGINE_LOGW("*** WARNING. Unknown position: %d,%s", f ? f->getNumero() : 0,
                    f ? f->colorName().c_str() : "");
        return engine::Point(0, 0);
    }
    if (f && fichas_[0] == f) return fichas_[1] ? getLeftLocation() : getLocation();
    if (f && fichas_[1] == f) return fichas_[0] ? getRightLocation() : getLocation();
    return getLocation();
}

// Pictures belong to the board's view: the rules only say which piece goes where.
void Casilla::relocate() {
    VistaTablero* vista = modelo_ ? modelo_->getVista() : nullptr;
    if (vista) vista->relocateCasilla(this);
}

engine::Point Ficha::getPosicion() const {
    const ModeloTablero* modelo = casilla_ ? casilla_->getModelo() : nullptr;
    VistaTablero* vista = modelo ? modelo->getVista() : nullptr;
    if (!sprite_ || !vista) {
        ENGINE_LOGW("*** WARNING: Unknown sprite");
        return engine::Point(0, 0);
    }
    return vista->posicionImagen(*this);
}

}  // namespace quindal
