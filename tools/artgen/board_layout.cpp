// board_layout.cpp — square shapes from the layout grid, checked against the board node's geometry.
#include "board_layout.h"

#include <cmath>
#include <cstdio>

#include "board/tablero.h"
#include "rules/casilla.h"
#include "rules/quindal.h"

namespace artgen {
namespace {

// The shapes, in cells, fitted to the layout tables' corrections: the frame, the arms' first lane edge
// and lane width (three lanes of two cells), and the arms' length (eight steps of 0.875 cells).
constexpr double kBorder = 0.2;
constexpr double kArmFirstEdge = 6.5;
constexpr double kLaneWidth = 2;
constexpr double kArmLength = 7;
constexpr int kStepsPerArm = 8;
constexpr double kStep = kArmLength / kStepsPerArm;
constexpr double kArmInnerEnd = kBorder + kArmLength;
// Home nests, a little wider than a drawn piece.
constexpr double kNestRadius = 0.42;

// The grid's arms, and where each lane and step lies in it.
constexpr int kArmRows = 8;      // rows 0..7 are the top arm, 11..18 the bottom one
constexpr int kCentreFirst = 8;  // rows / columns 8..10 are the arms' three lanes
constexpr int kCentreLast = 10;

// A quarter turn about the board's centre, counter-clockwise: the bottom arm onto the right one.
Pt turn(const Pt& p, int quarters) {
    Pt q = p;
    for (int i = 0; i < (quarters & 3); ++i) q = Pt{kGridCells - q.y, q.x};
    return q;
}

// The arm, lane and step of a track or corridor cell; false for cells outside the arms.
bool armCell(int row, int col, int& arm, int& lane, int& step) {
    const int last = static_cast<int>(kGridCells) - 1;
    if (row > kCentreLast && col >= kCentreFirst && col <= kCentreLast) {
        arm = 0, lane = col - kCentreFirst, step = last - row;
    } else if (col > kCentreLast && row >= kCentreFirst && row <= kCentreLast) {
        arm = 1, lane = kCentreLast - row, step = last - col;
    } else if (row < kArmRows && col >= kCentreFirst && col <= kCentreLast) {
        arm = 2, lane = kCentreLast - col, step = row;
    } else if (col < kArmRows && row >= kCentreFirst && row <= kCentreLast) {
        arm = 3, lane = row - kCentreFirst, step = col;
    } else {
        return false;
    }
    return true;
}

// The outline of a lane's step on the bottom arm; the outer lanes' last steps are cut on the diagonal
// that meets the neighbouring arm.
std::vector<Pt> bottomArmOutline(int lane, int step) {
    const double x0 = kArmFirstEdge + lane * kLaneWidth, x1 = x0 + kLaneWidth;
    const double y0 = kBorder + step * kStep, y1 = y0 + kStep;
    const bool last = step == kStepsPerArm - 1;
    if (last && lane == 0) return {{x0, y0}, {x1, y0}, {x1, y1}, {y1, y1}, {x0, kArmFirstEdge}};
    if (last && lane == 2) return {{x0, y0}, {x1, y0}, {x1, kArmFirstEdge}, {kGridCells - y1, y1}, {x0, y1}};
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::vector<Pt> turned(const std::vector<Pt>& outline, int arm) {
    std::vector<Pt> out;
    for (const Pt& p : outline) out.push_back(turn(p, arm));
    return out;
}

Pt centroid(const std::vector<Pt>& outline) {
    Pt c;
    for (const Pt& p : outline) c.x += p.x, c.y += p.y;
    c.x /= outline.size(), c.y /= outline.size();
    return c;
}

// The grid cell that holds the square, the last one as the board node takes it; -1 for none.
int cellOf(const std::vector<int>& grid, int number) {
    int found = -1;
    for (size_t i = 0; i < grid.size(); ++i) {
        if (grid[i] == number) found = static_cast<int>(i);
    }
    return found;
}

double cellSize() {
    return kBoardSide / kGridCells;
}

Pt inCells(const engine::Point& p) {
    return Pt{p.x / cellSize(), p.y / cellSize()};
}

}  // namespace

void configureBoardGeometry() {
    quindal::Config* config = quindal::Quindal::sharedInstance()->getConfig();
    config->tablero.size = engine::Size(static_cast<float>(kBoardSide), static_cast<float>(kBoardSide));
    config->tablero.origin =
        engine::Point(static_cast<float>(kBoardSide / 2), static_cast<float>(kBoardSide / 2));
    config->chip.size =
        engine::Size(static_cast<float>(kDrawnPieceSide), static_cast<float>(kDrawnPieceSide));
}

BoardLayout buildBoardLayout() {
    BoardLayout layout;
    layout.border = kBorder;
    const double far = kGridCells - kBorder;
    const double armEnd = kArmFirstEdge + 3 * kLaneWidth;
    // The bottom arm's corner on its right (red's), then the same turned for the others.
    for (int arm = 0; arm < 4; ++arm) {
        Pt a = turn(Pt{armEnd, kBorder}, arm), b = turn(Pt{far, kArmFirstEdge}, arm);
        layout.corners[arm] = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                               std::fmax(a.y, b.y)};
    }

    const quindal::Config& config = quindal::Quindal::config();
    const int n = config.tablero.lado;
    const std::vector<int>& grid = config.tablero.cuadricula;
    for (int number = quindal::kPrimeraCasillaPista; number <= quindal::kUltimaCasillaFin; ++number) {
        const int cell = cellOf(grid, number);
        if (cell < 0 || n != static_cast<int>(kGridCells)) {
            std::fprintf(stderr, "artgen: square %d is in no cell of the layout grid\n", number);
            return BoardLayout{};
        }
        SquareShape s;
        s.number = number;
        const int row = cell / n, col = cell % n;
        if (number >= quindal::kPrimeraCasillaFin) {
            s.kind = SquareKind::Goal;
            s.arm = number - quindal::kPrimeraCasillaFin;
            s.outline = turned({{kArmInnerEnd, kArmInnerEnd},
                                {kGridCells - kArmInnerEnd, kArmInnerEnd},
                                {kGridCells / 2, kGridCells / 2}},
                               s.arm);
            s.centre = centroid(s.outline);
        } else if (number >= quindal::kPrimeraCasillaInicio) {
            s.kind = SquareKind::Home;
            s.arm = (number - quindal::kPrimeraCasillaInicio) / quindal::kFichasPorColor;
            quindal::Casilla home(number);
            s.centre = inCells(home.getLocation());
            s.radius = kNestRadius;
        } else if (armCell(row, col, s.arm, s.lane, s.step)) {
            s.kind = number >= quindal::kPrimeraCasillaRecta ? SquareKind::Corridor : SquareKind::Track;
            s.outline = turned(bottomArmOutline(s.lane, s.step), s.arm);
            s.centre = turn(Pt{kArmFirstEdge + (s.lane + 0.5) * kLaneWidth, kBorder + (s.step + 0.5) * kStep},
                            s.arm);
        } else {
            std::fprintf(stderr, "artgen: square %d sits in cell (%d, %d), outside the arms\n", number, row,
                         col);
            return BoardLayout{};
        }
        layout.squares.push_back(std::move(s));
    }
    return layout;
}

bool contains(const SquareShape& s, const Pt& p) {
    if (s.kind == SquareKind::Home) return std::hypot(p.x - s.centre.x, p.y - s.centre.y) <= s.radius;
    // Even-odd crossing test.
    bool inside = false;
    const size_t n = s.outline.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Pt& a = s.outline[i];
        const Pt& b = s.outline[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

std::vector<std::string> checkBoardLayout(const BoardLayout& layout) {
    std::vector<std::string> problems;
    if (layout.squares.empty()) problems.push_back("the board has no squares");
    Tablero* board = Tablero::create();
    const std::vector<quindal::Casilla*> casillas = board->getCasillas();
    for (const SquareShape& s : layout.squares) {
        const quindal::Casilla* c = casillas.at(static_cast<size_t>(s.number));
        std::vector<std::pair<const char*, engine::Point>> points = {{"centre", c->getLocation()}};
        if (s.kind != SquareKind::Home) {
            points.push_back({"left slot", c->getLeftLocation()});
            points.push_back({"right slot", c->getRightLocation()});
        }
        if (s.kind == SquareKind::Goal) {
            points.push_back({"extra left slot", c->getExtraLeftLocation()});
            points.push_back({"extra right slot", c->getExtraRightLocation()});
        }
        for (const auto& [what, point] : points) {
            const Pt p = inCells(point);
            if (contains(s, p)) continue;
            char line[160];
            std::snprintf(line, sizeof line,
                          "square %d: its %s (%.2f, %.2f) lies outside the square drawn for it", s.number,
                          what, p.x, p.y);
            problems.push_back(line);
        }
    }
    return problems;
}

}  // namespace artgen
