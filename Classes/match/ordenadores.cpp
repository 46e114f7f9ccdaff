/*
 * Builds a seeded computer player for each colour that was given a level and hands it out by
 * colour index, with none for a person or an index out of range.
 */
#include "match/ordenadores.h"

#include "rules/quindal.h"

void Ordenadores::pon(const std::map<std::string, quindal::ai::Nivel>& niveles, quindal::Generador& dados) {
    const quindal::Config& config = quindal::Quindal::config();
    niveles_.clear();
    for (int c = 0; c < quindal::kColorCount; ++c) {
        jugadores_[c].reset();
        auto it = niveles.find(config.colorName(c));
        if (it == niveles.end()) continue;
        niveles_[it->first] = it->second;
        // A seed is drawn just for computer colours, in index order.
        jugadores_[c] =
            std::make_unique<quindal::ai::Ordenador>(it->second, static_cast<uint64_t>(dados.siguiente()));
    }
}

quindal::ai::Ordenador* Ordenadores::de(int color) const {
    return color >= 0 && color < quindal::kColorCount ? jugadores_[color].get() : nullptr;
}
