// movimiento_ficha.h — how a move is seen on the board: the piece walks its path square by square, a
// captured piece flies home, a bonus count floats up from the piece that earned it. Built from points
// in the board's space only, so the match screen, replays and online turns walk the same way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/node.h"

// Seconds a piece takes per square at normal speed: quick, yet each square can be followed.
constexpr float kSegundosPorCasilla = 0.1f;
// Seconds a captured piece takes to fly home, and how much it grows at the top of its flight.
constexpr float kSegundosVueloCasa = 0.45f;
constexpr float kEscalaVuelo = 1.6f;
// Seconds a piece dropped by a finger takes to settle on its destination.
constexpr float kSegundosAsentarse = 0.08f;
// The floating bonus text: how far it rises, in points, and for how long.
constexpr float kSubidaPremio = 28;
constexpr float kSegundosPremio = 0.9f;
// The tag of a piece picture's movement, so a new one replaces a pending one.
constexpr int kTagMoverFicha = 7301;

// The steps of a walk: every square's centre in order, then the piece's own place on the last one.
std::vector<engine::Vec2> pasosDelRecorrido(const std::vector<engine::Vec2>& centros,
                                            const engine::Vec2& final);

// Walks the picture through the points, secondsPerStep each, then calls done (which may be empty).
// Replaces a movement the picture had pending. Returns the total time.
float andar(engine::Node* picture, const std::vector<engine::Vec2>& pasos, float secondsPerStep,
            std::function<void()> done);

// Flies the picture in an arc-like hop (growing, then shrinking back) to `to`, then calls done.
float volar(engine::Node* picture, const engine::Vec2& to, std::function<void()> done);

// A bonus text ("+20") that rises from `at` in `parent` and fades away; it removes itself.
engine::Node* premioFlotante(engine::Node* parent, const std::string& text, const engine::Vec2& at,
                             int zOrder);
