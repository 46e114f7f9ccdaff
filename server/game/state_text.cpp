/*
 * Turns a state text into a MatchState or refuses it with a reason, going from shape to meaning.
 * parseStateText checks the size, the JSON and the member names, then reads "estado", the colors
 * and "turno", and last counts the pieces per square. That count indexes an array by square, so it
 * relies on readPlayer having put the squares through mayStand first. checkStateText adds a round
 * trip through readBack and compares both states. The board's tables and the allowed values come
 * from rulesFacts().
 */
#include "game/state_text.h"

#include <algorithm>

#include "common/limits.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

constexpr int kNoSquare = 0;
constexpr int kLastSquare = 116;
// The last track or corridor square: barriers form there only.
constexpr int kLastBarrierSquare = 96;
// Pieces a track or corridor square holds; a home square holds one, a goal all four of its color.
constexpr int kPiecesPerSquare = 2;
constexpr int kPiecesPerColor = 4;

bool isTrack(int square) {
    return square >= 1 && square <= 68;
}

// A square a piece of the color may stand on: the shared track, its own corridor, home or goal.
bool mayStand(int color, int square) {
    // Corridors, homes and goals are looked up by color, so a piece is refused on another color's
    // corridor even though the square exists on the board.
    const RulesFacts& f = rulesFacts();
    if (isTrack(square) || square == f.goal[color]) return true;
    for (int s : f.corridor[color])
        if (s == square) return true;
    for (int s : f.home[color])
        if (s == square) return true;
    return false;
}

bool readFour(const rapidjson::Value& v, std::array<int, 4>* out) {
    if (!v.IsArray() || v.Size() != 4) return false;
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        if (!v[i].IsInt()) return false;
        (*out)[i] = v[i].GetInt();
    }
    return true;
}

// A color with neither member takes no part: the result is true and `p` stays not present. After a
// failure `p` may be half filled, so the caller must drop it, as parseStateText does with its
// local state.
bool readPlayer(const rapidjson::Value& doc, int color, PlayerState* p, std::string* error) {
    const std::string name = quindal::kColorNames[color];
    const auto* squares = findMember(doc, name);
    const auto* records = findMember(doc, name + ".c");
    if (squares == nullptr && records == nullptr) return true;
    if (squares == nullptr || records == nullptr) {
        *error = "\"" + name + "\" and \"" + name + ".c\" go together";
        return false;
    }
    p->present = true;
    if (!readFour(*squares, &p->squares) || !readFour(*records, &p->records)) {
        *error = "\"" + name + "\" and \"" + name + ".c\" are lists of four integers";
        return false;
    }
    for (int s : p->squares)
        if (!mayStand(color, s)) {
            *error = "a " + name + " piece cannot stand on square " + std::to_string(s);
            return false;
        }
    const RulesFacts& f = rulesFacts();
    // In order: two barrier squares from 0 to 96, the last moved piece from 0 to 4, and the
    // status. With a known status, [12, 0, 3, status] passes and [97, 0, 3, status] is refused.
    const auto& r = p->records;
    bool barriers =
        r[0] >= kNoSquare && r[0] <= kLastBarrierSquare && r[1] >= kNoSquare && r[1] <= kLastBarrierSquare;
    bool ufm = r[2] >= 0 && r[2] <= kPiecesPerColor;
    bool status = r[3] == f.jugadorActivo || r[3] == f.jugadorRetirado;
    if (!barriers || !ufm || !status) {
        *error = "the records of " + name + " are out of range";
        return false;
    }
    return true;
}

// Pieces of different colors count together. Three pieces on square 40 are refused, since a square
// up to 96 holds two, while four on a goal pass.
bool squaresHoldTheirPieces(const MatchState& m, std::string* error) {
    std::array<int, kLastSquare + 1> count{};
    for (const auto& p : m.players)
        if (p.present)
            for (int s : p.squares) ++count[static_cast<size_t>(s)];
    for (int s = 1; s <= kLastSquare; ++s) {
        int room = s <= kLastBarrierSquare ? kPiecesPerSquare : 1;
        for (int c = 0; c < quindal::kColorCount; ++c)
            if (s == rulesFacts().goal[c]) room = kPiecesPerColor;
        if (count[static_cast<size_t>(s)] > room) {
            *error = "square " + std::to_string(s) + " holds too many pieces";
            return false;
        }
    }
    return true;
}

bool knownMember(std::string_view name) {
    if (name == "estado" || name == "turno") return true;
    for (const char* c : quindal::kColorNames) {
        std::string_view color(c);
        if (name == color) return true;
        // The length is tested as well as the suffix, so a color name followed by ".cc" is not
        // taken for its records.
        if (name.size() == color.size() + 2 && name.substr(0, color.size()) == color &&
            name.substr(color.size()) == ".c")
            return true;
    }
    return false;
}

}  // namespace

int MatchState::playerCount() const {
    return static_cast<int>(
        std::count_if(players.begin(), players.end(), [](const PlayerState& p) { return p.present; }));
}

int MatchState::piecesInGoal(int color) const {
    const PlayerState& p = players[static_cast<size_t>(color)];
    return static_cast<int>(std::count(p.squares.begin(), p.squares.end(), rulesFacts().goal[color]));
}

bool MatchState::onHome(int color, int square) const {
    const auto& home = rulesFacts().home[color];
    return std::find(std::begin(home), std::end(home), square) != std::end(home);
}

bool parseStateText(std::string_view text, MatchState* out, std::string* error) {
    if (text.size() > kMaxStateTextBytes) {
        *error = "the state text is too long";
        return false;
    }
    rapidjson::Document doc;
    if (!qjson::parse(text, &doc, error, kMaxBodyDepth)) return false;
    if (!doc.IsObject()) {
        *error = "a state text is a JSON object";
        return false;
    }
    // Without this, a misspelt color would pass as a color that takes no part.
    for (const auto& m : doc.GetObject())
        if (!knownMember(std::string_view(m.name.GetString(), m.name.GetStringLength()))) {
            *error = "unknown member \"" + std::string(m.name.GetString()) + "\"";
            return false;
        }
    // Filled aside and copied to `out` at the end, so a refused text leaves the caller's state
    // untouched.
    MatchState m;
    const auto* estado = findMember(doc, "estado");
    const auto& estados = rulesFacts().estados;
    if (estado == nullptr || !estado->IsInt() ||
        std::find(estados.begin(), estados.end(), estado->GetInt()) == estados.end()) {
        *error = "\"estado\" must be a match state";
        return false;
    }
    m.estado = estado->GetInt();
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (!readPlayer(doc, c, &m.players[static_cast<size_t>(c)], error)) return false;
    auto turno = stringMember(doc, "turno");
    m.turno = turno ? quindal::colorIndex(*turno) : quindal::kNoColor;
    // The sign is tested before the index is used, and the players must have been read by now. A
    // missing "turno" is refused here too, as kNoColor.
    if (m.turno < 0 || !m.players[static_cast<size_t>(m.turno)].present) {
        *error = "\"turno\" must name a color of the match";
        return false;
    }
    if (m.playerCount() < 2) {
        *error = "a match has two to four players";
        return false;
    }
    if (!squaresHoldTheirPieces(m, error)) return false;
    *out = m;
    return true;
}

bool checkStateText(std::string_view text, MatchState* out, std::string* canonical, std::string* error) {
    if (!parseStateText(text, out, error)) return false;
    auto back = readBack(std::string(text));
    MatchState again;
    std::string ignored;
    // `out` is already filled when this fails, but `canonical` is not, so a caller must go by the
    // return value.
    if (!back || !parseStateText(*back, &again, &ignored) || !(again == *out)) {
        *error = "the rules cannot read the state text back whole";
        return false;
    }
    *canonical = std::move(*back);
    return true;
}

}  // namespace qserver::game
