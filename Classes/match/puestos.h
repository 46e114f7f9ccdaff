// puestos.h — the places at the end of a match: the players who finished first, then the others by how
// far their pieces have gone.
#pragma once

#include <string>
#include <vector>

class Tablero;

namespace quindal {
class Ficha;
class Game;
}  // namespace quindal

struct Puesto {
    std::string color;
    // Pieces in the goal, of four.
    int enMeta = 0;
    // Squares the four pieces have gone from their exit, added; a piece in the goal counts the whole way.
    int progreso = 0;
};

// How far a piece has gone from its exit square: 0 at home, the whole way in the goal.
int progresoFicha(const Tablero* tablero, const quindal::Ficha* ficha);
// The whole way of one piece, from its exit square into its goal.
int recorridoCompleto(const Tablero* tablero, const std::string& color);

// Every player of the match, best first: the winner when one is named (a match won by resignation
// or deadline), all pieces in the goal, then more squares gone, then the turn order.
std::vector<Puesto> puestos(const quindal::Game* game, const Tablero* tablero,
                            const std::string& ganador = "");
