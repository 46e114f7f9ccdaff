/*
 * Plays one turn of a match and packs the result into the JSON text of a turn document. The play
 * overload that takes a list of rolls wraps it in a callback and hands over to the other overload,
 * which runs the turn and then builds the document. Dice drawn here and move choices advance the
 * same generator state, so the order of draws matters: one extra draw changes every later pick.
 */
#include "support/turn_builder.h"

#include <functional>
#include <vector>

#include "game/computer_turn.h"
#include "qjson/json.h"
#include "rules/random.h"

using namespace qjson;

namespace nimbotest {

namespace {

std::string quoted(const std::string& s) {
    // The value points into s without copying it, so s must outlive v; passing the length keeps
    // embedded null characters.
    rapidjson::Value v(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    return qjson::toJson(v);
}

}  // namespace

// Returns 0 to n - 1 and moves the state on at each call, so a seed fixes the whole sequence; n
// must be above zero.
int TurnBuilder::pick(int n) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<int>((z ^ (z >> 31)) % static_cast<uint64_t>(n));
}

BuiltTurn TurnBuilder::play(const std::string& gameId, const std::string& data, int64_t version,
                            const std::string& color, const std::vector<std::vector<int>>& rolls, int dice) {
    return play(
        gameId, data, version, color,
        [&](int roll, const std::string&) {
            // Rolls past the end of the list are drawn instead: with two given, rolls 0 and 1 come
            // from the list and roll 2 from the generator.
            if (roll < static_cast<int>(rolls.size())) return rolls[static_cast<size_t>(roll)];
            std::vector<int> dados;
            for (int i = 0; i < dice; ++i) dados.push_back(1 + pick(quindal::kCarasDado));
            return dados;
        },
        dice);
}

BuiltTurn TurnBuilder::play(const std::string& gameId, const std::string& data, int64_t version,
                            const std::string& color, const RollSource& next, int dice) {
    qserver::game::ComputerTurnInput input;
    input.data = data;
    input.color = color;
    input.dice = dice;
    qserver::game::PlayedTurn played = qserver::game::playComputerTurn(
        input, next, [this](const quindal::Game&, const quindal::ai::Jugada*, int n) { return pick(n); });
    BuiltTurn out;
    out.data = played.data;
    out.turn = played.turn;
    out.state = played.state;
    out.xp = played.xp;
    out.won = played.won;
    out.refused = played.refused;
    // Reads the fields of out, so they must be filled first.
    out.body = turnDocument(gameId, version, color, out.turn, out.state, out.xp, out.data, played.tiradas,
                            played.initialData);
    return out;
}

std::string turnDocument(const std::string& gameId, int64_t version, const std::string& player,
                         const std::string& turn, int state, int xp, const std::string& data,
                         const std::string& tiradas, const std::string& initialData) {
    std::string body = "{\"version\":" + std::to_string(version) +
                       ",\"app\":true,\"game\":" + quoted(gameId) + ",\"player\":" + quoted(player) +
                       ",\"turn\":" + quoted(turn) + ",\"state\":" + std::to_string(state) +
                       ",\"xp\":" + std::to_string(xp) + ",\"data\":" + quoted(data);
    if (!initialData.empty()) body += ",\"initial_data\":" + quoted(initialData);
    // Goes in unquoted, so tiradas must already be valid JSON; an empty string would break the
    // document.
    return body + ",\"tiradas\":" + tiradas + "}";
}

std::string resignationDocument(const std::string& gameId, int64_t version, const std::string& player,
                                const std::string& data) {
    // The resigning player is also written as the turn, and no xp is sent.
    return "{\"version\":" + std::to_string(version) + ",\"app\":true,\"game\":" + quoted(gameId) +
           ",\"player\":" + quoted(player) + ",\"turn\":" + quoted(player) +
           ",\"state\":1,\"type\":1,\"data\":" + quoted(data) + ",\"tiradas\":[]}";
}

}  // namespace nimbotest
