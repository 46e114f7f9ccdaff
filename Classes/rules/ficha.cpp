/*
 * Keeps a piece's colour index and corridor entry in step with its colour name, so that path
 * checks need no lookup by name.
 */
#include "rules/ficha.h"

#include "rules/quindal.h"

namespace quindal {

Ficha::Ficha(int numero, const std::string& color) : numero_(numero) {
    setColor(color);
}

void Ficha::setColor(std::string color) {
    color_ = std::move(color);
    const Config& config = Quindal::config();
    colorIndex_ = config.colorIndex(color_);
    entrada_ = colorIndex_ == kNoColor ? 0 : config.topology.puntoEntrada[colorIndex_];
    // Two pieces form a barrier only when their colours match, so recolouring one can change its
    // square's state.
    if (casilla_) casilla_->refresh();
}

std::string Ficha::getColorSP() const {
    switch (colorIndex_) {
        case kColorRed:
            return "roja";
        case kColorGreen:
            return "verde";
        case kColorYellow:
            return "amarilla";
        case kColorBlue:
            return "azul";
        default:
            return "???";
    }
}

}  // namespace quindal
