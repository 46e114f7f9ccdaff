// dados_justos.h — checking the dice of a finished online match on the device. The service commits
// to a secret seed by its SHA-256 when the match is created and reveals the seed when it ends; every
// roll of the match is the seed's recipe (dados/dealt_dice.h), so the rolls the turns recorded can be
// recomputed here and compared one by one. Total over any documents.
#pragma once

#include <string>

#include <rapidjson/document.h>

namespace lobby {

// The turn documents of a match, read by pages of this many (the most a search answers).
constexpr int kTurnosPorPagina = 1000;

struct Comprobacion {
    bool ok = false;
    std::string mensaje;  // "Dados comprobados" and what was checked, or the first roll that differs
};

// Whether the match shows both its commitment ("seed_hash") and its revealed seed ("seed").
bool tieneDadosJustos(const rapidjson::Value& partida);

// The panel's text: the commitment and the seed, and how anyone can check them.
std::string textoDadosJustos(const rapidjson::Value& partida);

// Checks the seed against the commitment, then every dealt roll of `turnos` (an array of the match's
// turn documents, in any order) against the recipe: the first die of a player with every piece at
// home plays as a five, and the counts of 20 and 10 after a capture or a goal are no dice.
Comprobacion comprobarDados(const rapidjson::Value& partida, const rapidjson::Value& turnos);

}  // namespace lobby
