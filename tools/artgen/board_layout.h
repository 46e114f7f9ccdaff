// board_layout.h — the shapes of the board picture's squares, laid out from the board node's layout
// grid, and the check that every point the board node draws a piece at falls inside its square.
//
// Coordinates are in grid cells (the board is kGridCells on a side), y up from the bottom edge, like
// the board node's own space. The shapes are those of a classic board: each arm is three lanes of
// eight squares, the last squares of the outer lanes are cut on the diagonals where two arms meet, the
// centre is four goal triangles, and each color's corner holds its four home nests.
#pragma once

#include <string>
#include <vector>

namespace artgen {

struct Pt {
    double x = 0, y = 0;
};

constexpr double kGridCells = 19;

enum class SquareKind { Track, Corridor, Goal, Home };

struct SquareShape {
    int number = 0;
    SquareKind kind = SquareKind::Track;
    // The arm (0 bottom, 1 right, 2 top, 3 left: the color order) that the square lies on or belongs to.
    int arm = 0;
    // Track and corridor squares: the lane across the arm (0..2) and the step along it from the edge (0..7).
    int lane = 0, step = 0;
    // Track, corridor and goal squares: the outline. Home squares: a nest of `radius` around `centre`.
    std::vector<Pt> outline;
    Pt centre;
    double radius = 0;
};

struct BoardLayout {
    std::vector<SquareShape> squares;  // every square 1 to 116
    // The colors' home corners (arm order), as rectangles [x0, x1] × [y0, y1].
    struct Corner {
        double x0, y0, x1, y1;
    } corners[4];
    double border = 0;  // the frame around the playing field
};

// The drawn size the board picture is laid out for (points) and the piece size the board scene shows.
constexpr double kBoardSide = 320;
constexpr double kDrawnPieceSide = 13;

// Writes the board's drawn size, centre and piece size into the rule record as the board does when it
// loads, so the squares' getLocation answers in the picture's points (y up, origin bottom left).
void configureBoardGeometry();

// The layout; empty squares when the grid lacks a square (reported on stderr).
BoardLayout buildBoardLayout();

// Every problem found, one line each: a square's centre, or a piece slot of it, outside its shape.
std::vector<std::string> checkBoardLayout(const BoardLayout& layout);

bool contains(const SquareShape& s, const Pt& p);

}  // namespace artgen
