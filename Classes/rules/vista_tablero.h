// vista_tablero.h — what a match asks of the view that draws its board: the board model, the piece
// pictures, showing and hiding colors and avatars, and moving pictures. The board node implements it
// and gives itself to its model (ModeloTablero::getVista), through which squares and pieces reach their
// pictures; the server, the simulator and the rules tests play on a ModeloTablero alone.
#pragma once

#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {
class Sprite;
}

namespace quindal {

class Casilla;
class Ficha;
class Game;
class ModeloTablero;

class VistaTablero {
public:
    virtual ModeloTablero& getModelo() = 0;
    // A copy of the color's four piece pictures; empty when the view has none.
    virtual std::vector<engine::Sprite*> getFichas(std::string color) const = 0;
    virtual void disableColor(std::string color) = 0;
    virtual void enableColor(std::string color) = 0;
    virtual void disableAvatar(std::string color) = 0;
    virtual void enableAvatar(std::string color) = 0;
    // Moves the pictures of the square's pieces to where they are drawn on it.
    virtual void relocateCasilla(Casilla* casilla) = 0;
    // Where the piece's picture is now; the piece has one.
    virtual engine::Point posicionImagen(const Ficha& ficha) const = 0;
    // Moves the match's piece pictures to the positions of a position text (Game::view).
    virtual void verPosicion(const Game& game, const std::string& position, bool animated,
                             engine::CallFunc callback, engine::Node* target) = 0;

protected:
    ~VistaTablero() = default;
};

}  // namespace quindal
